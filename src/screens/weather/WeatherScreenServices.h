#pragma once

#include "platform/Dispatch.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class Bundle;
class FirewallFlag;
class NavigationController;
class QWidget;
class Reachability;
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
    // The Application Support folder (made when missing).
    std::function<QString()> applicationSupport;
    // The relay account's user name and password.
    std::function<QString()> accountEmail;
    std::function<QString()> password;
    std::shared_ptr<Reachability> reachability;
    // Whether the access point's firewall was configured in this run.
    std::shared_ptr<FirewallFlag> firewall;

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

    // Where the screens show.
    bool isTablet = false;
    QWidget *window = nullptr;
    QPointer<NavigationController> navigationController;
};
