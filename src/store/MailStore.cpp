#include "MailStore.h"

#include "Context.h"
#include "qPortServer.h"

#include "platform/SecretStore.h"

#include <QDebug>

Mail MailStore::mailAccount() const
{
    return Mail::first(m_context);
}

Mailbox MailStore::fetchMailboxAtIndex(int index) const
{
    const Mail account = mailAccount();
    return account.isNull() ? Mailbox() : account.mailboxAtIndex(index);
}

QString MailStore::accountName() const
{
    const Mail account = mailAccount();
    return account.isNull() ? QString() : account.name();
}

QString MailStore::accountEmail() const
{
    const qPortServer server = mailAccount().qportAccount();
    return server.isNull() ? QString() : server.accountName();
}

QString MailStore::password() const
{
    const qPortServer server = mailAccount().qportAccount();
    if (server.isNull())
        return {};
    const QString inColumn = server.password();
    if (inColumn.isEmpty())
        return m_secrets.secret(passwordKey(server));
    // An older version's password: the secret store takes it over. When the
    // secret store cannot, it stays where it is and still serves.
    if (!m_secrets.setSecret(passwordKey(server), inColumn)) {
        qWarning().noquote() << "the relay password stays in the store:" << m_secrets.lastError();
        return inColumn;
    }
    // Saved at once when nothing else waits, so the user's unsaved edits are
    // never committed behind their back; otherwise it goes with the next save.
    const bool othersPending = m_context.hasChanges();
    if (server.setPassword(QString()) && !othersPending)
        mocSave();
    return inColumn;
}

bool MailStore::setPassword(const qPortServer &server, const QString &password) const
{
    if (server.isNull())
        return false;
    if (!m_secrets.setSecret(passwordKey(server), password)) {
        qWarning().noquote() << "the relay password could not be kept:" << m_secrets.lastError();
        return false;
    }
    return server.password().isEmpty() || server.setPassword(QString());
}

QString MailStore::passwordKey(const qPortServer &server)
{
    return server.uri() + QStringLiteral("/password");
}

bool MailStore::mocSave() const
{
    if (m_context.save())
        return true;
    qWarning().noquote() << QStringLiteral("moc failed to save, error %1").arg(m_context.lastError());
    return false;
}

void MailStore::saveContext() const
{
    if (!m_context.isAvailable() || !m_context.hasChanges())
        return;
    if (!m_context.save())
        qWarning().noquote() << QStringLiteral("Unresolved error %1, %2").arg(m_context.lastError(), m_context.applicationSupport());
}
