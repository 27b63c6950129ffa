#pragma once

#include "StoreObject.h"

#include <optional>

class Mail;
class Message_qPort;

// One folder. index: 0 "Inbox", 1 "Drafts", 2 "Outbox", 3 "Sent Mail",
// 4 "Trash", 5 "Big Mail", 6 and up the user's own folders.
class Mailbox : public StoreObject
{
public:
    static constexpr Entity kEntity = Entity::Mailbox;

    enum Index { Inbox = 0, Drafts = 1, Outbox = 2, SentMail = 3, Trash = 4, BigMail = 5, FirstUserFolder = 6 };

    Mailbox() = default;
    Mailbox(Context *context, qint64 id) : StoreObject(kEntity, context, id) {}

    QString name() const { return text("name"); }
    bool setName(const QString &value) const { return setText("name", value); }
    qint64 isDeleteable() const { return number("is_deleteable", 0); }
    bool setIsDeleteable(qint64 value) const { return setValue("is_deleteable", value); }
    int index() const { return int(number("idx", 0)); }
    bool setIndex(int value) const { return setValue("idx", value); }

    Mail mail() const;
    bool setMail(const Mail &account) const;

    // The folder's messages by dateSent ascending: undated first, the row id
    // breaking ties. limit < 0 means all.
    QList<Message_qPort> messages(int limit = -1) const;
    // Those with the given status (and fileNum, when given), in the same order.
    QList<Message_qPort> messagesWithStatus(int status, std::optional<int> fileNum = std::nullopt) const;
    // The number the folder list shows: messages with status at most 1, equal
    // to 5, or 7 and above (unread mail; in the Outbox, all still to be sent).
    // None when the fetch failed.
    std::optional<int> unreadCount() const;
};
