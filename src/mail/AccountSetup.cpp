/*
 * Creates or completes a mail account in a store context. repairAccount gives the account a relay
 * server record, its two names and whichever of the six standard folders it lacks; makeAccount
 * runs it on a freshly inserted account, and createAccount then stores the password through
 * MailStore. Each step is chained through ok, so the first refused setter skips the rest and the
 * result reports failure; nothing here saves the context.
 */
#include "AccountSetup.h"

#include "store/Context.h"
#include "store/MailStore.h"
#include "store/Mailbox.h"
#include "store/qPortServer.h"

#include <array>

namespace AccountSetup {

bool repairAccount(Context &context, const Mail &account, const QString &displayName, const QString &userName)
{
    // A folder's position in this array is its index, so the mailbox at index i is named
    // standardFolders[i].
    static const std::array<QString, 6> standardFolders{
        QStringLiteral("Inbox"), QStringLiteral("Drafts"), QStringLiteral("Outbox"),
        QStringLiteral("Sent Mail"), QStringLiteral("Trash"), QStringLiteral("Big Mail")};

    // Works on the context's own copy of the account so the objects made below can be linked to
    // it; an invalid adoption returns false before anything is inserted.
    const Mail own = context.adopt(account);
    if (!own.isValid())
        return false;
    qPortServer server = own.qportAccount();
    bool ok = true;
    if (server.isNull()) {
        server = context.insert<qPortServer>();
        ok = server.isValid() && own.setQportAccount(server);
    }
    // The user name is stored lowercased, so "Ana" is kept as "ana".
    ok = ok && server.setAccountName(userName.toLower()) && own.setName(displayName);
    for (int index = 0; ok && index < int(standardFolders.size()); ++index) {
        // An index that already holds a valid mailbox keeps it whatever its name; only empty slots
        // get a new folder.
        if (own.mailboxAtIndex(index).isValid())
            continue;
        const auto folder = context.insert<Mailbox>();
        ok = folder.isValid() && folder.setName(standardFolders[size_t(index)]) && folder.setIndex(index)
             && folder.setMail(own);
    }
    return ok;
}

Mail makeAccount(Context &context, const QString &displayName, const QString &userName)
{
    const auto account = context.insert<Mail>();
    return repairAccount(context, account, displayName, userName) ? account : Mail();
}

Mail createAccount(MailStore &store, const QString &displayName, const QString &userName, const QString &password)
{
    const Mail account = makeAccount(store.managedObjectContext(), displayName, userName);
    return !account.isNull() && store.setPassword(account.qportAccount(), password) ? account : Mail();
}

} // namespace AccountSetup
