#include "webCommanderiPhone.h"

#include "common/ConnectionProfile.h"
#include "common/Notifications.h"
#include "common/ReviewMode.h"
#include "common/UserDefaultKeys.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "platform/SystemProxySource.h"
#include "platform/UrlOpener.h"
#include "platform/UserDefaults.h"
#include "relay/socketForWeb.h"
#include "screens/web/WebProxyCheck.h"
#include "session/LinkKeeper.h"
#include "session/SessionDriver.h"
#include "session/SessionScreenProxy.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/MediumTime.h"
#include "ui/OutcomeAnnouncement.h"

#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTime>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcWeb, "quillon.web")

namespace {

const QString webAlertShownKey = QStringLiteral("webAlertShown");
const QString lumaMarker = QStringLiteral("LUMA!");

// Whether an attempt that came to no verdict ended for want of a network
// path or a link.
bool isNetworkEnding(SessionEnd end)
{
    switch (end) {
    case SessionEnd::NoNetwork:
    case SessionEnd::NoDevice:
    case SessionEnd::LinkFailed:
    case SessionEnd::LinkLost:
    case SessionEnd::NoAnswer:
    case SessionEnd::TimedOut:
        return true;
    default:
        return false;
    }
}

} // namespace

const QUrl webCommanderiPhone::startPage = QUrl(QStringLiteral("http://www.quillon.example.net/"));
const QString webCommanderiPhone::operaScheme = QStringLiteral("opera-http://");
const QString webCommanderiPhone::operatorPage = QStringLiteral("portal.quillon.example.net/satellite");

// The screen as the driver and the check see it. Both report on the main
// queue already; once the screen is gone, their reports go nowhere.
class webCommanderiPhone::Proxy : public SessionScreenProxy<webCommanderiPhone>, public WebAccessObserver
{
public:
    using SessionScreenProxy::SessionScreenProxy;

    void proxyAccessGranted() override
    {
        withScreen([](webCommanderiPhone &screen) { screen.proxyAccessGranted(); });
    }
    void proxyAccessDenied(RelayEnd why) override
    {
        withScreen([why](webCommanderiPhone &screen) { screen.proxyAccessDenied(why); });
    }
};

webCommanderiPhone::webCommanderiPhone(WebScreenServices services, QWidget *parent)
    : ViewController(parent)
    , m_services(std::move(services))
    , m_proxy(std::make_shared<Proxy>(this))
{
    setObjectName(QStringLiteral("webCommanderiPhone"));
    setTitle(QStringLiteral("Web"));
    m_luma = ConnectionProfile::active(m_services.defaults).name.contains(lumaMarker);
}

webCommanderiPhone::~webCommanderiPhone()
{
    m_services.notifications.removeObserver(this);
    if (m_alert)
        m_alert->setDelegate(nullptr);
    handOverDriver();
}

void webCommanderiPhone::loadView()
{
    m_statusTextView = new QPlainTextEdit(this);
    m_statusTextView->setObjectName(QStringLiteral("statusTextView"));
    m_statusTextView->setAccessibleName(QStringLiteral("Web access log"));
    m_statusTextView->setReadOnly(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_statusTextView);

    m_connectButton = new BarButtonItem(QStringLiteral("Connect"), this);
    m_connectButton->setObjectName(QStringLiteral("connectButton"));
    connect(m_connectButton, &BarButtonItem::triggered, this, &webCommanderiPhone::connectToWeb);
    setRightBarButtonItem(m_connectButton);
    // On a tablet the user leaves by closing the popover.
    if (!m_services.isTablet) {
        m_cancelButton = new BarButtonItem(QStringLiteral("Cancel"), this);
        m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
        connect(m_cancelButton, &BarButtonItem::triggered, this, &webCommanderiPhone::cancel);
        setLeftBarButtonItem(m_cancelButton);
    }
}

void webCommanderiPhone::viewDidLoad()
{
    m_showDiagnostics = m_services.defaults.boolean(UserDefaultKeys::showDiagnosticMessages);
    m_cancelled = false;
    m_state = Idle;
    m_statusText.clear();
    m_timeFormat = mediumTimeFormat();
    m_services.notifications.addObserver(this, Notifications::enteringBackground,
                                         [this](const Notification &) { enteringBackground(); });
    // Connect waits for the proxy test.
    setConnectEnabled(false);
    runProxyTest();
}

