/*
 * Runs one relay session on its own serial queue. Public calls post their work there, the socket
 * reports come back there, and completed reads and writes are routed by tag through
 * didWriteCommand and didReadReply. The base steps connect, send the log-on line, parse the "chk"
 * counters, then write BYE and wait for its reply. How the session ended is kept twice: noteEnd
 * keeps the first cause given, and endTransfer sends transferComplete once per log-on; logonToHost
 * resets both. Time-outs, the connection kind and the send buffer size come from the active
 * connection profile, read at construction.
 */
#include "socketCommander.h"

#include "common/ConnectionProfile.h"
#include "common/ReviewMode.h"
#include "common/UserDefaultKeys.h"
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "relay/RelayChecksum.h"
#include "relay/RelayLog.h"
#include "relay/RelayText.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <climits>

// The one definition of lcRelay; RelayLog.h only declares it.
Q_LOGGING_CATEGORY(lcRelay, "quillon.relay")

namespace {

// Longest timeout a connection profile may ask for: a day.
constexpr qlonglong kMaxProfileSeconds = 24 * 60 * 60;

// Clamps instead of truncating: 3,000,000,000 becomes 2,147,483,647, and -3,000,000,000 becomes
// INT_MIN.
qint32 saturated(qint64 value)
{
    return qint32(std::clamp<qint64>(value, INT_MIN, INT_MAX));
}

// What a broken connection means for the session: before it was made, no
// relay answered; after, it either went quiet or went down.
RelayEnd endFor(const SocketError &error, bool connected)
{
    switch (error.code) {
    case SocketError::Code::ReadTimeout:
    case SocketError::Code::WriteTimeout:
        return RelayEnd::TimedOut;
    case SocketError::Code::ConnectionRefused:
    case SocketError::Code::ConnectTimeout:
    case SocketError::Code::HostNotFound:
        return RelayEnd::NoAnswer;
    default:
        // Other codes turn on the caller's flag, which socketDidDisconnect sets from m_status
        // having left New (socketDidConnect sets Connected).
        return connected ? RelayEnd::ConnectionLost : RelayEnd::NoAnswer;
    }
}

} // namespace

std::shared_ptr<socketCommander> socketCommander::create(std::weak_ptr<socketCommandDelegate> commander,
                                                         RelayEnvironment environment)
{
    // The constructor is protected, so make_shared cannot reach it. The shared_ptr is required
    // because post and the socket use shared_from_this and weak_from_this.
    return std::shared_ptr<socketCommander>(
        new socketCommander(std::move(commander), environment, QStringLiteral("com.harbrookline.MyQueue")));
}

socketCommander::socketCommander(std::weak_ptr<socketCommandDelegate> commander, RelayEnvironment environment,
                                 const QString &queueName)
    : m_env(environment)
    , m_queue(std::make_shared<SerialQueue>(queueName))
    , m_commander(std::move(commander))
{
    readConnectionProfile();
    // Runs after readConnectionProfile, so the line appears only when the profile read turned
    // showDiagnostics on.
    addDiagnostic(QStringLiteral("ipxferto is %1").arg(ipTransferTimeout));
}

socketCommander::~socketCommander()
{
    // Members are destroyed in reverse order of declaration, so m_queue would go before m_socket.
    // Resetting the socket here first keeps it from outliving the queue it was built on.
    m_socket.reset();
    // A session released on its own queue cannot stop that queue's thread from
    // inside it; another thread does so once this block has returned.
    if (m_queue->isCurrent())
        GlobalQueue::async([queue = std::move(m_queue)]() mutable { queue.reset(); });
}

void socketCommander::readConnectionProfile()
{
    const ConnectionProfile profile = ConnectionProfile::active(m_env.defaults);
    // A profile without a timeout would fail every read at once; a sound
    // default keeps the session usable and the log says so.
    auto seconds = [&](const QString &key, qlonglong value, qint32 fallback) {
        // Example: a transferTimeout of 0 logs a line and gives 120; 200000 is capped at 86400.
        if (value > 0)
            return qint32(std::min(value, kMaxProfileSeconds));
        qCInfo(lcRelay).noquote() << "connection profile has no usable" << key << "- using" << fallback << "s";
        return fallback;
    };
    ipTransferTimeout = seconds(QStringLiteral("ipxferto"), profile.transferTimeout, defaultTransferTimeout);
    ipConnectionTimeout = seconds(QStringLiteral("ipconto"), profile.connectionTimeout, defaultConnectionTimeout);
    connectionType = saturated(profile.index);
    bufLen = saturated(profile.bufferSize);
    showDiagnostics = m_env.defaults.boolean(UserDefaultKeys::showDiagnosticMessages);
}

