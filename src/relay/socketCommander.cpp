#include "socketCommander.h"

#include "common/ConnectionProfile.h"
#include "common/ReviewMode.h"
#include "common/UserDefaultKeys.h"
#include "platform/Bundle.h"
#include "platform/Bzip2.h"
#include "platform/ReplacingFile.h"
#include "platform/UserDefaults.h"
#include "relay/InboundBundle.h"
#include "relay/NetIniInstaller.h"
#include "relay/NetworkConfiguration.h"
#include "relay/OutboundFolder.h"
#include "relay/OutboundLedger.h"
#include "relay/RelayChecksum.h"
#include "relay/RelayLog.h"
#include "relay/RelayText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <climits>

Q_LOGGING_CATEGORY(lcRelay, "quillon.relay")

namespace {

// Longest timeout a connection profile may ask for: a day.
constexpr qlonglong kMaxProfileSeconds = 24 * 60 * 60;

// A bundle this small holds no message.
constexpr qint64 kEmptyBundleBytes = 39;
// Above this many waiting messages the user is told the server needs time.
constexpr qint32 kManyMessages = 200;

const QString &kRestartUploadKey = UserDefaultKeys::restartUpload;
const QString &kResetServerKey = UserDefaultKeys::resetServer;
const QString kLastDownloadKey = QStringLiteral("lastDownloadCheckSum");
const QString &kUploadInFlightKey = UserDefaultKeys::unacknowledgedUpload;

qint32 saturated(qint64 value)
{
    return qint32(std::clamp<qint64>(value, INT_MIN, INT_MAX));
}

// How far a downloaded bundle of compressedBytes may unpack in the folder
// inbound: bounded by its own size (a few hundred bytes of bzip2 can unpack to
// gigabytes) and by the room on the disk, where the unpacked bundle and the
// messages copied out of it stand side by side. 0 or less: no room at all.
qint64 unpackAllowance(qint64 compressedBytes, const QString &inbound, const RelayLimits &limits)
{
    const qint64 byRatio = compressedBytes > limits.maxUnpackedBundleBytes / limits.maxUnpackRatio
                               ? limits.maxUnpackedBundleBytes
                               : compressedBytes * limits.maxUnpackRatio;
    const QStorageInfo storage(inbound);
    if (!storage.isValid() || storage.bytesAvailable() < 0) {
        qCWarning(lcRelay).noquote() << "free space of" << inbound << "unknown";
        return byRatio;
    }
    return std::min(byRatio, (storage.bytesAvailable() - limits.freeDiskMarginBytes) / 2);
}

} // namespace

std::shared_ptr<socketCommander> socketCommander::create(std::weak_ptr<socketCommandDelegate> commander,
                                                         RelayEnvironment environment)
{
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
    bz2Files = filesByModDate();
    addDiagnostic(QStringLiteral("ipxferto is %1").arg(ipTransferTimeout));
}

socketCommander::~socketCommander()
{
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
    std::lock_guard lock(m_commanderMutex);
    m_commander = std::move(commander);
}

std::shared_ptr<socketCommandDelegate> socketCommander::commander() const
{
    std::lock_guard lock(m_commanderMutex);
    return m_commander.lock();
}

void socketCommander::post(std::function<void(socketCommander &)> fn)
{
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
        port = number > 0 && number <= 65535 ? quint16(number) : 0;
    }
    addDiagnostic(QStringLiteral("socketCommander logging onto server %1").arg(host));
    logonToHost(host, port, user, password);
}

void socketCommander::logonToHost(const QString &host, quint16 port, const QString &user, const QString &password)
{
    userName = user;
    userPassword = password;
    if (!RelayText::isSendableCredential(user) || !RelayText::isSendableCredential(password)) {
        qCWarning(lcRelay) << "log-on not attempted: the user name or password cannot be sent";
        addStringToStatus(
            QStringLiteral("The user name or password contains characters that cannot be sent to the server."));
        transferCompleteOnMain();
        return;
    }

    // Logging on again with the same object starts a new session.
    m_ServerCheckPoint = m_ClientCheckPoint = m_ServerNumberOfEmails = 0;
    m_ClientPreviousDownloadCheckSum = m_ServerIniCheckSum = 0;
    transferFileSize = runningTransferTotal = 0;
    lastByteCountReceived = -1;
    buffer.reset();
    ignoreError = false;
    bRepeatedLogin = false;
    m_receivingBody = false;
    // Bundles packed since the last session go out in this one.
    bz2Files = filesByModDate();
    m_status = RelayStatus::New;

    if (!m_socket)
        m_socket = std::make_unique<AsyncSocket>(weak_from_this(), *m_queue, m_env.timing);
    if (!m_socket->connectToHost(host, port, ipConnectionTimeout)) {
        qCWarning(lcRelay).noquote() << "cannot connect to" << host << port;
        addDiagnostic(QStringLiteral("connectToHost failed in socketCommander"));
        transferCompleteOnMain();
    }
}