void webCommanderiPhone::setConnectEnabled(bool enabled)
{
    if (m_connectButton)
        m_connectButton->setEnabled(enabled && m_proxyTestPassed);
}

// ---- The proxy test ----------------------------------------------------------

void webCommanderiPhone::runProxyTest()
{
    WebProxyCheck::Input input;
    input.luma = m_luma;
    input.reviewMode = m_services.defaults.object(ReviewMode::defaultsKey).isValid();
    input.showDiagnostics = m_showDiagnostics;
    // The answer may take a moment (a proxy script, a name look-up): the
    // screen says what it waits for rather than showing an empty page.
    if (!input.reviewMode)
        m_statusTextView->setPlaceholderText(input.luma ? QStringLiteral("Looking for %1…").arg(browserName())
                                                        : QStringLiteral("Checking the web proxy settings…"));
    // The proxy query may run a configuration script or look names up, and
    // the browser query asks the desktop: neither may hold the screen up.
    GlobalQueue::async([input, screen = QPointer<webCommanderiPhone>(this), source = m_services.proxySource,
                        opener = &m_services.urlOpener, netPlist = m_services.netPlistPath()]() mutable {
        const std::optional<QVariant> plist = PropertyList::read(netPlist);
        input.webProxies = plist ? plist->toMap().value(QStringLiteral("QWEB")).toMap() : QVariantMap();
        if (input.luma)
            input.canOpenOperaBrowser = opener->canOpen(QUrl(webCommanderiPhone::operaScheme));
        else if (!input.reviewMode && source)
            input.proxy = source->current(webCommanderiPhone::startPage);
        const WebProxyCheck::Result result = WebProxyCheck::run(input);
        MainQueue::async([screen, result, webProxies = input.webProxies] {
            if (screen)
                screen->proxyTestFinished(result.passed, result.logLines, result.reasons, webProxies);
        });
    });
}

void webCommanderiPhone::proxyTestFinished(bool passed, const QStringList &lines, const QStringList &reasons,
                                           const QVariantMap &webProxies)
{
    m_proxyTestDone = true;
    m_proxyTestPassed = passed;
    m_statusTextView->setPlaceholderText(QString());
    for (const QString &line : lines)
        addStringToStatus(line);
    for (const QString &reason : reasons) {
        qCInfo(lcWeb).noquote() << reason;
        m_statusText += reason;
    }
    if (passed) {
        addStringToStatus(QStringLiteral("Tap 'Connect' to begin the web configuration process"));
        setConnectEnabled(m_state == Idle);
        return;
    }
    m_showingConfigText = true;
    loadViewIfNeeded();
    m_statusTextView->setPlainText(WebProxyCheck::helpText(m_services.bundle, m_luma, webProxies));
    setConnectEnabled(false);
}

// ---- The log -------------------------------------------------------------------

