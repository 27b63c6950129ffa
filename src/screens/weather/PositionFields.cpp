/*
 * Builds a grid of latitude and longitude rows, each with a label, a field and an N/S or E/W
 * selector, with the bound note and the Space button below them. Each field's change check parses
 * the edit through verifyValue against 90 or 180, stores the magnitude in m_latitude or
 * m_longitude, and shows or hides the note. signedValue combines that magnitude with the
 * selector's side. showValue goes the other way, from a signed value to the field text and the
 * selector. Any text change emits edited.
 */
#include "screens/weather/PositionFields.h"

#include "screens/weather/myLocationTextField.h"
#include "ui/SegmentedControl.h"
#include "weather/locationFormatter.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include <cmath>
#include <utility>

PositionFields::PositionFields(const UserDefaults &defaults, QWidget *parent)
    : QWidget(parent)
    , m_defaults(defaults)
    , m_latitudeField(new myLocationTextField(this))
    , m_longitudeField(new myLocationTextField(this))
    , m_latitudeTypeControl(new SegmentedControl({QStringLiteral("N"), QStringLiteral("S")}, this))
    , m_longitudeTypeControl(new SegmentedControl({QStringLiteral("E"), QStringLiteral("W")}, this))
    , m_spaceButton(new QPushButton(tr("Space"), this))
    , m_boundNote(new QLabel(this))
{
    setObjectName(QStringLiteral("locationInputView"));
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const struct
    {
        Axis axis;
        QString name;
        QString selectorName;
        QString selectorObject;
    } rows[] = {{Axis::Latitude, tr("Latitude"), tr("North or south"), QStringLiteral("latitudeTypeControl")},
                {Axis::Longitude, tr("Longitude"), tr("East or west"), QStringLiteral("longitudeTypeControl")}};
    int row = 0;
    for (const auto &entry : rows) {
        myLocationTextField *coordinate = field(entry.axis);
        SegmentedControl *control = selector(entry.axis);
        coordinate->setObjectName(entry.axis == Axis::Latitude ? QStringLiteral("latitudeField")
                                                                : QStringLiteral("longitudeField"));
        coordinate->setAccessibleName(entry.name);
        control->setObjectName(entry.selectorObject);
        control->setAccessibleName(entry.selectorName);
        // Each selector starts on N or E, the positive side.
        control->setSelectedSegmentIndex(0);
        auto *label = new QLabel(entry.name, this);
        label->setBuddy(coordinate);
        layout->addWidget(label, row, 0);
        layout->addWidget(coordinate, row, 1);
        layout->addWidget(control, row, 2);

        const Axis axis = entry.axis;
        const int maximum = axis == Axis::Latitude ? 90 : 180;
        coordinate->setShouldChange([this, coordinate, axis, maximum](TextField::Change &change) {
            // typed is the text the edit would produce. It is used for the note and to recognise
            // the field's own corrected text.
            QString typed = change.currentText;
            typed.replace(change.start, change.length, change.replacement);
            bool shouldChange = false;
            bool aboveMaximum = false;
            // verifyValue decides whether the edit is accepted and whether the value went past
            // maximum. The magnitude it returns is stored whatever the decision.
            const float value = coordinate->verifyValue(change, maximum, shouldChange, &aboveMaximum);
            (axis == Axis::Latitude ? m_latitude : m_longitude) = value;
            // The field puts the corrected text in through this check too:
            // that is no new typing, and the line stays.
            if (aboveMaximum) {
                // Typing 95 into latitude remembers the proposed text and names 95 in the note.
                // When the field then puts that text in, typed equals m_corrected, the exchange
                // clears it and the note stays. Any other edit clears the note.
                m_corrected = change.proposedText;
                showBound(axis, typed.trimmed());
            } else if (typed != std::exchange(m_corrected, QString())) {
                showBound(axis, QString());
            }
            return shouldChange;
        });
        connect(coordinate, &QLineEdit::textChanged, this, &PositionFields::edited);
        ++row;
    }
    m_boundNote->setObjectName(QStringLiteral("boundNote"));
    m_boundNote->setWordWrap(true);
    m_boundNote->hide();
    layout->addWidget(m_boundNote, row++, 0, 1, 3);
    m_spaceButton->setObjectName(QStringLiteral("spaceButton"));
    // NoFocus keeps the field in editing when the button is pressed, so addSpace still finds it.
    m_spaceButton->setFocusPolicy(Qt::NoFocus);
    connect(m_spaceButton, &QPushButton::clicked, this, &PositionFields::addSpace);
    layout->addWidget(m_spaceButton, row, 1, 1, 2);
}

void PositionFields::setMagnitude(Axis axis, double magnitude)
{
    (axis == Axis::Latitude ? m_latitude : m_longitude) = magnitude;
}

double PositionFields::signedValue(Axis axis) const
{
    const double value = magnitude(axis);
    // Segment 1 is S or W. A zero stays 0 rather than becoming -0.
    return selector(axis)->selectedSegmentIndex() == 1 && value > 0 ? -value : value;
}

void PositionFields::showValue(Axis axis, double value)
{
    // The field always holds a magnitude and the sign lives only in the selector, so -33.5 on
    // latitude shows 33.5 with S.
    const double shown = std::fabs(value);
    setMagnitude(axis, shown);
    // Both ways: a northern position shown after S was chosen is north.
    selector(axis)->setSelectedSegmentIndex(value < 0 ? 1 : 0);
    // The magnitude is written to the field in the position format chosen in m_defaults.
    field(axis)->setTheValue(float(shown));
    field(axis)->setText(
        locationFormatter::formatLocation(float(shown), axis == Axis::Latitude ? 0 : 1, m_defaults));
}

bool PositionFields::holdsText() const
{
    // True only when both fields hold some text, whatever it parses to.
    return !m_latitudeField->text().isEmpty() && !m_longitudeField->text().isEmpty();
}

void PositionFields::showBound(Axis axis, const QString &typed)
{
    // A value set right without a word would look like a typing slip.
    const QString note = typed.isEmpty() ? QString()
                         : axis == Axis::Latitude
                             ? tr("A latitude is at most 90\u00B0; %1 was set to 90.").arg(typed)
                             : tr("A longitude is at most 180\u00B0; %1 was set to 180.").arg(typed);
    m_boundNote->setText(note);
    m_boundNote->setVisible(!note.isEmpty());
    // The one line stands for the field typed in last.
    for (const Axis each : {Axis::Latitude, Axis::Longitude})
        field(each)->setAccessibleDescription(each == axis ? note : QString());
}

void PositionFields::addSpace()
{
    for (myLocationTextField *coordinate : {m_latitudeField, m_longitudeField}) {
        // Only the first field found editing gets the blank. With neither field editing, nothing
        // happens.
        if (coordinate->isEditing()) {
            coordinate->setText(coordinate->text() + u' ');
            return;
        }
    }
}
