/*
 * Runs one weather update on the main thread, from the Connect tap to the Done item.
 * beginWeatherProcess opens the weather database and, when the Current Location station is active
 * without a known position, may hand over to a position screen. buildWeatherRequest then writes
 * the request and starts a SessionDriver, whose factory callback beginWeatherTransfer creates the
 * weather session with its own reply processor. The processor reports through replyProcessed and
 * the driver through the driver methods. driverFinished, cancel, stopBeforeLink or cancelAndExit
 * end the update through endUpdate. The flags m_started, m_isCancelled, m_sessionStarted and
 * m_canTryAgain carry the state between these calls.
 */
#include "weatherFetchCommander.h"

#include "common/UserDefaultKeys.h"
#include "platform/UserDefaults.h"
#include "relay/socketForWeather.h"
#include "session/LinkKeeper.h"
#include "session/SessionDriver.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationController.h"
#include "ui/OutcomeAnnouncement.h"
#include "weather/WeatherDatabase.h"
#include "weather/WeatherDefaults.h"
#include "weather/WeatherReplyProcessor.h"
#include "weather/WeatherRequest.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcWeatherFetch, "quillon.weather.fetch")

namespace {

// The progress bar counts in thousandths: showProgress maps 0.0–1.0 onto 0–1000, so 0.25 shows as
// 250.
constexpr int kProgressSteps = 1000;

} // namespace

weatherFetchCommander::weatherFetchCommander(WeatherScreenServices services, QWidget *parent)
    : ViewController(parent)
    , m_services(std::move(services))
    , m_proxy(std::make_shared<SessionScreenProxy<weatherFetchCommander>>(this))
{
    setObjectName(QStringLiteral("weatherFetchCommander"));
    setTitle(QStringLiteral("Weather"));
}

weatherFetchCommander::~weatherFetchCommander()
{
    // Set first so that anything still reaching the screen during teardown sees the update as
    // cancelled. The alert's delegate is cleared so that a later Ok cannot call into the destroyed
    // screen.
    m_isCancelled = true;
    if (m_alert)
        m_alert->setDelegate(nullptr);
    // The session runs on to its end only to store a reply already on its
    // way; the link is taken down, and a driver still hanging up finishes
    // that in the keeper rather than being cut off with the screen.
    if (m_driver) {
        m_driver->cancel();
        if (m_services.linkKeeper)
            m_services.linkKeeper->keep(std::move(m_driver));
    }
}

void weatherFetchCommander::setCallingVC(ViewController *caller, std::function<void()> loadStations)
{
    m_callingVC = caller;
    m_loadStations = std::move(loadStations);
}

void weatherFetchCommander::loadView()
{
    // The log sits above the progress bar and takes all spare height through its stretch of 1.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    m_statusTextView = new QPlainTextEdit(this);
    m_statusTextView->setObjectName(QStringLiteral("statusTextView"));
    m_statusTextView->setAccessibleName(QStringLiteral("Weather download log"));
    m_statusTextView->setReadOnly(true);
    layout->addWidget(m_statusTextView, 1);
    m_progressView = new QProgressBar(this);
    m_progressView->setObjectName(QStringLiteral("progressView"));
    m_progressView->setAccessibleName(QStringLiteral("Download progress"));
    m_progressView->setRange(0, kProgressSteps);
    m_progressView->setValue(0);
    m_progressView->setTextVisible(false);
    layout->addWidget(m_progressView);
    if (m_services.isTablet)
        setMinimumSize(500, 556);

    // Connect is disabled while an update runs. endUpdate turns it back on only when no forecast
    // was stored.
    m_connectButton = new BarButtonItem(QStringLiteral("Connect"), this);
    connect(m_connectButton, &BarButtonItem::triggered, this, &weatherFetchCommander::beginWeatherProcess);
    setRightBarButtonItem(m_connectButton);

    putCancelItem();
}

void weatherFetchCommander::putCancelItem()
{
    // Every byte costs: the screen can be left without connecting, and an
    // update can be stopped, until the Done item takes this place.
    auto *cancelItem = new BarButtonItem(QStringLiteral("Cancel"), this);
    cancelItem->setObjectName(QStringLiteral("leave"));
    // Before Connect, Cancel simply leaves the screen. After Connect, it cancels the update, which
    // then ends through driverFinished or endUpdate.
    connect(cancelItem, &BarButtonItem::triggered, this, [this] {
        if (m_started)
            cancel();
        else
            leave(true);
    });
    setLeftBarButtonItem(cancelItem);
}

