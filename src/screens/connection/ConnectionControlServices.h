#pragma once

#include "platform/Dispatch.h"

#include <QString>

#include <functional>
#include <memory>

class Bundle;
class FirewallFlag;
class UserDefaults;

// What the connection control screen is handed by the application. The
// application owns every one of them for as long as it runs.
struct ConnectionControlServices
{
    UserDefaults &defaults;
    const Bundle &bundle;
    Timing timing;
    // Whether the access point's firewall was configured in this run; shared
    // with every other dialer of the run.
    std::shared_ptr<FirewallFlag> firewall;
    // The password the user set for the active profile's device; empty: the
    // device's default.
    std::function<QString()> devicePassword;
    // Tablet layout: the screen shows in a popover.
    bool isTablet = false;
};
