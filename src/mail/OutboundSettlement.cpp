#include "OutboundSettlement.h"

#include "common/MessageStatus.h"
#include "relay/OutboundFolder.h"
#include "relay/RelayLog.h"
#include "store/Context.h"
#include "store/Mail.h"
#include "store/Mailbox.h"
#include "store/Message_qPort.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

namespace {

// Back to waiting, to be packed again.
bool unsent(const Message_qPort &message)
{
    return message.setStatus(MessageStatus::Unsent) && message.setFileNum(-1);
}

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
    const Mail account = Mail::first(m_context);
    const Mailbox outbox = account.mailboxAtIndex(Mailbox::Outbox);
    const Mailbox sentMail = account.mailboxAtIndex(Mailbox::SentMail);
    if (outbox.isNull() || sentMail.isNull()) {
        qCWarning(lcRelay) << "can't fetch mailboxes?";
        return false;
    }
    // Whatever the session still does with it, an accepted bundle never leaves again.
    removeBundle(bundleNumber);
    QList<Message_qPort> accepted;
    QList<Message_qPort> held;
    for (const Message_qPort &message : outbox.messages()) {
        const int fileNum = message.fileNum();
        if (message.status() == MessageStatus::Packed
            && (fileNum == bundleNumber
                || (fileNum >= 0 && fileNum < bundleNumber
                    && !QFileInfo::exists(m_outbound + u'/' + OutboundFolder::bundleFileName(fileNum)))))
            accepted.append(message);
        else if (message.status() == MessageStatus::Held)
            held.append(message);
    }
    const auto sent = [&](const Message_qPort &message) {
        return message.setStatus(MessageStatus::Sent) && message.setMailbox(sentMail);
    };
    return reportFailures(UnitOfWork::saveEach(m_context, accepted, sent) + UnitOfWork::saveEach(m_context, held, unsent));
}

bool OutboundSettlement::resetOutboundQueue(const QString &bundleName)
{
    const std::optional<int> number = OutboundFolder::bundleNumber(bundleName);
    if (!number) {
        qCWarning(lcRelay).noquote() << "invalid range for path" << bundleName;
        return false;
    }
    // Its messages leave again in a new bundle: this one must not follow them.
    removeBundle(*number);
    const Mailbox outbox = Mail::first(m_context).mailboxAtIndex(Mailbox::Outbox);
    return reportFailures(UnitOfWork::saveEach(m_context, outbox.messagesWithStatus(MessageStatus::Packed, *number), unsent));
}

bool OutboundSettlement::resetAllPackedMessages()
{
    for (const int number : OutboundFolder::waitingBundles(m_outbound))
        removeBundle(number);
    const Mailbox outbox = Mail::first(m_context).mailboxAtIndex(Mailbox::Outbox);
    return reportFailures(UnitOfWork::saveEach(m_context, outbox.messagesWithStatus(MessageStatus::Packed), unsent));
}
