/*
 * Turns the relay's answer about an outbound bundle into changes to the store and the outbound
 * folder. Both acceptance paths go through settle(). It first deletes the accepted bundle files,
 * then saves the matching packed Outbox messages as sent in Sent Mail, and only after that save
 * succeeds drops the ledger's acceptance records. A failed save keeps the records, so
 * settleAcceptedBundles() can repeat the work later. The refusal and reset paths delete bundle
 * files and return packed messages to Unsent with fileNum -1.
 */
#include "OutboundSettlement.h"

#include "common/MessageStatus.h"
#include "mail/SentPostRedaction.h"
#include "platform/FaultPoint.h"
#include "relay/OutboundFolder.h"
#include "relay/OutboundLedger.h"
#include "relay/RelayLog.h"
#include "store/Context.h"
#include "store/Mail.h"
#include "store/Mailbox.h"
#include "store/Message_qPort.h"

#include <QDebug>
#include <QFile>

namespace {

// Back to waiting, to be packed again.
bool unsent(const Message_qPort &message)
{
    // Because of &&, the file number is cleared only after the status change succeeded.
    return message.setStatus(MessageStatus::Unsent) && message.setFileNum(-1);
}

// Logs every save error. The result is true only for an empty list.
bool reportFailures(const QStringList &errors)
{
    for (const QString &error : errors)
        qCWarning(lcRelay).noquote() << "moc failed to save?" << error;
    return errors.isEmpty();
}

} // namespace

void OutboundSettlement::removeBundle(int bundleNumber) const
{
    QFile file(m_outbound + u'/' + OutboundFolder::bundleFileName(bundleNumber));
    // A file that is already gone counts as removed. Only a failed removal of an existing file is
    // logged.
    if (file.exists() && !file.remove())
        qCWarning(lcRelay).noquote()
            << QStringLiteral("failed to remove file %1, error %2").arg(file.fileName(), file.errorString());
}

OutboundSettlement::OutboundSettlement(Context &context, QString applicationSupport)
    : m_context(context)
    , m_outbound(OutboundFolder::path(applicationSupport))
{
}

bool OutboundSettlement::moveMessagesToSentFolder(int bundleNumber)
{
    // The given bundle joins those the ledger already records, without a duplicate, so one
    // settlement clears every outstanding acceptance.
    QList<int> accepted = OutboundLedger(m_outbound).acceptedBundles();
    if (!accepted.contains(bundleNumber))
        accepted.append(bundleNumber);
    return settle(accepted, true);
}

bool OutboundSettlement::settleAcceptedBundles()
{
    const QList<int> accepted = OutboundLedger(m_outbound).acceptedBundles();
    // With nothing recorded, this returns true at once without touching the mailboxes.
    return accepted.isEmpty() || settle(accepted, false);
}

bool OutboundSettlement::settle(const QList<int> &accepted, bool heldBecomeUnsent)
{
    // Whatever else happens, an accepted bundle never leaves again.
    for (const int number : accepted)
        removeBundle(number);
    const Mail account = Mail::first(m_context);
    const Mailbox outbox = account.mailboxAtIndex(Mailbox::Outbox);
    const Mailbox sentMail = account.mailboxAtIndex(Mailbox::SentMail);
    if (outbox.isNull() || sentMail.isNull()) {
        qCWarning(lcRelay) << "can't fetch mailboxes?";
        return false;
    }
    QList<Message_qPort> sent;
    QList<Message_qPort> held;
    // Only packed messages whose fileNum is among the accepted numbers become sent. Held messages
    // are collected only on the moveMessagesToSentFolder() path.
    for (const Message_qPort &message : outbox.messages()) {
        if (message.status() == MessageStatus::Packed && accepted.contains(message.fileNum()))
            sent.append(message);
        else if (heldBecomeUnsent && message.status() == MessageStatus::Held)
            held.append(message);
    }
    // This is counted before saving, so movedToSentMail() includes messages whose save then fails.
    m_movedToSentMail = sent.size();
    bool redactedAny = false;
    const auto moveToSentMail = [&](const Message_qPort &message) {
        FaultPoint::hit(FaultPoint::settlementBeforeMessage);
        // A delivered Twitter post keeps no account token in "Sent Mail".
        const std::optional<QString> redacted =
            SentPostRedaction::redactedBody(message.subjectLine(), message.messageBody());
        redactedAny = redactedAny || redacted.has_value();
        // A redacted body replaces the stored one in the same change that sets the status and the
        // mailbox.
        return message.setStatus(MessageStatus::Sent) && message.setMailbox(sentMail)
               && (!redacted || message.setMessageBody(*redacted));
    };
    const bool settled = reportFailures(UnitOfWork::saveEach(m_context, sent, moveToSentMail));
    // The tokens' earlier copies are still in the store's log until it is
    // copied back; the next checkpoint may be far off.
    if (redactedAny && !m_context.truncateLog())
        qCWarning(lcRelay).noquote() << "a delivered post's tokens stay in the store's log:" << m_context.lastError();
    // Held messages are returned to Unsent even when the sent ones failed to save.
    const bool heldReturned = reportFailures(UnitOfWork::saveEach(m_context, held, unsent));
    if (!settled)
        return false; // the records stay: settling again is harmless
    FaultPoint::hit(FaultPoint::settlementBeforeForget);
    const OutboundLedger ledger(m_outbound);
    bool forgotten = true;
    // forgetAccepted() comes first in the expression, so every number is tried even after an
    // earlier one failed.
    for (const int number : accepted)
        forgotten = ledger.forgetAccepted(number) && forgotten;
    return heldReturned && forgotten;
}

bool OutboundSettlement::resetOutboundQueue(const QString &bundleName)
{
    // Takes a bare file name or a path. A name bundleNumber() cannot read is refused with false.
    const std::optional<int> number = OutboundFolder::bundleNumber(bundleName);
    if (!number) {
        qCWarning(lcRelay).noquote() << "invalid range for path" << bundleName;
        return false;
    }
    // The relay's acceptance, once recorded, outweighs any later word on the bundle.
    if (OutboundLedger(m_outbound).isAccepted(*number))
        return settle({*number}, false);
    // Its messages leave again in a new bundle: this one must not follow them.
    removeBundle(*number);
    const Mailbox outbox = Mail::first(m_context).mailboxAtIndex(Mailbox::Outbox);
    // Only packed messages carrying this bundle's number are reset. Messages of other bundles stay
    // packed.
    return reportFailures(UnitOfWork::saveEach(m_context, outbox.messagesWithStatus(MessageStatus::Packed, *number), unsent));
}

bool OutboundSettlement::resetAllPackedMessages(const QString &inFlight)
{
    const OutboundLedger ledger(m_outbound);
    ledger.throwAwayQueue(inFlight);
    QList<Message_qPort> unbundled;
    const Mailbox outbox = Mail::first(m_context).mailboxAtIndex(Mailbox::Outbox);
    for (const Message_qPort &message : outbox.messagesWithStatus(MessageStatus::Packed)) {
        // A packed message whose number the ledger still accounts for, such as one in the
        // withdrawn inFlight bundle or in an accepted bundle, stays packed.
        if (!ledger.accountsFor(message.fileNum()))
            unbundled.append(message);
    }
    return reportFailures(UnitOfWork::saveEach(m_context, unbundled, unsent));
}