void weatherFetchCommander::viewDidLoad()
{
    // The diagnostics setting is read once here; addDiagnostic checks it for every later line.
    m_showDiagnostics = m_services.defaults.boolean(UserDefaultKeys::showDiagnosticMessages);
    addStringToStatus(QStringLiteral("Click 'Connect' to begin the process of fetching new weather data"));
}

void weatherFetchCommander::addStringToStatus(const QString &line)
{
    // Each line also goes to the logging category. The text is kept even before the view exists,
    // so earlier lines show up together with the first line added after loadView.
    qCInfo(lcWeatherFetch).noquote() << "*" << line;
    m_statusText += line + QLatin1Char('\n');
    if (!m_statusTextView)
        return;
    m_statusTextView->setPlainText(m_statusText);
    // Scrolls to the bottom so the newest line stays in view.
    m_statusTextView->verticalScrollBar()->setValue(m_statusTextView->verticalScrollBar()->maximum());
}

void weatherFetchCommander::addDiagnostic(const QString &line)
{
    if (m_showDiagnostics)
        addStringToStatus(line);
}

void weatherFetchCommander::showProgress(float progress)
{
    // Out-of-range values are clamped: 1.3 fills the bar and -0.2 empties it.
    if (m_progressView)
        m_progressView->setValue(int(std::clamp(progress, 0.0f, 1.0f) * kProgressSteps));
}

void weatherFetchCommander::beginWeatherProcess()
{
    addStringToStatus(QStringLiteral("starting the weather process"));
    // Clears any position from an earlier try; below it is refilled only from the stored defaults.
    m_currentLatitude = m_currentLongitude = kNoPosition;
    if (m_canTryAgain) {
        // The last try brought no forecast; this one starts afresh. A driver
        // of the last try still hanging up finishes that in the keeper.
        m_canTryAgain = false;
        m_endingLine.clear();
        m_isCancelled = false;
        m_started = false;
        m_sessionStarted = false;
        m_replyUnusable = false;
        m_unconfirmedHangUp.reset();
        if (m_driver && m_services.linkKeeper)
            m_services.linkKeeper->keep(std::move(m_driver));
        m_driver.reset();
        closeDatabase();
        showProgress(0);
        putCancelItem();
    }
    // While an update runs, or after one has finished or been cancelled without a retry being
    // allowed, a further tap only writes this line.
    if (m_isCancelled || m_started) {
        addStringToStatus(QStringLiteral("Ignoring request since weather is either up to date or transfer cancelled"));
        return;
    }
    // One update per screen: a second tap would start a second exchange.
    m_started = true;
    if (m_connectButton)
        m_connectButton->setEnabled(false);
    const QString path = WeatherDatabase::pathIn(m_services.applicationSupport());
    m_weatherDB = std::make_unique<WeatherDatabase>(path);
    // Only the weather settings make the database: an empty new file would
    // count as weather set up.
    if (!QFile::exists(path) || !m_weatherDB->open()) {
        qCWarning(lcWeatherFetch) << "can't open the weather.sqldb file?";
        stopBeforeLink(QStringLiteral("failed to open the weather station database?"));
        return;
    }
    addStringToStatus(QStringLiteral("opened the database"));
    const std::optional<WeatherStation> station = m_weatherDB->currentLocationStation();
    // A missing or inactive Current Location station needs no position, so the request is built at
    // once.
    if (!station || !station->isActive) {
        buildWeatherRequest();
        return;
    }
    const UserDefaults &defaults = m_services.defaults;
    if (defaults.object(WeatherDefaultKeys::lastKnownLatitude).isValid())
        m_currentLatitude = defaults.real(WeatherDefaultKeys::lastKnownLatitude);
    if (defaults.object(WeatherDefaultKeys::lastKnownLongitude).isValid())
        m_currentLongitude = defaults.real(WeatherDefaultKeys::lastKnownLongitude);
    // The position counts as found only if the service reports a location and both coordinates
    // came from the defaults. When askForPosition returns true, the update waits for the position
    // screen to call buildWeatherRequest or cancelAndExit. When askForPosition is missing or
    // returns false, the request is built without a position.
    const bool located = m_services.didFindLocation && m_services.didFindLocation()
                         && m_currentLatitude != kNoPosition && m_currentLongitude != kNoPosition;
    if (located || !m_services.askForPosition || !m_services.askForPosition(this))
        buildWeatherRequest();
}

