/*
 * Builds the files and defaults that a forecast screen reads, inside a temporary folder, and
 * records what the screen asks of its surroundings. The constructor writes the weather defaults
 * and creates the window. seedStations, station, located and writeForecast then fill the station
 * database and forecast file under support(). services() hands out a ForecastScreenServices whose
 * callbacks bump the counters and keep the download callback, and show() puts a root controller in
 * the window. Tests write their data, build the screen from services(), then call show().
 */
#pragma once

#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "screens/weather/ForecastScreenServices.h"
#include "ui/MainWindow.h"
#include "ui/NavigationController.h"
#include "weather/WeatherDatabase.h"
#include "weather/WeatherDefaults.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

// An Application Support folder with a seeded "weather.sqldb", user defaults
// and a forecast file as the relay's reply leaves them (reference 2014-03-01
// 06:00 GMT, 3-hour steps, 2 days: 17 steps), and a window to show screens in.
class ForecastScreenFixture
{
public:
    // Declared before defaults, so the folder exists when defaults is built with a path inside it.
    QTemporaryDir dir;
    UserDefaults defaults;
    std::unique_ptr<MainWindow> window;
    NavigationController *navigation = nullptr;
    int downloadsOpened = 0;
    // The load-stations callback from the latest openDownload, kept so a test can run it as if the
    // download had finished.
    std::function<void()> pendingLoadStations;
    int settingsShown = 0;
    int positionFixesRestarted = 0;

    explicit ForecastScreenFixture(Idiom idiom = Idiom::Phone)
        : defaults(dir.filePath("defaults.plist"))
    {
        // The Application Support folder is created up front, so the database and forecast file
        // can be written into it.
        QDir().mkpath(support());
        defaults.set(WeatherDefaultKeys::lastWeatherUpdateDate, QStringLiteral("2014-03-01T06:00:00"));
        defaults.set(WeatherDefaultKeys::weatherInterval, 3);
        defaults.set(WeatherDefaultKeys::weatherNumberOfDays, 2);
        defaults.set(WeatherDefaultKeys::useGMT, true);
        defaults.set(WeatherDefaultKeys::lastKnownLatitude, -33.9);
        defaults.set(WeatherDefaultKeys::lastKnownLongitude, 18.4);
        defaults.set(QStringLiteral("showWeatherWarning"), false);
        window = std::make_unique<MainWindow>(idiom);
    }

    QString support() const { return dir.filePath("Application Support"); }

    // isTablet comes from the argument, not from the window's idiom, so a tablet test passes
    // Tablet to both.
    ForecastScreenServices services(Idiom idiom = Idiom::Phone)
    {
        ForecastScreenServices services{defaults};
        services.applicationSupport = [this] { return support(); };
        services.isTablet = idiom == Idiom::Tablet;
        services.window = window.get();
        services.openDownload = [this](ViewController *, std::function<void()> loadStations) {
            ++downloadsOpened;
            pendingLoadStations = std::move(loadStations);
        };
        services.showSettings = [this](ViewController *) { ++settingsShown; };
        services.dispatchLocationThread = [this] { ++positionFixesRestarted; };
        return services;
    }

    // Stations in this order: the seeded "Current Location", then the names given.
    bool seedStations(const QStringList &names, const QStringList &inactive = {})
    {
        WeatherDatabase db(WeatherDatabase::pathIn(support()));
        if (!db.open() || !db.seedIfEmpty())
            return false;
        for (const QString &name : names) {
            // Every added station sits at the same position and is active unless named in
            // inactive; a failed insert stops seeding and returns false.
            if (!db.addStation({name, 10.0, 20.0, !inactive.contains(name), 0}))
                return false;
        }
        return true;
    }

    // A station's forecast: every active parameter and VIS, series of the given length.
    static QVariantMap station(int length, int iconCount = -1)
    {
        QVariantList tmp, pres, wind, direction, vis, icons;
        for (int i = 0; i < length; ++i) {
            tmp << 293.15 + i;
            pres << 101325;
            wind << 10;
            direction << 270;
            vis << 800;
        }
        for (int i = 0; i < (iconCount < 0 ? length : iconCount); ++i)
            icons << (i % 14) + 1;
        return {{"TMP", tmp}, {"PRES", pres}, {"PRMSL", pres}, {"WNDSPD", wind}, {"WNDDIR", direction},
                {"VIS", vis}, {"ICON", icons}};
    }

    // A station's forecast with the position it was asked for, as the reply
    // processing stores it.
    static QVariantMap located(QVariantMap station, double latitude, double longitude)
    {
        station.insert(ForecastKeys::latitude, latitude);
        station.insert(ForecastKeys::longitude, longitude);
        return station;
    }

    bool writeForecast(const QVariantMap &stations)
    {
        return PropertyList::write(support() + u'/' + WeatherFiles::forecast, stations);
    }

    void show(ViewController *root)
    {
        navigation = new NavigationController(root);
        window->setRootViewController(navigation);
        window->show();
        // On failure QVERIFY returns from show only; the calling test keeps running unless it
        // checks for the failure.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
};
