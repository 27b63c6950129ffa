#pragma once

#include "Mail.h"
#include "Mailbox.h"

class Context;

// The store services every screen reaches through the application delegate:
// the account, its folders by number, the relay credentials, and saving.
// Main thread only, like the context.
class MailStore
{
public:
    explicit MailStore(Context &context) : m_context(context) {}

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

    // Saves; on failure logs "moc failed to save, error %@" and returns false.
    // The changes then stay unsaved.
    bool mocSave() const;
    // Saves when there are changes; a failure is logged and otherwise ignored.
    void saveContext() const;

private:
    Context &m_context;
};
