/*
 * Looks up the account's rows: its first row by id, its folders and remote servers through toMany,
 * and its qPort server and SMS settings through one-to-one links that the other table keeps in
 * mail_id. kMailboxAtIndex leaves the account as %1, so the same SQL serves a known account and
 * the first one in a single fetch.
 */
#include "Mail.h"

#include "Mailbox.h"
#include "SMSSetting.h"
#include "qPortServer.h"
#include "remoteServer.h"

namespace {

// The first folder with an index among those of the account that %1 names.
const QString kMailboxAtIndex = QStringLiteral("SELECT id FROM mailbox WHERE mail_id = (%1) AND idx = ? ORDER BY id LIMIT 1");

} // namespace

Mail Mail::first(Context &context)
{
    const QList<qint64> ids = fetchIds(context, QStringLiteral("SELECT id FROM mail ORDER BY id LIMIT 1"), {});
    return ids.isEmpty() ? Mail() : Mail(&context, ids.first());
}

QList<Mailbox> Mail::mailboxes() const
{
    return toMany<Mailbox>("mail_id", "idx");
}

Mailbox Mail::mailboxAtIndex(int index) const
{
    if (isNull())
        return {};
    // With %1 as a bound placeholder, the parameters are the account's id and then the index, in
    // that order.
    const QList<qint64> ids = fetchIds(*context(), kMailboxAtIndex.arg(QLatin1String("?")), {id(), index});
    return ids.isEmpty() ? Mailbox() : Mailbox(context(), ids.first());
}

Mailbox Mail::mailboxOfFirst(Context &context, int index)
{
    // Here %1 is a subquery for the first account, so only index is bound; with no account no row
    // comes back, giving a null Mailbox.
    const QList<qint64> ids = fetchIds(context, kMailboxAtIndex.arg(QLatin1String("SELECT id FROM mail ORDER BY id LIMIT 1")), {index});
    return ids.isEmpty() ? Mailbox() : Mailbox(&context, ids.first());
}

qPortServer Mail::qportAccount() const
{
    return inverseOne<qPortServer>("mail_id");
}

bool Mail::setQportAccount(const qPortServer &server) const
{
    return setInverseOne(Entity::qPortServer, "mail_id", server);
}

SMSSetting Mail::SMSSettings() const
{
    return inverseOne<SMSSetting>("mail_id");
}

bool Mail::setSMSSettings(const SMSSetting &settings) const
{
    return setInverseOne(Entity::SMSSetting, "mail_id", settings);
}

QList<remoteServer> Mail::fetchServerAccounts() const
{
    return toMany<remoteServer>("mail_id", "server_name");
}
