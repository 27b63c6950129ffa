/*
 * Builds a mail account in the context: a Mail, its qPortServer holding the lowercased user name
 * and password, and six Mailbox rows indexed 0 to 5 that point at it. Each step is chained with
 * &&, so the first failure skips the rest.
 */
#include "AccountSetup.h"

#include "store/Context.h"
#include "store/Mailbox.h"
#include "store/qPortServer.h"

#include <array>

namespace AccountSetup {

Mail createAccount(Context &context, const QString &displayName, const QString &userName, const QString &password)
{
    static const std::array<QString, 6> standardFolders{
        QStringLiteral("Inbox"), QStringLiteral("Drafts"), QStringLiteral("Outbox"),
        QStringLiteral("Sent Mail"), QStringLiteral("Trash"), QStringLiteral("Big Mail")};

    const auto account = context.insert<Mail>();
    const auto server = context.insert<qPortServer>();
    bool ok = account.isValid() && server.isValid() && server.setAccountName(userName.toLower())
              && server.setPassword(password) && account.setQportAccount(server) && account.setName(displayName);
    for (int index = 0; ok && index < int(standardFolders.size()); ++index) {
        const auto folder = context.insert<Mailbox>();
        ok = folder.isValid() && folder.setName(standardFolders[size_t(index)]) && folder.setIndex(index)
             && folder.setMail(account);
    }
    // A failure returns an empty Mail; inserts made before it are not undone here.
    return ok ? account : Mail();
}

} // namespace AccountSetup
