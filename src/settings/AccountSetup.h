#pragma once

#include "store/Mail.h"

#include <QString>

class Context;

// Makes the account with its relay account and the six standard folders
// "Inbox" 0, "Drafts" 1, "Outbox" 2, "Sent Mail" 3, "Trash" 4, "Big Mail" 5.
// The changes stay unsaved; the caller saves or rolls back.
namespace AccountSetup {

Mail createAccount(Context &context, const QString &displayName, const QString &userName, const QString &password);

} // namespace AccountSetup