void weatherFetchCommander::stopBeforeLink(const QString &line)
{
    // Ends an update that failed before any link came up; the Done item appears at once and acts
    // as Cancel.
    addStringToStatus(line);
    m_isCancelled = true;
    putDoneItem(DoneAction::Cancel, 0);
    endUpdate(SessionEnd::Unprepared);
}

void weatherFetchCommander::endUpdate(SessionEnd end)
{
    // The ending is built from the session's end, whether a file was stored, whether the reply was
    // unusable and whether the hang-up went unconfirmed. Its forecastStored value sets the bar to
    // full or empty and decides whether Connect may try again.
    const WeatherEnding ending{end, m_haveFile, m_replyUnusable, m_unconfirmedHangUp.has_value()};
    m_endingLine = EndingWords::weather(ending);
    addStringToStatus(m_endingLine);
    showProgress(ending.forecastStored ? 1.0f : 0.0f);
    m_canTryAgain = !ending.forecastStored;
    if (m_connectButton)
        m_connectButton->setEnabled(m_canTryAgain);
    if (m_unconfirmedHangUp) {
        // This alert has no delegate, so dismissing it leaves the screen where it is.
        auto *alert = new AlertView(EndingWords::unconfirmedHangUpTitle(),
                                    EndingWords::unconfirmedHangUp(*m_unconfirmedHangUp), nullptr, QStringLiteral("Ok"));
        alert->show(m_services.window ? m_services.window : window());
    }
}

void weatherFetchCommander::buildWeatherRequest()
{
    // A cancel that arrived while the position screen was open stops the request here.
    if (m_isCancelled)
        return;
    if (!m_weatherDB || !m_weatherDB->isOpen()) {
        stopBeforeLink(QStringLiteral("failed to open the weather station database?"));
        return;
    }
    QJsonObject request;
    const auto status = [this](const QString &line) { addStringToStatus(line); };
    WeatherRequest::Outcome outcome = WeatherRequest::build(*m_weatherDB, m_services.defaults, status, &request);
    // The request is built first and then written. A failure in either step becomes the stop line,
    // so the link is never brought up without a written request.
    if (outcome == WeatherRequest::Outcome::Built) {
        outcome = WeatherRequest::write(request, m_services.applicationSupport());
        if (outcome == WeatherRequest::Outcome::Built)
            addDiagnostic(QStringLiteral("created json file for uploading"));
    }
    if (outcome != WeatherRequest::Outcome::Built) {
        stopBeforeLink(WeatherRequest::failureLine(outcome));
        return;
    }
    // Kept for the reply processor, which is only created once the session begins.
    m_requestedStations = WeatherRequest::requestedStations(request);
    addDiagnostic(QStringLiteral("connecting to the device to start up the network"));
    m_driver = SessionDriver::create(
        m_services.sessionDriver, m_proxy, [screen = QPointer<weatherFetchCommander>(this)](std::weak_ptr<socketCommandDelegate> commander) {
            return screen ? screen->beginWeatherTransfer(std::move(commander)) : nullptr;
        });
    m_driver->start();
}

std::shared_ptr<socketCommander> weatherFetchCommander::beginWeatherTransfer(
    std::weak_ptr<socketCommandDelegate> commander)
{
    addStringToStatus(QStringLiteral("beginning transfer"));
    showProgress(0);
    // Tells driverFinished that a session ran, so the request file is kept and no "Cannot connect"
    // line is written.
    m_sessionStarted = true;
    const QString support = m_services.applicationSupport();
    auto processor = std::make_shared<WeatherReplyProcessor>(
        m_services.defaults, support,
        [screen = QPointer<weatherFetchCommander>(this)](const WeatherReplyOutcome &outcome) {
            if (screen)
                screen->replyProcessed(outcome);
        },
        // The session owns the processor, and with it the lease on the services.
        m_services.timing.timeoutMs(5.0), m_services.lease);
    processor->setRequestedStations(m_requestedStations);
    RelayEnvironment environment{m_services.defaults, m_services.bundle, m_services.timing};
    environment.applicationSupport = support;
    auto session = socketForWeather::create(std::move(commander), environment, processor);
    // When a credentials service is missing, logon gets an empty string in its place.
    session->logon(m_services.accountEmail ? m_services.accountEmail() : QString(),
                   m_services.password ? m_services.password() : QString());
    return session;
}

