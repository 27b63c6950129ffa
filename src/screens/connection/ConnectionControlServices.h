#pragma once

#include "session/DialerSetup.h"

// What the connection control screen is handed by the application. The
// application owns every one of them for as long as it runs.
struct ConnectionControlServices
{
    // The settings, resources and secrets the screen's dialer is made from,
    // the same as every session's; the screen also reads its pictures from
    // the bundle and the profile from the defaults.
    DialerSetup dialerSetup;
    // Tablet layout: the screen shows in a popover.
    bool isTablet = false;
};
