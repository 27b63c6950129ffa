#include "AccountSetup.h"

#include "store/Context.h"
#include "store/MailStore.h"
#include "store/Mailbox.h"
#include "store/qPortServer.h"

#include <array>

namespace AccountSetup {

bool repairAccount(MailStore &store, const Mail &account, const QString &displayName, const QString &userName,
                   const QString &password)
{
    static const std::array<QString, 6> standardFolders{
        QStringLiteral("Inbox"), QStringLiteral("Drafts"), QStringLiteral("Outbox"),
        QStringLiteral("Sent Mail"), QStringLiteral("Trash"), QStringLiteral("Big Mail")};

    Context &context = store.managedObjectContext();
    if (!account.isValid())
        return false;
    qPortServer server = account.qportAccount();
    bool ok = true;
    if (server.isNull()) {
        server = context.insert<qPortServer>();
        ok = server.isValid() && account.setQportAccount(server);
    }
    ok = ok && server.setAccountName(userName.toLower()) && store.setPassword(server, password)
         && account.setName(displayName);
    for (int index = 0; ok && index < int(standardFolders.size()); ++index) {
        if (account.mailboxAtIndex(index).isValid())
            continue;
        const auto folder = context.insert<Mailbox>();
        ok = folder.isValid() && folder.setName(standardFolders[size_t(index)]) && folder.setIndex(index)
             && folder.setMail(account);
    }
    return ok;
}

Mail createAccount(MailStore &store, const QString &displayName, const QString &userName, const QString &password)
{
    const auto account = store.managedObjectContext().insert<Mail>();
    return repairAccount(store, account, displayName, userName, password) ? account : Mail();
}

} // namespace AccountSetup