void socketCommander::setCommander(std::weak_ptr<socketCommandDelegate> commander)
{
    // The commander may be replaced from any thread while the queue reads it, hence the mutex on
    // every access.
    std::lock_guard lock(m_commanderMutex);
    m_commander = std::move(commander);
}

std::shared_ptr<socketCommandDelegate> socketCommander::commander() const
{
    std::lock_guard lock(m_commanderMutex);
    // Null once the screen has released its commander; callers then skip the message.
    return m_commander.lock();
}

std::weak_ptr<socketCommandDelegate> socketCommander::weakCommander() const
{
    std::lock_guard lock(m_commanderMutex);
    return m_commander;
}

void socketCommander::post(std::function<void(socketCommander &)> fn)
{
    // The strong self reference keeps the session alive until the block has run. Without shared
    // ownership, shared_from_this throws bad_weak_ptr.
    m_queue->async([self = shared_from_this(), fn = std::move(fn)] { fn(*self); });
}

void socketCommander::logon(const QString &userName, const QString &password)
{
    post([userName, password](socketCommander &s) { s.logonOnQueue(userName, password); });
}

void socketCommander::logon(const QString &host, quint16 port, const QString &userName, const QString &password)
{
    post([host, port, userName, password](socketCommander &s) { s.logonToHost(host, port, userName, password); });
}

void socketCommander::logonOnQueue(const QString &user, const QString &password)
{
    QString host;
    quint16 port = 0;
    if (isReviewMode()) {
        host = QString::fromLatin1(reviewHost);
        port = reviewPort;
    } else {
        const QVariantMap server = m_env.defaults.dictionary(UserDefaultKeys::serverSettings);
        host = UserDefaults::toString(server.value(QStringLiteral("ipaddress")));
        const qlonglong number = UserDefaults::toInteger(server.value(QStringLiteral("port")));
        // A missing port, or one outside 1..65535 (such as 70000), becomes 0 and is passed on as
        // is.
        port = number > 0 && number <= 65535 ? quint16(number) : 0;
    }
    addDiagnostic(QStringLiteral("socketCommander logging onto server %1").arg(host));
    logonToHost(host, port, user, password);
}

void socketCommander::logonToHost(const QString &host, quint16 port, const QString &user, const QString &password)
{
    // Logging on again with the same object starts a new session.
    m_transferEnded = false;
    m_end = RelayEnd::Running;
    userName = user;
    userPassword = password;
    if (password.isEmpty()) {
        qCWarning(lcRelay) << "log-on not attempted: the account has no password";
        addStringToStatus(RelayText::passwordMissingLine());
        // noteEnd must come before endTransfer: otherwise endTransfer's own Failed would be
        // recorded first and stand.
        noteEnd(RelayEnd::PasswordMissing);
        endTransfer();
        return;
    }
    if (!RelayText::isSendableCredential(user) || !RelayText::isSendableCredential(password)) {
        qCWarning(lcRelay) << "log-on not attempted: the user name or password cannot be sent";
        addStringToStatus(
            QStringLiteral("The user name or password contains characters that cannot be sent to the server."));
        noteEnd(RelayEnd::Failed);
        endTransfer();
        return;
    }

    // Counters and progress are reset only once the credentials have passed, and sessionWillStart
    // lets a subclass clear its own state.
    m_counters = {};
    transferFileSize = runningTransferTotal = 0;
    lastByteCountReceived = -1;
    ignoreError = false;
    m_status = RelayStatus::New;
    sessionWillStart();

    // One socket serves every log-on of this object. It holds the session only weakly, so it does
    // not keep the session alive.
    if (!m_socket)
        m_socket = std::make_unique<AsyncSocket>(weak_from_this(), *m_queue, m_env.timing);
    // A false return ends the session here; otherwise the outcome arrives later through
    // socketDidConnect or socketDidDisconnect.
    if (!m_socket->connectToHost(host, port, ipConnectionTimeout)) {
        qCWarning(lcRelay).noquote() << "cannot connect to" << host << port;
        addDiagnostic(QStringLiteral("connectToHost failed in socketCommander"));
        noteEnd(RelayEnd::NoAnswer);
        endTransfer();
    }
}

