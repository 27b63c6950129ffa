#include "SessionDriver.h"

#include "common/ConnectionProfile.h"
#include "common/ReviewMode.h"
#include "common/UserDefaultKeys.h"
#include "link/DialerCommander.h"
#include "link/DialerFactory.h"
#include "platform/Reachability.h"
#include "platform/UserDefaults.h"
#include "relay/RelayText.h"
#include "relay/socketCommander.h"

#include <QLoggingCategory>

#include <atomic>

Q_LOGGING_CATEGORY(lcSession, "quillon.session")

namespace {

QString networkResultText(SessionDriver::NetworkResult result)
{
    switch (result) {
    case SessionDriver::NetworkResult::Available:
        return QStringLiteral("available");
    case SessionDriver::NetworkResult::Pending:
        return QStringLiteral("pending");
    case SessionDriver::NetworkResult::Unavailable:
        break;
    }
    return QStringLiteral("unavailable");
}

} // namespace

// The driver as the dialer and the relay session see it from their queues:
// it answers the cancel flag at once and moves every other report to the
// driver on the main queue, in the order it came. Once the driver is gone,
// reports go nowhere.
class SessionDriverCommander : public socketCommandDelegate, public DialerCommander
{
public:
    SessionDriverCommander(std::weak_ptr<SessionDriver> driver, std::weak_ptr<socketCommandDelegate> sessionMessages)
        : m_driver(std::move(driver))
        , m_sessionMessages(std::move(sessionMessages))
    {
    }

    void cancel() { m_cancelled = true; }

    // socketCommandDelegate and DialerCommander, any thread.
    void setStatus(const QVariantMap &report) override
    {
        // A device report is for the connection control screen; a session
        // acts only on the one that ends a hang-up the device did not
        // confirm. A failed dial reports its state too, then ends closed.
        if (report.value(connectionStatusReport::hangUpUnconfirmedKey).toBool())
            toDriver([](SessionDriver &d) { d.hangUpUnconfirmed(); });
    }
    void addStringToStatus(const QString &line) override
    {
        qCInfo(lcSession).noquote() << "*" << line;
        toDriver([line](SessionDriver &d) { d.addLine(line); });
    }
    bool isCancelled() override { return m_cancelled; }
    void connectionToPhoneEstablished() override
    {
        toDriver([](SessionDriver &d) { d.linkEstablished(); });
    }
    void connectionToPhoneClosed() override
    {
        toDriver([](SessionDriver &d) { d.linkClosed(); });
    }
    void setProgress(float progress) override
    {
        toDriver([progress](SessionDriver &d) { d.setProgress(progress); });
    }
    void setProgressLabel(const QString &label) override
    {
        toDriver([label](SessionDriver &d) { d.setProgressLabel(label); });
    }
    void transferComplete() override
    {
        toDriver([](SessionDriver &d) { d.transferComplete(); });
    }

    // The session's own messages go to whoever handles its kind.
    void processIncomingFile(const QString &path) override
    {
        if (auto receiver = m_sessionMessages.lock())
            receiver->processIncomingFile(path);
    }
    void moveMessagesToSentFolder(int bundleNumber) override
    {
        if (auto receiver = m_sessionMessages.lock())
            receiver->moveMessagesToSentFolder(bundleNumber);
    }
    void resetOutboundQueue(const QString &fileName) override
    {
        if (auto receiver = m_sessionMessages.lock())
            receiver->resetOutboundQueue(fileName);
    }

private:
    void toDriver(std::function<void(SessionDriver &)> report)
    {
        MainQueue::async([driver = m_driver, report = std::move(report)] {
            if (auto d = driver.lock())
                report(*d);
        });
    }

    const std::weak_ptr<SessionDriver> m_driver;
    const std::weak_ptr<socketCommandDelegate> m_sessionMessages;
    std::atomic<bool> m_cancelled{false};
};

std::shared_ptr<SessionDriver> SessionDriver::create(SessionDriverEnvironment environment,
                                                     std::weak_ptr<SessionDriverDelegate> delegate,
                                                     SessionStarter startSession,
                                                     std::weak_ptr<socketCommandDelegate> sessionMessages)
{
    std::shared_ptr<SessionDriver> driver(
        new SessionDriver(std::move(environment), std::move(delegate), std::move(startSession)));
    driver->m_commander = std::make_shared<SessionDriverCommander>(driver, std::move(sessionMessages));
    return driver;
}

