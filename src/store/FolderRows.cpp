#include "FolderRows.h"

#include "Context.h"
#include "common/MessageStatus.h"

#include <QTimeZone>

namespace {

// The page's messages in folder order, then (for the Outbox) their To
// recipients in the order added: one row per recipient, or one with NULLs.
// Only what a row shows is read: the start of the body, never all of it.
// %4 picks the page's message ids from the folder's (mailbox_id, date_sent)
// index alone, which holds the row id after the date: by their offset, or
// (keyset paging) as those after a row's key.
// Subjects, names and addresses are read only as far as a row can show them
// and one character more (%5), which tells that the field goes on: a subject
// of megabytes costs a list what a short one does.
const QString kPageSql = QStringLiteral(
    "SELECT m.id, m.status, m.date_sent, m.subject_start, m.body_start, "
    "substr(coalesce(nullif(f.name, ''), f.email_address), 1, %5), %1, substr(f.email_address, 1, %5) "
    "FROM (SELECT id, status, date_sent, substr(subject_line, 1, %5) AS subject_start, "
    "substr(message_body, 1, ?) AS body_start FROM message "
    "WHERE id IN (%4)) m "
    "LEFT JOIN from_address f ON f.message_id = m.id %2"
    "ORDER BY m.date_sent, m.id%3");
const int kFieldRead = FolderRows::kFieldShown + 1;

// The index is named: without statistics, SQLite would rather walk the
// table from a row id on than seek (mailbox_id, NULL, id) in it.
const QString kByOffset = QStringLiteral("SELECT id FROM message INDEXED BY message_mailbox_date WHERE mailbox_id = ? "
                                         "ORDER BY date_sent, id LIMIT ? OFFSET ?");
// The rows after a key (date, id) are those of the key's own date with a
// greater id, then those of later dates. SQLite seeks a row value such as
// (date_sent, id) > (?, ?) by its first column only, so a folder whose
// messages share one date would be walked from that date's first row on
// every page; each half here is one seek in the index instead. Undated
// messages come first: after an undated key every dated message follows.
const QString kAfterKey = QStringLiteral(
    "SELECT id FROM ("
    "SELECT id, date_sent FROM (SELECT id, date_sent FROM message INDEXED BY message_mailbox_date "
    "WHERE mailbox_id = ? AND %1 AND id > ? ORDER BY id LIMIT ?) "
    "UNION ALL "
    "SELECT id, date_sent FROM (SELECT id, date_sent FROM message INDEXED BY message_mailbox_date "
    "WHERE mailbox_id = ? AND %2 ORDER BY date_sent, id LIMIT ?) "
    "ORDER BY date_sent, id LIMIT ?)");
const QString kAfterDated = kAfterKey.arg(QStringLiteral("date_sent = ?"), QStringLiteral("date_sent > ?"));
const QString kAfterUndated =
    kAfterKey.arg(QStringLiteral("date_sent IS NULL"), QStringLiteral("date_sent IS NOT NULL"));

QString pageSql(bool withRecipients, const QString &selection)
{
    const QString fieldRead = QString::number(kFieldRead);
    if (!withRecipients)
        return kPageSql.arg(QStringLiteral("NULL, NULL"), QString(), QString(), selection, fieldRead);
    return kPageSql.arg(QStringLiteral("substr(a.name, 1, %1), substr(a.email_address, 1, %1)").arg(fieldRead),
                        QStringLiteral("LEFT JOIN addressee a ON a.message_id = m.id "), QStringLiteral(", a.id"),
                        selection, fieldRead);
}

QString nullableString(const QVariant &value)
{
    return value.isNull() ? QString() : value.toString();
}

} // namespace

QList<Mailbox> mailboxesOf(const QList<FolderRow> &rows)
{
    QList<Mailbox> folders;
    folders.reserve(rows.size());
    for (const FolderRow &row : rows)
        folders.append(row.mailbox);
    return folders;
}

QList<FolderRow> FolderRows::folders(const Mail &account)
{
    QList<QVariantList> rows;
    if (account.isNull()
        || !account.context()->selectRows(
            QStringLiteral("SELECT id, name, idx FROM mailbox WHERE mail_id = ? ORDER BY idx, id"), {account.id()}, &rows))
        return {};
    QList<FolderRow> folders;
    folders.reserve(rows.size());
    for (const QVariantList &row : rows)
        folders.append({Mailbox(account.context(), row[0].toLongLong()), nullableString(row[1]), row[2].toInt()});
    return folders;
}

std::optional<int> FolderRows::count(const Mailbox &folder)
{
    if (folder.isNull())
        return std::nullopt;
    QVariantList values;
    if (!folder.context()->select(QStringLiteral("SELECT count(*) FROM message WHERE mailbox_id = ?"), {folder.id()},
                                  &values)
        || values.isEmpty())
        return std::nullopt;
    return values.first().toInt();
}

