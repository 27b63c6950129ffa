#pragma once

#include "platform/Dispatch.h"
#include "session/SessionDriver.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class Bundle;
class LinkKeeper;
class NavigationController;
class QWidget;
class UserDefaults;
class ViewController;
class weatherFetchCommander;

// What the weather screens are handed by the application. The forecast
// screens, the station list and the position screen belong to other screens
// of the program; they are reached through the functions below, and a function
// left empty means that screen is not there (its entry then does nothing).
struct WeatherScreenServices
{
    UserDefaults &defaults;
    const Bundle &bundle;
    Timing timing;
    // What the download's session driver is handed: the dialer set-up and
    // the network check.
    SessionDriverEnvironment sessionDriver;
    // Takes over the link of a screen that closes while its dialer hangs up.
    std::shared_ptr<LinkKeeper> linkKeeper;
    // The Application Support folder (made when missing).
    std::function<QString()> applicationSupport;
    // The relay account's user name and password.
    std::function<QString()> accountEmail;
    std::function<QString()> password;
    // Kept by the weather session for as long as it may use the services
    // above from its queue: the application waits for it before they go.
    std::shared_ptr<const void> lease;

    // The device's position (the application's position fix).
    std::function<bool()> didFindLocation;
    std::function<bool()> locationServicesRunning;
    std::function<void()> dispatchLocationThread;

    // Pushes the forecast screen.
    std::function<void()> showWeather;
    // Pushes the station list from the weather settings.
    std::function<void(ViewController *from)> showStations;
    // Presents the position screen over the download screen, which it
    // answers with buildWeatherRequest() or cancelAndExit(); false when it
    // could not be shown.
    std::function<bool(weatherFetchCommander *parent)> askForPosition;

    // Tablets: shows the download screen in the application's popover,
    // pointing at the Weather entry; false (the screen untouched) when it
    // cannot. Empty on phones.
    std::function<bool(weatherFetchCommander *screen)> presentInPopover;
    // Closes that popover.
    std::function<void()> closePopover;

    // Where the screens show.
    bool isTablet = false;
    QWidget *window = nullptr;
    QPointer<NavigationController> navigationController;
};
