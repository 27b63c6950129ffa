#pragma once

#include "link/ipDialBase.h"

#include <functional>
#include <memory>

class Bundle;
class UserDefaults;

// What every dialer is made from: the active profile from the user defaults
// (with the device password, which is kept with the other secrets and not in
// the profile), and the dialer's environment from the defaults, the resources
// and the run's firewall flag. The application makes it once and hands it to
// the session drivers and the connection control screen, so every screen that
// drives a device makes the same dialer from the same settings. Main thread
// (the password lookup is).
struct DialerSetup
{
    UserDefaults &defaults;
    const Bundle &bundle;
    Timing timing;
    std::shared_ptr<FirewallFlag> firewall;
    // The password the user set for the active profile's device; empty: the
    // device's default. May be unset.
    std::function<QString()> devicePassword = {};

    DialerProfile profile() const;
    DialerEnvironment environment(bool showDiagnostics) const;
};

// A port read from a setting: 0 when it is not one.
quint16 devicePortNumber(qlonglong value);
