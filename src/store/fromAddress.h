/*
 * The sender row of a message: name and email address text columns, and a message link. Setting a
 * non-null message goes through the message's own setter rather than through this row's column
 * alone.
 */
#pragma once

#include "StoreObject.h"

class Message_qPort;

// The sender of a message (its fromAddressee).
class fromAddress : public StoreObject
{
public:
    static constexpr Entity kEntity = Entity::fromAddress;

    fromAddress() = default;
    fromAddress(Context *context, qint64 id) : StoreObject(kEntity, context, id) {}

    QString name() const { return text("name"); }
    bool setName(const QString &value) const { return setText("name", value); }
    QString emailAddress() const { return text("email_address"); }
    bool setEmailAddress(const QString &value) const { return setText("email_address", value); }

    Message_qPort message() const;
    bool setMessage(const Message_qPort &owner) const;
};
