#pragma once

#include "StoreObject.h"

class Mailbox;
class qPortServer;
class SMSSetting;
class remoteServer;

// The account (there is one).
class Mail : public StoreObject
{
public:
    static constexpr Entity kEntity = Entity::Mail;

    Mail() = default;
    Mail(Context *context, qint64 id) : StoreObject(kEntity, context, id) {}

    // The first account by row id, or none (also when the fetch failed).
    static Mail first(Context &context);
    // first(context).mailboxAtIndex(index) in one fetch, for what looks its
    // folders up again and again (every received message).
    static Mailbox mailboxOfFirst(Context &context, int index);

    // The user's display name: the From name of every message written here.
    QString name() const { return text("name"); }
    bool setName(const QString &value) const { return setText("name", value); }
    qint64 SMSSendMessage() const { return number("sms_send_message", 0); }
    bool setSMSSendMessage(qint64 value) const { return setValue("sms_send_message", value); }
    bool includeLocation() const { return flag("include_location"); }
    bool setIncludeLocation(bool value) const { return setValue("include_location", int(value)); }

    // The folders, by index ascending.
    QList<Mailbox> mailboxes() const;
    // The first folder with this index (the lowest row id among equals), or none.
    Mailbox mailboxAtIndex(int index) const;
    qPortServer qportAccount() const;
    bool setQportAccount(const qPortServer &server) const;
    SMSSetting SMSSettings() const;
    bool setSMSSettings(const SMSSetting &settings) const;
    // The remote mailboxes, by server name ascending.
    QList<remoteServer> fetchServerAccounts() const;
};