void socketCommander::disconnect()
{
    m_status = RelayStatus::LoggingOff;
    post([](socketCommander &s) {
        if (s.m_socket)
            s.m_socket->disconnect();
    });
}

void socketCommander::deleteQueuedFiles()
{
    post([](socketCommander &s) {
        if (s.m_socket) {
            s.m_socket->setDelegate({});
            s.m_socket->disconnect();
            s.m_socket.reset();
        }
        s.m_receivingBody = false;
        // Decided here, on the session's queue, after the last reply it will
        // ever read: a bundle already acknowledged is recorded and gone, and
        // the one still waiting for its answer is withdrawn, not thrown away.
        const QString outbound = s.outboundDirectory();
        for (const QString &name :
             OutboundLedger(outbound).throwAwayQueue(OutboundLedger::bundleInFlight(s.m_env.defaults, outbound)))
            s.onMain([name](socketCommandDelegate &c) { c.resetOutboundQueue(name); });
        s.bz2Files.clear();
        s.m_env.defaults.set(kRestartUploadKey, false);
        s.forgetUploadInFlight();
        s.m_env.defaults.synchronize();
        s.transferCompleteOnMain();
    });
}

RelayCounters socketCommander::counters() const
{
    RelayCounters c;
    m_queue->sync([&] {
        c = {m_ServerCheckPoint, m_ClientCheckPoint, m_ServerNumberOfEmails, m_ClientPreviousDownloadCheckSum,
             m_ServerIniCheckSum};
    });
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
    default:
        return QStringLiteral("Unknown");
    }
}

qint32 socketCommander::csum(const QString &path)
{
    return RelayChecksum::ofFile(path);
}

int socketCommander::bzFileNumber(const QString &path)
{
    return OutboundFolder::bundleNumber(path).value_or(-1);
}

bool socketCommander::parseSendAck(const QString &reply)
{
    return reply.contains(QLatin1String("ACK"));
}

QStringList socketCommander::filesByModDate() const
{
    if (m_env.applicationSupport.isEmpty())
        return {};
    QList<std::pair<int, QString>> numbered;
    const QStringList names = QDir(outboundDirectory()).entryList(QDir::Files, QDir::Unsorted);
    for (const QString &name : names) {
        if (!name.contains(QLatin1String(".bz2")))
            continue;
        const int number = bzFileNumber(name);
        if (number < 0) {
            qCWarning(lcRelay).noquote() << "not a queued bundle, left alone:" << name;
            continue;
        }
        numbered.append({number, name});
    }
    // An acknowledgement settles every bundle up to its number, and a restart
    // continues the bundle that was cut: both need the bundles in number order.
    std::sort(numbered.begin(), numbered.end());
    QStringList files;
    for (const auto &[number, name] : numbered)
        files.append(name);
    return files;
}

bool socketCommander::parseLoginReply(const QString &text)
{
    m_ServerCheckPoint = m_ClientCheckPoint = m_ServerNumberOfEmails = 0;
    m_ClientPreviousDownloadCheckSum = m_ServerIniCheckSum = 0;

    const QStringList words = text.split(QLatin1Char(' '));
    if (words.value(0) != QLatin1String("chk")) {
        addStringToStatus(QStringLiteral("Failed to log on to the server: %1").arg(text));
        return false;
    }
    qint32 values[5] = {};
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
        return false;
    }
    m_ServerCheckPoint = values[0];
    m_ClientCheckPoint = values[1];
    m_ServerNumberOfEmails = values[2];
    m_ClientPreviousDownloadCheckSum = values[3];
    m_ServerIniCheckSum = values[4];
    return true;
}

QByteArray socketCommander::makeLogonCommand()
{
    if (isReviewMode())
        connectionType = 0;
    const QString version = m_env.bundle.info(QStringLiteral("CFBundleShortVersionString")).toString();
    return "login " + userName.toLatin1() + ' ' + userPassword.toLatin1() + " i" + version.toLatin1() + ' '
           + QByteArray::number(connectionType) + " 0\r\n";
}

void socketCommander::socketDidConnect(const QString &host, quint16 port)
{
    qCInfo(lcRelay).noquote() << "connected to" << host << port;
    addDiagnostic(QStringLiteral("socketCommander did log on to host"));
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
    if (bufLen > 0 && setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bufLen, sizeof bufLen) != 0)
        qCWarning(lcRelay) << "Couldn't set send buffer size...";
}

void socketCommander::socketDidWrite(int tag)
{
    runningTransferTotal = 0;
    if (!didWriteCommand(tag))
        qCDebug(lcRelay) << "default tag" << tag << "sent";
}

