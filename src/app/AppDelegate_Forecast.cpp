// The application delegate's forecast part: the services of the forecast
// pagers, the station list and the position screen, and the routes between
// them and the download and settings screens.

#include "AppDelegate_iPhone.h"

#include "screens/weather/WeatherSettingsVC.h"
#include "screens/weather/findLocationVC.h"
#include "screens/weather/masterWeatherPager.h"
#include "screens/weather/weatherFetchCommander.h"
#include "ui/MainWindow.h"
#include "weather/AirportSearch.h"

// The callbacks capture this and reach the delegate when they are invoked, not when the services
// are built.
ForecastScreenServices AppDelegate_iPhone::forecastScreenServices()
{
    ForecastScreenServices services{defaults()};
    services.applicationSupport = [this] { return applicationSupportDirectory(); };
    services.airportDatabasePath = AirportSearch::bundledDatabasePath(bundle());
    services.locationProvider = m_locationProvider.get();
    services.isTablet = isTablet();
    services.window = m_window.get();
    // The download screen is presented modally in a navigation controller of its own, and it is
    // given the calling pager and the pager's loadStations callback.
    services.openDownload = [this](ViewController *pager, std::function<void()> loadStations) {
        auto *screen = new weatherFetchCommander(weatherScreenServices());
        screen->setCallingVC(pager, std::move(loadStations));
        m_navigationController->presentViewController(new NavigationController(screen), true);
    };
    // Settings is pushed onto the main navigation stack rather than presented. The pager argument
    // goes unused.
    services.showSettings = [this](ViewController *) {
        m_navigationController->pushViewController(new WeatherSettingsVC(weatherScreenServices()), true);
    };
    services.dispatchLocationThread = [this] { dispatchLocationThread(); };
    return services;
}

void AppDelegate_iPhone::showWeather()
{
    // A tablet gets the iPad pager and anything else the iPhone pager. Each is built with a fresh
    // set of services.
    ViewController *pager = isTablet() ? static_cast<ViewController *>(new masterWeatheriPadVC(forecastScreenServices()))
                                       : new masterWeatheriPhoneVC(forecastScreenServices());
    m_navigationController->pushViewController(pager, true);
}

bool AppDelegate_iPhone::askForPosition(weatherFetchCommander *parent)
{
    // The download screen may be destroyed while the position screen is up. So each callback, and
    // each dismissal's completion, checks the pointer again, since the screen can go between the
    // two.
    QPointer<weatherFetchCommander> download(parent);
    auto *screen = new findLocationVC(
        defaults(), m_locationProvider.get(), timing(),
        [download] {
            // The first callback dismisses and then builds the weather request. The second
            // dismisses and then cancels the download. In both, the work runs only after the
            // dismissal completes.
            if (download)
                download->dismissViewController(true, [download] {
                    if (download)
                        download->buildWeatherRequest();
                });
        },
        [download] {
            if (download)
                download->dismissViewController(true, [download] {
                    if (download)
                        download->cancelAndExit();
                });
        });
    // In a navigation controller of its own, as every presented screen is:
    // its bar carries the title.
    return parent->presentViewController(new NavigationController(screen), true);
}
