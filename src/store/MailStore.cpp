#include "MailStore.h"

#include "Context.h"
#include "qPortServer.h"
#include "remoteServer.h"

#include "platform/SecretStore.h"

#include <QDebug>
#include <QUuid>

namespace {

// Where an account from before uuids kept its password: named by its row id.
QString rowIdPasswordKey(const qPortServer &server)
{
    return server.uri() + QStringLiteral("/password");
}

QString uuidPasswordKey(const QString &uuid)
{
    return QStringLiteral("qPortServer/%1/password").arg(uuid);
}

} // namespace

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
    const QString key = secretKey(server);
    const QString inColumn = server.password();
    if (inColumn.isEmpty())
        return m_secrets.secret(key);
    // An older version's password: the secret store takes it over. When the
    // secret store cannot, it stays where it is and still serves.
    if (!m_secrets.setSecret(key, inColumn)) {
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
    if (!m_secrets.setSecret(secretKey(server), password)) {
        qWarning().noquote() << "the relay password could not be kept:" << m_secrets.lastError();
        return false;
    }
    return server.password().isEmpty() || server.setPassword(QString());
}

void MailStore::keepPassword(const qPortServer &server, const QString &password,
                             std::function<void(bool kept, const QString &error)> done) const
{
    const QString key = secretKey(server);
    // A password an older version left in the column would win over the new one.
    if (!server.password().isEmpty()) {
        UnitOfWork clearing(m_context);
        if (!clearing.adopt(server).setPassword(QString()) || !clearing.commit())
            qWarning().noquote() << "the old relay password stays in the store:" << clearing.lastError();
    }
    m_secrets.setSecretLater(key, password, [done = std::move(done)](bool kept, const QString &error) {
        if (!kept)
            qWarning().noquote() << "the relay password could not be kept:" << error;
        done(kept, error);
    });
}

QString MailStore::passwordKey(const qPortServer &server)
{
    const QString uuid = server.uuid();
    return uuid.isEmpty() ? QString() : uuidPasswordKey(uuid);
}

QString MailStore::secretKey(const qPortServer &server) const
{
    const QString key = passwordKey(server);
    if (!key.isEmpty() || server.isNull())
        return key;
    // The secret goes first and the old key last, so that whatever fails on
    // the way, one of the two keys still holds it.
    const QString oldKey = rowIdPasswordKey(server);
    const QString uuid = QUuid::createUuid().toString(QUuid::Id128);
    const QString newKey = uuidPasswordKey(uuid);
    if (m_secrets.contains(oldKey) && !m_secrets.setSecret(newKey, m_secrets.secret(oldKey))) {
        qWarning().noquote() << "the relay password stays under its old key:" << m_secrets.lastError();
        return oldKey;
    }
    UnitOfWork naming(m_context);
    if (!naming.adopt(server).setUuid(uuid) || !naming.commit()) {
        qWarning().noquote() << "the relay account could not be given its uuid:" << naming.lastError();
        m_secrets.removeSecret(newKey);
        return oldKey;
    }
    if (m_secrets.contains(oldKey) && !m_secrets.removeSecret(oldKey))
        qWarning().noquote() << "the relay password's old key could not be removed:" << m_secrets.lastError();
    return newKey;
}

QString MailStore::remotePasswordKey(const remoteServer &mailbox)
{
    const QString uuid = mailbox.uuid();
    return uuid.isEmpty() ? QString() : QStringLiteral("remoteServer/%1/password").arg(uuid);
}

QString MailStore::remotePassword(const remoteServer &mailbox) const
{
    const QString inColumn = mailbox.password();
    if (!inColumn.isEmpty())
        return inColumn;
    const QString key = remotePasswordKey(mailbox);
    return key.isEmpty() ? QString() : m_secrets.secret(key);
}

bool MailStore::setRemotePassword(const remoteServer &mailbox, const QString &password) const
{
    const QString key = remotePasswordKey(mailbox);
    if (key.isEmpty() || !m_secrets.setSecret(key, password)) {
        qWarning().noquote() << "a remote mailbox's password could not be kept:"
                             << (key.isEmpty() ? QStringLiteral("the mailbox has no uuid") : m_secrets.lastError());
        return false;
    }
    if (mailbox.password().isEmpty())
        return true;
    // An older version's copy would win over the new one.
    UnitOfWork clearing(m_context);
    return clearing.adopt(mailbox).setPassword(QString()) && clearing.commit();
}

void MailStore::forgetRemotePassword(const QString &key) const
{
    if (!key.isEmpty() && m_secrets.contains(key) && !m_secrets.removeSecret(key))
        qWarning().noquote() << "a deleted remote mailbox's password stays in the secret store:" << m_secrets.lastError();
}

void MailStore::moveRemotePasswords() const
{
    const Mail account = mailAccount();
    if (account.isNull())
        return;
    for (const remoteServer &mailbox : account.fetchServerAccounts()) {
        const QString inColumn = mailbox.password();
        if (inColumn.isEmpty())
            continue;
        // The secret first: whatever fails, one of the two places holds it.
        if (!setRemotePassword(mailbox, inColumn))
            qWarning("a remote mailbox's password stays in the store until the secret store takes it");
    }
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