void socketCommander::disconnect()
{
    // m_status is atomic, so it is set at once on the caller's thread; only the socket call is
    // posted.
    m_status = RelayStatus::LoggingOff;
    post([](socketCommander &s) {
        if (s.m_socket)
            s.m_socket->disconnect();
    });
}

void socketCommander::dropConnectionQuietly()
{
    if (!m_socket)
        return;
    // The delegate is cleared first, so the disconnect reports nothing to this session and no
    // endTransfer follows. The next log-on builds a fresh socket.
    m_socket->setDelegate({});
    m_socket->disconnect();
    m_socket.reset();
}

RelayCounters socketCommander::counters() const
{
    RelayCounters c;
    // The copy is taken on the queue, so it never sees a step's half-made update of m_counters.
    m_queue->sync([&] { c = m_counters; });
    return c;
}

QString socketCommander::statusText(int tag)
{
    switch (tag) {
    case RelayTag::NoResponseNeeded:
        return QStringLiteral("NoResponseNeeded");
    case RelayTag::Unconnected:
        return QStringLiteral("unconnected");
    case RelayTag::Logon:
        return QStringLiteral("logon");
    case RelayTag::ServerCommandSend:
        return QStringLiteral("serverCommandSend");
    case RelayTag::SentFile:
        return QStringLiteral("sentFile");
    case RelayTag::AckSend:
        return QStringLiteral("ackSend");
    case RelayTag::RepeatLogon:
        return QStringLiteral("repeatLogon");
    case RelayTag::ServerCommandReceive:
        return QStringLiteral("serverCommandReceive");
    case RelayTag::ReceivingFile:
        return QStringLiteral("receivingFile");
    case RelayTag::AckReceived:
        return QStringLiteral("ackReceived");
    case RelayTag::Logoff:
        return QStringLiteral("logoff");
    case RelayTag::LogoffAck:
        return QStringLiteral("logoffAck");
    case RelayTag::RequestNetINI:
        return QStringLiteral("requestNetINI");
    case RelayTag::DownloadingNetINISize:
        return QStringLiteral("downloadingNetINISize");
    case RelayTag::DownloadingNetINI:
        return QStringLiteral("downloadingNetINI");
    case RelayTag::ServerReset:
        return QStringLiteral("serverReset");
    case RelayTag::ServerResetACK:
        return QStringLiteral("serverResetACK");
    // Tags without a name, including subclass-only ones, are logged as "Unknown".
    default:
        return QStringLiteral("Unknown");
    }
}

qint32 socketCommander::csum(const QString &path)
{
    return RelayChecksum::ofFile(path);
}

bool socketCommander::parseLoginReply(const QString &text)
{
    // Cleared first, so a refused or malformed reply leaves all counters at zero.
    m_counters = {};

    const QStringList words = text.split(QLatin1Char(' '));
    if (!RelayText::firstWordIs(text, QLatin1StringView("chk"))) {
        addStringToStatus(QStringLiteral("Failed to log on to the server: %1").arg(RelayText::logonRefusal(text)));
        noteEnd(RelayEnd::LogonRefused);
        return false;
    }
    qint32 values[5] = {};
    // Words come from single-blank splits after "chk", and missing words stay 0. Example: "chk
    // 1200 0 3 -5 77" gives {1200, 0, 3, -5, 77}, while "chk 1200" gives {1200, 0, 0, 0, 0}. A
    // double blank yields an empty word, read as 0.
    for (int i = 0; i < 5 && i + 1 < words.size(); ++i)
        values[i] = RelayText::leadingInt(words[i + 1]);

    // Checkpoints are byte offsets and the message count scales the download
    // timeout; none of them may be negative or beyond what a bundle can be.
    // The two checksums may take any value.
    const RelayLimits &limits = m_env.limits;
    const bool inRange = values[0] >= 0 && values[0] <= limits.maxBundleBytes && values[1] >= 0
                         && values[1] <= limits.maxBundleBytes && values[2] >= 0
                         && values[2] <= limits.maxWaitingMessages;
    if (!inRange) {
        qCWarning(lcRelay).noquote() << "log-on reply with counters out of range:" << text.left(200);
        addStringToStatus(QStringLiteral("unexpected counters from the server: %1").arg(text));
        noteEnd(RelayEnd::Failed);
        return false;
    }
    m_counters = {values[0], values[1], values[2], values[3], values[4]};
    return true;
}

