#pragma once

#include "store/Mail.h"

#include <QString>

class MailStore;

// The account with its relay account and the six standard folders
// "Inbox" 0, "Drafts" 1, "Outbox" 2, "Sent Mail" 3, "Trash" 4, "Big Mail" 5.
// The store changes stay unsaved: the caller saves or rolls back. The
// password goes to the secret store at once.
namespace AccountSetup {

// None when the store or the secret store refused a step.
Mail createAccount(MailStore &store, const QString &displayName, const QString &userName, const QString &password);

// Makes a broken account whole (a missing name or relay account): its folders
// stay, the standard folders it lacks are added. False when a step was refused.
bool repairAccount(MailStore &store, const Mail &account, const QString &displayName, const QString &userName,
                   const QString &password);

} // namespace AccountSetup
