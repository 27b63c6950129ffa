/*
 * Runs one weather exchange over a relay session. After the log-on it announces the compressed
 * request's size, writes its bytes, reads a size header and then reads exactly that many reply
 * bytes into m_buffer. The body is written to a file, unpacked to JSON and handed to the handler,
 * and both files are removed before the log-off. socketDidRead checks for cancellation before each
 * read is dispatched. sessionWillStart clears the buffer, outbound path and progress mark left by
 * an earlier session.
 */
#include "socketForWeather.h"

#include "formats/Bzip2.h"
#include "platform/ReplacingFile.h"
#include "relay/RelayLog.h"
#include "relay/RelayText.h"

#include <QDir>
#include <QFile>

namespace {

const QString kRequestFile = QStringLiteral("weather.json.bz2");
const QString kReplyFile = QStringLiteral("incoming_weather.bz2");
const QString kUnpackedReplyFile = QStringLiteral("incoming_weather.json");

} // namespace

std::shared_ptr<socketForWeather> socketForWeather::create(std::weak_ptr<socketCommandDelegate> commander,
                                                           RelayEnvironment environment,
                                                           std::shared_ptr<WeatherReplyHandler> replyHandler)
{
    return std::shared_ptr<socketForWeather>(
        new socketForWeather(std::move(commander), environment, std::move(replyHandler)));
}

socketForWeather::socketForWeather(std::weak_ptr<socketCommandDelegate> commander, RelayEnvironment environment,
                                   std::shared_ptr<WeatherReplyHandler> replyHandler)
    : socketCommander(std::move(commander), environment, QStringLiteral("com.harbrookline.socketForWeather"))
    , m_handler(std::move(replyHandler))
{
}

bool socketForWeather::isCancelled() const
{
    auto c = commander();
    return !c || c->isCancelled();
}

QString socketForWeather::filePath(const QString &name) const
{
    return QDir(m_env.applicationSupport).filePath(name);
}

void socketForWeather::sessionWillStart()
{
    m_buffer.reset();
    outboundFilePath.clear();
    m_lastBodyBytes = -1;
}

void socketForWeather::socketDidRead(const QByteArray &data, int tag)
{
    if (isCancelled()) {
        addStringToStatus(QStringLiteral("canceling server verification."));
        noteEnd(RelayEnd::Cancelled);
        endTransfer();
        disconnect();
        return;
    }
    socketCommander::socketDidRead(data, tag);
}

bool socketForWeather::didWriteCommand(int tag)
{
    switch (tag) {
    case RelayTag::Logon:
        // The weather log-on reply is one line.
        readReply(RelayTag::Logon, QByteArrayLiteral("\r\n"));
        return true;
    case RelayTag::NoResponseNeeded:
        return true;
    case RelayTag::ServerCommandReceive:
        // Once the request bytes are written, the request file is deleted and the running byte
        // count restarts at zero for the reply. Then the reply header is read.
        runningTransferTotal = 0;
        QFile::remove(outboundFilePath);
        readReply(RelayTag::ServerCommandReceive);
        return true;
    default:
        return socketCommander::didWriteCommand(tag);
    }
}

bool socketForWeather::didReadReply(int tag, const QByteArray &data, const QString &text)
{
    switch (tag) {
    case RelayTag::Logon:
        if (!parseLoginReply(text)) {
            disconnect();
            addStringToStatus(QStringLiteral("failed to authenticate with the server."));
            endTransfer();
            return true;
        }
        addStringToStatus(QStringLiteral("Logged onto the server."));
        continueAfterLogon();
        return true;
    case RelayTag::ServerCommandReceive:
        receiveReply(data);
        return true;
    case RelayTag::ReceivingFile:
        processWeatherFile();
        return true;
    default:
        return socketCommander::didReadReply(tag, data, text);
    }
}

void socketForWeather::continueAfterLogon()
{
    const QString path = filePath(kRequestFile);
    const qint64 size = QFileInfo(path).size();
    // An empty folder path, a missing or empty file, or one over maxRequestBytes each end the
    // session with a log-off instead of a request.
    if (m_env.applicationSupport.isEmpty() || size <= 0 || size > maxRequestBytes) {
        qCWarning(lcRelay) << "no usable weather request to send";
        addStringToStatus(QStringLiteral("the weather request file is missing"));
        goodBye();
        return;
    }
    // For a 300-byte request this writes "wx 300\r\n". No reply is awaited: the 300 bytes follow
    // at once under ServerCommandReceive.
    writeCommand("wx " + QByteArray::number(size) + "\r\n", RelayTag::NoResponseNeeded, ipTransferTimeout);
    beginSendingFile(path);
}