bool socketCommander::didWriteCommand(int tag)
{
    switch (tag) {
    case RelayTag::Logon:
        readReply(RelayTag::Logon);
        return true;
    case RelayTag::SentFile:
        setProgressOnMain(1.0f);
        buffer.reset();
        readReply(RelayTag::AckSend);
        return true;
    case RelayTag::ServerCommandReceive:
        lastByteCountReceived = -1;
        readReply(RelayTag::ServerCommandReceive);
        return true;
    case RelayTag::AckReceived:
        goodBye();
        return true;
    case RelayTag::Logoff:
        if (m_socket)
            m_socket->readAvailable(ipTransferTimeout, RelayTag::LogoffAck);
        return true;
    case RelayTag::RequestNetINI:
        readReply(RelayTag::DownloadingNetINISize);
        return true;
    case RelayTag::ServerReset:
        readReply(RelayTag::ServerResetACK, QByteArrayLiteral("\r\n"));
        return true;
    default:
        return false;
    }
}

void socketCommander::socketDidRead(const QByteArray &data, int tag)
{
    if (isCancelled()) {
        addStringToStatus(QStringLiteral("cancelling mail transfer in didReadData."));
        transferCompleteOnMain();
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
    switch (tag) {
    case RelayTag::Logon:
        if (parseLoginReply(text)) {
            addStringToStatus(QStringLiteral("Logged onto the server."));
            continueAfterLogon();
        } else {
            disconnect();
            transferCompleteOnMain();
        }
        return true;
    case RelayTag::AckSend:
        didReadUploadReply(text);
        return true;
    case RelayTag::RepeatLogon:
        didReadRepeatLogon(text);
        return true;
    case RelayTag::ServerCommandReceive:
        didReadDownloadHeader(text);
        return true;
    case RelayTag::ReceivingFile:
        didReadInboundBundle();
        return true;
    case RelayTag::LogoffAck:
        disconnect();
        addStringToStatus(QStringLiteral("connection closed"));
        transferCompleteOnMain();
        return true;
    case RelayTag::DownloadingNetINISize:
        didReadIniSize(text);
        return true;
    case RelayTag::DownloadingNetINI:
        processNetINI(data);
        return true;
    case RelayTag::ServerResetACK:
        // The reset drops whatever the server held of unfinished transfers, so
        // its checkpoints from before the reset no longer hold: continuing
        // from them would append to an upload the server no longer has.
        m_ServerCheckPoint = 0;
        m_ClientCheckPoint = 0;
        getINIFile();
        return true;
    default:
        return false;
    }
}

void socketCommander::continueAfterLogon()
{
    if (m_env.applicationSupport.isEmpty()) {
        qCInfo(lcRelay) << "no Application Support folder: nothing to transfer";
        goodBye();
        return;
    }
    if (!bRepeatedLogin)
        resetServer();
    else if (m_ServerNumberOfEmails < 1)
        goodBye();
    else
        receiveMail();
}

// ---- server reset and configuration refresh ----

void socketCommander::resetServer()
{
    if (!m_env.defaults.object(kResetServerKey).isValid()) {
        getINIFile();
        return;
    }
    m_env.defaults.remove(kResetServerKey);
    m_env.defaults.synchronize();
    writeCommand(QByteArrayLiteral("qsvrrst\r\n"), RelayTag::ServerReset, ipTransferTimeout);
}

void socketCommander::getINIFile()
{
    qint32 c = csum(NetIniInstaller(m_env.applicationSupport).netIniPath());
    if (c == 0) {
        const QString resource = m_env.bundle.pathForResource(QStringLiteral("Net"), QStringLiteral("Ini"));
        if (!resource.isEmpty())
            c = csum(resource);
    }
    if (c == m_ServerIniCheckSum) {
        sendFiles();
        return;
    }
    addStringToStatus(QStringLiteral("requesting new ini file"));
    writeCommand(QByteArrayLiteral("qini\r\n"), RelayTag::RequestNetINI, ipTransferTimeout);
}

void socketCommander::didReadIniSize(const QString &text)
{
    const qint32 size = RelayText::leadingInt(text);
    if (size <= 0) {
        sendFiles();
        return;
    }
    // The bytes follow at once and cannot be skipped without reading them,
    // so a size beyond any configuration file ends the session.
    if (size > m_env.limits.maxIniBytes) {
        addStringToStatus(QStringLiteral("unable to parse server response %1").arg(text));
        disconnect();
        transferCompleteOnMain();
        return;
    }
    if (m_socket)
        m_socket->readToLength(size, ipTransferTimeout, RelayTag::DownloadingNetINI);
}

void socketCommander::processNetINI(const QByteArray &compressed)
{
    NetworkConfiguration *configuration = m_env.networkConfiguration;
    if (!configuration) {
        qCWarning(lcRelay) << "no network configuration to install a downloaded Net.Ini into";
        sendFiles();
        return;
    }
    const NetIniInstaller installer(m_env.applicationSupport);
    const NetIniInstaller::Outcome outcome = installer.install(compressed, m_env.limits.maxUnpackedIniBytes);
    if (!outcome.statusLine.isEmpty())
        addStringToStatus(outcome.statusLine);
    switch (outcome.next) {
    case NetIniInstaller::Next::Parse: {
        addStringToStatus(QStringLiteral("installing net.ini"));
        std::weak_ptr<socketCommandDelegate> weak;
        {
            std::lock_guard lock(m_commanderMutex);
            weak = m_commander;
        }
        // The upload goes on while the file is parsed.
        GlobalQueue::async([configuration, installer, backupKept = outcome.backupKept, weak] {
            const bool accepted = configuration->processIncomingIniFile();
            installer.finish(accepted, backupKept);
            if (!accepted)
                if (auto c = weak.lock())
                    c->addStringToStatus(
                        QStringLiteral("the downloaded network configuration was refused; the previous one stays in use"));
        });
        break;
    }
    case NetIniInstaller::Next::ParseResourceCopy: {
        QFile resource(m_env.bundle.pathForResource(QStringLiteral("Net"), QStringLiteral("Ini")));
        if (resource.open(QIODevice::ReadOnly))
            configuration->processINIFile(QString::fromUtf8(resource.readAll()));
        else
            qCWarning(lcRelay) << "no resource copy of Net.Ini to fall back on";
        break;
    }
    case NetIniInstaller::Next::Continue:
        break;
    }
    sendFiles();
}

// ---- upload ----

void socketCommander::sendFiles()
{
    if (isCancelled()) {
        goodBye();
        return;
    }
    addDiagnostic(QStringLiteral("sending compressed file(s)"));
    m_status = RelayStatus::Sending;
    // A bundle withdrawn while its answer was outstanding is settled by these
    // counters, before another upload changes them.
    for (const OutboundLedger::Verdict &verdict :
         OutboundLedger(outboundDirectory()).judgeWithdrawn(m_ClientCheckPoint, m_ClientPreviousDownloadCheckSum)) {
        if (verdict.delivered)
            moveMessagesToSentFolder(verdict.bundleNumber);
        else
            onMain([name = OutboundFolder::bundleFileName(verdict.bundleNumber)](socketCommandDelegate &c) {
                c.resetOutboundQueue(name);
            });
    }
    if (!bz2Files.isEmpty()) {
        sendFile(bz2Files.first());
        return;
    }
    addStringToStatus(QStringLiteral("No outbound mail"));
    if (m_ServerNumberOfEmails > 0) {
        receiveMail();
    } else {
        addStringToStatus(QStringLiteral("No inbound mail"));
        goodBye();
    }
}

void socketCommander::endOfQueue()
{
    if (!bz2Files.isEmpty()) {
        sendFile(bz2Files.first());
    } else if (m_ServerNumberOfEmails >= 1) {
        receiveMail();
    } else {
        m_env.defaults.set(kRestartUploadKey, true);
        m_env.defaults.synchronize();
        goodBye();
    }
}

void socketCommander::forgetQueuedFile(const QString &fileName)
{
    const QString path = outboundDirectory() + QLatin1Char('/') + fileName;
    if (QFile::exists(path) && !QFile::remove(path))
        qCWarning(lcRelay).noquote() << "cannot delete queued file" << path;
    bz2Files.removeOne(fileName);
}

void socketCommander::sendFile(const QString &fileName)
{
    if (isCancelled()) {
        goodBye();
        return;
    }
    const QString path = outboundDirectory() + QLatin1Char('/') + fileName;
    const qint64 size = QFileInfo(path).size();
    const bool inFlight = isUploadInFlight(fileName, size);

    // The server holds a whole upload whose acknowledgement never arrived. Only
    // the bundle that was in flight can be that upload: a 16-bit checksum alone
    // would match another bundle now and then and lose it.
    if (!skipACKCheck() && m_ClientCheckPoint == 0 && m_ClientPreviousDownloadCheckSum >= 1 && inFlight
        && csum(path) == m_ClientPreviousDownloadCheckSum) {
        qCInfo(lcRelay).noquote() << "the server already holds" << fileName;
        moveMessagesToSentFolder(bzFileNumber(fileName));
        forgetQueuedFile(fileName);
        m_ClientPreviousDownloadCheckSum = 0;
        forgetUploadInFlight();
        endOfQueue();
        return;
    }
    if (isCancelled()) {
        goodBye();
        return;
    }

    bool restart = m_env.defaults.boolean(kRestartUploadKey) && m_ClientCheckPoint > 0;
    transferFileSize = saturated(size);
    if (size <= kEmptyBundleBytes) {
        forgetQueuedFile(fileName);
        if (inFlight)
            forgetUploadInFlight();
        endOfQueue();
        return;
    }

    addStringToStatus(QStringLiteral("sending file of size %1").arg(size));
    lastByteCountReceived = -1;
    // The server's checkpoint counts bytes of whatever upload was cut last;
    // only that bundle may be continued from it.
    if (!restart || m_ClientCheckPoint >= size || !inFlight) {
        m_ClientCheckPoint = 0;
        restart = false;
    }
    const qint64 count = size - m_ClientCheckPoint;
    if (restart)
        addStringToStatus(QStringLiteral("restart xfer blk size %1").arg(count));
    setProgressOnMain(float(count) / float(size));
    if (isCancelled()) {
        goodBye();
        return;
    }

    // Read before announcing the bytes: a bundle that cannot be read must not
    // leave the server waiting for them.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcRelay).noquote() << "cannot read" << path << file.errorString();
        addStringToStatus(QStringLiteral("file %1 failed to send").arg(fileName));
        goodBye();
        return;
    }
    const QByteArray bytes = file.readAll();
    if (bytes.size() != size) {
        qCWarning(lcRelay).noquote() << "cannot read" << path << file.errorString();
        addStringToStatus(QStringLiteral("file %1 failed to send").arg(fileName));
        goodBye();
        return;
    }
    rememberUploadInFlight(fileName, size);
    writeCommand("qsend client.q.bz2 " + QByteArray::number(count) + ' ' + (restart ? '1' : '0') + "\r\n",
                 RelayTag::NoResponseNeeded, ipTransferTimeout);
    beginSendingFile(bytes);
}

