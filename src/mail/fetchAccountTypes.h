#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The kinds of remote mailbox the relay can fetch, in the order every type
// list shows them. Choosing one fills the editor's port and server and its
// SSL switch, and locks what the kind fixes.
struct RemoteMailboxPreset
{
    QString title;
    int port = 0;
    // The provider's host; empty for the plain kinds, whose server the user types.
    QString server;
    bool ssl = false;
    bool locksPort = false;
    bool locksServer = false;
    bool locksSSL = false;
};

namespace fetchAccountTypes {

constexpr int count = 9;

// The preset of a type; a type out of range is taken as 0 ("POP").
const RemoteMailboxPreset &preset(int type);
QStringList titles();

// The server field after choosing type, given what it holds now: a
// provider's host for the kinds that fix one; otherwise what the user typed,
// unless that is another kind's provider host, which would be wrong here.
QString serverAfterChoosing(int type, const QString &current);
// Whether server is the host a provider kind fills in, not one the user typed.
bool isProviderHost(const QString &server);

// The port that goes with SSL switched on or off, for the plain POP and IMAP
// kinds only (110/995, 143/993); none for the others.
std::optional<int> portForSSL(int type, bool ssl);

} // namespace fetchAccountTypes
