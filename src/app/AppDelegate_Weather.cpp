// The application delegate's weather part: the position fix, the services of
// the weather screens and the home screen's Weather entry.

#include "AppDelegate_iPhone.h"

#include "platform/Reachability.h"
#include "screens/weather/WeatherEntry.h"
#include "screens/weather/weatherStationSetupVC.h"
#include "ui/MainWindow.h"
#include "weather/WeatherPositionFix.h"

void AppDelegate_iPhone::setUpWeather()
{
    const auto &make = environment().locationProvider;
    m_locationProvider = make ? make() : makeSystemLocationProvider();
    m_positionFix = std::make_unique<WeatherPositionFix>(*m_locationProvider, defaults(), applicationSupportDirectory());
    m_weatherEntry = new WeatherEntry([this] { return weatherScreenServices(); }, [] {
        return QDateTime::currentDateTimeUtc();
    }, this);
}

WeatherScreenServices AppDelegate_iPhone::weatherScreenServices()
{
    WeatherScreenServices services{defaults(), bundle(), timing()};
    services.applicationSupport = [this] { return applicationSupportDirectory(); };
    services.accountEmail = [this] { return accountEmail(); };
    services.password = [this] { return password(); };
    services.reachability = std::make_shared<InterfaceReachability>();
    services.firewall = firewall();
    services.didFindLocation = [this] { return didFindLocation(); };
    services.locationServicesRunning = [this] { return locationServicesRunning(); };
    services.dispatchLocationThread = [this] { dispatchLocationThread(); };
    services.showWeather = [this] { showWeather(); };
    services.showStations = [this](ViewController *) {
        m_navigationController->pushViewController(new weatherStationSetupVC(forecastScreenServices()), true);
    };
    services.askForPosition = [this](weatherFetchCommander *parent) { return askForPosition(parent); };
    services.isTablet = isTablet();
    services.window = m_window.get();
    services.navigationController = m_navigationController;
    return services;
}

void AppDelegate_iPhone::dispatchLocationThread()
{
    m_positionFix->dispatchLocationThread();
}

bool AppDelegate_iPhone::didFindLocation() const
{
    return m_positionFix->didFindLocation();
}

bool AppDelegate_iPhone::locationServicesRunning() const
{
    return m_positionFix->locationServicesRunning();
}

void AppDelegate_iPhone::showWeatherView()
{
    if (m_weatherEntry)
        m_weatherEntry->showWeatherView();
}