QByteArray socketCommander::makeLogonCommand()
{
    if (isReviewMode())
        connectionType = 0;
    return logonLine(connectionType);
}

QByteArray socketCommander::logonLine(qint32 kind) const
{
    const QString version = m_env.bundle.info(QStringLiteral("CFBundleShortVersionString")).toString();
    // toLatin1 leaves the credentials unchanged because logonToHost admitted only printable ASCII
    // without blanks. Example: user "ab", password "cd", version "2.1", kind 1 give "login ab cd
    // i2.1 1 0\r\n".
    return "login " + userName.toLatin1() + ' ' + userPassword.toLatin1() + " i" + version.toLatin1() + ' '
           + QByteArray::number(kind) + " 0\r\n";
}

void socketCommander::socketDidConnect(const QString &host, quint16 port)
{
    qCInfo(lcRelay).noquote() << "connected to" << host << port;
    addDiagnostic(QStringLiteral("socketCommander did log on to host"));
    // From here on, an error counts as ConnectionLost rather than NoAnswer (see endFor).
    m_status = RelayStatus::Connected;
    if (isReviewMode())
        connectionType = 0;
    // Over a satellite device short commands must leave at once and uploads
    // should fill the link; over the internet the system's defaults are right.
    if (connectionType != 0)
        setSocketOptions();
    addStringToStatus(QStringLiteral("Connected to %1:%2").arg(host, QString::number(port)));
    writeCommand(makeLogonCommand(), RelayTag::Logon, ipTransferTimeout);
}

void socketCommander::setSocketOptions()
{
    const int fd = int(m_socket->nativeDescriptor());
    const int on = 1;
    if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0)
        qCWarning(lcRelay) << "Couldn't disable nagle...";
    // A bufLen of 0 or less leaves the system's buffer size; failures of either option are only
    // logged.
    if (bufLen > 0 && setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bufLen, sizeof bufLen) != 0)
        qCWarning(lcRelay) << "Couldn't set send buffer size...";
}

void socketCommander::socketDidWrite(int tag)
{
    // A finished write clears the running count; the next file sets its own start through
    // beginFileProgress.
    runningTransferTotal = 0;
    if (!didWriteCommand(tag))
        qCDebug(lcRelay) << "default tag" << tag << "sent";
}

bool socketCommander::didWriteCommand(int tag)
{
    switch (tag) {
    case RelayTag::Logon:
        // Uses the default "\r\n\r\n" delimiter, the transfer time-out and the reply size cap.
        readReply(RelayTag::Logon);
        return true;
    case RelayTag::Logoff:
        if (m_socket)
            m_socket->readAvailable(ipTransferTimeout, RelayTag::LogoffAck);
        return true;
    default:
        return false;
    }
}

void socketCommander::socketDidRead(const QByteArray &data, int tag)
{
    // Cancellation is checked before any reply is handled, so a cancel ends the session as
    // Cancelled and the reply is dropped.
    if (isCancelled()) {
        addStringToStatus(QStringLiteral("cancelling mail transfer in didReadData."));
        noteEnd(RelayEnd::Cancelled);
        endTransfer();
        return;
    }
    runningTransferTotal = 0;
    // A file's bytes have no reply text (and a bundle may be many megabytes).
    const bool fileBytes = tag == RelayTag::ReceivingFile || tag == RelayTag::DownloadingNetINI;
    const QString text = fileBytes ? QString() : RelayText::replyText(data);
    if (!didReadReply(tag, data, text))
        qCDebug(lcRelay).noquote() << "data for tag" << tag << "is" << text.left(200);
}