void socketCommander::beginSendingFile(const QByteArray &bytes)
{
    if (isCancelled()) {
        goodBye();
        return;
    }
    setProgressLabel(QStringLiteral("sending file to server"));
    setProgressOnMain(float(m_ClientCheckPoint) / float(bytes.size()));
    writeCommand(m_ClientCheckPoint < 1 ? bytes : bytes.mid(m_ClientCheckPoint), RelayTag::SentFile,
                 ipTransferTimeout);
}

void socketCommander::didReadUploadReply(const QString &text)
{
    buffer.reset();
    const QString fileName = bz2Files.value(0);
    if (!parseSendAck(text)) {
        addStringToStatus(QStringLiteral("file %1 failed to send").arg(fileName));
        addStringToStatus(QStringLiteral("server response was %1").arg(text));
        onMain([fileName](socketCommandDelegate &c) { c.resetOutboundQueue(fileName); });
        forgetQueuedFile(fileName);
        forgetUploadInFlight();
        transferCompleteOnMain();
        return;
    }
    addStringToStatus(QStringLiteral("messages were successfully sent to the server"));
    moveMessagesToSentFolder(bzFileNumber(fileName));
    const QString path = outboundDirectory() + QLatin1Char('/') + fileName;
    const QString next = nextFileToSend();
    // A bundle whose file outlives its acceptance stays marked, so that the
    // next session recognises it as delivered instead of sending it again.
    if (!QFile::exists(path))
        forgetUploadInFlight();
    if (!next.isEmpty()) {
        writeCommand(makeLogonCommand(), RelayTag::RepeatLogon, ipConnectionTimeout);
        // The same reply as the first log-on, framed the same way: read by
        // arrival, a reply in two pieces would leave its end to be taken for
        // the next upload's reply.
        readReply(RelayTag::RepeatLogon);
    } else {
        bRepeatedLogin = true;
        writeCommand(makeLogonCommand(), RelayTag::Logon, ipConnectionTimeout);
    }
}

