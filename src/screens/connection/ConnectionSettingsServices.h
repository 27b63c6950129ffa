#pragma once

#include "platform/Dispatch.h"

#include <QString>

#include <functional>

class Bundle;
class NotificationCenter;
class UserDefaults;

// Where "Net.plist" is and how to make it again from "Net.Ini".
struct NetworkConfigurationAccess
{
    // The Application Support folder.
    std::function<QString()> applicationSupport;
    // Parses a whole "Net.Ini" text into "Net.plist" and re-selects the
    // active profile; false when nothing was written.
    std::function<bool(const QString &iniText)> processINIFile;
};

// What the connection type screen (and the profile editor, the firewall
// screen and device detection it opens) is handed by the application.
struct ConnectionTypeServices
{
    UserDefaults &defaults;
    const Bundle &bundle;
    NotificationCenter &notifications;
    Timing timing;
    NetworkConfigurationAccess configuration;
    // The device's firewall rules are sent again with the next dial.
    std::function<void()> clearFirewallIsSet;
    // The password the user set for a profile's device (kept with the
    // secrets); empty when none. Setting an empty one removes it; false when
    // the secret store refused the change.
    std::function<QString(const QString &profileName)> devicePassword;
    std::function<bool(const QString &profileName, const QString &password)> setDevicePassword;
};

// What the relay server screen is handed.
struct ServerSettingsServices
{
    UserDefaults &defaults;
    NetworkConfigurationAccess configuration;
    std::function<void()> clearFirewallIsSet;
};

// What the web settings screen is handed.
struct WebSettingsServices
{
    UserDefaults &defaults;
    NetworkConfigurationAccess configuration;
};
