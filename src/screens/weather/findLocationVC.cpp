/*
 * Asks for a position when none is known, either typed into PositionFields or taken from a
 * LocationProvider fix. A GPS search runs from useGPS until one of four things happens: a fix
 * passes the age and accuracy checks in positionUpdate, the locator reports failure, the
 * single-shot timer fires, or the user cancels. The last two failure paths share giveUp.
 * stopSearch ends both the timer and the locator, and runs on every exit: destruction,
 * disappearing, Continue and Exit. Continue is enabled only while canContinue holds, and it writes
 * the signed latitude and longitude to the defaults before calling m_onContinue.
 */
#include "screens/weather/findLocationVC.h"

#include "platform/LocationProvider.h"
#include "platform/UserDefaults.h"
#include "screens/weather/PositionFields.h"
#include "screens/weather/myLocationTextField.h"
#include "ui/SegmentedControl.h"
#include "weather/WeatherDefaults.h"
#include "weather/locationFormatter.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The button's resting text, restored by both cancel and giveUp, so the two paths show the same
// label.
const QString locateTitle = QStringLiteral("Locate your position (GPS)");

// Rejects NaN and infinity through isfinite, then the range: latitude 91 fails, and longitude -180
// passes because the check uses <=.
bool isValidPosition(double latitude, double longitude)
{
    return std::isfinite(latitude) && std::isfinite(longitude) && std::fabs(latitude) <= 90
           && std::fabs(longitude) <= 180;
}

} // namespace

findLocationVC::findLocationVC(UserDefaults &defaults, LocationProvider *locator, Timing timing,
                               std::function<void()> onContinue, std::function<void()> onExit, QWidget *parent)
    : ViewController(parent)
    , m_defaults(defaults)
    , m_locator(locator)
    , m_timing(timing)
    , m_onContinue(std::move(onContinue))
    , m_onExit(std::move(onExit))
{
    setObjectName(QStringLiteral("findLocationVC"));
    setTitle(tr("Your Position"));
    // Single-shot, so each search gets one timeout; start() in useGPS restarts it from zero.
    m_searchTimer.setSingleShot(true);
    connect(&m_searchTimer, &QTimer::timeout, this, &findLocationVC::searchTimedOut);
}

findLocationVC::~findLocationVC()
{
    // Stops the locator so no updates keep arriving for a screen that is gone.
    stopSearch();
}

void findLocationVC::loadView()
{
    auto *layout = new QVBoxLayout(this);
    m_searchResultView = new QPlainTextEdit(this);
    m_searchResultView->setObjectName(QStringLiteral("searchResultView"));
    m_searchResultView->setAccessibleName(tr("Position search"));
    m_searchResultView->setReadOnly(true);
    // Until a search writes to it, the box says what it is for.
    m_searchResultView->setPlaceholderText(
        tr("The position search shows here. Locate your position with the GPS, or type your latitude and longitude below."));
    layout->addWidget(m_searchResultView, 1);

    m_searchButton = new QPushButton(locateTitle, this);
    m_searchButton->setObjectName(QStringLiteral("searchButton"));
    connect(m_searchButton, &QPushButton::clicked, this, &findLocationVC::useGPS);
    layout->addWidget(m_searchButton);

    m_position = new PositionFields(m_defaults, this);
    layout->addWidget(m_position);
    connect(m_position, &PositionFields::edited, this, &findLocationVC::updateContinue);

    auto *buttons = new QHBoxLayout;
    m_exitButton = new QPushButton(tr("Exit"), this);
    m_exitButton->setObjectName(QStringLiteral("exitButton"));
    connect(m_exitButton, &QPushButton::clicked, this, &findLocationVC::exitView);
    // Return in the longitude stays there rather than pressing Continue:
    // Continue sends the forecast request for the position, whose E/W
    // choice comes after that field.
    m_continueButton = new QPushButton(tr("Continue"), this);
    m_continueButton->setObjectName(QStringLiteral("continueButton"));
    connect(m_continueButton, &QPushButton::clicked, this, &findLocationVC::continueWithPosition);
    buttons->addWidget(m_exitButton);
    buttons->addStretch(1);
    buttons->addWidget(m_continueButton);
    layout->addLayout(buttons);

}

void findLocationVC::viewDidLoad()
{
    // Both axes fall back to kNoPosition when the key is absent, and that marker clears the field
    // instead of displaying a number.
    for (auto [axis, key] : {std::pair{PositionFields::Axis::Latitude, WeatherDefaultKeys::lastKnownLatitude},
                             std::pair{PositionFields::Axis::Longitude, WeatherDefaultKeys::lastKnownLongitude}}) {
        const QVariant stored = m_defaults.object(key);
        const double position = stored.isValid() ? UserDefaults::toReal(stored) : kNoPosition;
        // The marker of "no position yet" is not a position to show.
        if (position == kNoPosition)
            m_position->setMagnitude(axis, kNoPosition);
        else
            m_position->showValue(axis, position);
    }
    // Runs after the fields are filled, so Continue reflects the restored values from the start.
    updateContinue();
}

void findLocationVC::viewDidDisappear(bool)
{
    stopSearch();
}

bool findLocationVC::canContinue() const
{
    // An emptied field reads 0 and a refused first entry -9999: neither is a position.
    return m_position->holdsText()
           && isValidPosition(m_position->magnitude(PositionFields::Axis::Latitude),
                              m_position->magnitude(PositionFields::Axis::Longitude));
}

void findLocationVC::updateContinue()
{
    m_continueButton->setEnabled(canContinue());
}