void socketCommander::didReadRepeatLogon(const QString &text)
{
    if (parseLoginReply(text)) {
        sendFiles();
        return;
    }
    addStringToStatus(QStringLiteral("failed to continue logon to server?"));
    transferCompleteOnMain();
}

QString socketCommander::nextFileToSend()
{
    if (!bz2Files.isEmpty())
        forgetQueuedFile(bz2Files.first());
    return bz2Files.value(0);
}

void socketCommander::moveMessagesToSentFolder(int bundleNumber)
{
    // Durable before the bundle's file goes: the commander may be gone, or
    // the program may end, before the messages are settled.
    OutboundLedger(outboundDirectory()).recordAccepted(bundleNumber);
    onMain([bundleNumber](socketCommandDelegate &c) { c.moveMessagesToSentFolder(bundleNumber); });
}

void socketCommander::rememberUploadInFlight(const QString &fileName, qint64 size)
{
    m_env.defaults.set(kUploadInFlightKey,
                       QVariantMap{{QStringLiteral("file"), fileName}, {QStringLiteral("size"), size}});
    m_env.defaults.synchronize();
}

void socketCommander::forgetUploadInFlight()
{
    if (!m_env.defaults.object(kUploadInFlightKey).isValid())
        return;
    m_env.defaults.remove(kUploadInFlightKey);
    m_env.defaults.synchronize();
}

bool socketCommander::isUploadInFlight(const QString &fileName, qint64 size) const
{
    const QVariantMap record = m_env.defaults.dictionary(kUploadInFlightKey);
    return !record.isEmpty() && UserDefaults::toString(record.value(QStringLiteral("file"))) == fileName
           && UserDefaults::toInteger(record.value(QStringLiteral("size"))) == size;
}

// ---- download ----

