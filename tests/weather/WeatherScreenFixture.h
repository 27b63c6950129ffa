/*
 * Starts a fake relay with one account, points the user defaults at it on a direct profile with an
 * ipxferto of 10, marks its address reachable, and shows a window with a home screen under a
 * navigation controller. services() builds a WeatherScreenServices over those same defaults,
 * bundle, reachability and link keeper. Its callbacks read the fixture's fields each time they are
 * called. A test can therefore change password or foundLocation after building the screen, and
 * forecastShown counts each request to show the forecast.
 */
#pragma once

#include "WeatherFixture.h"

#include "platform/Bundle.h"
#include "screens/weather/WeatherScreenServices.h"
#include "session/LinkKeeper.h"
#include "support/FakeReachability.h"
#include "ui/MainWindow.h"
#include "ui/NavigationController.h"
#include "ui/ViewController.h"

#include <QTest>

// A window with a home screen under a navigation controller, the weather
// screens' services over a temporary data folder, and a fake relay reached
// directly.
struct WeatherScreenFixture
{
    explicit WeatherScreenFixture(Idiom idiom = Idiom::Phone)
        : window(idiom)
    {
        // The relay listens first, so port() below has a value to write into the defaults.
        relay.listen();
        relay.addAccount(WeatherFixture::user, WeatherFixture::password);
        WeatherFixture::pointAtRelay(defaults, relay.port(), 10);
        reachability->set(QStringLiteral("127.0.0.1"), true);
        home->setTitle(QStringLiteral("Quillon"));
        navigation = new NavigationController(home);
        window.setRootViewController(navigation);
        window.show();
    }

    WeatherScreenServices services()
    {
        // A stalled relay is given up after 2 s instead of the profile's 5 s.
        WeatherScreenServices s{defaults,
                                bundle,
                                Timing{0.02, 0.4},
                                {{defaults, bundle, Timing{0.02, 0.4}},
                                 reachability,
                                 DialerFactory::make,
                                 [this] { return !password.isEmpty(); }},
                                keeper};
        s.applicationSupport = [this] { return dir.path(); };
        s.accountEmail = [] { return WeatherFixture::user; };
        // Like the link's saved-password check above, these read the fields when called, not when
        // services() runs, so clearing password makes both report none.
        s.password = [this] { return password; };
        s.didFindLocation = [this] { return foundLocation; };
        s.locationServicesRunning = [] { return true; };
        s.dispatchLocationThread = [] {};
        // showWeather only counts; tests read forecastShown to see whether the forecast was asked
        // for.
        s.showWeather = [this] { ++forecastShown; };
        s.isTablet = window.idiom() == Idiom::Tablet;
        s.window = &window;
        s.navigationController = navigation;
        return s;
    }

    // The account's password as the screen reads it; empty when none is saved.
    QString password = WeatherFixture::password;

    QString file(const QString &name) const { return QDir(dir.path()).filePath(name); }

    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.plist"))};
    Bundle bundle{{Bundle::defaultResourceDirectory()},
                  {{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("2.1")}}};
    FakeRelay relay;
    // Shared with the services, so a test can change reachability while the screen runs.
    std::shared_ptr<FakeReachability> reachability = std::make_shared<FakeReachability>();
    std::shared_ptr<LinkKeeper> keeper = std::make_shared<LinkKeeper>();
    bool foundLocation = false;
    int forecastShown = 0;
    MainWindow window;
    ViewController *home = new ViewController;
    NavigationController *navigation = nullptr;
};
