/*
 * Holds the fixed table of remote mailbox kinds and answers questions from it: the preset for a
 * type index, the titles in table order, what the server field should hold after a kind is chosen,
 * and the standard port for the SSL switch of the two plain kinds. The type index is the row
 * number in the table, so callers must keep the table's order.
 */
#include "fetchAccountTypes.h"

#include <algorithm>
#include <iterator>

namespace fetchAccountTypes {

namespace {

const RemoteMailboxPreset presets[count] = {
    {QStringLiteral("POP"), 110, {}, false, false, false, false},
    {QStringLiteral("IMAP"), 143, {}, false, false, false, false},
    {QStringLiteral("Secure POP"), 995, {}, true, false, false, true},
    {QStringLiteral("Secure IMAP"), 993, {}, true, false, false, true},
    {QStringLiteral("AOL"), 143, QStringLiteral("imap.aol.com"), false, true, true, true},
    {QStringLiteral("MSN"), 995, QStringLiteral("pop3.live.com"), true, true, true, true},
    {QStringLiteral("Hotmail"), 995, QStringLiteral("pop3.live.com"), true, true, true, true},
    {QStringLiteral("Yahoo!"), 110, QStringLiteral("pop.mail.yahoo.com"), false, true, true, true},
    {QStringLiteral("AT&T"), 995, QStringLiteral("inbound.att.net"), true, true, true, true},
};

} // namespace

const RemoteMailboxPreset &preset(int type)
{
    // An index outside 0..count-1, such as -1 or 9, yields row 0, so no caller can index past the
    // table.
    return presets[type >= 0 && type < count ? type : 0];
}

QString serverAfterChoosing(int type, const QString &current)
{
    const RemoteMailboxPreset &chosen = preset(type);
    if (chosen.locksServer)
        return chosen.server;
    // Switching from "Hotmail" to "POP" with pop3.live.com in the field clears it; a host the user
    // typed is kept.
    return isProviderHost(current) ? QString() : current;
}

bool isProviderHost(const QString &server)
{
    return std::any_of(std::begin(presets), std::end(presets), [&server](const auto &p) {
        // The empty check matters because the plain kinds have empty servers, and an empty field
        // must not count as a provider host.
        return !p.server.isEmpty() && p.server == server;
    });
}

QStringList titles()
{
    QStringList list;
    for (const RemoteMailboxPreset &entry : presets)
        list << entry.title;
    return list;
}

std::optional<int> portForSSL(int type, bool ssl)
{
    // Keyed by the raw row: only rows 0 and 1 answer, so the secure rows 2 and 3 get none although
    // they use the same ports.
    if (type == 0)
        return ssl ? 995 : 110;
    if (type == 1)
        return ssl ? 993 : 143;
    return std::nullopt;
}

} // namespace fetchAccountTypes
