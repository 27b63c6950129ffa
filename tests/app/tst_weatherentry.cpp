/*
 * Drives the launched application's Weather entry end to end through LaunchedApp and its probe.
 * Each slot records an account, launches as a phone or a tablet, and prepares the weather
 * database, stations list and defaults. It then enters Weather from the home table row or the
 * Weather button and follows the alerts and screens that open. The env.location object counts
 * position starts and delivers a fix on demand. storeForecast sets how old the last forecast is,
 * and that age decides whether the entry asks first or says a download is needed.
 */
#include "platform/PropertyList.h"
#include "screens/weather/WeatherSettingsVC.h"
#include "screens/weather/findLocationVC.h"
#include "screens/weather/myLocationTextField.h"
#include "screens/weather/weatherFetchCommander.h"
#include "support/LaunchedApp.h"
#include "support/Screenshots.h"
#include "ui/NavigationBar.h"
#include "ui/AlertView.h"
#include "weather/WeatherDatabase.h"
#include "weather/WeatherDefaults.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

// The home screen's Weather entry through the running application: the
// position fix at start-up and the gate's roads.
class WeatherEntryTest : public QObject
{
    Q_OBJECT

    static AppDelegate_iPhone &launchWithAccount(LaunchedApp &app)
    {
        // The account is recorded before launch() is called, so the application starts with it
        // already on record; both helpers share this order.
        app.earlierAccount(QStringLiteral("Sailor"), QStringLiteral("sailor"), QStringLiteral("pw"));
        return app.launch();
    }
    static bool tapWeather(LaunchedApp &app)
    {
        // Returns false when no table named homeTable is present, so callers can fall back or fail
        // with QVERIFY; the && keeps tapRow from ever being handed a null table.
        TableView *table = app.probe().tableView(QStringLiteral("homeTable"));
        // The index {0, 4} is the row this helper treats as the Weather entry of the home table.
        return table && app.probe().tapRow(table, {0, 4});
    }

private Q_SLOTS:
    void startUpWithoutWeatherStartsTheFixAndMarksTheUpdate()
    {
        LaunchedApp app;
        AppDelegate_iPhone &delegate = launchWithAccount(app);
        // Checked as at least one start, not exactly one: the test only requires that launch asked
        // for a position, not how many times.
        QVERIFY(app.env.location->starts >= 1);
        QVERIFY(delegate.defaults().boolean(WeatherDefaultKeys::weatherNeedsUpdate));
        // The fix is timestamped with the current UTC time; deliver reports whether the location
        // object could hand it to the application.
        QVERIFY(app.env.location->deliver(-33.9, 18.4, 50, QDateTime::currentDateTimeUtc()));
        QVERIFY(delegate.didFindLocation());
        // Compared exactly, so the delivered latitude must reach the defaults unrounded.
        QCOMPARE(delegate.defaults().real(WeatherDefaultKeys::lastKnownLatitude), -33.9);
    }

    // With no database seeded, the entry shows the "not configured" alert, and its Ok leads on to
    // the settings screen.
    void notConfiguredLeadsToTheSettings()
    {
        LaunchedApp app;
        AppDelegate_iPhone &delegate = launchWithAccount(app);
        QVERIFY(tapWeather(app));
        AlertView *alert = app.probe().alert();
        QVERIFY(alert);
        QCOMPARE(alert->title(), QStringLiteral("Weather is not Configured"));
        QVERIFY(app.probe().pressAlertButton(QStringLiteral("Ok")));
        // The settings screen is pushed through the event loop after the alert closes, so the
        // check polls for up to 30 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<WeatherSettingsVC *>(delegate.navigationController()->topViewController()), 30000);
        // The database file exists by this point even though this slot never opened it, so walking
        // this path must create it.
        QVERIFY(QFile::exists(WeatherDatabase::pathIn(delegate.applicationSupportDirectory())));
    }