void socketCommander::receiveMail()
{
    m_status = RelayStatus::Receiving;
    setProgressLabel(QStringLiteral("receiving mail from server"));
    setProgressOnMain(0.0f);
    if (m_ServerNumberOfEmails > kManyMessages) {
        addStringToStatus(QStringLiteral("--> WARNING"));
        addStringToStatus(QStringLiteral("The server will take a while to process %1 messages for delivery, please wait")
                              .arg(m_ServerNumberOfEmails));
    }
    const QString partialPath = inboundDirectory() + QStringLiteral("/inbound.bz2");
    if (m_ServerCheckPoint > 0) {
        QFile partial(partialPath);
        if (partial.exists()) {
            if (partial.size() <= m_env.limits.maxBundleBytes && partial.open(QIODevice::ReadOnly)) {
                buffer = std::make_shared<QByteArray>(partial.readAll());
                m_ServerCheckPoint = qint32(buffer->size());
            } else {
                qCWarning(lcRelay).noquote() << "cannot resume from" << partialPath << partial.errorString();
                m_ServerCheckPoint = 0;
            }
        } else if (m_env.defaults.integer(kLastDownloadKey) == m_ServerCheckPoint) {
            writeCommand("qack " + QByteArray::number(m_ServerCheckPoint) + "\r\n", RelayTag::NoResponseNeeded,
                         ipTransferTimeout);
            addStringToStatus(QStringLiteral("sent qack"));
            m_ServerCheckPoint = 0;
        } else {
            m_ServerCheckPoint = 0;
        }
    }
    // The mark has done its work once the bundle is acknowledged or a new one
    // starts; kept, it could one day match another bundle's checkpoint and
    // acknowledge that bundle unread.
    if (m_ServerCheckPoint == 0 && m_env.defaults.integer(kLastDownloadKey) != 0) {
        m_env.defaults.set(kLastDownloadKey, 0);
        m_env.defaults.synchronize();
    }
    if (!buffer)
        buffer = std::make_shared<QByteArray>();
    writeCommand("qget " + QByteArray::number(m_ServerCheckPoint) + "\r\n", RelayTag::ServerCommandReceive,
                 ipTransferTimeout);
}

bool socketCommander::parseIncomingHeader(const QString &text)
{
    const QStringList words = text.split(QLatin1Char(' '));
    if (words.size() != 3) {
        addStringToStatus(QStringLiteral("unable to parse server response %1").arg(text));
        return false;
    }
    const qint32 size = RelayText::leadingInt(words[1]);
    const qint32 count = RelayText::leadingInt(words[2]);
    // The size sizes the buffer and the count scales the timeout.
    if (size < 0 || qint64(m_ServerCheckPoint) + size > m_env.limits.maxBundleBytes
        || count > m_env.limits.maxWaitingMessages) {
        addStringToStatus(QStringLiteral("unable to parse server response %1").arg(text));
        return false;
    }
    transferFileSize = size;
    if (size == 0) {
        // Nothing follows. A bundle resumed from "inbound.bz2" is whole here
        // already: the program ended after it arrived and before it was split
        // and acknowledged, so it is split now.
        if (m_ServerCheckPoint > 0 && m_ServerNumberOfEmails > 0)
            return true;
        // Otherwise the server has no mail after all (for instance the bundle
        // just acknowledged with "qack" was all it held).
        m_ServerNumberOfEmails = 0;
        return false;
    }
    if (count != -1) {
        if (count != m_ServerNumberOfEmails)
            m_ServerNumberOfEmails = count;
        runningTransferTotal = m_ServerCheckPoint;
        return m_ServerNumberOfEmails > 0;
    }
    if (m_ServerCheckPoint != 0)
        return true;
    addStringToStatus(QStringLiteral("Inconsistent state, aborting transfer and resetting. Try again."));
    QFile::remove(inboundDirectory() + QStringLiteral("/inbound.bz2"));
    return false;
}

void socketCommander::didReadDownloadHeader(const QString &text)
{
    if (!parseIncomingHeader(text)) {
        addStringToStatus(m_ServerNumberOfEmails != 0 ? QStringLiteral("failed to parse the server command")
                                                       : QStringLiteral("no incoming mail"));
        disconnect();
        transferCompleteOnMain();
        return;
    }
    addStringToStatus(QStringLiteral("server has sent %1 message(s)").arg(m_ServerNumberOfEmails));
    if (transferFileSize == 0) {
        processInboundFile();
        return;
    }
    // The size is what follows, which on a resume is already the remainder.
    addStringToStatus(QStringLiteral("incoming file size is %1.").arg(transferFileSize));
    // The wait grows with the messages the server must pack, but within a
    // bound: a relay that sends nothing is given up on however many it
    // announces, while one that keeps sending is extended as long as it does.
    const qint64 product = qint64(m_ServerNumberOfEmails) * ipTransferTimeout;
    const double timeout = std::max(std::min(double(product) / 100.0, m_env.limits.maxBodyWaitSeconds),
                                    double(ipTransferTimeout));
    if (!buffer)
        buffer = std::make_shared<QByteArray>();
    m_receivingBody = true;
    if (m_socket)
        m_socket->readToLength(transferFileSize, timeout, RelayTag::ReceivingFile, buffer, m_ServerCheckPoint);
}

