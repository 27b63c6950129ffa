#pragma once

#include <QVariantList>
#include <QVariantMap>

#include <optional>

// Chooses the active connection profile again after the network configuration
// was parsed: the profile keeps its number, failing that its name (any case),
// failing both the first listed profile is taken. The chosen profile's
// settings are always the file's values, so edits stored in them are dropped.
class ConnectionProfileSelector
{
public:
    // current: the user default "connectionSettings" (empty when none);
    // profiles: the "ISPS" list of "Net.plist".
    // Returns the new "connectionSettings" ({"name", "settings"} replaced, any
    // other key kept), or nullopt when the list is empty and nothing changes.
    static std::optional<QVariantMap> select(const QVariantMap &current, const QVariantList &profiles);
};
