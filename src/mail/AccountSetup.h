#pragma once

#include "store/Mail.h"

#include <QString>

class Context;
class MailStore;

// The account with its relay account and the six standard folders
// "Inbox" 0, "Drafts" 1, "Outbox" 2, "Sent Mail" 3, "Trash" 4, "Big Mail" 5.
// The store changes stay unsaved: the caller saves or rolls back the context
// it gave.
namespace AccountSetup {

// None when the store refused a step. The password is the caller's to keep,
// once the account is saved.
Mail makeAccount(Context &context, const QString &displayName, const QString &userName);

// Makes a broken account whole (a missing name or relay account) in context:
// its folders stay, the standard folders it lacks are added. False when a step
// was refused.
bool repairAccount(Context &context, const Mail &account, const QString &displayName, const QString &userName);

// makeAccount() in the store's main context, and the password kept at once
// (waiting for the keychain); none when either was refused.
Mail createAccount(MailStore &store, const QString &displayName, const QString &userName, const QString &password);

} // namespace AccountSetup