void weatherFetchCommander::replyProcessed(const WeatherReplyOutcome &outcome)
{
    using Result = WeatherReplyOutcome::Result;
    switch (outcome.result) {
    case Result::Stored:
        m_haveFile = true;
        // The calling screen's stations are reloaded a tenth of a second later on the main queue,
        // not inside the processor's callback.
        MainQueue::after(m_services.timing.ms(0.1), [screen = QPointer<weatherFetchCommander>(this)] {
            if (screen)
                screen->loadCallerStations();
        });
        if (!outcome.newParameters.isEmpty()) {
            auto *alert = new AlertView(QStringLiteral("Updated Parameters"),
                                        QStringLiteral("There are new weather parameters you can select. Please go "
                                                       "to Settings, Weather to enable the new parameters."),
                                        nullptr, QStringLiteral("Ok"));
            m_alert = alert;
            alert->show(m_services.window ? m_services.window : window());
        }
        return;
    case Result::Undecodable:
        m_replyUnusable = true;
        return; // its line is in the log; nothing was stored
    case Result::Refused:
    // Clears m_haveFile even if an earlier reply was stored. This alert has the screen as its
    // delegate, so its Ok leaves the screen through clickedButtonAtIndex.
    case Result::WriteFailed: {
        m_haveFile = false;
        m_replyUnusable = true;
        auto *alert = new AlertView(
            QStringLiteral("Uh oh!"),
            QStringLiteral("a problem has occurred during processing the weather file: %1").arg(outcome.problem),
            this, QStringLiteral("Ok"));
        m_alert = alert;
        alert->show(m_services.window ? m_services.window : window());
        return;
    }
    }
}

void weatherFetchCommander::loadCallerStations()
{
    // Runs only while the calling screen still exists, since m_callingVC is a QPointer.
    if (m_callingVC && m_loadStations)
        m_loadStations();
}

void weatherFetchCommander::driverAddLine(const QString &line)
{
    addStringToStatus(line);
}

void weatherFetchCommander::driverProgress(float progress)
{
    showProgress(progress);
}

void weatherFetchCommander::driverProgressLabel(const QString &label)
{
    // Empty labels add no blank line to the log.
    if (!label.isEmpty())
        addStringToStatus(label);
}

void weatherFetchCommander::driverLinkUp()
{
    addDiagnostic(QStringLiteral("beginWeatherProcess command issued"));
}

void weatherFetchCommander::driverLinkDown()
{
    addStringToStatus(QStringLiteral("We are finished with the phone"));
}

void weatherFetchCommander::driverHangUpUnconfirmed(const QStringList &dialerLines)
{
    // driverFinished follows at once and tells it.
    m_unconfirmedHangUp = dialerLines;
}

void weatherFetchCommander::driverFinished()
{
    // With no driver, the end counts as Failed.
    const SessionEnd outcome = m_driver ? m_driver->outcome() : SessionEnd::Failed;
    // No session and no cancel means the link never came up.
    if (!m_sessionStarted && !m_isCancelled) {
        // No session ran: the request waits for nobody.
        QFile::remove(QDir(m_services.applicationSupport()).filePath(WeatherFiles::compressedRequest));
        // Without a password no call was placed, and the device is not to
        // blame; otherwise the link could not be brought up.
        if (outcome != SessionEnd::PasswordMissing) {
            // Here the Done item acts as Cancel, and pressing it tears down through closeAll.
            addStringToStatus(QStringLiteral("\nCannot connect to the device?"));
            m_isCancelled = true;
            putDoneItem(DoneAction::Cancel, 0);
            endUpdate(outcome);
            return;
        }
    }
    // Otherwise the update ends normally, and Done appears a tenth of a second later.
    m_isCancelled = true;
    putDoneItem(DoneAction::Done, 0.1);
    endUpdate(outcome);
}

