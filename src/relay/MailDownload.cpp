#include "MailDownload.h"

#include "common/UnreadableMail.h"
#include "formats/Bzip2.h"
#include "platform/FaultPoint.h"
#include "platform/ReplacingFile.h"
#include "platform/UserDefaults.h"
#include "relay/InboundBundle.h"
#include "relay/RelayExchange.h"
#include "relay/RelayLog.h"
#include "relay/RelayText.h"
#include "relay/socketCommander.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <climits>

namespace {

// Above this many waiting messages the user is told the server needs time.
constexpr qint32 kManyMessages = 200;

const QString kLastDownloadKey = QStringLiteral("lastDownloadCheckSum");

// The room a bundle of compressedBytes leaves free on the disk: scaled to
// the bundle within the limits' bounds.
qint64 freeDiskMargin(const RelayLimits &limits, qint64 compressedBytes)
{
    const qint64 scaled = compressedBytes > limits.freeDiskMarginBytes / limits.freeDiskMarginPerByte
                              ? limits.freeDiskMarginBytes
                              : compressedBytes * limits.freeDiskMarginPerByte;
    return std::clamp(scaled, std::min(limits.minFreeDiskMarginBytes, limits.freeDiskMarginBytes),
                      limits.freeDiskMarginBytes);
}

// How far a downloaded bundle may unpack in the folder inbound.
struct UnpackAllowance
{
    qint64 bytes = 0;
    bool boundByDisk = false; // the room on the disk, not the bundle, sets it
};

// Bounded by the bundle's own size (a few hundred bytes of bzip2 can unpack
// to gigabytes) and by the room on the disk, where the unpacked bundle and
// the messages copied out of it stand side by side. 0 or less: no room at all.
UnpackAllowance unpackAllowance(qint64 compressedBytes, const QString &inbound, const RelayEnvironment &env)
{
    const RelayLimits &limits = env.limits;
    const qint64 byRatio = compressedBytes > limits.maxUnpackedBundleBytes / limits.maxUnpackRatio
                               ? limits.maxUnpackedBundleBytes
                               : compressedBytes * limits.maxUnpackRatio;
    const qint64 available = env.bytesAvailable ? env.bytesAvailable(inbound) : -1;
    if (available < 0) {
        qCWarning(lcRelay).noquote() << "free space of" << inbound << "unknown";
        return {byRatio, false};
    }
    const qint64 byDisk = (available - freeDiskMargin(limits, compressedBytes)) / 2;
    return byDisk < byRatio ? UnpackAllowance{byDisk, true} : UnpackAllowance{byRatio, false};
}

// The name a bundle that cannot be used is kept under.
QString keptBundleName()
{
    return QStringLiteral("received-%1.bz2").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

QString idList(const QList<QByteArray> &ids)
{
    QStringList names;
    for (const QByteArray &id : ids)
        names.append(QString::fromLatin1(id.left(64).toPercentEncoding(" @.-_+=")));
    return names.join(QStringLiteral(", "));
}

} // namespace

MailDownload::MailDownload(RelayExchange &session)
    : m_session(session)
{
}

QString MailDownload::inboundDirectory() const
{
    return ReceivedMailInbox::folder(m_session.environment().applicationSupport);
}

QString MailDownload::partialPath(const QString &applicationSupport)
{
    return ReceivedMailInbox::folder(applicationSupport) + QStringLiteral("/inbound.bz2");
}

QString MailDownload::partialPath() const
{
    return partialPath(m_session.environment().applicationSupport);
}

QString MailDownload::unpackedPath() const
{
    return inboundDirectory() + QStringLiteral("/inbound.Mail");
}

void MailDownload::reset()
{
    buffer.reset();
    lastByteCountReceived = -1;
    m_receivingBody = false;
    m_resumed = false;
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
                m_resumed = true;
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
        env.defaults.set(kLastDownloadKey, 0, UserDefaults::Writer::Program);
        env.defaults.synchronize(UserDefaults::Writer::Program);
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
    if (!hasRoomFor(transferFileSize))
        return;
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

// Every byte on the link costs the user money: a bundle that cannot be
// held is not fetched. The connection is closed before the body is read,
// and the relay keeps the bundle for a session with room.
bool MailDownload::hasRoomFor(qint64 announced)
{
    const RelayEnvironment &env = m_session.environment();
    const qint64 available = env.bytesAvailable ? env.bytesAvailable(inboundDirectory()) : -1;
    const qint64 bundleBytes = qint64(m_session.serverCounters().serverCheckPoint) + announced;
    const qint64 needed = announced + freeDiskMargin(env.limits, bundleBytes);
    if (available < 0 || available >= needed)
        return true;
    m_session.addStringToStatus(
        QStringLiteral("Not enough free space to receive the mail: %1 bytes are waiting and %2 bytes are needed, "
                       "but only %3 bytes are free. Free some space and try again.")
            .arg(announced)
            .arg(needed)
            .arg(available));
    m_session.closeConnection();
    m_session.endTransfer();
    return false;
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
    // Once acknowledged, the relay forgets the bundle: it must not go into a
    // store that loses what it is given. Kept as it came, a later session
    // splits it without fetching it again.
    if (const RelayEnvironment &env = m_session.environment(); env.inbox) {
        if (const QString refusal = env.inbox->refusal(); !refusal.isEmpty()) {
            m_session.addStringToStatus(QStringLiteral("The received mail stays on the server: %1").arg(refusal));
            m_session.noteEnd(RelayEnd::StoreRefused);
            m_session.endTransfer();
            return;
        }
    }
    const Unpacked unpacked = divideInboundIntoEMLFiles();
    if (unpacked == Unpacked::NotTaken) {
        m_session.endTransfer();
        return;
    }
    m_session.writeCommand(QByteArrayLiteral("ACK\r\n"), RelayTag::AckReceived, m_session.transferTimeout());
    if (unpacked == Unpacked::Split)
        handOverReceivedMail();
}

MailDownload::Unpacked MailDownload::divideInboundIntoEMLFiles()
{
    const RelayEnvironment &env = m_session.environment();
    const QString compressed = partialPath();
    const QString unpacked = unpackedPath();
    const qint64 bundleSize = QFileInfo(compressed).size();
    const auto refuse = [&](const QString &reason) {
        m_session.addStringToStatus(QStringLiteral("The received mail could not be unpacked: %1").arg(reason));
    };
    // Not taken for want of room: the bundle stays as it came, and a later
    // session with room splits it without fetching it again.
    const auto waitForRoom = [&] {
        QFile::remove(unpacked);
        refuse(QStringLiteral("not enough free space"));
        return Unpacked::NotTaken;
    };
    const UnpackAllowance allowance = unpackAllowance(bundleSize, inboundDirectory(), env);
    if (allowance.bytes <= 0)
        return waitForRoom();
    const Bzip2::Result result = Bzip2::decompressFile(compressed, unpacked, allowance.bytes);
    if (!result) {
        qCWarning(lcRelay).noquote() << "inbound bundle:" << result.error;
        if (result.failure == Bzip2::Error::OutputLimit && allowance.boundByDisk)
            return waitForRoom();
        if (result.failure == Bzip2::Error::OutputLimit) {
            refuse(QStringLiteral("it unpacks to more than %1 bytes").arg(allowance.bytes));
            return keepAside(bundleSize);
        }
        m_session.addStringToStatus(QStringLiteral("An error occurred, incoming file is corrupted"));
        if (!m_resumed)
            return keepAside(bundleSize);
        // Part of it came in an earlier session: the whole is fetched afresh
        // once before it counts as what the relay holds.
        QFile::remove(compressed);
        QFile::remove(unpacked);
        forgetSplitBundle();
        return Unpacked::NotTaken;
    }
    // The relay said how many messages the bundle holds (the log-on's count
    // when it continues one part-way); the list may not name more.
    const InboundBundle::Allowance listAllowance{
        env.limits.maxMessageListBytes,
        std::min<qint64>(m_session.serverCounters().serverNumberOfEmails, env.limits.maxWaitingMessages)};
    const InboundBundle::Split split = InboundBundle::divideFile(unpacked, inboundDirectory(), listAllowance);
    QFile::remove(unpacked);
    switch (split.failure) {
    case InboundBundle::Failure::None:
        break;
    case InboundBundle::Failure::Unreadable:
    case InboundBundle::Failure::WriteFailed:
        // Nothing the bundle holds is at fault: it waits as it came.
        refuse(InboundBundle::describe(split.failure));
        forgetSplitBundle();
        return Unpacked::NotTaken;
    case InboundBundle::Failure::NoMessageList:
        m_session.addStringToStatus(QStringLiteral("failed to find the message list in the incoming file"));
        m_session.addStringToStatus(QStringLiteral("An error occurred, incoming file is corrupted?"));
        return keepAside(bundleSize);
    default:
        refuse(InboundBundle::describe(split.failure));
        m_session.addStringToStatus(QStringLiteral("An error occurred, incoming file is corrupted?"));
        return keepAside(bundleSize);
    }
    if (!split.refusedIds.isEmpty())
        m_session.addStringToStatus(QStringLiteral("%1 message id(s) could not be used as file names; "
                                                   "those messages were saved under new names")
                                        .arg(split.refusedIds.size()));
    if (!split.emptyIds.isEmpty()) {
        m_session.addStringToStatus(
            QStringLiteral("%1 message(s) of the received mail were empty and could not be imported: %2")
                .arg(split.emptyIds.size())
                .arg(idList(split.emptyIds)));
        // The bundle as it came, for whoever looks into the empty entries.
        const QString kept = keepBundle();
        if (!kept.isEmpty())
            m_session.addStringToStatus(QStringLiteral("The received mail is kept as %1").arg(kept));
    }
    QFile::remove(compressed);
    rememberSplitBundle(bundleSize);
    return Unpacked::Split;
}

// The relay would send a bundle that cannot be used again and again, at the
// user's cost: it is kept for the user and acknowledged. Only a bundle that
// could not be kept stays unacknowledged, where it came in, and is tried
// again by the next session without being fetched again.
MailDownload::Unpacked MailDownload::keepAside(qint64 bundleSize)
{
    QFile::remove(unpackedPath());
    const QString kept = keepBundle();
    if (kept.isEmpty()) {
        m_session.addStringToStatus(
            QStringLiteral("The received mail could not be kept aside; the server keeps it until it can be"));
        forgetSplitBundle();
        return Unpacked::NotTaken;
    }
    m_session.addStringToStatus(
        QStringLiteral("The received mail is kept as %1 and will not be fetched again").arg(kept));
    if (const RelayEnvironment &env = m_session.environment(); env.inbox)
        env.inbox->bundleKeptAside(kept, m_session.serverCounters().serverNumberOfEmails);
    rememberSplitBundle(bundleSize);
    return Unpacked::KeptAside;
}

QString MailDownload::keepBundle() const
{
    const RelayEnvironment &env = m_session.environment();
    if (env.documents.isEmpty())
        return {};
    return UnreadableMail::keep(partialPath(), env.documents, keptBundleName());
}

// The bundle is dealt with: should its "ACK" be lost, the next session
// acknowledges it by its size ("qack") instead of fetching it again.
void MailDownload::rememberSplitBundle(qint64 bundleSize)
{
    const RelayEnvironment &env = m_session.environment();
    env.defaults.set(kLastDownloadKey, bundleSize, UserDefaults::Writer::Program);
    env.defaults.synchronize(UserDefaults::Writer::Program);
}

void MailDownload::forgetSplitBundle()
{
    const RelayEnvironment &env = m_session.environment();
    env.defaults.set(kLastDownloadKey, 0, UserDefaults::Writer::Program);
    env.defaults.synchronize(UserDefaults::Writer::Program);
}

void MailDownload::handOverReceivedMail()
{
    // Split and acknowledged, nothing imported yet: the messages wait in
    // "inbound" for the next start or session.
    FaultPoint::hit(FaultPoint::importHandOver);
    const RelayEnvironment &env = m_session.environment();
    if (env.inbox)
        env.inbox->importWaitingMail(env.importReport);
}