void socketCommander::didReadInboundBundle()
{
    m_receivingBody = false;
    setProgressOnMain(1.0f);
    if (!buffer || buffer->isEmpty()) {
        addStringToStatus(QStringLiteral("Invalid incoming file?"));
        transferCompleteOnMain();
        return;
    }
    const bool saved = saveInboundBundle(*buffer);
    buffer.reset();
    if (!saved) {
        addStringToStatus(QStringLiteral("failed to save incoming file to disk."));
        transferCompleteOnMain();
        return;
    }
    processInboundFile();
}

bool socketCommander::saveInboundBundle(const QByteArray &bytes)
{
    QDir().mkpath(inboundDirectory());
    ReplacingFile file(inboundDirectory() + QStringLiteral("/inbound.bz2"));
    if (file.open() && file.file().write(bytes) == bytes.size() && file.commit())
        return true;
    qCWarning(lcRelay).noquote() << "cannot save the inbound bundle:" << file.errorString();
    return false;
}

void socketCommander::processInboundFile()
{
    if (isCancelled()) {
        goodBye();
        return;
    }
    if (!divideInboundIntoEMLFiles()) {
        transferCompleteOnMain();
        return;
    }
    writeCommand(QByteArrayLiteral("ACK\r\n"), RelayTag::AckReceived, ipTransferTimeout);
    handOverReceivedMail();
}

bool socketCommander::divideInboundIntoEMLFiles()
{
    const QString compressed = inboundDirectory() + QStringLiteral("/inbound.bz2");
    const QString unpacked = inboundDirectory() + QStringLiteral("/inbound.Mail");
    const qint64 bundleSize = QFileInfo(compressed).size();
    const auto refuse = [&](const QString &reason) {
        addStringToStatus(QStringLiteral("The received mail could not be unpacked: %1").arg(reason));
    };
    const auto dropBoth = [&] {
        QFile::remove(compressed);
        QFile::remove(unpacked);
        return false;
    };
    const qint64 allowance = unpackAllowance(bundleSize, inboundDirectory(), m_env.limits);
    if (allowance <= 0) {
        refuse(QStringLiteral("not enough free space"));
        return dropBoth();
    }
    const Bzip2::Result result = Bzip2::decompressFile(compressed, unpacked, allowance);
    if (!result) {
        qCWarning(lcRelay).noquote() << "inbound bundle:" << result.error;
        if (result.failure == Bzip2::Error::OutputLimit)
            refuse(QStringLiteral("it unpacks to more than %1 bytes").arg(allowance));
        else
            addStringToStatus(QStringLiteral("An error occurred, incoming file is corrupted"));
        return dropBoth();
    }
    // The relay said how many messages the bundle holds (the log-on's count
    // when it continues one part-way); the list may not name more.
    const InboundBundle::Allowance listAllowance{
        m_env.limits.maxMessageListBytes, std::min<qint64>(m_ServerNumberOfEmails, m_env.limits.maxWaitingMessages)};
    const InboundBundle::Split split = InboundBundle::divideFile(unpacked, inboundDirectory(), listAllowance);
    if (!split.refusedIds.isEmpty())
        addStringToStatus(QStringLiteral("%1 message id(s) could not be used as file names; "
                                         "those messages were saved under new names")
                              .arg(split.refusedIds.size()));
    // Both files go either way: a bundle that could not be split must not stay
    // as a resume point at its own end, where every later download would stop.
    dropBoth();
    if (split.failure == InboundBundle::Failure::None) {
        m_env.defaults.set(kLastDownloadKey, bundleSize);
        m_env.defaults.synchronize();
        return true;
    }
    if (split.failure == InboundBundle::Failure::NoMessageList)
        addStringToStatus(QStringLiteral("failed to find the message list in the incoming file"));
    else
        refuse(InboundBundle::describe(split.failure));
    addStringToStatus(QStringLiteral("An error occurred, incoming file is corrupted?"));
    m_env.defaults.set(kLastDownloadKey, 0);
    m_env.defaults.synchronize();
    return false;
}

void socketCommander::handOverReceivedMail()
{
    if (!m_env.processEMLFiles)
        return;
    auto importQueue = std::make_shared<SerialQueue>(QStringLiteral("com.qport.processEMLQueue"));
    SerialQueue &queue = *importQueue;
    queue.async([importQueue, import = m_env.processEMLFiles]() mutable {
        import();
        // A queue cannot stop its own thread: another thread lets it go.
        GlobalQueue::async([importQueue = std::move(importQueue)] {});
    });
}