bool socketCommander::didReadReply(int tag, const QByteArray &data, const QString &text)
{
    Q_UNUSED(data)
    switch (tag) {
    case RelayTag::Logon:
        if (parseLoginReply(text)) {
            addStringToStatus(QStringLiteral("Logged onto the server."));
            continueAfterLogon();
        } else {
            // parseLoginReply has already noted LogonRefused or Failed, so endTransfer's Failed
            // does not replace it.
            disconnect();
            endTransfer();
        }
        return true;
    case RelayTag::LogoffAck:
        // Whatever the relay does with the connection from here on is no error.
        ignoreError = true;
        disconnect();
        addStringToStatus(QStringLiteral("connection closed"));
        noteEnd(RelayEnd::LoggedOff);
        endTransfer();
        return true;
    default:
        return false;
    }
}

void socketCommander::continueAfterLogon()
{
    // The base session has no transfer of its own; subclasses override this to start theirs.
    goodBye();
}

void socketCommander::goodBye()
{
    if (isCancelled()) {
        // The cause is noted before endTransfer, so the session ends as Cancelled and not Failed.
        noteEnd(RelayEnd::Cancelled);
        endTransfer();
        disconnect();
        return;
    }
    addDiagnostic(QStringLiteral("logging off the mail server"));
    m_status = RelayStatus::LoggingOff;
    setProgressLabel(QString());
    writeCommand(QByteArrayLiteral("BYE\r\n"), RelayTag::Logoff, ipTransferTimeout);
}

void socketCommander::endTransfer()
{
    // Each path that ends the session calls this, often more than once (error plus cancel, log-off
    // plus disconnection), and only the first call sends transferComplete.
    if (m_transferEnded) {
        qCDebug(lcRelay) << "the transfer has already ended";
        return;
    }
    m_transferEnded = true;
    // A step that ended the session without saying why has already told the
    // user in its own line.
    noteEnd(RelayEnd::Failed);
    onMain([](socketCommandDelegate &c) { c.transferComplete(); });
}

void socketCommander::noteEnd(RelayEnd why)
{
    RelayEnd running = RelayEnd::Running;
    // Replaces only Running: LogonRefused followed by Failed stays LogonRefused. It is atomic so
    // endReason can be read from any thread.
    m_end.compare_exchange_strong(running, why);
}

void socketCommander::socketDidReadPartial(qint64 length, int tag)
{
    if (isCancelled()) {
        if (m_socket)
            m_socket->disconnect();
        return;
    }
    if (tag == RelayTag::ReceivingFile) {
        // Example: after beginFileProgress(4000, 1000), a 1000-byte chunk reports 2000/4000 = 0.5.
        // A size of 0 reports no progress.
        runningTransferTotal = saturated(qint64(runningTransferTotal) + length);
        if (transferFileSize > 0)
            setProgressOnMain(float(runningTransferTotal) / float(transferFileSize));
    }
}

void socketCommander::socketDidWritePartial(qint64 length, int tag)
{
    if (tag != RelayTag::SentFile)
        return;
    runningTransferTotal = saturated(qint64(runningTransferTotal) + length);
    if (transferFileSize > 0)
        setProgressOnMain(float(runningTransferTotal) / float(transferFileSize));
    if (isCancelled())
        goodBye();
}

void socketCommander::beginFileProgress(qint32 size, qint32 done)
{
    transferFileSize = size;
    runningTransferTotal = done;
    // Clears the write-time-out mark, so the new file's first time-out is always extended.
    lastByteCountReceived = -1;
}

double socketCommander::socketShouldTimeoutRead(int tag, double elapsed, qint64 bytesDone)
{
    qCInfo(lcRelay).noquote() << "read timeout for" << statusText(tag) << "after" << elapsed << "s," << bytesDone
                              << "bytes";
    if (isCancelled())
        return 0;
    if (tag == RelayTag::LogoffAck) {
        // The log-off reply is not waited for; its absence is no error.
        ignoreError = true;
        noteEnd(RelayEnd::LoggedOff);
        return 0;
    }
    return readTimedOut(tag, bytesDone);
}

