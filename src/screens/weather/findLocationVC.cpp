#include "screens/weather/findLocationVC.h"

#include "platform/LocationProvider.h"
#include "platform/UserDefaults.h"
#include "screens/weather/myLocationTextField.h"
#include "ui/SegmentedControl.h"
#include "weather/WeatherDefaults.h"
#include "weather/locationFormatter.h"

#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString locateTitle = QStringLiteral("Locate your position (GPS)");

bool isValidPosition(double latitude, double longitude)
{
    return std::isfinite(latitude) && std::isfinite(longitude) && std::fabs(latitude) <= 90
           && std::fabs(longitude) <= 180;
}

} // namespace

findLocationVC::findLocationVC(UserDefaults &defaults, LocationProvider *locator, std::function<void()> onContinue,
                               std::function<void()> onExit, QWidget *parent)
    : ViewController(parent)
    , m_defaults(defaults)
    , m_locator(locator)
    , m_onContinue(std::move(onContinue))
    , m_onExit(std::move(onExit))
{
    setObjectName(QStringLiteral("findLocationVC"));
    setTitle(tr("Your Position"));
}

findLocationVC::~findLocationVC()
{
    stopSearch();
}

void findLocationVC::loadView()
{
    auto *layout = new QVBoxLayout(this);
    m_searchResultView = new QPlainTextEdit(this);
    m_searchResultView->setObjectName(QStringLiteral("searchResultView"));
    m_searchResultView->setAccessibleName(tr("Position search"));
    m_searchResultView->setReadOnly(true);
    layout->addWidget(m_searchResultView, 1);

    m_searchButton = new QPushButton(locateTitle, this);
    m_searchButton->setObjectName(QStringLiteral("searchButton"));
    connect(m_searchButton, &QPushButton::clicked, this, &findLocationVC::useGPS);
    layout->addWidget(m_searchButton);

    auto *form = new QGridLayout;
    m_latitudeField = new myLocationTextField(this);
    m_latitudeField->setObjectName(QStringLiteral("latitudeField"));
    m_latitudeField->setAccessibleName(tr("Latitude"));
    m_latitudeTypeControl = new SegmentedControl({QStringLiteral("N"), QStringLiteral("S")}, this);
    m_latitudeTypeControl->setObjectName(QStringLiteral("latitudeTypeControl"));
    m_latitudeTypeControl->setAccessibleName(tr("North or south"));
    m_latitudeTypeControl->setSelectedSegmentIndex(0);
    m_longitudeField = new myLocationTextField(this);
    m_longitudeField->setObjectName(QStringLiteral("longitudeField"));
    m_longitudeField->setAccessibleName(tr("Longitude"));
    m_longitudeTypeControl = new SegmentedControl({QStringLiteral("E"), QStringLiteral("W")}, this);
    m_longitudeTypeControl->setObjectName(QStringLiteral("longitudeTypeControl"));
    m_longitudeTypeControl->setAccessibleName(tr("East or west"));
    m_longitudeTypeControl->setSelectedSegmentIndex(0);
    form->addWidget(new QLabel(tr("Latitude"), this), 0, 0);
    form->addWidget(m_latitudeField, 0, 1);
    form->addWidget(m_latitudeTypeControl, 0, 2);
    form->addWidget(new QLabel(tr("Longitude"), this), 1, 0);
    form->addWidget(m_longitudeField, 1, 1);
    form->addWidget(m_longitudeTypeControl, 1, 2);
    layout->addLayout(form);

    m_spaceButton = new QPushButton(tr("Space"), this);
    m_spaceButton->setObjectName(QStringLiteral("spaceButton"));
    m_spaceButton->setFocusPolicy(Qt::NoFocus);
    connect(m_spaceButton, &QPushButton::clicked, this, &findLocationVC::addSpace);
    layout->addWidget(m_spaceButton);

    auto *buttons = new QHBoxLayout;
    m_exitButton = new QPushButton(tr("Exit"), this);
    m_exitButton->setObjectName(QStringLiteral("exitButton"));
    connect(m_exitButton, &QPushButton::clicked, this, &findLocationVC::exitView);
    m_continueButton = new QPushButton(tr("Continue"), this);
    m_continueButton->setObjectName(QStringLiteral("continueButton"));
    connect(m_continueButton, &QPushButton::clicked, this, &findLocationVC::continueWithPosition);
    buttons->addWidget(m_exitButton);
    buttons->addStretch(1);
    buttons->addWidget(m_continueButton);
    layout->addLayout(buttons);

    for (auto [field, maximum] : {std::pair{m_latitudeField, 90}, std::pair{m_longitudeField, 180}}) {
        myLocationTextField *coordinate = field;
        const int limit = maximum;
        coordinate->setShouldChange([this, coordinate, limit](TextField::Change &change) {
            bool shouldChange = false;
            const float value = coordinate->verifyValue(change, limit, shouldChange);
            (coordinate == m_latitudeField ? m_latitude : m_longitude) = value;
            return shouldChange;
        });
        connect(coordinate, &QLineEdit::textChanged, this, &findLocationVC::updateContinue);
    }
}