    void noForecastOpensTheDownloadScreen()
    {
        LaunchedApp app;
        AppDelegate_iPhone &delegate = launchWithAccount(app);
        // open() runs first and seedIfEmpty() only if it succeeds; the seeded database alone,
        // without a stations list or an update date, is what this slot treats as having no
        // forecast.
        WeatherDatabase db(WeatherDatabase::pathIn(delegate.applicationSupportDirectory()));
        QVERIFY(db.open() && db.seedIfEmpty());
        QVERIFY(tapWeather(app));
        // The download screen is presented on its own NavigationController, not pushed onto the
        // main one, so it is looked for among presented controllers.
        auto *shown = qobject_cast<NavigationController *>(delegate.navigationController()->presentedViewController());
        QVERIFY(shown);
        QVERIFY(qobject_cast<weatherFetchCommander *>(shown->topViewController()));
    }

    // Sets up a stored forecast: a seeded database, a stations list naming "Home", a last-update
    // date daysOld days back and three forecast days. QVERIFY failing inside this helper returns
    // only from the helper, so the calling test goes on with a recorded failure.
    static void storeForecast(AppDelegate_iPhone &delegate, int daysOld)
    {
        const QString support = delegate.applicationSupportDirectory();
        WeatherDatabase db(WeatherDatabase::pathIn(support));
        QVERIFY(db.open() && db.seedIfEmpty());
        QVERIFY(PropertyList::write(QDir(support).filePath("weather_stations.plist"), QVariantMap{{"Home", 1}}));
        // The extra 60 seconds makes the age just over daysOld days rather than exactly on the
        // boundary; daysOld 3 gives three days and one minute ago. The "T" is literal in Qt's
        // format, and no zone suffix is written.
        const QString when = QDateTime::currentDateTimeUtc().addDays(-daysOld).addSecs(-60).toString(
            QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        delegate.defaults().set(WeatherDefaultKeys::lastWeatherUpdateDate, when);
        // With three forecast days, the slots show two outcomes: two days old asks whether to view
        // or download, and three days old says new weather must be downloaded.
        delegate.defaults().set(WeatherDefaultKeys::weatherNumberOfDays, 3);
    }

    // On a tablet the download asked for from the alert opens in the popover;
    // closing the popover ends the update.
    void tabletDownloadInThePopover()
    {
        LaunchedApp app;
        app.earlierAccount(QStringLiteral("Sailor"), QStringLiteral("sailor"), QStringLiteral("pw"));
        // Launched with the tablet idiom, where the Weather entry is reached by a button and the
        // download opens in a popover.
        AppDelegate_iPhone &delegate = app.launch(Idiom::Tablet);
        storeForecast(delegate, 3);
        QVERIFY(app.probe().pressButton(QStringLiteral("Weather")));
        QVERIFY(app.probe().alert());
        QVERIFY(app.probe().alert()->message().contains("you must download new weather"));
        QVERIFY(app.probe().pressAlertButton(QStringLiteral("Ok")));
        // The popover appears only after the alert's Ok has been handled, so its presence is
        // polled.
        QTRY_VERIFY_WITH_TIMEOUT(delegate.pop(), 30000);
        // The popover's content is found by searching its children for the first
        // NavigationController.
        auto *content = qobject_cast<NavigationController *>(delegate.pop()->findChild<NavigationController *>());
        QVERIFY(content);
        // A QPointer becomes null if the screen is deleted when the popover closes, so the later
        // wait can accept either deletion or a cancelled state.
        QPointer<weatherFetchCommander> screen = qobject_cast<weatherFetchCommander *>(content->topViewController());
        QVERIFY(screen);
        // Closing by a tap outside the popover, not by a button on the screen, is what must end
        // the update.
        QVERIFY(app.probe().tapOutsidePopover());
        QTRY_VERIFY_WITH_TIMEOUT(!screen || screen->isCancelled(), 30000);
        QVERIFY(!delegate.pop());
    }

    // The download screen can be left before anything is sent: a person who
    // pays by the byte need not connect to get out.
    void downloadScreenCanBeLeftUnconnected_data()
    {
        // The idiom is stored as an int so the column can hold it; a daysOld of -1 means that only
        // the database is seeded and no forecast is stored.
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
        // Negative ages take the no-forecast setup; any other value stores a forecast that old.
        if (daysOld < 0) {
            WeatherDatabase db(WeatherDatabase::pathIn(support));
            QVERIFY(db.open() && db.seedIfEmpty());
        } else {
            storeForecast(delegate, daysOld);
        }
        // On the tablet the Weather button is pressed; where that fails, the home table row is
        // tapped instead.
        QVERIFY(app.probe().pressButton(QStringLiteral("Weather")) || tapWeather(app));
        // Only a stored, outdated forecast puts up the alert, so its Ok is pressed only then.
        if (daysOld >= 0)
            QVERIFY(app.probe().pressAlertButton(QStringLiteral("Ok")));
        // The Connect button showing marks the download screen as up, whether it is pushed,
        // presented or in the popover.
        QTRY_VERIFY_WITH_TIMEOUT(app.probe().button(QStringLiteral("Connect")), 30000);
        QVERIFY(app.probe().pressButton(QStringLiteral("Cancel")));
        QTRY_VERIFY_WITH_TIMEOUT(!app.probe().button(QStringLiteral("Connect")), 30000);
        QVERIFY(!delegate.pop());
        QVERIFY(!delegate.navigationController()->presentedViewController());
        QCOMPARE(delegate.navigationController()->topViewController(), delegate.homeViewController());
        // No compressed request file may be written when the screen is left before Connect, so
        // nothing was prepared for sending.
        QVERIFY(!QFile::exists(QDir(support).filePath(WeatherFiles::compressedRequest)));
    }

    // Connect without a position shows the position screen under a bar with
    // its title. Exit (or Escape) leaves it without a position: the download
    // screen stays with a last line, Connect asks again, and Done goes home.
    void positionScreenLeftWithoutAPosition_data()
    {
        // A tablet row that is inPopover stores a three-day-old forecast, which routes through the
        // alert into the popover; the other rows seed only the database.
        QTest::addColumn<int>("idiom");
        QTest::addColumn<bool>("byEscape");
        QTest::addColumn<bool>("inPopover");
        QTest::newRow("phone, Exit") << int(Idiom::Phone) << false << false;
        QTest::newRow("tablet, Exit") << int(Idiom::Tablet) << false << false;
        QTest::newRow("phone, Escape") << int(Idiom::Phone) << true << false;
        QTest::newRow("tablet, in the popover") << int(Idiom::Tablet) << false << true;
        QTest::newRow("tablet, in the popover, Escape") << int(Idiom::Tablet) << true << true;
    }

    void positionScreenLeftWithoutAPosition()
    {
        QFETCH(int, idiom);
        QFETCH(bool, byEscape);
        QFETCH(bool, inPopover);
        LaunchedApp app;
        app.earlierAccount(QStringLiteral("Sailor"), QStringLiteral("sailor"), QStringLiteral("pw"));
        AppDelegate_iPhone &delegate = app.launch(Idiom(idiom));
        if (inPopover) {
            storeForecast(delegate, 3);
        } else {
            WeatherDatabase db(WeatherDatabase::pathIn(delegate.applicationSupportDirectory()));
            QVERIFY(db.open() && db.seedIfEmpty());
        }
        QVERIFY(app.probe().pressButton(QStringLiteral("Weather")) || tapWeather(app));
        if (inPopover) {
            QVERIFY(app.probe().pressAlertButton(QStringLiteral("Ok")));
            QTRY_VERIFY_WITH_TIMEOUT(delegate.pop(), 30000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(app.probe().button(QStringLiteral("Connect")), 30000);
        // Found from the window down, so the download screen is reached in any of its hosts; the
        // QPointer lets the final check detect its deletion after Done.
        QPointer<weatherFetchCommander> download = delegate.window()->findChild<weatherFetchCommander *>();
        QVERIFY(download);

        // Looked up afresh on every use, because the position screen is created on Connect and is
        // gone from the window after each exit; a pointer kept across rounds would no longer name
        // a live screen.
        const auto positionScreen = [&] { return delegate.window()->findChild<findLocationVC *>(); };
        // The second round proves that, after leaving the screen without a position, Connect opens
        // it again with the same bar and title.
        for (int round = 1; round <= 2; ++round) {
            QVERIFY(app.probe().pressButton(QStringLiteral("Connect")));
            QTRY_VERIFY_WITH_TIMEOUT(positionScreen() && positionScreen()->isVisible(), 30000);
            NavigationController *bar = positionScreen()->navigationController();
            QVERIFY(bar);
            QVERIFY(bar->navigationBar()->isVisible());
            QCOMPARE(bar->navigationBar()->title(), QStringLiteral("Your Position"));
            if (round == 1)
                QVERIFY(Screenshots::save(delegate.window(),
                                          inPopover ? QStringLiteral("weather-position-popover") : QStringLiteral("weather-position-titled"),
                                          Idiom(idiom)));
            // The keyboard goes round the position screen, not what it covers.
            QApplication::setActiveWindow(delegate.window());
            // Focus starts in the latitude field with a Tab reason, so the eight Tabs that follow
            // go round the screen's own focus chain.
            positionScreen()->latitudeField()->setFocus(Qt::TabFocusReason);
            for (int press = 0; press < 8; ++press) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                // The failure message names the widget that focus escaped to, or "nothing" when no
                // widget has focus.
                QVERIFY2(positionScreen()->isAncestorOf(QApplication::focusWidget()),
                         qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "nothing"));
            }
            // Escape goes to the widget focused inside the position screen, or to the screen
            // itself when none is.
            if (byEscape)
                QTest::keyClick(positionScreen()->focusWidget() ? positionScreen()->focusWidget() : positionScreen(),
                                Qt::Key_Escape);
            else
                QTest::mouseClick(positionScreen()->findChild<QPushButton *>(QStringLiteral("exitButton")), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!positionScreen(), 30000);
            QVERIFY(download && download->isVisible());
            // Checked with endsWith, because earlier status lines may come before these two
            // closing lines.
            QVERIFY2(download->statusText().endsWith(
                         "No position was entered, so no forecast was requested.\nNo new forecast: it was cancelled.\n"),
                     qPrintable(download->statusText()));
            // Connect stays enabled after an exit, which is what lets the next round ask again.
            QVERIFY(app.probe().button(QStringLiteral("Connect"))->isEnabled());
            // Done may appear only after the status has been written, so it is polled.
            QTRY_VERIFY_WITH_TIMEOUT(app.probe().button(QStringLiteral("Done")), 30000);
            if (round == 1)
                QVERIFY(Screenshots::save(delegate.window(),
                                          inPopover ? QStringLiteral("weather-position-left-popover") : QStringLiteral("weather-position-left"),
                                          Idiom(idiom)));
        }
        // After two rounds without a position, no compressed request has been written.
        QVERIFY(!QFile::exists(QDir(delegate.applicationSupportDirectory()).filePath(WeatherFiles::compressedRequest)));
        QVERIFY(app.probe().pressButton(QStringLiteral("Done")));
        // Done must delete the download screen, which the QPointer observes, and return the
        // application to the home screen with no popover left.
        QTRY_VERIFY_WITH_TIMEOUT(!download, 30000);
        QVERIFY(!delegate.pop());
        QCOMPARE(delegate.navigationController()->topViewController(), delegate.homeViewController());
    }

    void oldForecastAsksFirst()
    {
        LaunchedApp app;
        AppDelegate_iPhone &delegate = launchWithAccount(app);
        const QString support = delegate.applicationSupportDirectory();
        WeatherDatabase db(WeatherDatabase::pathIn(support));
        QVERIFY(db.open() && db.seedIfEmpty());
        // This slot builds the same state as storeForecast with an age of two days, inline.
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
        // The three choices are compared in order.
        QCOMPARE(app.probe().alertButtonTitles(), (QStringList{"Cancel", "Download", "Continue"}));
        QVERIFY(app.probe().pressAlertButton(QStringLiteral("Download")));
        // Download presents a screen from the main navigation controller; the check only waits for
        // one to appear.
        QTRY_VERIFY_WITH_TIMEOUT(delegate.navigationController()->presentedViewController(), 30000);
    }
};

QTEST_MAIN(WeatherEntryTest)
#include "tst_weatherentry.moc"
