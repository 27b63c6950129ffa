#include "OutboundLedger.h"

#include "common/UserDefaultKeys.h"
#include "platform/DiskSync.h"
#include "platform/FaultPoint.h"
#include "platform/ReplacingFile.h"
#include "platform/UserDefaults.h"
#include "relay/ControlMessageRecovery.h"
#include "relay/OutboundFolder.h"
#include "relay/RelayChecksum.h"
#include "relay/RelayLog.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

OutboundLedger::OutboundLedger(QString outboundDirectory)
    : m_outbound(std::move(outboundDirectory))
{
}

QString OutboundLedger::pathOf(const QString &name) const
{
    return m_outbound + u'/' + name;
}

void OutboundLedger::removeFile(const QString &name) const
{
    QFile file(pathOf(name));
    if (file.exists() && !file.remove())
        qCWarning(lcRelay).noquote() << QStringLiteral("failed to remove file %1, error %2").arg(file.fileName(), file.errorString());
}

bool OutboundLedger::recordAccepted(int bundleNumber) const
{
    FaultPoint::hit(FaultPoint::uploadBeforeRecord);
    ReplacingFile record(pathOf(OutboundFolder::acceptedRecordName(bundleNumber)));
    if (!record.open() || record.file().write(QByteArray::number(bundleNumber) + '\n') < 0 || !record.commit()
        || !DiskSync::syncFolder(m_outbound)) {
        qCWarning(lcRelay).noquote() << "bundle" << bundleNumber << "accepted, but not recorded:" << record.errorString();
        return false;
    }
    FaultPoint::hit(FaultPoint::uploadAfterRecord);
    return true;
}

QList<int> OutboundLedger::numbersWithSuffix(const QString &suffix) const
{
    const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("outbound([0-9]{1,9})\\.") + suffix));
    QList<int> numbers;
    for (const QString &name : QDir(m_outbound).entryList({QStringLiteral("outbound*.") + suffix}, QDir::Files)) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (match.hasMatch())
            numbers.append(match.captured(1).toInt());
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

QList<int> OutboundLedger::acceptedBundles() const
{
    return numbersWithSuffix(QStringLiteral("accepted"));
}

bool OutboundLedger::isAccepted(int bundleNumber) const
{
    return QFileInfo::exists(pathOf(OutboundFolder::acceptedRecordName(bundleNumber)));
}

bool OutboundLedger::forgetAccepted(int bundleNumber) const
{
    QFile record(pathOf(OutboundFolder::acceptedRecordName(bundleNumber)));
    if (!record.exists() || record.remove())
        return true;
    qCWarning(lcRelay).noquote() << "cannot remove" << record.fileName() << record.errorString();
    return false;
}

bool OutboundLedger::accountsFor(int bundleNumber) const
{
    // The session renames a waiting bundle to withdrawn, or records it as
    // accepted before deleting it; the verdict on a withdrawn one records it
    // as accepted before deleting it. Looking in that same order cannot miss
    // a bundle that moves on while we look.
    return bundleNumber >= 0
           && (QFileInfo::exists(pathOf(OutboundFolder::bundleFileName(bundleNumber)))
               || QFileInfo::exists(pathOf(OutboundFolder::withdrawnBundleName(bundleNumber)))
               || isAccepted(bundleNumber));
}

QString OutboundLedger::bundleInFlight(const UserDefaults &defaults, const QString &outboundDirectory)
{
    const QVariantMap marker = defaults.dictionary(UserDefaultKeys::unacknowledgedUpload);
    const QString name = UserDefaults::toString(marker.value(QStringLiteral("file")));
    if (!OutboundFolder::bundleNumber(name))
        return {};
    const QFileInfo file(outboundDirectory + u'/' + name);
    return file.exists() && file.size() == UserDefaults::toInteger(marker.value(QStringLiteral("size"))) ? name
                                                                                                         : QString();
}

QStringList OutboundLedger::throwAwayQueue(const QString &inFlight) const
{
    const ControlMessageRecovery recovery(m_outbound);
    QStringList thrown;
    for (const int number : OutboundFolder::waitingBundles(m_outbound)) {
        const QString name = OutboundFolder::bundleFileName(number);
        if (name == inFlight) {
            // Whether the relay took it whole only its next log-on reply
            // says; until then its messages stay packed, so that they are
            // neither sent twice nor counted as sent unread.
            if (QFile::rename(pathOf(name), pathOf(OutboundFolder::withdrawnBundleName(number))))
                continue;
            qCWarning(lcRelay).noquote() << "cannot withdraw" << name << "; it stays queued";
            continue;
        }
        // The bundle goes, but the control messages in it were queued by the
        // user and must leave with a later session.
        if (const int restored = recovery.restoreFromBundle(pathOf(name)); restored > 0)
            qCInfo(lcRelay) << restored << "queued control message(s) of" << name << "kept";
        removeFile(name);
        thrown.append(name);
    }
    return thrown;
}

QList<OutboundLedger::Verdict> OutboundLedger::judgeWithdrawn(qint32 clientCheckPoint, qint32 previousUploadChecksum) const
{
    QList<Verdict> verdicts;
    for (const int number : numbersWithSuffix(QStringLiteral("withdrawn"))) {
        const QString withdrawn = OutboundFolder::withdrawnBundleName(number);
        const bool delivered = clientCheckPoint == 0 && previousUploadChecksum >= 1
                               && RelayChecksum::ofFile(pathOf(withdrawn)) == previousUploadChecksum;
        if (delivered) {
            // Kept until the record is made: without either, its messages
            // would be packed and sent again.
            if (!recordAccepted(number))
                continue;
        } else {
            const int restored = ControlMessageRecovery(m_outbound).restoreFromBundle(pathOf(withdrawn));
            if (restored > 0)
                qCInfo(lcRelay) << restored << "queued control message(s) of withdrawn bundle" << number << "kept";
        }
        removeFile(withdrawn);
        verdicts.append({number, delivered});
    }
    return verdicts;
}
