#pragma once

#include <QString>

#include <functional>

class UserDefaults;
class LocationProvider;
class QWidget;
class ViewController;

// What the forecast screens, the station list and the position screen are
// handed by the application. Screens of other parts of the program (the
// download screen, the weather settings) are reached through the functions; a
// function left empty means that screen is not there.
struct ForecastScreenServices
{
    UserDefaults &defaults;
    // The Application Support folder, where "weather.sqldb" and the forecast live.
    std::function<QString()> applicationSupport;
    // The airport database resource; empty when the build has none.
    QString airportDatabasePath;
    LocationProvider *locationProvider = nullptr;
    bool isTablet = false;
    // Where alerts show.
    QWidget *window = nullptr;

    // Presents the download screen over the pager; it calls loadStations after
    // a processed reply or when the user cancels.
    std::function<void(ViewController *pager, std::function<void()> loadStations)> openDownload;
    // Pushes the weather settings.
    std::function<void(ViewController *from)> showSettings;
    // Restarts the application's position fix ("Current Location" switched on).
    std::function<void()> dispatchLocationThread;
};
