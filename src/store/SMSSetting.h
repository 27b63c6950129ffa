/*
 * Declares the store object for an account's SMS setting: a phone type and a phone number kept as
 * text columns, and the account it belongs to, read through mail_id.
 */
#pragma once

#include "StoreObject.h"

class Mail;

// Declared with the account; the SMS notice itself lives in the user defaults.
class SMSSetting : public StoreObject
{
public:
    static constexpr Entity kEntity = Entity::SMSSetting;

    SMSSetting() = default;
    SMSSetting(Context *context, qint64 id) : StoreObject(kEntity, context, id) {}

    QString SMSPhoneType() const { return text("sms_phone_type"); }
    bool setSMSPhoneType(const QString &value) const { return setText("sms_phone_type", value); }
    QString SMSPhoneNumber() const { return text("sms_phone_number"); }
    bool setSMSPhoneNumber(const QString &value) const { return setText("sms_phone_number", value); }

    Mail mail() const;
    // A null account clears the link here; any other account makes the link itself.
    bool setMail(const Mail &account) const;
};