double socketCommander::readTimedOut(int tag, qint64 bytesDone)
{
    // The base grants no extension; subclasses override this for their long reads.
    Q_UNUSED(tag) Q_UNUSED(bytesDone)
    return 0;
}

double socketCommander::socketShouldTimeoutWrite(int tag, double elapsed, qint64 bytesDone)
{
    qCInfo(lcRelay).noquote() << "write timeout for" << statusText(tag) << "after" << elapsed << "s," << bytesDone
                              << "bytes";
    if (isCancelled())
        return 0;
    // One extension per sign of progress. A first time-out at 5000 bytes finds the mark at -1 and
    // adds 60 s; a second one still at 5000 gives up.
    if (bytesDone != lastByteCountReceived) {
        lastByteCountReceived = saturated(bytesDone);
        return progressExtensionSeconds;
    }
    addStringToStatus(QStringLiteral("Transfer timed out with %1 bytes sent").arg(runningTransferTotal));
    return 0;
}

void socketCommander::socketDidDisconnect(const std::optional<SocketError> &error)
{
    // A cancel wins over any error, and the cause is noted before connectionLost and endTransfer
    // run.
    if (isCancelled())
        noteEnd(RelayEnd::Cancelled);
    else if (error && !ignoreError)
        noteEnd(endFor(*error, m_status != RelayStatus::New));
    connectionLost(error);
    // With no error and no cancel, nothing here ends the transfer.
    if (error) {
        qCWarning(lcRelay).noquote() << "disconnected:" << error->text;
        // After the end was told (a log-off whose connection the relay closed
        // first, a refused upload), an error changes nothing the user must see.
        if (!ignoreError && !m_transferEnded)
            addStringToStatus(QStringLiteral("socket error (%1), disconnecting")
                                  .arg(RelayText::capitalizedWords(error->text)));
        endTransfer();
    }
    // With both an error and a cancel, endTransfer is reached twice; m_transferEnded makes the
    // second call do nothing.
    if (isCancelled())
        endTransfer();
}

void socketCommander::writeCommand(const QByteArray &bytes, int tag, double timeoutSeconds)
{
    // Without a socket (before the first log-on or after dropConnectionQuietly), the command is
    // silently skipped.
    if (m_socket)
        m_socket->write(bytes, timeoutSeconds, tag);
}

void socketCommander::readReply(int tag, const QByteArray &delimiter)
{
    if (m_socket)
        m_socket->readToDelimiter(delimiter, ipTransferTimeout, tag, m_env.limits.maxReplyBytes);
}

void socketCommander::readBody(qint64 length, double timeoutSeconds, int tag, std::shared_ptr<QByteArray> buffer,
                               qint64 offset)
{
    if (!m_socket)
        return;
    // With a buffer, the bytes land in it from offset on; without one, they arrive as the data of
    // socketDidRead.
    if (buffer)
        m_socket->readToLength(length, timeoutSeconds, tag, std::move(buffer), offset);
    else
        m_socket->readToLength(length, timeoutSeconds, tag);
}

void socketCommander::addStringToStatus(const QString &line)
{
    if (auto c = commander())
        c->addStringToStatus(line);
}

void socketCommander::addDiagnostic(const QString &line)
{
    if (showDiagnostics)
        addStringToStatus(line);
}

bool socketCommander::isCancelled() const
{
    auto c = commander();
    // With no commander left, the session counts as not cancelled.
    return c && c->isCancelled();
}

void socketCommander::setProgressLabel(const QString &label)
{
    if (auto c = commander())
        c->setProgressLabel(label);
}

void socketCommander::setProgressOnMain(float progress)
{
    // Sent through onMain so progress keeps its order with transferComplete.
    onMain([progress](socketCommandDelegate &c) { c.setProgress(progress); });
}

void socketCommander::onMain(std::function<void(socketCommandDelegate &)> message)
{
    // One queue for every message keeps them in the order they were sent.
    MainQueue::async([weak = weakCommander(), message = std::move(message)] {
        if (auto c = weak.lock())
            message(*c);
    });
}

bool socketCommander::isReviewMode() const
{
    // Any valid value stored under the key turns review mode on, whatever that value is.
    return m_env.defaults.object(ReviewMode::defaultsKey).isValid();
}
