#include "MailUpload.h"

#include "common/UserDefaultKeys.h"
#include "platform/UserDefaults.h"
#include "relay/OutboundFolder.h"
#include "relay/OutboundLedger.h"
#include "relay/RelayChecksum.h"
#include "relay/RelayExchange.h"
#include "relay/RelayLog.h"
#include "relay/socketCommander.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <climits>

namespace {

// A bundle this small holds no message.
constexpr qint64 kEmptyBundleBytes = 39;

const QString &kRestartUploadKey = UserDefaultKeys::restartUpload;
const QString &kUploadInFlightKey = UserDefaultKeys::unacknowledgedUpload;

} // namespace

MailUpload::MailUpload(RelayExchange &session, Next next)
    : m_session(session)
    , m_next(std::move(next))
    , bz2Files(filesByModDate())
{
}

QString MailUpload::outboundDirectory() const
{
    return OutboundFolder::path(m_session.environment().applicationSupport);
}

int MailUpload::bzFileNumber(const QString &path)
{
    return OutboundFolder::bundleNumber(path).value_or(-1);
}

bool MailUpload::parseSendAck(const QString &reply)
{
    // "ACK" anywhere, as the relay writes it, or a word "ack" in any case;
    // never a word that only holds those letters in another case ("track").
    if (reply.contains(QLatin1String("ACK")))
        return true;
    const QStringList words = reply.split(QLatin1Char(' '));
    return std::any_of(words.begin(), words.end(),
                       [](const QString &word) { return word.compare(QLatin1String("ack"), Qt::CaseInsensitive) == 0; });
}

