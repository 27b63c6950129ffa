/*
 * Reads a folder's account link and its messages: each list is fetched as row ids in kByDate order
 * and wrapped as handles in the folder's context. A null folder returns an empty list or no count
 * without querying.
 */
#include "Mailbox.h"

#include "Context.h"
#include "Mail.h"
#include "Message_qPort.h"
#include "common/MessageStatus.h"

namespace {

// The row id breaks ties among equal dates, so the order stays the same from one fetch to the
// next.
const QString kByDate = QStringLiteral(" ORDER BY date_sent, id");

} // namespace

Mail Mailbox::mail() const
{
    return toOne<Mail>("mail_id");
}

bool Mailbox::setMail(const Mail &account) const
{
    return setToOne("mail_id", account);
}

QList<Message_qPort> Mailbox::messages(int limit) const
{
    if (isNull())
        return {};
    // SQLite treats a negative LIMIT as no limit, so the default of -1 returns every message.
    const QString sql = QStringLiteral("SELECT id FROM message WHERE mailbox_id = ?") + kByDate + QStringLiteral(" LIMIT ?");
    return handles<Message_qPort>(context(), fetchIds(*context(), sql, {id(), limit}));
}

QList<Message_qPort> Mailbox::messagesWithStatus(int status, std::optional<int> fileNum) const
{
    if (isNull())
        return {};
    if (fileNum) {
        const QString sql = QStringLiteral("SELECT id FROM message WHERE mailbox_id = ? AND status = ? AND file_num = ?") + kByDate;
        return handles<Message_qPort>(context(), fetchIds(*context(), sql, {id(), status, *fileNum}));
    }
    const QString sql = QStringLiteral("SELECT id FROM message WHERE mailbox_id = ? AND status = ?") + kByDate;
    return handles<Message_qPort>(context(), fetchIds(*context(), sql, {id(), status}));
}

std::optional<int> Mailbox::unreadCount() const
{
    if (isNull())
        return std::nullopt;
    // The three status bounds are bound as MessageStatus values; a null result means the fetch
    // failed, which gives no count rather than zero.
    const QVariant count = fetchValue(*context(),
                                      QStringLiteral("SELECT count(*) FROM message WHERE mailbox_id = ? "
                                                     "AND (status <= ? OR status = ? OR status >= ?)"),
                                      {id(), MessageStatus::Unread, MessageStatus::Queued, MessageStatus::Held});
    if (count.isNull())
        return std::nullopt;
    return count.toInt();
}
