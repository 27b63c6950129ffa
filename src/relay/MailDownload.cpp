#include "MailDownload.h"

#include "platform/Bzip2.h"
#include "platform/ReplacingFile.h"
#include "platform/UserDefaults.h"
#include "relay/InboundBundle.h"
#include "relay/RelayExchange.h"
#include "relay/RelayLog.h"
#include "relay/RelayText.h"
#include "relay/socketCommander.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <climits>

namespace {

// Above this many waiting messages the user is told the server needs time.
constexpr qint32 kManyMessages = 200;

const QString kLastDownloadKey = QStringLiteral("lastDownloadCheckSum");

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

MailDownload::MailDownload(RelayExchange &session)
    : m_session(session)
{
}

QString MailDownload::inboundDirectory() const
{
    return m_session.environment().applicationSupport + QStringLiteral("/inbound");
}

QString MailDownload::partialPath() const
{
    return inboundDirectory() + QStringLiteral("/inbound.bz2");
}

void MailDownload::reset()
{
    buffer.reset();
    lastByteCountReceived = -1;
    m_receivingBody = false;
}

void MailDownload::receiveMail()
{
    const RelayEnvironment &env = m_session.environment();
    RelayCounters &counters = m_session.serverCounters();
    m_session.setSessionStatus(RelayStatus::Receiving);
    m_session.setProgressLabel(QStringLiteral("receiving mail from server"));
    m_session.setProgressOnMain(0.0f);
    if (counters.serverNumberOfEmails > kManyMessages) {
        m_session.addStringToStatus(QStringLiteral("--> WARNING"));
        m_session.addStringToStatus(
            QStringLiteral("The server will take a while to process %1 messages for delivery, please wait")
                .arg(counters.serverNumberOfEmails));
    }
    if (counters.serverCheckPoint > 0) {
        QFile partial(partialPath());
        if (partial.exists()) {
            if (partial.size() <= env.limits.maxBundleBytes && partial.open(QIODevice::ReadOnly)) {
                buffer = std::make_shared<QByteArray>(partial.readAll());
                counters.serverCheckPoint = qint32(buffer->size());
            } else {
                qCWarning(lcRelay).noquote() << "cannot resume from" << partialPath() << partial.errorString();
                counters.serverCheckPoint = 0;
            }
        } else if (env.defaults.integer(kLastDownloadKey) == counters.serverCheckPoint) {
            m_session.writeCommand("qack " + QByteArray::number(counters.serverCheckPoint) + "\r\n",
                                   RelayTag::NoResponseNeeded, m_session.transferTimeout());
            m_session.addStringToStatus(QStringLiteral("sent qack"));
            counters.serverCheckPoint = 0;
        } else {
            counters.serverCheckPoint = 0;
        }
    }
    // The mark has done its work once the bundle is acknowledged or a new one
    // starts; kept, it could one day match another bundle's checkpoint and
    // acknowledge that bundle unread.
    if (counters.serverCheckPoint == 0 && env.defaults.integer(kLastDownloadKey) != 0) {
        env.defaults.set(kLastDownloadKey, 0);
        env.defaults.synchronize();
    }
    if (!buffer)
        buffer = std::make_shared<QByteArray>();
    m_session.writeCommand("qget " + QByteArray::number(counters.serverCheckPoint) + "\r\n",
                           RelayTag::ServerCommandReceive, m_session.transferTimeout());
}

bool MailDownload::didWriteCommand(int tag)
{
    if (tag != RelayTag::ServerCommandReceive)
        return false;
    lastByteCountReceived = -1;
    m_session.readReply(RelayTag::ServerCommandReceive);
    return true;
}

bool MailDownload::didReadReply(int tag, const QString &text)
{
    switch (tag) {
    case RelayTag::ServerCommandReceive:
        didReadDownloadHeader(text);
        return true;
    case RelayTag::ReceivingFile:
        didReadInboundBundle();
        return true;
    default:
        return false;
    }
}

bool MailDownload::parseIncomingHeader(const QString &text)
{
    const RelayLimits &limits = m_session.environment().limits;
    RelayCounters &counters = m_session.serverCounters();
    const QStringList words = text.split(QLatin1Char(' '));
    if (words.size() != 3) {
        m_session.addStringToStatus(QStringLiteral("unable to parse server response %1").arg(text));
        return false;
    }
    const qint32 size = RelayText::leadingInt(words[1]);
    const qint32 count = RelayText::leadingInt(words[2]);
    // The size sizes the buffer and the count scales the timeout.
    if (size < 0 || qint64(counters.serverCheckPoint) + size > limits.maxBundleBytes
        || count > limits.maxWaitingMessages) {
        m_session.addStringToStatus(QStringLiteral("unable to parse server response %1").arg(text));
        return false;
    }
    transferFileSize = size;
    if (size == 0) {
        // Nothing follows. A bundle resumed from "inbound.bz2" is whole here
        // already: the program ended after it arrived and before it was split
        // and acknowledged, so it is split now.
        if (counters.serverCheckPoint > 0 && counters.serverNumberOfEmails > 0)
            return true;
        // Otherwise the server has no mail after all (for instance the bundle
        // just acknowledged with "qack" was all it held).
        counters.serverNumberOfEmails = 0;
        return false;
    }
    if (count != -1) {
        counters.serverNumberOfEmails = count;
        m_session.beginFileProgress(size, counters.serverCheckPoint);
        return counters.serverNumberOfEmails > 0;
    }
    m_session.beginFileProgress(size, 0);
    if (counters.serverCheckPoint != 0)
        return true;
    m_session.addStringToStatus(QStringLiteral("Inconsistent state, aborting transfer and resetting. Try again."));
    QFile::remove(partialPath());
    return false;
}

void MailDownload::didReadDownloadHeader(const QString &text)
{
    const RelayCounters &counters = m_session.serverCounters();
    if (!parseIncomingHeader(text)) {
        m_session.addStringToStatus(counters.serverNumberOfEmails != 0
                                        ? QStringLiteral("failed to parse the server command")
                                        : QStringLiteral("no incoming mail"));
        m_session.closeConnection();
        m_session.endTransfer();
        return;
    }
    m_session.addStringToStatus(QStringLiteral("server has sent %1 message(s)").arg(counters.serverNumberOfEmails));
    if (transferFileSize == 0) {
        processInboundFile();
        return;
    }
    // The size is what follows, which on a resume is already the remainder.
    m_session.addStringToStatus(QStringLiteral("incoming file size is %1.").arg(transferFileSize));
    const qint32 timeoutSeconds = m_session.transferTimeout();
    // The wait grows with the messages the server must pack, but within a
    // bound: a relay that sends nothing is given up on however many it
    // announces, while one that keeps sending is extended as long as it does.
    const qint64 product = qint64(counters.serverNumberOfEmails) * timeoutSeconds;
    const double timeout = std::max(
        std::min(double(product) / 100.0, m_session.environment().limits.maxBodyWaitSeconds), double(timeoutSeconds));
    if (!buffer)
        buffer = std::make_shared<QByteArray>();
    m_receivingBody = true;
    m_session.readBody(transferFileSize, timeout, RelayTag::ReceivingFile, buffer, counters.serverCheckPoint);
}

void MailDownload::didReadInboundBundle()
{
    m_receivingBody = false;
    m_session.setProgressOnMain(1.0f);
    if (!buffer || buffer->isEmpty()) {
        m_session.addStringToStatus(QStringLiteral("Invalid incoming file?"));
        m_session.endTransfer();
        return;
    }
    const bool saved = saveInboundBundle(*buffer);
    buffer.reset();
    if (!saved) {
        m_session.addStringToStatus(QStringLiteral("failed to save incoming file to disk."));
        m_session.endTransfer();
        return;
    }
    processInboundFile();
}

double MailDownload::bodyTimedOut()
{
    const qint64 held = buffer ? buffer->size() : 0;
    if (lastByteCountReceived == -1 || quint64(lastByteCountReceived) < quint64(held)) {
        lastByteCountReceived = qint32(std::min<qint64>(held, INT_MAX));
        qCInfo(lcRelay) << "continuing to receive file";
        return socketCommander::progressExtensionSeconds;
    }
    // Stalled for a whole period: what arrived is the next session's resume point.
    if (held > 0)
        saveInboundBundle(*buffer);
    m_receivingBody = false;
    return 0;
}

void MailDownload::connectionLost(const std::optional<SocketError> &error, bool cancelled)
{
    // A link cut in the middle of the bundle keeps what arrived, so that the
    // next session asks only for the rest. A cancelled session does not: the
    // user may just have thrown the partial download away.
    if (error && m_receivingBody && buffer && !buffer->isEmpty() && !cancelled)
        saveInboundBundle(*buffer);
    m_receivingBody = false;
    buffer.reset();
}

bool MailDownload::saveInboundBundle(const QByteArray &bytes)
{
    QDir().mkpath(inboundDirectory());
    ReplacingFile file(partialPath());
    if (file.open() && file.file().write(bytes) == bytes.size() && file.commit())
        return true;
    qCWarning(lcRelay).noquote() << "cannot save the inbound bundle:" << file.errorString();
    return false;
}

void MailDownload::processInboundFile()
{
    if (m_session.isCancelled()) {
        m_session.goodBye();
        return;
    }
    if (!divideInboundIntoEMLFiles()) {
        m_session.endTransfer();
        return;
    }
    m_session.writeCommand(QByteArrayLiteral("ACK\r\n"), RelayTag::AckReceived, m_session.transferTimeout());
    handOverReceivedMail();
}

bool MailDownload::divideInboundIntoEMLFiles()
{
    const RelayEnvironment &env = m_session.environment();
    const QString compressed = partialPath();
    const QString unpacked = inboundDirectory() + QStringLiteral("/inbound.Mail");
    const qint64 bundleSize = QFileInfo(compressed).size();
    const auto refuse = [&](const QString &reason) {
        m_session.addStringToStatus(QStringLiteral("The received mail could not be unpacked: %1").arg(reason));
    };
    const auto dropBoth = [&] {
        QFile::remove(compressed);
        QFile::remove(unpacked);
        return false;
    };
    const qint64 allowance = unpackAllowance(bundleSize, inboundDirectory(), env.limits);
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
            m_session.addStringToStatus(QStringLiteral("An error occurred, incoming file is corrupted"));
        return dropBoth();
    }
    // The relay said how many messages the bundle holds (the log-on's count
    // when it continues one part-way); the list may not name more.
    const InboundBundle::Allowance listAllowance{
        env.limits.maxMessageListBytes,
        std::min<qint64>(m_session.serverCounters().serverNumberOfEmails, env.limits.maxWaitingMessages)};
    const InboundBundle::Split split = InboundBundle::divideFile(unpacked, inboundDirectory(), listAllowance);
    if (!split.refusedIds.isEmpty())
        m_session.addStringToStatus(QStringLiteral("%1 message id(s) could not be used as file names; "
                                                   "those messages were saved under new names")
                                        .arg(split.refusedIds.size()));
    // Both files go either way: a bundle that could not be split must not stay
    // as a resume point at its own end, where every later download would stop.
    dropBoth();
    if (split.failure == InboundBundle::Failure::None) {
        env.defaults.set(kLastDownloadKey, bundleSize);
        env.defaults.synchronize();
        return true;
    }
    if (split.failure == InboundBundle::Failure::NoMessageList)
        m_session.addStringToStatus(QStringLiteral("failed to find the message list in the incoming file"));
    else
        refuse(InboundBundle::describe(split.failure));
    m_session.addStringToStatus(QStringLiteral("An error occurred, incoming file is corrupted?"));
    env.defaults.set(kLastDownloadKey, 0);
    env.defaults.synchronize();
    return false;
}

void MailDownload::handOverReceivedMail()
{
    const std::function<void()> &import = m_session.environment().processEMLFiles;
    if (!import)
        return;
    auto importQueue = std::make_shared<SerialQueue>(QStringLiteral("com.qport.processEMLQueue"));
    SerialQueue &queue = *importQueue;
    queue.async([importQueue, import]() mutable {
        import();
        // A queue cannot stop its own thread: another thread lets it go.
        GlobalQueue::async([importQueue = std::move(importQueue)] {});
    });
}