QStringList MailUpload::filesByModDate() const
{
    if (m_session.environment().applicationSupport.isEmpty())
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

void MailUpload::reset()
{
    bz2Files = filesByModDate();
}

void MailUpload::deleteQueuedFiles()
{
    UserDefaults &defaults = m_session.environment().defaults;
    // Decided here, on the session's queue, after the last reply it will ever
    // read: a bundle already acknowledged is recorded and gone, and the one
    // still waiting for its answer is withdrawn, not thrown away.
    const QString outbound = outboundDirectory();
    for (const QString &name : OutboundLedger(outbound).throwAwayQueue(OutboundLedger::bundleInFlight(defaults, outbound)))
        m_session.onMain([name](socketCommandDelegate &c) { c.resetOutboundQueue(name); });
    bz2Files.clear();
    defaults.set(kRestartUploadKey, false, UserDefaults::Writer::Program);
    forgetUploadInFlight();
    defaults.synchronize(UserDefaults::Writer::Program);
}

bool MailUpload::didWriteCommand(int tag)
{
    if (tag != RelayTag::SentFile)
        return false;
    m_session.setProgressOnMain(1.0f);
    m_session.readReply(RelayTag::AckSend);
    return true;
}

bool MailUpload::didReadReply(int tag, const QString &text)
{
    switch (tag) {
    case RelayTag::AckSend:
        didReadUploadReply(text);
        return true;
    case RelayTag::RepeatLogon:
        didReadRepeatLogon(text);
        return true;
    default:
        return false;
    }
}

void MailUpload::replyTimedOut()
{
    m_session.addStringToStatus(
        QStringLiteral("Timed out waiting for the server to acknowledge receipt of message file."));
    m_session.addStringToStatus(
        QStringLiteral("The server may acknowledge the successful completion on the next cycle."));
}

void MailUpload::sendFiles()
{
    if (m_session.isCancelled()) {
        m_session.goodBye();
        return;
    }
    m_session.addDiagnostic(QStringLiteral("sending compressed file(s)"));
    m_session.setSessionStatus(RelayStatus::Sending);
    // A bundle withdrawn while its answer was outstanding is settled by these
    // counters, before another upload changes them.
    const RelayCounters &counters = m_session.serverCounters();
    for (const OutboundLedger::Verdict &verdict : OutboundLedger(outboundDirectory())
                                                     .judgeWithdrawn(counters.clientCheckPoint,
                                                                     counters.clientPreviousDownloadCheckSum)) {
        if (verdict.delivered)
            moveMessagesToSentFolder(verdict.bundleNumber);
        else
            m_session.onMain([name = OutboundFolder::bundleFileName(verdict.bundleNumber)](socketCommandDelegate &c) {
                c.resetOutboundQueue(name);
            });
    }
    if (!bz2Files.isEmpty()) {
        sendFile(bz2Files.first());
        return;
    }
    m_session.addStringToStatus(QStringLiteral("No outbound mail"));
    if (m_session.serverCounters().serverNumberOfEmails > 0) {
        m_next.receive();
    } else {
        m_session.addStringToStatus(QStringLiteral("No inbound mail"));
        m_session.goodBye();
    }
}

void MailUpload::endOfQueue()
{
    if (!bz2Files.isEmpty()) {
        sendFile(bz2Files.first());
    } else if (m_session.serverCounters().serverNumberOfEmails >= 1) {
        m_next.receive();
    } else {
        UserDefaults &defaults = m_session.environment().defaults;
        defaults.set(kRestartUploadKey, true, UserDefaults::Writer::Program);
        defaults.synchronize(UserDefaults::Writer::Program);
        m_session.goodBye();
    }
}

void MailUpload::forgetQueuedFile(const QString &fileName)
{
    const QString path = outboundDirectory() + QLatin1Char('/') + fileName;
    if (QFile::exists(path) && !QFile::remove(path))
        qCWarning(lcRelay).noquote() << "cannot delete queued file" << path;
    bz2Files.removeOne(fileName);
}

void MailUpload::sendFile(const QString &fileName)
{
    if (m_session.isCancelled()) {
        m_session.goodBye();
        return;
    }
    RelayCounters &counters = m_session.serverCounters();
    const QString path = outboundDirectory() + QLatin1Char('/') + fileName;
    const qint64 size = QFileInfo(path).size();
    const bool inFlight = isUploadInFlight(fileName, size);

    // The server holds a whole upload whose acknowledgement never arrived. Only
    // the bundle that was in flight can be that upload: a 16-bit checksum alone
    // would match another bundle now and then and lose it.
    if (!skipACKCheck() && counters.clientCheckPoint == 0 && counters.clientPreviousDownloadCheckSum >= 1 && inFlight
        && RelayChecksum::ofFile(path) == counters.clientPreviousDownloadCheckSum) {
        qCInfo(lcRelay).noquote() << "the server already holds" << fileName;
        moveMessagesToSentFolder(bzFileNumber(fileName));
        forgetQueuedFile(fileName);
        counters.clientPreviousDownloadCheckSum = 0;
        forgetUploadInFlight();
        endOfQueue();
        return;
    }
    if (m_session.isCancelled()) {
        m_session.goodBye();
        return;
    }

    bool restart = m_session.environment().defaults.boolean(kRestartUploadKey) && counters.clientCheckPoint > 0;
    if (size <= kEmptyBundleBytes) {
        forgetQueuedFile(fileName);
        if (inFlight)
            forgetUploadInFlight();
        endOfQueue();
        return;
    }

    m_session.addStringToStatus(QStringLiteral("sending file of size %1").arg(size));
    // The server's checkpoint counts bytes of whatever upload was cut last;
    // only that bundle may be continued from it.
    if (!restart || counters.clientCheckPoint >= size || !inFlight) {
        counters.clientCheckPoint = 0;
        restart = false;
    }
    m_session.beginFileProgress(qint32(std::min<qint64>(size, INT_MAX)), 0);
    const qint64 count = size - counters.clientCheckPoint;
    // The bar shows what is sent, from where the relay's checkpoint left it
    // (beginSendingFile): the bytes still to go would fill it before anything went.
    if (restart)
        m_session.addStringToStatus(QStringLiteral("restart xfer blk size %1").arg(count));
    if (m_session.isCancelled()) {
        m_session.goodBye();
        return;
    }

    // Read before announcing the bytes: a bundle that cannot be read must not
    // leave the server waiting for them.
    QFile file(path);
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (bytes.size() != size) {
        qCWarning(lcRelay).noquote() << "cannot read" << path << file.errorString();
        m_session.addStringToStatus(QStringLiteral("file %1 failed to send").arg(fileName));
        m_session.goodBye();
        return;
    }
    rememberUploadInFlight(fileName, size);
    m_session.writeCommand("qsend client.q.bz2 " + QByteArray::number(count) + ' ' + (restart ? '1' : '0') + "\r\n",
                           RelayTag::NoResponseNeeded, m_session.transferTimeout());
    beginSendingFile(bytes);
}

void MailUpload::beginSendingFile(const QByteArray &bytes)
{
    if (m_session.isCancelled()) {
        m_session.goodBye();
        return;
    }
    const qint32 checkPoint = m_session.serverCounters().clientCheckPoint;
    m_session.setProgressLabel(QStringLiteral("sending file to server"));
    m_session.setProgressOnMain(float(checkPoint) / float(bytes.size()));
    m_session.writeCommand(checkPoint < 1 ? bytes : bytes.mid(checkPoint), RelayTag::SentFile,
                           m_session.transferTimeout());
}

void MailUpload::didReadUploadReply(const QString &text)
{
    const QString fileName = bz2Files.value(0);
    if (!parseSendAck(text)) {
        m_session.addStringToStatus(QStringLiteral("file %1 failed to send").arg(fileName));
        m_session.addStringToStatus(QStringLiteral("server response was %1").arg(text));
        m_session.onMain([fileName](socketCommandDelegate &c) { c.resetOutboundQueue(fileName); });
        forgetQueuedFile(fileName);
        forgetUploadInFlight();
        m_session.endTransfer();
        return;
    }
    m_session.addStringToStatus(QStringLiteral("messages were successfully sent to the server"));
    moveMessagesToSentFolder(bzFileNumber(fileName));
    const QString path = outboundDirectory() + QLatin1Char('/') + fileName;
    const QString next = nextFileToSend();
    // A bundle whose file outlives its acceptance stays marked, so that the
    // next session recognises it as delivered instead of sending it again.
    if (!QFile::exists(path))
        forgetUploadInFlight();
    if (next.isEmpty()) {
        m_next.logOnToReceive();
        return;
    }
    m_session.writeCommand(m_session.makeLogonCommand(), RelayTag::RepeatLogon, m_session.connectionTimeout());
    // The same reply as the first log-on, framed the same way: read by
    // arrival, a reply in two pieces would leave its end to be taken for the
    // next upload's reply.
    m_session.readReply(RelayTag::RepeatLogon);
}

void MailUpload::didReadRepeatLogon(const QString &text)
{
    if (m_session.parseLoginReply(text)) {
        sendFiles();
        return;
    }
    m_session.addStringToStatus(QStringLiteral("failed to continue logon to server?"));
    m_session.endTransfer();
}

QString MailUpload::nextFileToSend()
{
    if (!bz2Files.isEmpty())
        forgetQueuedFile(bz2Files.first());
    return bz2Files.value(0);
}

void MailUpload::moveMessagesToSentFolder(int bundleNumber)
{
    // Durable before the bundle's file goes: the commander may be gone, or
    // the program may end, before the messages are settled.
    OutboundLedger(outboundDirectory()).recordAccepted(bundleNumber);
    m_session.onMain([bundleNumber](socketCommandDelegate &c) { c.moveMessagesToSentFolder(bundleNumber); });
}

void MailUpload::rememberUploadInFlight(const QString &fileName, qint64 size)
{
    UserDefaults &defaults = m_session.environment().defaults;
    defaults.set(kUploadInFlightKey, QVariantMap{{QStringLiteral("file"), fileName}, {QStringLiteral("size"), size}},
                 UserDefaults::Writer::Program);
    defaults.synchronize(UserDefaults::Writer::Program);
}

void MailUpload::forgetUploadInFlight()
{
    UserDefaults &defaults = m_session.environment().defaults;
    if (!defaults.object(kUploadInFlightKey).isValid())
        return;
    defaults.remove(kUploadInFlightKey, UserDefaults::Writer::Program);
    defaults.synchronize(UserDefaults::Writer::Program);
}

bool MailUpload::isUploadInFlight(const QString &fileName, qint64 size) const
{
    const QVariantMap record = m_session.environment().defaults.dictionary(kUploadInFlightKey);
    return !record.isEmpty() && UserDefaults::toString(record.value(QStringLiteral("file"))) == fileName
           && UserDefaults::toInteger(record.value(QStringLiteral("size"))) == size;
}
