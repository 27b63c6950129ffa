#pragma once

#include "Mail.h"
#include "Mailbox.h"
#include "Message_qPort.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class Context;

// What one row of a folder's message list shows.
struct MessageRow
{
    qint64 id = 0;
    int status = 0;
    QDateTime dateSent; // invalid when the message has none
    // Null when the message has none. Like the names and addresses below, at
    // most FolderRows::kFieldShown characters and one more when it goes on.
    QString subject;
    // The start of the body: a row shows two lines of it, never more.
    QString bodyStart;
    // The sender's name, or its address when it has no name; null without a sender.
    QString sender;
    // The sender's address as stored (the import's placeholder included).
    QString senderAddress;
    // One To recipient: its name and address as stored (a draft keeps text
    // typed beside its tokens as a name without an address).
    struct Recipient
    {
        QString name;
        QString emailAddress;
        bool operator==(const Recipient &) const = default;
    };
    // The To recipients in the order added. Only read for the lists that show
    // them (Drafts, Outbox, Sent Mail).
    QList<Recipient> recipients;
};

// One folder of the folder list.
struct FolderRow
{
    Mailbox mailbox;
    QString name;
    int index = 0;
};

// The folders of rows, in order.
QList<Mailbox> mailboxesOf(const QList<FolderRow> &rows);

// What the folder screens read and change folder-wide, each in one statement,
// so a folder of tens of thousands of messages opens as fast as its first
// screen of rows can be read: the count, then only the rows in view.
// Main thread only, like the context.
class FolderRows
{
public:
    // How many characters of the body a row keeps.
    static constexpr int kBodyStart = 240;
    // How many characters of a subject, name or address a row shows at most
    // (as many as the message view shows of a header field); a row keeps one
    // more of a longer one, which tells that the field goes on.
    static constexpr int kFieldShown = 500;

    // The account's folders by index ascending (the row id breaking ties), as
    // Mail::mailboxes() orders them; empty when the fetch failed.
    static QList<FolderRow> folders(const Mail &account);

    // The number of messages in folder; none when the fetch failed.
    static std::optional<int> count(const Mailbox &folder);

    // Rows offset .. offset + limit - 1 of folder in the order of
    // Mailbox::messages() (dateSent ascending, undated first, the row id
    // breaking ties); none when the fetch failed.
    static std::optional<QList<MessageRow>> page(const Mailbox &folder, int offset, int limit, bool withRecipients);
    // The same rows as those that follow last (a row of folder read by
    // page()) in that order, found by last's key rather than counted from
    // the start: a page deep in a big folder costs what the first does.
    static std::optional<QList<MessageRow>> pageAfter(const Mailbox &folder, const MessageRow &last, int limit,
                                                      bool withRecipients);

    // The row of message, whatever its folder, as page() reads it; none when
    // the fetch failed or the message is gone.
    static std::optional<MessageRow> row(const Message_qPort &message, bool withRecipients);

    // The folder list's counts (Mailbox::unreadCount()) of every folder of
    // the account, by folder row id; folders with none are left out. None
    // when the fetch failed.
    static std::optional<QHash<qint64, int>> unreadCounts(const Mail &account);

    // Marks every unread message of folder read. Only unread mail changes:
    // a message waiting, held or packed in the Outbox keeps the state its
    // sending depends on. The number changed, or none on failure.
    static std::optional<int> markUnreadAsRead(const Mailbox &folder);

    // Moves every message of folder into target, with the given status when
    // one is given, else as they are. The number moved, or none on failure.
    static std::optional<int> moveAll(const Mailbox &folder, const Mailbox &target,
                                      std::optional<int> status = std::nullopt);

private:
    // Up to limit rows: those whose ids selection (a query of message ids,
    // limited to limit) picks with its binds.
    static std::optional<QList<MessageRow>> read(Context *context, int limit, bool withRecipients,
                                                 const QString &selection, const QVariantList &selectionBinds);
};