std::optional<QList<MessageRow>> FolderRows::page(const Mailbox &folder, int offset, int limit, bool withRecipients)
{
    if (offset < 0 || folder.isNull())
        return std::nullopt;
    return read(folder.context(), limit, withRecipients, kByOffset, {folder.id(), limit, offset});
}

std::optional<QList<MessageRow>> FolderRows::pageAfter(const Mailbox &folder, const MessageRow &last, int limit,
                                                       bool withRecipients)
{
    if (folder.isNull())
        return std::nullopt;
    if (!last.dateSent.isValid())
        return read(folder.context(), limit, withRecipients, kAfterUndated,
                    {folder.id(), last.id, limit, folder.id(), limit, limit});
    const qint64 date = last.dateSent.toMSecsSinceEpoch();
    return read(folder.context(), limit, withRecipients, kAfterDated,
                {folder.id(), date, last.id, limit, folder.id(), date, limit, limit});
}

std::optional<MessageRow> FolderRows::row(const Message_qPort &message, bool withRecipients)
{
    if (message.isNull())
        return std::nullopt;
    const std::optional<QList<MessageRow>> rows =
        read(message.context(), 1, withRecipients, QStringLiteral("SELECT ?"), {message.id()});
    if (!rows || rows->isEmpty())
        return std::nullopt;
    return rows->first();
}

std::optional<QList<MessageRow>> FolderRows::read(Context *context, int limit, bool withRecipients,
                                                  const QString &selection, const QVariantList &selectionBinds)
{
    if (!context || limit < 0)
        return std::nullopt;
    QList<QVariantList> rows;
    if (!context->selectRows(pageSql(withRecipients, selection), QVariantList{kBodyStart} + selectionBinds, &rows))
        return std::nullopt;
    QList<MessageRow> page;
    page.reserve(qMin(limit, int(rows.size())));
    for (const QVariantList &row : rows) {
        const qint64 id = row[0].toLongLong();
        if (page.isEmpty() || page.last().id != id) {
            MessageRow message;
            message.id = id;
            message.status = row[1].toInt();
            if (!row[2].isNull())
                message.dateSent = QDateTime::fromMSecsSinceEpoch(row[2].toLongLong(), QTimeZone::utc());
            message.subject = nullableString(row[3]);
            message.bodyStart = nullableString(row[4]);
            message.sender = nullableString(row[5]);
            message.senderAddress = nullableString(row[8]);
            page.append(message);
        }
        if (!row[6].isNull() || !row[7].isNull())
            page.last().recipients.append({nullableString(row[6]), nullableString(row[7])});
    }
    return page;
}

std::optional<QHash<qint64, int>> FolderRows::unreadCounts(const Mail &account)
{
    if (account.isNull())
        return std::nullopt;
    // Each range of statuses is one seek into the (mailbox_id, status) index
    // and counts only its own entries: the read mail of a big Inbox is passed
    // over, where one condition with OR would walk all of it.
    static const QString range =
        QStringLiteral("SELECT mailbox_id, count(*) AS n FROM message INDEXED BY message_mailbox_status "
                       "WHERE mailbox_id IN (SELECT id FROM mailbox WHERE mail_id = ?) AND status %1 ? "
                       "GROUP BY mailbox_id");
    static const QString sql = QStringLiteral("SELECT mailbox_id, sum(n) FROM (%1 UNION ALL %2 UNION ALL %3) "
                                              "GROUP BY mailbox_id")
                                   .arg(range.arg(QStringLiteral("<=")), range.arg(QStringLiteral("=")),
                                        range.arg(QStringLiteral(">=")));
    QList<QVariantList> rows;
    if (!account.context()->selectRows(sql,
                                       {account.id(), MessageStatus::Unread, account.id(), MessageStatus::Queued,
                                        account.id(), MessageStatus::Held},
                                       &rows))
        return std::nullopt;
    QHash<qint64, int> counts;
    for (const QVariantList &row : rows)
        counts.insert(row[0].toLongLong(), row[1].toInt());
    return counts;
}

std::optional<int> FolderRows::markUnreadAsRead(const Mailbox &folder)
{
    if (folder.isNull())
        return std::nullopt;
    const int changed = folder.context()->write(
        QStringLiteral("UPDATE message SET status = ? WHERE mailbox_id = ? AND status = ?"),
        {MessageStatus::Read, folder.id(), MessageStatus::Unread});
    if (changed < 0)
        return std::nullopt;
    return changed;
}

std::optional<int> FolderRows::moveAll(const Mailbox &folder, const Mailbox &target, std::optional<int> status)
{
    if (folder.isNull() || target.isNull() || folder == target)
        return std::nullopt;
    const int moved = status ? folder.context()->write(
                                   QStringLiteral("UPDATE message SET mailbox_id = ?, status = ? WHERE mailbox_id = ?"),
                                   {target.id(), *status, folder.id()})
                             : folder.context()->write(
                                   QStringLiteral("UPDATE message SET mailbox_id = ? WHERE mailbox_id = ?"),
                                   {target.id(), folder.id()});
    if (moved < 0)
        return std::nullopt;
    return moved;
}
