#pragma once

#include "StoreObject.h"

class Mail;

// One remote POP3 or IMAP mailbox that the relay is to fetch.
class remoteServer : public StoreObject
{
public:
    static constexpr Entity kEntity = Entity::remoteServer;

    remoteServer() = default;
    remoteServer(Context *context, qint64 id) : StoreObject(kEntity, context, id) {}

    // Empty: the password lives in the secret store (MailStore::remotePassword);
    // only an older store kept it here.
    QString password() const { return text("password"); }
    bool setPassword(const QString &value) const { return setText("password", value); }
    // Given on insert, never the same for two mailboxes; names the password's secret.
    QString uuid() const { return text("uuid"); }
    QString serverName() const { return text("server_name"); }
    bool setServerName(const QString &value) const { return setText("server_name", value); }
    QString accountName() const { return text("account_name"); }
    bool setAccountName(const QString &value) const { return setText("account_name", value); }
    bool usingSSL() const { return flag("using_ssl"); }
    bool setUsingSSL(bool value) const { return setValue("using_ssl", int(value)); }
    bool isEnabled() const { return flag("is_enabled"); }
    bool setIsEnabled(bool value) const { return setValue("is_enabled", int(value)); }
    int port() const { return int(number("port", 0)); }
    bool setPort(int value) const { return setValue("port", value); }
    int type() const { return int(number("type", 0)); }
    bool setType(int value) const { return setValue("type", value); }

    Mail mail() const;
    bool setMail(const Mail &account) const;
};
