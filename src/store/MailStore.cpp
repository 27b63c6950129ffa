#include "MailStore.h"

#include "Context.h"
#include "qPortServer.h"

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
    return server.isNull() ? QString() : server.password();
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