void socketForWeather::beginSendingFile(const QString &path)
{
    setProgressLabel(QStringLiteral("sending the file to the server"));
    outboundFilePath = path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // The command announced bytes that cannot follow: this connection is
        // of no further use.
        addStringToStatus(QStringLiteral("cannot read the weather request file"));
        disconnect();
        endTransfer();
        return;
    }
    writeCommand(file.readAll(), RelayTag::ServerCommandReceive, ipTransferTimeout);
}

std::optional<qint32> socketForWeather::parseCommand(const QString &header)
{
    // For example, "ok 2048\r\n\r\n" splits into "ok" and "2048\r\n\r\n", whose leading number
    // 2048 is returned. "ok 0", or a header with a third field, gives nullopt.
    const QStringList parts = header.split(QLatin1Char(' '));
    if (parts.size() != 2)
        return std::nullopt;
    const qint32 size = RelayText::leadingInt(parts[1]);
    if (size < 1 || size > maxReplyBytes)
        return std::nullopt;
    return size;
}

void socketForWeather::receiveReply(const QByteArray &header)
{
    const QString text = QString::fromLatin1(header);
    const std::optional<qint32> size = parseCommand(text);
    if (!size) {
        // A size of 0 is no reply, not a garbled one.
        const QStringList parts = text.split(QLatin1Char(' '));
        // Any header that fails parsing still ends the connection. Only exactly two fields
        // announcing 0 skip the status line.
        if (parts.size() != 2 || RelayText::leadingInt(parts[1]) != 0)
            addStringToStatus(QStringLiteral("unable to parse server response %1").arg(text));
        disconnect();
        endTransfer();
        return;
    }
    transferFileSize = *size;
    beginFileProgress(*size, 0);
    // The progress mark starts at -1, so the first time-out after any body byte arrives gets more
    // time.
    m_lastBodyBytes = -1;
    m_buffer = std::make_shared<QByteArray>();
    readBody(*size, ipTransferTimeout, RelayTag::ReceivingFile, m_buffer, 0);
}

double socketForWeather::readTimedOut(int tag, qint64 bytesDone)
{
    // Over a slow link a forecast takes minutes: a body that still moves
    // gets more time, one that stalled ends the session.
    if (tag == RelayTag::ReceivingFile && bytesDone > m_lastBodyBytes) {
        // For example, a time-out at 40000 bytes after one at 30000 grants
        // progressExtensionSeconds more. A second one still at 40000 returns 0 and ends the read.
        // Other tags always return 0.
        m_lastBodyBytes = bytesDone;
        return progressExtensionSeconds;
    }
    qCWarning(lcRelay).noquote() << "read timeout in socketForWeather!" << statusText(tag);
    return 0;
}

void socketForWeather::processWeatherFile()
{
    // Moving the buffer out leaves m_buffer empty, so a body is processed at most once.
    const std::shared_ptr<QByteArray> body = std::move(m_buffer);
    if (!body || body->isEmpty()) {
        addStringToStatus(QStringLiteral("Invalid incoming file?"));
        goodBye();
        return;
    }
    // std::max keeps the divisor at least 1 when no size was set.
    setProgressOnMain(float(body->size()) / float(std::max(transferFileSize, 1)));
    const QString compressed = filePath(kReplyFile);
    const QString unpacked = filePath(kUnpackedReplyFile);
    ReplacingFile file(compressed);
    // Each step runs only if the one before succeeded, so a failed open, a short write or a failed
    // commit skips the unpacking.
    const bool written = file.open() && file.file().write(*body) == body->size() && file.commit(false);
    if (!written) {
        qCWarning(lcRelay).noquote() << "cannot write" << compressed << file.errorString();
        addStringToStatus(QStringLiteral("Failed to uncompress the incoming weather file"));
    } else if (!Bzip2::decompressFile(compressed, unpacked, maxUnpackedReplyBytes)) {
        addStringToStatus(QStringLiteral("Failed to uncompress the incoming weather file"));
    } else if (m_handler) {
        m_handler->processReply(unpacked, exchange());
    }
    // Both files are removed after processReply returns, whatever the outcome, so the handler must
    // be done with the JSON path by then. Every path ends in goodBye.
    QFile::remove(compressed);
    QFile::remove(unpacked);
    goodBye();
}

void socketForWeather::connectionLost(const std::optional<SocketError> &error)
{
    // Drops a partly read body so that no later read can hand it to processWeatherFile.
    Q_UNUSED(error)
    m_buffer.reset();
}
