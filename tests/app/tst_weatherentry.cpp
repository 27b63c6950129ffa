#include "platform/PropertyList.h"
#include "screens/weather/WeatherSettingsVC.h"
#include "screens/weather/weatherFetchCommander.h"
#include "support/LaunchedApp.h"
#include "ui/AlertView.h"
#include "weather/WeatherDatabase.h"
#include "weather/WeatherDefaults.h"

#include <QTest>

// The home screen's Weather entry through the running application: the
// position fix at start-up and the gate's roads.
class WeatherEntryTest : public QObject
{
    Q_OBJECT

    static AppDelegate_iPhone &launchWithAccount(LaunchedApp &app)
    {
        app.earlierAccount(QStringLiteral("Sailor"), QStringLiteral("sailor"), QStringLiteral("pw"));
        return app.launch();
    }
    static bool tapWeather(LaunchedApp &app)
    {
        TableView *table = app.probe().tableView(QStringLiteral("homeTable"));
        return table && app.probe().tapRow(table, {0, 4});
    }

private Q_SLOTS:
    void startUpWithoutWeatherStartsTheFixAndMarksTheUpdate()
    {
        LaunchedApp app;
        AppDelegate_iPhone &delegate = launchWithAccount(app);
        QVERIFY(app.env.location->starts >= 1);
        QVERIFY(delegate.defaults().boolean(WeatherDefaultKeys::weatherNeedsUpdate));
        QVERIFY(app.env.location->deliver(-33.9, 18.4, 50, QDateTime::currentDateTimeUtc()));
        QVERIFY(delegate.didFindLocation());
        QCOMPARE(delegate.defaults().real(WeatherDefaultKeys::lastKnownLatitude), -33.9);
    }

