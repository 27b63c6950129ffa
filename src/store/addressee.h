/*
 * A To recipient row: the name and email_address text columns, and a link to its message through
 * message_id. Each accessor reads or writes one column, and each setter returns whether the store
 * took the value.
 */
#pragma once

#include "StoreObject.h"

class Message_qPort;

// A To recipient of a message (listed in its addresses).
class addressee : public StoreObject
{
public:
    static constexpr Entity kEntity = Entity::addressee;

    addressee() = default;
    addressee(Context *context, qint64 id) : StoreObject(kEntity, context, id) {}

    QString name() const { return text("name"); }
    bool setName(const QString &value) const { return setText("name", value); }
    QString emailAddress() const { return text("email_address"); }
    bool setEmailAddress(const QString &value) const { return setText("email_address", value); }

    Message_qPort message() const;
    bool setMessage(const Message_qPort &owner) const;
};
