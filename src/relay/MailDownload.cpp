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

// What the messages of a downloaded bundle may take in the folder inbound:
// by the bundle's own size (a few hundred bytes of bzip2 can unpack to
// gigabytes), yet always room for one whole message, so that one message
// that packs well does not refuse the others; each message by its own
// bound; and the room on the disk (past it the bundle waits for room as it
// came). The room is 0 or less when there is none at all.
InboundBundle::Allowance unpackAllowance(qint64 compressedBytes, qint64 maxMessages, const QString &inbound,
                                         const RelayEnvironment &env)
{
    const RelayLimits &limits = env.limits;
    InboundBundle::Allowance allowance{limits.maxMessageListBytes, maxMessages};
    allowance.maxMessageBytes = limits.maxUnpackedMessageBytes;
    const qint64 byRatio = compressedBytes > limits.maxUnpackedBundleBytes / limits.maxUnpackRatio
                               ? limits.maxUnpackedBundleBytes
                               : compressedBytes * limits.maxUnpackRatio;
    allowance.maxWrittenBytes = std::max(byRatio, limits.maxUnpackedMessageBytes);
    const qint64 available = env.bytesAvailable ? env.bytesAvailable(inbound) : -1;
    if (available < 0)
        qCWarning(lcRelay).noquote() << "free space of" << inbound << "unknown";
    else
        allowance.roomBytes = available - freeDiskMargin(limits, compressedBytes);
    return allowance;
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
    const qint64 bundleSize = QFileInfo(compressed).size();
    const auto refuse = [&](const QString &reason) {
        m_session.addStringToStatus(QStringLiteral("The received mail could not be unpacked: %1").arg(reason));
    };
    // Not taken for want of room: the bundle stays as it came, and a later
    // session with room splits it without fetching it again.
    const auto waitForRoom = [&] {
        refuse(QStringLiteral("not enough free space"));
        return Unpacked::NotTaken;
    };
    // A split cut off by a kill left the message it was writing half-written;
    // that message is split again now.
    ReplacingFile::removeLeftovers(inboundDirectory());
    // The relay said how many messages the bundle holds (the log-on's count
    // when it continues one part-way); the list may not name more.
    const InboundBundle::Allowance allowance = unpackAllowance(
        bundleSize, std::min<qint64>(m_session.serverCounters().serverNumberOfEmails, env.limits.maxWaitingMessages),
        inboundDirectory(), env);
    if (allowance.roomBytes <= 0)
        return waitForRoom();
    InboundBundle::Splitter splitter(inboundDirectory(), allowance);
    const Bzip2::Result result = Bzip2::decompressFileInto(
        compressed, [&splitter](const char *data, qint64 size) { return splitter.feed(data, size); },
        env.limits.maxUnpackedBundleBytes);
    // Unpacked up to the bound, the messages that came whole are written and
    // the rest is past the bound; a stream that is damaged is not used at
    // all. A split that failed says why itself.
    const bool stoppedAtBound = result.failure == Bzip2::Error::OutputLimit;
    if (!result && !stoppedAtBound && !splitter.failed()) {
        splitter.abandon();
        qCWarning(lcRelay).noquote() << "inbound bundle:" << result.error;
        m_session.addStringToStatus(QStringLiteral("An error occurred, incoming file is corrupted"));
        if (!m_resumed)
            return keepAside(bundleSize);
        // Part of it came in an earlier session: the whole is fetched afresh
        // once before it counts as what the relay holds.
        QFile::remove(compressed);
        forgetSplitBundle();
        return Unpacked::NotTaken;
    }
    if (!result && !splitter.failed())
        qCWarning(lcRelay).noquote() << "inbound bundle:" << result.error;
    const InboundBundle::Split split =
        splitter.finish(stoppedAtBound ? InboundBundle::Splitter::End::AtBound : InboundBundle::Splitter::End::Whole);
    switch (split.failure) {
    case InboundBundle::Failure::None:
        break;
    case InboundBundle::Failure::NoRoom:
        return waitForRoom();
    case InboundBundle::Failure::WriteFailed:
        // Nothing the bundle holds is at fault: it waits as it came.
        refuse(InboundBundle::describe(split.failure));
        forgetSplitBundle();
        return Unpacked::NotTaken;
    case InboundBundle::Failure::NoMessageList:
        m_session.addStringToStatus(QStringLiteral("failed to find the message list in the incoming file"));
        m_session.addStringToStatus(QStringLiteral("An error occurred, incoming file is corrupted?"));
        return keepAside(bundleSize);
    case InboundBundle::Failure::TooLarge:
    case InboundBundle::Failure::PastUnpackBound:
        // Nothing was found wrong with it, only more than is unpacked here:
        // no word of damage.
        refuse(InboundBundle::describe(split.failure));
        return keepAside(bundleSize, true);
    default:
        refuse(InboundBundle::describe(split.failure));
        m_session.addStringToStatus(QStringLiteral("An error occurred, incoming file is corrupted?"));
        return keepAside(bundleSize);
    }
    if (!split.refusedIds.isEmpty())
        m_session.addStringToStatus(QStringLiteral("%1 message id(s) could not be used as file names; "
                                                   "those messages were saved under new names")
                                        .arg(split.refusedIds.size()));
    const auto notWritten = [&](const QList<QByteArray> &ids, const QString &why) {
        if (!ids.isEmpty())
            m_session.addStringToStatus(QStringLiteral("%1 message(s) of the received mail %2 and could not be imported: %3")
                                            .arg(ids.size())
                                            .arg(why, idList(ids)));
    };
    notWritten(split.emptyIds, QStringLiteral("were empty"));
    notWritten(split.cutIds, QStringLiteral("were cut short"));
    notWritten(split.oversizeIds, QStringLiteral("were too large to unpack"));
    if (split.unwritten() > 0) {
        // The bundle as it came, for whoever looks into those entries.
        const QString kept = keepBundle();
        if (kept.isEmpty() && split.unwritten() > split.emptyIds.size()) {
            // Those messages are in no other place: the relay keeps the
            // bundle, and the next session splits it again.
            for (const InboundBundle::Written &written : split.written)
                QFile::remove(written.path);
            m_session.addStringToStatus(
                QStringLiteral("The received mail could not be kept aside; the server keeps it until it can be"));
            forgetSplitBundle();
            return Unpacked::NotTaken;
        }
        if (!kept.isEmpty())
            m_session.addStringToStatus(QStringLiteral("The received mail is kept as %1").arg(kept));
        if (env.inbox)
            env.inbox->entriesNotImported(kept, split.unwritten());
    }
    QFile::remove(compressed);
    rememberSplitBundle(bundleSize);
    return Unpacked::Split;
}

// The relay would send a bundle that cannot be used again and again, at the
// user's cost: it is kept for the user and acknowledged. Only a bundle that
// could not be kept stays unacknowledged, where it came in, and is tried
// again by the next session without being fetched again.
MailDownload::Unpacked MailDownload::keepAside(qint64 bundleSize, bool tooLarge)
{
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
        env.inbox->bundleKeptAside(kept, m_session.serverCounters().serverNumberOfEmails, tooLarge);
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