void weatherFetchCommander::cancel()
{
    // A second cancel tears down at once instead of waiting for the driver. An example is the Done
    // item that stopBeforeLink puts in place as Cancel.
    if (m_isCancelled) {
        qCInfo(lcWeatherFetch) << "trying to cancel twice?";
        closeAll();
        return;
    }
    m_isCancelled = true;
    addDiagnostic(QStringLiteral("canceling weather process"));
    // The calling screen reloads its stations right away, so it shows its forecast again.
    loadCallerStations();
    if (m_driver && !m_driver->isFinished()) {
        m_driver->cancel();
        return; // driverFinished ends the update
    }
    putDoneItem(DoneAction::Done, 0.1);
    endUpdate(SessionEnd::Cancelled);
}

void weatherFetchCommander::closeAll()
{
    // Cancels any driver without waiting for it and puts Done in place after 0.2 seconds;
    // endUpdate is not called here.
    if (m_driver)
        m_driver->cancel();
    m_isCancelled = true;
    putDoneItem(DoneAction::Done, 0.2);
}

void weatherFetchCommander::didDismissPopover()
{
    m_isCancelled = true;
    closeAll();
}

void weatherFetchCommander::putDoneItem(DoneAction action, double afterSeconds)
{
    // The item is built later on the main queue and is skipped if the screen has gone. Each call
    // replaces the left item, so the last call's action wins.
    MainQueue::after(m_services.timing.ms(afterSeconds), [screen = QPointer<weatherFetchCommander>(this), action] {
        if (!screen)
            return;
        auto *item = new BarButtonItem(QStringLiteral("Done"), screen);
        item->setObjectName(action == DoneAction::Done ? QStringLiteral("done") : QStringLiteral("cancel"));
        if (action == DoneAction::Done)
            connect(item, &BarButtonItem::triggered, screen, &weatherFetchCommander::done);
        else
            connect(item, &BarButtonItem::triggered, screen, &weatherFetchCommander::cancel);
        screen->setLeftBarButtonItem(item);
        // Done follows the update's last line, which a screen reader says with it.
        if (!screen->m_endingLine.isEmpty())
            OutcomeAnnouncement::announce(screen, item, screen->m_endingLine);
    });
}

void weatherFetchCommander::closeDatabase()
{
    // Releases the owned database; beginWeatherProcess makes a new one for each try.
    m_weatherDB.reset();
}

void weatherFetchCommander::leave(bool animated, std::function<void()> next)
{
    // In a popover, leaving means closing the popover, and next runs at once; otherwise next is
    // passed on to the dismissal.
    if (m_inPopover) {
        if (m_services.closePopover)
            m_services.closePopover();
        if (next)
            next();
        return;
    }
    dismissViewController(animated, std::move(next));
}

void weatherFetchCommander::cancelAndExit()
{
    // Nothing was asked for. The screen stays and says so: Connect asks for
    // the position again, Done leaves. A forecast screen that opened this one
    // shows its forecast again, as after Cancel.
    closeDatabase();
    addStringToStatus(QStringLiteral("No position was entered, so no forecast was requested."));
    m_isCancelled = true;
    loadCallerStations();
    putDoneItem(DoneAction::Done, 0);
    endUpdate(SessionEnd::Cancelled);
}

void weatherFetchCommander::done()
{
    closeDatabase();
    // With a stored forecast, a screen opened from a forecast screen simply goes back; otherwise
    // it leaves and asks the services to show the weather. Without a forecast, it returns to the
    // navigation root.
    if (m_haveFile) {
        if (m_callingVC) {
            leave(true);
            return;
        }
        leave(false, [showWeather = m_services.showWeather] {
            if (showWeather)
                showWeather();
        });
        return;
    }
    leave(false, [navigation = m_services.navigationController] {
        if (navigation)
            navigation->popToRootViewController(true);
    });
}

void weatherFetchCommander::clickedButtonAtIndex(AlertView *alert, int index)
{
    // Only the failure alert has this screen as its delegate, so every button press here ends the
    // screen.
    Q_UNUSED(alert) Q_UNUSED(index)
    // "Uh oh!": the update is over.
    leave(true);
}
