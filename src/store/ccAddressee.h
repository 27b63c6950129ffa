#pragma once

#include "StoreObject.h"

class Message_qPort;

// A Cc or Bcc recipient of a message (listed in its ccAddresses).
class ccAddressee : public StoreObject
{
public:
    static constexpr Entity kEntity = Entity::ccAddressee;

    ccAddressee() = default;
    ccAddressee(Context *context, qint64 id) : StoreObject(kEntity, context, id) {}

    QString name() const { return text("name"); }
    bool setName(const QString &value) const { return setText("name", value); }
    QString emailAddress() const { return text("email_address"); }
    bool setEmailAddress(const QString &value) const { return setText("email_address", value); }
    // False for a Cc recipient, true for a Bcc recipient.
    bool isBCCAddress() const { return flag("is_bcc_address"); }
    bool setIsBCCAddress(bool value) const { return setValue("is_bcc_address", int(value)); }

    Message_qPort message() const;
    bool setMessage(const Message_qPort &owner) const;
};