SessionDriver::SessionDriver(SessionDriverEnvironment environment, std::weak_ptr<SessionDriverDelegate> delegate,
                             SessionStarter startSession)
    : m_env(std::move(environment))
    , m_delegate(std::move(delegate))
    , m_startSession(std::move(startSession))
{
}

SessionDriver::~SessionDriver()
{
    // Reports still on their way find no driver; the dialer and the session
    // finish whatever they were told without anyone to hear it.
    dropSession();
    if (m_dialer)
        m_dialer->setCommander({});
}

bool SessionDriver::isCancelled() const
{
    return m_commander->isCancelled();
}

void SessionDriver::addDiagnostic(const QString &line)
{
    if (m_showDiagnostics)
        addLine(line);
}

void SessionDriver::noteOutcome(SessionEnd end)
{
    if (!m_outcome)
        m_outcome = end;
}

// ---- starting ----

void SessionDriver::start()
{
    if (m_started)
        return;
    m_started = true;
    m_showDiagnostics = m_env.dialerSetup.defaults.boolean(UserDefaultKeys::showDiagnosticMessages);
    if (isCancelled()) {
        noteOutcome(SessionEnd::Cancelled);
        finish();
        return;
    }
    if (m_env.hasAccountPassword && !m_env.hasAccountPassword()) {
        addLine(RelayText::passwordMissingLine());
        noteOutcome(SessionEnd::PasswordMissing);
        finish();
        return;
    }
    addLine(QStringLiteral("Checking for network connection"));
    const NetworkResult result = connectToNetwork();
    addLine(QStringLiteral("network connection is %1").arg(networkResultText(result)));
    switch (result) {
    case NetworkResult::Available:
        startSession();
        return;
    case NetworkResult::Pending:
        return; // the dialer reports when the link is up
    case NetworkResult::Unavailable:
        noteOutcome(m_usesDevice ? SessionEnd::NoDevice : SessionEnd::NoNetwork);
        finish();
        return;
    }
}

SessionDriver::NetworkResult SessionDriver::connectToNetwork()
{
    addDiagnostic(QStringLiteral("connecting to the internet"));
    if (m_env.dialerSetup.defaults.object(ReviewMode::defaultsKey).isValid())
        return reachable(QString::fromLatin1(socketCommander::reviewHost));

    const ConnectionProfile profile = ConnectionProfile::active(m_env.dialerSetup.defaults);
    // Until a connection type is chosen no profile is stored: there is no name
    // or protocol to tell, and the relay is reached over the internet.
    if (!profile.name.isEmpty())
        addLine(QStringLiteral("connection type is %1").arg(profile.name));
    else if (!profile.usesDevice())
        addLine(QStringLiteral("no connection type is chosen: the relay is reached over the internet"));
    if (!profile.protocol.isEmpty())
        addLine(QStringLiteral("connection protocol is %1").arg(profile.protocol));
    m_usesDevice = profile.usesDevice() && profile.protocol != QLatin1String("network");
    if (!m_usesDevice) {
        const QVariantMap server = m_env.dialerSetup.defaults.dictionary(UserDefaultKeys::serverSettings);
        return reachable(UserDefaults::toString(server.value(QStringLiteral("ipaddress"))));
    }
    return dial(profile);
}

SessionDriver::NetworkResult SessionDriver::reachable(const QString &host) const
{
    return m_env.reachability->isReachable(host) ? NetworkResult::Available : NetworkResult::Unavailable;
}

// A satellite device brings the link up through its dialer.
SessionDriver::NetworkResult SessionDriver::dial(const ConnectionProfile &profile)
{
    if (profile.dialNumber.isEmpty() || !m_env.reachability->isReachableViaWiFi(profile.dialNumber))
        return NetworkResult::Unavailable;

    const DialerProfile dialerProfile = m_env.dialerSetup.profile();
    const quint16 port = devicePortNumber(dialerProfile.ipdialport);
    const DialerEnvironment environment = m_env.dialerSetup.environment(m_showDiagnostics);

    const DialerChoice choice = m_env.makeDialer(dialerProfile, environment);
    switch (choice.kind) {
    case DialerChoice::Kind::Dialer:
        break;
    case DialerChoice::Kind::Direct:
    case DialerChoice::Kind::Unavailable:
        qCInfo(lcSession).noquote() << "no dialer:" << choice.reason;
        return NetworkResult::Unavailable;
    }
    if (port == 0) {
        qCInfo(lcSession) << "the profile names no device port";
        return NetworkResult::Unavailable;
    }
    addDiagnostic(QStringLiteral("logging on to the device"));
    m_dialer = choice.dialer;
    m_dialer->setCommander(m_commander);
    // A dialer may work synchronously on the caller's thread; the main thread
    // must never wait for a device.
    GlobalQueue::async([dialer = m_dialer, host = dialerProfile.ipdialno, port] { dialer->logon(host, port); });
    return NetworkResult::Pending;
}

