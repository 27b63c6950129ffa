// The application delegate's weather part: the position fix, the services of
// the weather screens and the home screen's Weather entry.

#include "AppDelegate_iPhone.h"

#include "app/homeViewController.h"
#include "screens/weather/weatherFetchCommander.h"
#include "screens/weather/WeatherEntry.h"
#include "screens/weather/weatherStationSetupVC.h"
#include "ui/MainWindow.h"
#include "weather/WeatherPositionFix.h"

#include <QAbstractButton>

namespace {

// The download screen as the popover sees it: told when the user closes the
// popover. It lives as long as the screen.
class DownloadPopoverCommander : public QObject, public PopoverCommander
{
public:
    explicit DownloadPopoverCommander(weatherFetchCommander *screen)
        : QObject(screen)
        , m_screen(screen)
    {
    }
    void didDismissPopover() override
    {
        if (m_screen)
            m_screen->didDismissPopover();
    }

private:
    QPointer<weatherFetchCommander> m_screen;
};

} // namespace

void AppDelegate_iPhone::setUpWeather()
{
    const auto &make = environment().locationProvider;
    // The environment's factory wins when one is set; an empty function falls back to the system's
    // position source, so tests can script positions without touching the rest of set-up.
    m_locationProvider = make ? make() : makeSystemLocationProvider();
    m_positionFix = std::make_unique<WeatherPositionFix>(*m_locationProvider, defaults(), applicationSupportDirectory());
    // The services are built at each call, not here: set-up runs before the home screen and
    // navigation controller exist, and the lambda reads them only once a weather screen asks.
    m_weatherEntry = new WeatherEntry([this] { return weatherScreenServices(); }, [] {
        return QDateTime::currentDateTimeUtc();
    }, this);
}

WeatherScreenServices AppDelegate_iPhone::weatherScreenServices()
{
    // Built fresh for every caller; the callbacks capture the delegate, which outlives every
    // screen, so the screens may keep them.
    WeatherScreenServices services{defaults(), bundle(), timing(), sessionDriverEnvironment(), m_linkKeeper};
    services.applicationSupport = [this] { return applicationSupportDirectory(); };
    services.accountEmail = [this] { return accountEmail(); };
    services.password = [this] { return password(); };
    // Each set of services carries its own lease, and the quit's stopWork waits until every lease
    // handed out here has come back.
    services.lease = lease();
    services.didFindLocation = [this] { return didFindLocation(); };
    services.locationServicesRunning = [this] { return locationServicesRunning(); };
    services.dispatchLocationThread = [this] { dispatchLocationThread(); };
    services.showWeather = [this] { showWeather(); };
    // On a phone the popover callbacks stay empty, so weather screens there never try to open or
    // close a popover.
    if (isTablet()) {
        services.presentInPopover = [this](weatherFetchCommander *screen) { return presentWeatherPopover(screen); };
        services.closePopover = [this] { closePopover(); };
    }
    // The argument is ignored: the station setup screen is always pushed onto the main navigation
    // controller.
    services.showStations = [this](ViewController *) {
        m_navigationController->pushViewController(new weatherStationSetupVC(forecastScreenServices()), true);
    };
    services.askForPosition = [this](weatherFetchCommander *parent) { return askForPosition(parent); };
    services.isTablet = isTablet();
    services.window = m_window.get();
    services.navigationController = m_navigationController;
    return services;
}

bool AppDelegate_iPhone::presentWeatherPopover(weatherFetchCommander *screen)
{
    // The popover hangs from the home screen's Weather button; with no home screen or an
    // unparented button, nothing is shown and false is returned.
    QAbstractButton *anchor = m_home ? m_home->button(::homeViewController::Weather) : nullptr;
    if (!anchor || !anchor->parentWidget())
        return false;
    auto *commander = new DownloadPopoverCommander(screen);
    // True only when presentPopover returned a popover; on failure it has already deleted the
    // popover it made.
    return presentPopover(new NavigationController(screen), commander, anchor->geometry(), anchor->parentWidget(),
                          QSize(500, 600))
           != nullptr;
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