void findLocationVC::viewDidLoad()
{
    const auto fill = [this](const QString &key, double &value, myLocationTextField *field, SegmentedControl *control,
                             int type) {
        const QVariant stored = m_defaults.object(key);
        const double position = stored.isValid() ? UserDefaults::toReal(stored) : kNoPosition;
        // The marker of "no position yet" is not a position to show.
        if (!stored.isValid() || position == kNoPosition) {
            value = kNoPosition;
            return;
        }
        value = std::fabs(position);
        control->setSelectedSegmentIndex(position < 0 ? 1 : 0);
        field->setText(locationFormatter::formatLocation(float(value), type, m_defaults));
        field->setTheValue(float(value));
    };
    fill(WeatherDefaultKeys::lastKnownLatitude, m_latitude, m_latitudeField, m_latitudeTypeControl, 0);
    fill(WeatherDefaultKeys::lastKnownLongitude, m_longitude, m_longitudeField, m_longitudeTypeControl, 1);
    updateContinue();
}

void findLocationVC::viewDidDisappear(bool)
{
    stopSearch();
}

bool findLocationVC::canContinue() const
{
    // An emptied field reads 0 and a refused first entry -9999: neither is a position.
    return !m_latitudeField->text().isEmpty() && !m_longitudeField->text().isEmpty()
           && isValidPosition(m_latitude, m_longitude);
}

void findLocationVC::updateContinue()
{
    m_continueButton->setEnabled(canContinue());
}

void findLocationVC::setLog(const QString &text)
{
    m_searchResultView->setPlainText(text);
    m_searchResultView->verticalScrollBar()->setValue(m_searchResultView->verticalScrollBar()->maximum());
}

void findLocationVC::addSpace()
{
    for (myLocationTextField *field : {m_latitudeField, m_longitudeField}) {
        if (field->isEditing()) {
            field->setText(field->text() + u' ');
            return;
        }
    }
}

void findLocationVC::stopSearch()
{
    if (m_locator && m_locator->isUpdating())
        m_locator->stopUpdates();
}

void findLocationVC::useGPS()
{
    if (m_searching) {
        m_searching = false;
        m_searchButton->setText(locateTitle);
        setLog({});
        stopSearch();
        return;
    }
    m_searching = true;
    m_searchButton->setText(tr("Cancel"));
    if (!m_locator || !m_locator->servicesEnabled()) {
        setLog(QStringLiteral("GPS is unavailable"));
        return;
    }
    QPointer<findLocationVC> self(this);
    m_locator->startUpdates(
        desiredAccuracyMetres,
        [self](const PositionFix &fix) {
            if (self)
                self->positionUpdate(fix);
        },
        [self](const QString &reason) {
            qWarning("location Manager did fail with error %s", qPrintable(reason));
            if (self)
                self->positionFailed();
        });
}

void findLocationVC::positionUpdate(const PositionFix &fix)
{
    const float accuracy = float(fix.horizontalAccuracy);
    if (!(accuracy >= 0)) {
        setLog(QStringLiteral("Invalid location?"));
        return;
    }
    const QString line =
        QStringLiteral("%1found you at %2 %3, %4 %5 +/- %6 m\n")
            .arg(m_searchResultView->toPlainText(),
                 locationFormatter::formatLocation(float(fix.latitude), 0, m_defaults),
                 fix.latitude > 0 ? QStringLiteral("N") : QStringLiteral("S"),
                 locationFormatter::formatLocation(float(fix.longitude), 1, m_defaults),
                 fix.longitude > 0 ? QStringLiteral("E") : QStringLiteral("W"), QString::number(accuracy, 'f', 1));
    setLog(line);

    const qint64 age = fix.timestamp.isValid() ? std::llabs(fix.timestamp.secsTo(QDateTime::currentDateTimeUtc()))
                                               : acceptedAgeSeconds + 1;
    if (age > acceptedAgeSeconds || accuracy >= acceptedAccuracyMetres || !isValidPosition(fix.latitude, fix.longitude))
        return; // the search goes on, and can still be cancelled
    stopSearch();
    m_searching = false;
    // The search is over: its button goes until the screen is opened again.
    m_searchButton->setEnabled(false);
    m_searchButton->hide();
    m_latitude = std::fabs(fix.latitude);
    m_longitude = std::fabs(fix.longitude);
    m_latitudeField->setText(locationFormatter::formatLocation(float(m_latitude), 0, m_defaults));
    m_longitudeField->setText(locationFormatter::formatLocation(float(m_longitude), 1, m_defaults));
    m_latitudeField->setTheValue(float(m_latitude));
    m_longitudeField->setTheValue(float(m_longitude));
    m_latitudeTypeControl->setSelectedSegmentIndex(fix.latitude <= 0 ? 1 : 0);
    m_longitudeTypeControl->setSelectedSegmentIndex(fix.longitude <= 0 ? 1 : 0);
    m_continueButton->show();
    updateContinue();
}

void findLocationVC::positionFailed()
{
    stopSearch();
    setLog(QStringLiteral("An error occurred while locating your position; please enter your location manually."));
    m_searchButton->setEnabled(true);
    m_searchButton->show();
}

void findLocationVC::continueWithPosition()
{
    if (!canContinue())
        return;
    stopSearch();
    const double latitude = m_latitudeTypeControl->selectedSegmentIndex() == 1 ? -m_latitude : m_latitude;
    const double longitude = m_longitudeTypeControl->selectedSegmentIndex() == 1 ? -m_longitude : m_longitude;
    m_defaults.set(WeatherDefaultKeys::lastKnownLatitude, latitude);
    m_defaults.set(WeatherDefaultKeys::lastKnownLongitude, longitude);
    if (m_onContinue)
        m_onContinue();
}

void findLocationVC::exitView()
{
    stopSearch();
    if (m_onExit)
        m_onExit();
}