void webCommanderiPhone::addStringToStatus(const QString &line)
{
    qCInfo(lcWeb).noquote() << "web:" << line;
    m_statusText += QStringLiteral("[%1] %2\n").arg(QTime::currentTime().toString(m_timeFormat), line);
    if (m_showingConfigText || !m_statusTextView)
        return;
    m_statusTextView->setPlainText(m_statusText);
    QScrollBar *bar = m_statusTextView->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void webCommanderiPhone::addDiagnostic(const QString &line)
{
    if (m_showDiagnostics)
        addStringToStatus(line);
}

// ---- An attempt ------------------------------------------------------------------

void webCommanderiPhone::connectToWeb()
{
    if (m_state != Idle || !m_proxyTestPassed)
        return;
    m_state = Attempt;
    m_cancelled = false;
    setConnectEnabled(false);
    // Connect again before the last attempt's link was down: its end is said now.
    if (m_unsaidEnd)
        addStringToStatus(EndingWords::web(*std::exchange(m_unsaidEnd, std::nullopt)));
    if (m_connectButton)
        m_connectButton->setAccessibleDescription({});
    // A driver still hanging up the last attempt's link finishes that in the
    // keeper.
    handOverDriver();

    m_driver = SessionDriver::create(
        m_services.sessionDriver, m_proxy, [screen = QPointer<webCommanderiPhone>(this)](std::weak_ptr<socketCommandDelegate> c) {
            return screen ? screen->beginWebProcess(std::move(c)) : nullptr;
        });
    addDiagnostic(QStringLiteral("connecting to the device to start up the network"));
    m_driver->start();
    if (m_driver->isFinished())
        return; // driverFinished told the user
    if (m_driver->session())
        addDiagnostic(QStringLiteral("starting web process"));
    else
        addStringToStatus(QStringLiteral("waiting for the wi-fi device to activate"));
}

std::shared_ptr<socketCommander> webCommanderiPhone::beginWebProcess(std::weak_ptr<socketCommandDelegate> commander)
{
    if (m_cancelled) {
        addStringToStatus(QStringLiteral("canceling the web process"));
        return nullptr;
    }
    addStringToStatus(QStringLiteral("checking for permission to access the web proxy server"));
    RelayEnvironment environment{m_services.defaults, m_services.bundle, m_services.timing};
    const std::shared_ptr<socketForWeb> check = socketForWeb::create(std::move(commander), environment, m_proxy);
    check->logon(m_services.accountEmail(), m_services.password());
    return check;
}

void webCommanderiPhone::driverAddLine(const QString &line)
{
    // Once access is granted the check only logs off, after the screen has
    // said its last word.
    if (m_state == Granted) {
        qCInfo(lcWeb).noquote() << "after the grant:" << line;
        return;
    }
    addStringToStatus(line);
}

void webCommanderiPhone::driverLinkUp()
{
    addDiagnostic(QStringLiteral("beginWebProcess command issued"));
}

void webCommanderiPhone::driverLinkDown()
{
    if (m_state != Granted)
        addStringToStatus(QStringLiteral("We are finished with the phone"));
}

void webCommanderiPhone::driverHangUpUnconfirmed(const QStringList &dialerLines)
{
    // driverFinished follows at once and tells it.
    m_unconfirmedHangUp = dialerLines;
}

void webCommanderiPhone::driverFinished()
{
    if (m_unsaidEnd) {
        sayEnd(*std::exchange(m_unsaidEnd, std::nullopt));
    } else if (m_state == Attempt && !m_cancelled) {
        // The attempt ended without a verdict: no network path, the link
        // never came up or went down, or the log-on was not even tried (no
        // password, or one that cannot be sent), which the network is not
        // to blame for. Connect may try again.
        const SessionEnd outcome = m_driver ? m_driver->outcome() : SessionEnd::Failed;
        if (isNetworkEnding(outcome))
            addStringToStatus(QStringLiteral("we're not connected to the network"));
        m_state = Idle;
        setConnectEnabled(true);
        sayEnd(outcome);
    } else if (m_unconfirmedHangUp) {
        // The end was said before the hang-up ended (a cancel): the call
        // that may still be up is told all the same.
        sayEnd(m_driver ? m_driver->outcome() : SessionEnd::Cancelled);
    }
}

void webCommanderiPhone::sayEnd(SessionEnd end)
{
    const std::optional<QStringList> unconfirmed = std::exchange(m_unconfirmedHangUp, std::nullopt);
    const QString line = EndingWords::web(end, unconfirmed.has_value());
    addStringToStatus(line);
    // Connect, offered again, says to a screen reader why it is.
    OutcomeAnnouncement::announce(this, m_connectButton, line);
    if (!unconfirmed)
        return;
    auto *alert = new AlertView(EndingWords::unconfirmedHangUpTitle(), EndingWords::unconfirmedHangUp(*unconfirmed),
                                nullptr, QStringLiteral("Ok"));
    alert->show(this);
}

void webCommanderiPhone::proxyAccessGranted()
{
    if (m_state != Attempt) {
        qCWarning(lcWeb) << "got the notification twice?";
        return;
    }
    m_state = Granted;
    const bool dialed = m_driver && !m_driver->isFinished() && m_driver->isLinkUp();
    // The link stays up for browsing; the check logs off on its own.
    if (m_driver)
        m_driver->releaseLink();
    addStringToStatus(QStringLiteral("Successfully verified web access, switching to the web"));
    m_linkStaysUp = dialed;
    if (dialed)
        addStringToStatus(linkStaysUpText());
    addStringToStatus(EndingWords::web(SessionEnd::Completed));
    showWeb();
}

void webCommanderiPhone::proxyAccessDenied(RelayEnd why)
{
    if (m_state != Attempt)
        return;
    addStringToStatus(QStringLiteral("cannot connect to server to verify credentials, canceling connection..."));
    // A denial is never a good end, whatever the relay's last step was.
    const SessionEnd end = SessionEnds::fromRelay(why);
    m_unsaidEnd = end == SessionEnd::Completed ? SessionEnd::Failed : end;
    // The driver hangs the link up now that the check is over, and is kept
    // until the link is closed.
    m_state = Idle;
    setConnectEnabled(true);
    if (!m_driver || m_driver->isFinished())
        sayEnd(*std::exchange(m_unsaidEnd, std::nullopt));
}

// ---- The hand-off -----------------------------------------------------------------

QString webCommanderiPhone::browserName() const
{
    return m_luma ? QStringLiteral("Opera Mini") : QStringLiteral("your web browser");
}

// Only a dialled link is left up; the home screen lists Connection control
// only for a profile with a device.
QString webCommanderiPhone::linkStaysUpText()
{
    return QStringLiteral("The satellite link stays up while you browse. When you are done, turn it off under "
                          "Connection control on the home screen.");
}

void webCommanderiPhone::showWeb()
{
    if (m_services.defaults.boolean(webAlertShownKey)) {
        openBrowser(false);
        return;
    }
    if (m_alert)
        return;
    QString message = QStringLiteral("The web opens in %1 now.").arg(browserName());
    if (m_linkStaysUp)
        message += u' ' + linkStaysUpText();
    m_alert = new AlertView(QStringLiteral("Switching to %1").arg(browserName()), message, this, QStringLiteral("Ok"),
                            {QStringLiteral("Hide Warning")});
    // Return acknowledges; hiding the warning for good is chosen on purpose.
    m_alert->setDefaultButtonIndex(m_alert->cancelButtonIndex());
    m_alert->show(this);
}

void webCommanderiPhone::clickedButtonAtIndex(AlertView *alert, int index)
{
    Q_UNUSED(alert)
    m_alert = nullptr;
    if (index == 1) {
        m_services.defaults.set(webAlertShownKey, true, UserDefaults::Writer::Program);
        m_services.defaults.synchronize(UserDefaults::Writer::Program);
    }
    if (index == backgroundDismissIndex) {
        dismissMe();
        return;
    }
    openBrowser(true);
}

void webCommanderiPhone::openBrowser(bool afterAlert)
{
    QUrl url = startPage;
    if (m_luma)
        url = QUrl(afterAlert ? operaScheme + operatorPage : operaScheme);
    if (m_services.urlOpener.open(url)) {
        dismissMe();
        return;
    }
    // The screen stays, so that the user learns where to go by hand.
    qCWarning(lcWeb).noquote() << "the browser could not be opened at" << url.toString();
    QString message = QStringLiteral("Quillon could not open %1. Open %2 in it yourself.")
                          .arg(browserName(), url.toString());
    addStringToStatus(message);
    if (m_linkStaysUp)
        message += u' ' + linkStaysUpText();
    auto *failure = new AlertView(QStringLiteral("Browser not opened"), message, nullptr, QStringLiteral("Ok"));
    failure->show(this);
}

// ---- Cancel and closing ------------------------------------------------------------

void webCommanderiPhone::cancel()
{
    if (m_cancelled) {
        qCInfo(lcWeb) << "trying to cancel twice?";
        return;
    }
    addDiagnostic(QStringLiteral("canceling web process"));
    m_cancelled = true;
    if (m_driver)
        m_driver->cancel();
    dismissMe();
}

void webCommanderiPhone::didDismissPopover()
{
    // Closing the popover ends the attempt like Cancel: a dial under way is
    // taken down rather than left billing with nobody watching it.
    m_closing = true;
    m_cancelled = true;
    if (m_driver)
        m_driver->cancel();
}

void webCommanderiPhone::enteringBackground()
{
    if (m_alert) {
        AlertView *alert = m_alert;
        alert->setDelegate(nullptr);
        alert->dismissWithClickedButtonIndex(backgroundDismissIndex, false);
        m_alert = nullptr;
    }
    dismissMe();
}

void webCommanderiPhone::dismissMe()
{
    if (m_closing)
        return;
    m_closing = true;
    if (m_services.isTablet && m_services.closePopover)
        m_services.closePopover();
    else
        dismissViewController(true);
}

void webCommanderiPhone::handOverDriver()
{
    if (!m_driver)
        return;
    std::shared_ptr<SessionDriver> driver = std::move(m_driver);
    if (driver->isFinished())
        return;
    if (m_state != Granted)
        driver->cancel();
    if (m_services.linkKeeper)
        m_services.linkKeeper->keep(std::move(driver));
}