void findLocationVC::setLog(const QString &text)
{
    m_searchResultView->setPlainText(text);
    // Scrolls to the bottom so the newest appended fix line stays in view.
    m_searchResultView->verticalScrollBar()->setValue(m_searchResultView->verticalScrollBar()->maximum());
}

void findLocationVC::stopSearch()
{
    m_searchTimer.stop();
    // The locator is optional, and stopUpdates is called only while it is actually updating.
    if (m_locator && m_locator->isUpdating())
        m_locator->stopUpdates();
}

void findLocationVC::useGPS()
{
    // A second press while searching acts as Cancel: it resets the label, clears the log and
    // stops.
    if (m_searching) {
        m_searching = false;
        m_searchButton->setText(locateTitle);
        setLog({});
        stopSearch();
        return;
    }
    // Set even when GPS is unavailable, so the button reads Cancel and the next press takes the
    // reset branch above.
    m_searching = true;
    m_searchButton->setText(tr("Cancel"));
    if (!m_locator || !m_locator->servicesEnabled()) {
        setLog(QStringLiteral("GPS is unavailable"));
        return;
    }
    setLog(tr("Searching for your position…\n"));
    // The timeout in milliseconds comes from m_timing, which scales searchTimeout.
    m_searchTimer.start(m_timing.ms(searchTimeout));
    // The callbacks can arrive after this screen is destroyed; each checks self before touching
    // it.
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
    // Written as a negation so it catches NaN as well as negative accuracies. The message replaces
    // the log rather than adding to it.
    if (!(accuracy >= 0)) {
        setLog(QStringLiteral("Invalid location?"));
        return;
    }
    // The current log is prepended, so each fix adds a line. A latitude of exactly 0 is labelled S
    // and a longitude of 0 W, because both tests use > 0.
    const QString line =
        QStringLiteral("%1found you at %2 %3, %4 %5 +/- %6 m\n")
            .arg(m_searchResultView->toPlainText(),
                 locationFormatter::formatLocation(float(fix.latitude), 0, m_defaults),
                 fix.latitude > 0 ? QStringLiteral("N") : QStringLiteral("S"),
                 locationFormatter::formatLocation(float(fix.longitude), 1, m_defaults),
                 fix.longitude > 0 ? QStringLiteral("E") : QStringLiteral("W"), QString::number(accuracy, 'f', 1));
    setLog(line);

    // The age is the absolute difference, so fixes stamped in the future count too. A fix without
    // a timestamp gets acceptedAgeSeconds + 1, which is always too old.
    const qint64 age = fix.timestamp.isValid() ? std::llabs(fix.timestamp.secsTo(QDateTime::currentDateTimeUtc()))
                                               : acceptedAgeSeconds + 1;
    // Example: a 10-second-old fix at 499 m is accepted, but one at exactly 500 m is not, because
    // the test is >=. An age of exactly 300 s still passes, because that test is >.
    if (age > acceptedAgeSeconds || accuracy >= acceptedAccuracyMetres || !isValidPosition(fix.latitude, fix.longitude))
        return; // the search goes on, and can still be cancelled
    // Accepted fix: the search ends and the fields take the fix's coordinates.
    stopSearch();
    m_searching = false;
    // The search is over: its button goes until the screen is opened again.
    m_searchButton->setEnabled(false);
    m_searchButton->hide();
    m_position->showValue(PositionFields::Axis::Latitude, fix.latitude);
    m_position->showValue(PositionFields::Axis::Longitude, fix.longitude);
    m_continueButton->show();
    updateContinue();
}

void findLocationVC::positionFailed()
{
    // A locator failure ends the search the same way a timeout does, differing only in the
    // message.
    giveUp(QStringLiteral("An error occurred while locating your position; please enter your location manually."));
}

void findLocationVC::searchTimedOut()
{
    giveUp(tr("No position came within %1 seconds; please enter your location manually.")
               .arg(int(searchTimeout)));
}

void findLocationVC::giveUp(const QString &message)
{
    // Stops the locator and timer, replaces the log (dropping any fix lines) and restores the
    // button so GPS can be tried again.
    stopSearch();
    m_searching = false;
    setLog(message);
    m_searchButton->setText(locateTitle);
    m_searchButton->setEnabled(true);
    m_searchButton->show();
}

void findLocationVC::continueWithPosition()
{
    // The method is public, so it checks again rather than relying on the button's enabled state.
    if (!canContinue())
        return;
    stopSearch();
    // Validity was judged on magnitudes; what gets stored are the signed values from the
    // hemisphere choice.
    const double latitude = m_position->signedValue(PositionFields::Axis::Latitude);
    const double longitude = m_position->signedValue(PositionFields::Axis::Longitude);
    m_defaults.set(WeatherDefaultKeys::lastKnownLatitude, latitude);
    m_defaults.set(WeatherDefaultKeys::lastKnownLongitude, longitude);
    // Both callbacks may be empty; the position is saved either way.
    if (m_onContinue)
        m_onContinue();
}

void findLocationVC::exitView()
{
    stopSearch();
    if (m_onExit)
        m_onExit();
}

bool findLocationVC::escapePressed()
{
    exitView();
    return true;
}

myLocationTextField *findLocationVC::latitudeField() const
{
    // The four field and selector accessors forward to PositionFields, which owns the widgets.
    return m_position->field(PositionFields::Axis::Latitude);
}

myLocationTextField *findLocationVC::longitudeField() const
{
    return m_position->field(PositionFields::Axis::Longitude);
}

SegmentedControl *findLocationVC::latitudeTypeControl() const
{
    return m_position->selector(PositionFields::Axis::Latitude);
}

SegmentedControl *findLocationVC::longitudeTypeControl() const
{
    return m_position->selector(PositionFields::Axis::Longitude);
}