void socketCommander::goodBye()
{
    if (isCancelled()) {
        transferCompleteOnMain();
        disconnect();
        return;
    }
    addDiagnostic(QStringLiteral("logging off the mail server"));
    m_status = RelayStatus::LoggingOff;
    setProgressLabel(QString());
    writeCommand(QByteArrayLiteral("BYE\r\n"), RelayTag::Logoff, ipTransferTimeout);
}

void socketCommander::socketDidReadPartial(qint64 length, int tag)
{
    if (isCancelled()) {
        if (m_socket)
            m_socket->disconnect();
        return;
    }
    if (tag == RelayTag::ReceivingFile) {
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

double socketCommander::socketShouldTimeoutRead(int tag, double elapsed, qint64 bytesDone)
{
    qCInfo(lcRelay).noquote() << "read timeout for" << statusText(tag) << "after" << elapsed << "s," << bytesDone
                              << "bytes";
    if (isCancelled())
        return 0;
    switch (tag) {
    case RelayTag::LogoffAck:
        // The log-off reply is not waited for; its absence is no error.
        ignoreError = true;
        return 0;
    case RelayTag::ReceivingFile: {
        const qint64 held = buffer ? buffer->size() : 0;
        if (lastByteCountReceived == -1 || quint64(lastByteCountReceived) < quint64(held)) {
            lastByteCountReceived = saturated(held);
            qCInfo(lcRelay) << "continuing to receive file";
            return progressExtensionSeconds;
        }
        // Stalled for a whole period: what arrived is the next session's resume point.
        if (held > 0)
            saveInboundBundle(*buffer);
        m_receivingBody = false;
        return 0;
    }
    case RelayTag::AckSend:
        addStringToStatus(QStringLiteral("Timed out waiting for the server to acknowledge receipt of message file."));
        addStringToStatus(QStringLiteral("The server may acknowledge the successful completion on the next cycle."));
        return 0;
    default:
        return 0;
    }
}

double socketCommander::socketShouldTimeoutWrite(int tag, double elapsed, qint64 bytesDone)
{
    qCInfo(lcRelay).noquote() << "write timeout for" << statusText(tag) << "after" << elapsed << "s," << bytesDone
                              << "bytes";
    if (isCancelled())
        return 0;
    if (bytesDone != lastByteCountReceived) {
        lastByteCountReceived = saturated(bytesDone);
        return progressExtensionSeconds;
    }
    addStringToStatus(QStringLiteral("Transfer timed out with %1 bytes sent").arg(runningTransferTotal));
    return 0;
}

void socketCommander::socketDidDisconnect(const std::optional<SocketError> &error)
{
    // A link cut in the middle of the bundle keeps what arrived, so that the
    // next session asks only for the rest. A cancelled session does not: the
    // user may just have thrown the partial download away.
    if (error && m_receivingBody && buffer && !buffer->isEmpty() && !isCancelled())
        saveInboundBundle(*buffer);
    m_receivingBody = false;
    if (error) {
        qCWarning(lcRelay).noquote() << "disconnected:" << error->text;
        if (!ignoreError)
            addStringToStatus(QStringLiteral("socket error (%1), disconnecting")
                                  .arg(RelayText::capitalizedWords(error->text)));
        transferCompleteOnMain();
    }
    buffer.reset();
    if (isCancelled())
        transferCompleteOnMain();
}

void socketCommander::writeCommand(const QByteArray &bytes, int tag, double timeoutSeconds)
{
    if (m_socket)
        m_socket->write(bytes, timeoutSeconds, tag);
}

void socketCommander::readReply(int tag, const QByteArray &delimiter)
{
    if (m_socket)
        m_socket->readToDelimiter(delimiter, ipTransferTimeout, tag, m_env.limits.maxReplyBytes);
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
    return c && c->isCancelled();
}

void socketCommander::setProgressLabel(const QString &label)
{
    if (auto c = commander())
        c->setProgressLabel(label);
}

void socketCommander::setProgressOnMain(float progress)
{
    onMain([progress](socketCommandDelegate &c) { c.setProgress(progress); });
}

void socketCommander::transferCompleteOnMain()
{
    onMain([](socketCommandDelegate &c) { c.transferComplete(); });
}

void socketCommander::onMain(std::function<void(socketCommandDelegate &)> message)
{
    std::weak_ptr<socketCommandDelegate> weak;
    {
        std::lock_guard lock(m_commanderMutex);
        weak = m_commander;
    }
    // One queue for every message keeps them in the order they were sent.
    MainQueue::async([weak, message = std::move(message)] {
        if (auto c = weak.lock())
            message(*c);
    });
}

bool socketCommander::isReviewMode() const
{
    return m_env.defaults.object(ReviewMode::defaultsKey).isValid();
}

QString socketCommander::outboundDirectory() const
{
    return m_env.applicationSupport + QStringLiteral("/outbound");
}

QString socketCommander::inboundDirectory() const
{
    return m_env.applicationSupport + QStringLiteral("/inbound");
}