void SessionDriver::startSession()
{
    if (isCancelled()) {
        noteOutcome(SessionEnd::Cancelled);
        hangUp();
        return;
    }
    m_session = m_startSession ? m_startSession(m_commander) : nullptr;
    if (!m_session) {
        noteOutcome(SessionEnd::Failed);
        hangUp();
    }
}

// ---- reports of the dialer and the session, on main ----

void SessionDriver::addLine(const QString &line)
{
    m_lastLines.append(line);
    if (m_lastLines.size() > EndingWords::unconfirmedHangUpLines)
        m_lastLines.removeFirst();
    if (auto d = delegate())
        d->driverAddLine(line);
}

void SessionDriver::setProgress(float progress)
{
    if (auto d = delegate())
        d->driverProgress(progress);
}

void SessionDriver::setProgressLabel(const QString &label)
{
    if (auto d = delegate())
        d->driverProgressLabel(label);
}

void SessionDriver::linkEstablished()
{
    if (m_finished || !m_dialer)
        return;
    m_linkUp = true;
    if (isCancelled()) {
        noteOutcome(SessionEnd::Cancelled);
        hangUp();
        return;
    }
    if (auto d = delegate())
        d->driverLinkUp();
    startSession();
}

void SessionDriver::linkClosed()
{
    // A dialer may report the end of one attempt more than once.
    if (m_finished)
        return;
    noteLinkEnded();
    if (auto d = delegate())
        d->driverLinkDown();
    endWithDialer();
}

void SessionDriver::hangUpUnconfirmed()
{
    // Also the end of a dial: a dialer whose dial failed after the call was
    // placed hangs up on its own, and may not be able to confirm that either.
    if (m_finished || !m_dialer)
        return;
    noteLinkEnded();
    if (auto d = delegate())
        d->driverHangUpUnconfirmed(m_lastLines);
    endWithDialer();
}

void SessionDriver::noteLinkEnded()
{
    m_linkUp = false;
    // Ended before any session ran, the link never came up; ended under a
    // running session, it went down on the way.
    if (isCancelled())
        noteOutcome(SessionEnd::Cancelled);
    else if (!m_session && !m_sessionEnded)
        noteOutcome(SessionEnd::LinkFailed);
    else if (m_session)
        noteOutcome(SessionEnd::LinkLost);
}

void SessionDriver::endWithDialer()
{
    // A link lost under a running session ends that session too.
    if (m_session)
        m_session->disconnect();
    dropSession();
    // The dialer has had its last word; nothing more will come from it.
    if (m_dialer) {
        m_dialer->setCommander({});
        m_dialer.reset();
    }
    finish();
}

void SessionDriver::transferComplete()
{
    if (m_sessionEnded || !m_session)
        return;
    m_sessionEnded = true;
    noteOutcome(isCancelled() ? SessionEnd::Cancelled : SessionEnds::fromRelay(m_session->endReason()));
    dropSession();
    hangUp();
}

// ---- the end ----

void SessionDriver::cancel()
{
    m_commander->cancel();
    if (!m_started || m_finished)
        return; // start() sees the flag
    noteOutcome(SessionEnd::Cancelled);
    if (m_session)
        m_session->disconnect();
    if (m_dialer)
        hangUp();
    else if (!m_session)
        finish();
    // A session on a direct link ends through its disconnection.
}

void SessionDriver::releaseLink()
{
    if (m_finished)
        return;
    noteOutcome(SessionEnd::Completed);
    dropSession();
    if (m_dialer) {
        m_dialer->disconnect();
        m_dialer->setCommander({});
        m_dialer.reset();
    }
    finish();
}

void SessionDriver::setDelegate(std::weak_ptr<SessionDriverDelegate> delegate)
{
    m_delegate = std::move(delegate);
}

void SessionDriver::hangUp()
{
    if (!m_dialer) {
        finish();
        return;
    }
    if (m_hangingUp)
        return;
    m_hangingUp = true;
    m_dialer->HangUp();
}

void SessionDriver::dropSession()
{
    if (!m_session)
        return;
    m_session->setCommander({});
    m_session.reset();
}

void SessionDriver::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    if (auto d = delegate())
        d->driverFinished();
}
