#pragma once

#include "StoreObject.h"

class Mail;

// The relay account.
class qPortServer : public StoreObject
{
public:
    static constexpr Entity kEntity = Entity::qPortServer;

    qPortServer() = default;
    qPortServer(Context *context, qint64 id) : StoreObject(kEntity, context, id) {}

    QString password() const { return text("password"); }
    bool setPassword(const QString &value) const { return setText("password", value); }
    // The relay user name, lower case; also the local part of the user's address.
    QString accountName() const { return text("account_name"); }
    bool setAccountName(const QString &value) const { return setText("account_name", value); }
    // Never the same for two relay accounts, not even after a deletion; names
    // the account's secrets. Given on insert; none for an account from before
    // there were uuids (MailStore gives it one).
    QString uuid() const { return text("uuid"); }
    bool setUuid(const QString &value) const { return setText("uuid", value); }

    Mail mail() const;
    bool setMail(const Mail &account) const;
};
