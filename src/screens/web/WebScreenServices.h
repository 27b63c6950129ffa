#pragma once

#include "platform/Dispatch.h"
#include "session/SessionDriver.h"

#include <QString>

#include <functional>
#include <memory>

class Bundle;
class LinkKeeper;
class NotificationCenter;
class SystemProxySource;
class UrlOpener;
class UserDefaults;

// What the web access screen is handed by the application. The application
// owns every one of them for as long as it runs.
struct WebScreenServices
{
    UserDefaults &defaults;
    const Bundle &bundle;
    Timing timing;
    // "enteringBackground" closes the screen.
    NotificationCenter &notifications;
    UrlOpener &urlOpener;
    std::shared_ptr<SystemProxySource> proxySource;
    // What each attempt's session driver is handed: the dialer set-up (tests
    // stand in a device of their own there) and the network check.
    SessionDriverEnvironment sessionDriver;
    // Takes over the link of a screen that closes while its dialer hangs up.
    std::shared_ptr<LinkKeeper> linkKeeper;
    // "<Application Support>/Net.plist", whose "QWEB" lists the web proxies.
    std::function<QString()> netPlistPath;
    // The relay user name and password (main thread).
    std::function<QString()> accountEmail;
    std::function<QString()> password;
    // Closes the tablet popover the screen shows in; the screen's commander
    // is not told.
    std::function<void()> closePopover;
    bool isTablet = false;
};
