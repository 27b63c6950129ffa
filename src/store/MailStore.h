#pragma once

#include "Mail.h"
#include "Mailbox.h"

#include <functional>

class Context;
class SecretStore;
class qPortServer;
class remoteServer;

// The store services every screen reaches through the application delegate:
// the account, its folders by number, the relay credentials, and saving.
// Main thread only, like the context.
//
// The relay password lives in the secret store, never in the store file: the
// relay account's password column stays empty. A password that an older
// version kept in that column moves to the secret store on first read.
//
// Secrets are kept under the relay account's uuid. An account from before
// uuids has its secret under a key made of its row id, which a later account
// could come to have; on first use it gets a uuid and the secret moves.
class MailStore
{
public:
    MailStore(Context &context, SecretStore &secrets) : m_context(context), m_secrets(secrets) {}

    Context &managedObjectContext() const { return m_context; }

    // The account, or none when there is none or the fetch failed.
    Mail mailAccount() const;
    // The account's folder with this index, or none.
    Mailbox fetchMailboxAtIndex(int index) const;
    // The account's display name (Mail.name), or null.
    QString accountName() const;
    // The bare relay user name, without domain (the log-on name and the local
    // part of the user's address), or null.
    QString accountEmail() const;
    // The relay password, or null.
    QString password() const;
    // Keeps server's password in the secret store (and empties its column);
    // false when the secret store refused it. Waits for the keychain.
    bool setPassword(const qPortServer &server, const QString &password) const;
    // Keeps server's password without waiting: password() answers it at once,
    // and done(kept, why) reports the keychain's answer later, on the main
    // thread. A password that could not be kept still serves until the program
    // ends. Meant for after the account is saved: no unit of work waits on it.
    void keepPassword(const qPortServer &server, const QString &password,
                      std::function<void(bool kept, const QString &error)> done) const;
    // The secret store's key of server's password; null for an account that
    // has no uuid yet.
    static QString passwordKey(const qPortServer &server);

    // --- remote mailboxes' passwords: in the secret store too, under the
    // mailbox's uuid; the column stays empty ---
    // The password, or null. One an older version left in the column still
    // serves when the secret store could not take it over.
    QString remotePassword(const remoteServer &mailbox) const;
    // Keeps the password in the secret store (waits for the keychain, so call
    // it outside any unit of work); false, with why in the log, on a refusal.
    bool setRemotePassword(const remoteServer &mailbox, const QString &password) const;
    // Removes the secret of a deleted mailbox, by its remotePasswordKey().
    void forgetRemotePassword(const QString &key) const;
    // Moves every password an older version kept in the remote mailboxes'
    // column into the secret store and empties the column. Once at start-up.
    void moveRemotePasswords() const;
    static QString remotePasswordKey(const remoteServer &mailbox);

    // Saves; on failure logs "moc failed to save, error %@" and returns false.
    // The changes then stay unsaved.
    bool mocSave() const;
    // Saves when there are changes; a failure is logged and otherwise ignored.
    void saveContext() const;

private:
    // passwordKey(server), giving an account from before uuids its uuid first
    // (and moving its secret); the old key when that failed.
    QString secretKey(const qPortServer &server) const;

    Context &m_context;
    SecretStore &m_secrets;
};