    void notConfiguredLeadsToTheSettings()
    {
        LaunchedApp app;
        AppDelegate_iPhone &delegate = launchWithAccount(app);
        QVERIFY(tapWeather(app));
        AlertView *alert = app.probe().alert();
        QVERIFY(alert);
        QCOMPARE(alert->title(), QStringLiteral("Weather is not Configured"));
        QVERIFY(app.probe().pressAlertButton(QStringLiteral("Ok")));
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<WeatherSettingsVC *>(delegate.navigationController()->topViewController()), 30000);
        QVERIFY(QFile::exists(WeatherDatabase::pathIn(delegate.applicationSupportDirectory())));
    }

    void noForecastOpensTheDownloadScreen()
    {
        LaunchedApp app;
        AppDelegate_iPhone &delegate = launchWithAccount(app);
        WeatherDatabase db(WeatherDatabase::pathIn(delegate.applicationSupportDirectory()));
        QVERIFY(db.open() && db.seedIfEmpty());
        QVERIFY(tapWeather(app));
        auto *shown = qobject_cast<NavigationController *>(delegate.navigationController()->presentedViewController());
        QVERIFY(shown);
        QVERIFY(qobject_cast<weatherFetchCommander *>(shown->topViewController()));
    }

    static void storeForecast(AppDelegate_iPhone &delegate, int daysOld)
    {
        const QString support = delegate.applicationSupportDirectory();
        WeatherDatabase db(WeatherDatabase::pathIn(support));
        QVERIFY(db.open() && db.seedIfEmpty());
        QVERIFY(PropertyList::write(QDir(support).filePath("weather_stations.plist"), QVariantMap{{"Home", 1}}));
        const QString when = QDateTime::currentDateTimeUtc().addDays(-daysOld).addSecs(-60).toString(
            QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        delegate.defaults().set(WeatherDefaultKeys::lastWeatherUpdateDate, when);
        delegate.defaults().set(WeatherDefaultKeys::weatherNumberOfDays, 3);
    }

    // On a tablet the download asked for from the alert opens in the popover;
    // closing the popover ends the update.
    void tabletDownloadInThePopover()
    {
        LaunchedApp app;
        app.earlierAccount(QStringLiteral("Sailor"), QStringLiteral("sailor"), QStringLiteral("pw"));
        AppDelegate_iPhone &delegate = app.launch(Idiom::Tablet);
        storeForecast(delegate, 3);
        QVERIFY(app.probe().pressButton(QStringLiteral("Weather")));
        QVERIFY(app.probe().alert());
        QVERIFY(app.probe().alert()->message().contains("you must download new weather"));
        QVERIFY(app.probe().pressAlertButton(QStringLiteral("Ok")));
        QTRY_VERIFY_WITH_TIMEOUT(delegate.pop(), 30000);
        auto *content = qobject_cast<NavigationController *>(delegate.pop()->findChild<NavigationController *>());
        QVERIFY(content);
        QPointer<weatherFetchCommander> screen = qobject_cast<weatherFetchCommander *>(content->topViewController());
        QVERIFY(screen);
        QVERIFY(app.probe().tapOutsidePopover());
        QTRY_VERIFY_WITH_TIMEOUT(!screen || screen->isCancelled(), 30000);
        QVERIFY(!delegate.pop());
    }

    // The download screen can be left before anything is sent: a person who
    // pays by the byte need not connect to get out.
    void downloadScreenCanBeLeftUnconnected_data()
    {
        QTest::addColumn<int>("idiom");
        QTest::addColumn<int>("daysOld");
        QTest::newRow("phone, no forecast") << int(Idiom::Phone) << -1;
        QTest::newRow("tablet, no forecast") << int(Idiom::Tablet) << -1;
        QTest::newRow("tablet, outdated forecast, in the popover") << int(Idiom::Tablet) << 3;
    }

    void downloadScreenCanBeLeftUnconnected()
    {
        QFETCH(int, idiom);
        QFETCH(int, daysOld);
        LaunchedApp app;
        app.earlierAccount(QStringLiteral("Sailor"), QStringLiteral("sailor"), QStringLiteral("pw"));
        AppDelegate_iPhone &delegate = app.launch(Idiom(idiom));
        const QString support = delegate.applicationSupportDirectory();
        if (daysOld < 0) {
            WeatherDatabase db(WeatherDatabase::pathIn(support));
            QVERIFY(db.open() && db.seedIfEmpty());
        } else {
            storeForecast(delegate, daysOld);
        }
        QVERIFY(app.probe().pressButton(QStringLiteral("Weather")) || tapWeather(app));
        if (daysOld >= 0)
            QVERIFY(app.probe().pressAlertButton(QStringLiteral("Ok")));
        QTRY_VERIFY_WITH_TIMEOUT(app.probe().button(QStringLiteral("Connect")), 30000);
        QVERIFY(app.probe().pressButton(QStringLiteral("Cancel")));
        QTRY_VERIFY_WITH_TIMEOUT(!app.probe().button(QStringLiteral("Connect")), 30000);
        QVERIFY(!delegate.pop());
        QVERIFY(!delegate.navigationController()->presentedViewController());
        QCOMPARE(delegate.navigationController()->topViewController(), delegate.homeViewController());
        QVERIFY(!QFile::exists(QDir(support).filePath(WeatherFiles::compressedRequest)));
    }

    void oldForecastAsksFirst()
    {
        LaunchedApp app;
        AppDelegate_iPhone &delegate = launchWithAccount(app);
        const QString support = delegate.applicationSupportDirectory();
        WeatherDatabase db(WeatherDatabase::pathIn(support));
        QVERIFY(db.open() && db.seedIfEmpty());
        QVERIFY(PropertyList::write(QDir(support).filePath("weather_stations.plist"), QVariantMap{{"Home", 1}}));
        const QString twoDaysAgo = QDateTime::currentDateTimeUtc().addDays(-2).addSecs(-60).toString(
            QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        delegate.defaults().set(WeatherDefaultKeys::lastWeatherUpdateDate, twoDaysAgo);
        delegate.defaults().set(WeatherDefaultKeys::weatherNumberOfDays, 3);
        QVERIFY(tapWeather(app));
        QVERIFY(app.probe().alert());
        QCOMPARE(app.probe().alert()->message(),
                 QStringLiteral("Your weather over 2 days old, do you want to view the weather or download new "
                                "weather data?"));
        QCOMPARE(app.probe().alertButtonTitles(), (QStringList{"Cancel", "Download", "Continue"}));
        QVERIFY(app.probe().pressAlertButton(QStringLiteral("Download")));
        QTRY_VERIFY_WITH_TIMEOUT(delegate.navigationController()->presentedViewController(), 30000);
    }
};

QTEST_MAIN(WeatherEntryTest)
#include "tst_weatherentry.moc"
