/*
 * Drives the weatherFetchCommander screen from start to finish against a fake relay, and in some
 * tests a fake AT device, inside a WeatherScreenFixture. The Screen helper seeds the database,
 * sets a last known position of -33.9, 18.4 and presents the screen. It also offers small helpers:
 * serve sets the relay's reply, waitForDoneItem waits for the left bar item to become Done or
 * Cancel, and hasLine matches whole lines of the status log. Tests press Connect, Cancel or Done,
 * then check the log's last line, the stored files, the relay transcripts and any alerts. Most
 * checks poll with qWaitFor because the update finishes asynchronously.
 */
#include "WeatherScreenFixture.h"

#include "fakes/FakeAtDevice.h"
#include "support/AtDialProfile.h"
#include "platform/PropertyList.h"
#include "screens/weather/weatherFetchCommander.h"
#include "support/Screenshots.h"
#include "support/UiProbe.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"

#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTcpServer>
#include <QThreadPool>

// The weather download screen from Connect to Done: the request, the link,
// the exchange against the fake relay, the stored forecast, and cancel and
// close at each step.
class TestWeatherDownload : public QObject
{
    Q_OBJECT

    struct Screen
    {
        WeatherScreenFixture f;
        // Held as a QPointer because closedScreenLeavesTheHangUpToTheKeeper deletes the screen;
        // leftItem checks it before use.
        QPointer<weatherFetchCommander> screen;

        explicit Screen(Idiom idiom = Idiom::Phone, bool seed = true)
            : f(idiom)
        {
            // Without the seed there is no weather database, which the nodb and folder cases rely
            // on.
            if (seed)
                WeatherFixture::seed(f.dir.path());
            f.defaults.set(WeatherDefaultKeys::lastKnownLatitude, -33.9);
            f.defaults.set(WeatherDefaultKeys::lastKnownLongitude, 18.4);
            // Together with the defaults above, this gives the Current Location station a position
            // to ask for.
            f.foundLocation = true;
            screen = new weatherFetchCommander(f.services());
            f.navigation->presentViewController(new NavigationController(screen), false);
            // Lets the presentation take effect before a test presses anything.
            QCoreApplication::processEvents();
        }
        // Waits for the work queued on the global thread pool, so none of it is still running when
        // the fixture is destroyed.
        ~Screen() { QThreadPool::globalInstance()->waitForDone(); }

        void serve(const QByteArray &reply)
        {
            // Sets the reply the fake relay gives to the weather request of the fixture user's
            // account.
            f.relay.updateAccount(WeatherFixture::user, [&](FakeRelayAccount &a) { a.weatherReply = reply; });
        }
        QString leftItem() const
        {
            // The left bar item's objectName, "done" or "cancel" in these tests, or an empty
            // string once the screen or the item is gone.
            return screen && screen->leftBarButtonItem() ? screen->leftBarButtonItem()->objectName() : QString();
        }
        bool waitForDoneItem(const QString &kind = QStringLiteral("done"))
        {
            return QTest::qWaitFor([&] { return leftItem() == kind; }, 30000);
        }
        // Connect, with a relay that takes the request and never answers it.
        bool connectWithTheReplyHeldBack()
        {
            serve(WeatherFixture::reply({"Home"}));
            FakeRelayFaults faults;
            // The relay takes the wx command but never answers it, so the session stays open until
            // the test cancels or closes the screen. The wait ends once login has been logged.
            faults.unanswered = {"wx"};
            f.relay.setFaults(faults);
            screen->connectButton()->trigger();
            return QTest::qWaitFor([&] { return screen->statusText().contains("Logged onto the server."); }, 30000);
        }
        // The active profile: the AT device dials.
        void dialThrough(const FakeAtDevice &device)
        {
            dialThroughFakeAtDevice(f.defaults, device.port());
        }
        bool hasLine(const QString &line) const
        {
            // The leading newline lets the first log line match. The newlines on both sides make
            // only a whole line match, so a line counts only once its newline has been written.
            const QString log = QLatin1Char('\n') + screen->statusText();
            return log.contains(QLatin1Char('\n') + line + QLatin1Char('\n'));
        }
    };

private Q_SLOTS:
    void directUpdateStoresForecastAndShowsIt()
    {
        Screen s;
        s.serve(WeatherFixture::reply({QStringLiteral("Current Location"), QStringLiteral("Home")}));
        QVERIFY(s.hasLine("Click 'Connect' to begin the process of fetching new weather data"));
        s.screen->connectButton()->trigger();
        // Connect is disabled as soon as it is pressed, before any reply arrives.
        QVERIFY(!s.screen->connectButton()->isEnabled());
        // The device moves while the forecast for where it was is on its way.
        s.f.defaults.set(WeatherDefaultKeys::lastKnownLatitude, 10.0);
        QVERIFY(s.waitForDoneItem());
        QVERIFY2(s.screen->haveFile(), qPrintable(s.screen->statusText()));
        QCOMPARE(s.f.relay.transcripts().size(), 1); // exactly one exchange
        QVERIFY(s.hasLine("\nParsing of new weather data is complete."));
        // Each station's forecast keeps the position it was asked for.
        const QVariantMap stored = PropertyList::read(s.f.file("weather_stations.plist")).value_or(QVariant()).toMap();
        const QVariantMap current = stored.value("Current Location").toMap();
        // -33.9, 18.4 were the defaults when Connect was pressed, not the 10.0 latitude set
        // afterwards.
        QCOMPARE(current.value(ForecastKeys::latitude).toDouble(), -33.9);
        QCOMPARE(current.value(ForecastKeys::longitude).toDouble(), 18.4);
        QCOMPARE(stored.value("Home").toMap().value(ForecastKeys::latitude).toDouble(), 51.5);
        QVERIFY(current.value("TMP").toList().size() > 1);
        QCOMPARE(s.f.defaults.string(WeatherDefaultKeys::lastWeatherUpdateDate), "2014-03-01T06:00:00");
        const QJsonObject request = WeatherFixture::request(s.f.relay.account(WeatherFixture::user)->weatherRequests[0]);
        // The request names both active stations.
        QCOMPARE(request.value("STATIONS").toArray().size(), 2);
        QVERIFY(Screenshots::save(&s.f.window, QStringLiteral("weather-download-done"), Idiom::Phone));

        // Done after a forecast shows it once, counted by the fixture's forecastShown, and
        // dismisses the presented screen.
        s.screen->leftBarButtonItem()->trigger();
        QVERIFY(QTest::qWaitFor([&] { return s.f.forecastShown == 1; }, 30000));
        QVERIFY(!s.f.navigation->presentedViewController());
    }

    void screenshotsDuringAndAfter_data()
    {
        QTest::addColumn<int>("idiom");
        QTest::newRow("phone") << int(Idiom::Phone);
        QTest::newRow("tablet") << int(Idiom::Tablet);
    }
    void screenshotsDuringAndAfter()
    {
        QFETCH(int, idiom);
        Screen s{Idiom(idiom)};
        // The relay stalls partway through sending the reply, so the first screenshot catches the
        // transfer while it is running.
        s.serve(WeatherFixture::reply({QStringLiteral("Home")}, 169, 1));
        FakeRelayFaults faults;
        faults.stallWeatherAfter = 40;
        s.f.relay.setFaults(faults);
        s.screen->connectButton()->trigger();
        QVERIFY(QTest::qWaitFor([&] { return s.screen->statusText().contains("sending the file"); }, 30000));
        QVERIFY(Screenshots::save(&s.f.window, QStringLiteral("weather-download-running"), Idiom(idiom)));
        // The stalled reply ends the session; the old forecast stays absent.
        QVERIFY(s.waitForDoneItem());
        QVERIFY(!s.screen->haveFile());
        QVERIFY(!QFile::exists(s.f.file("weather_stations.plist")));
        QVERIFY(Screenshots::save(&s.f.window, QStringLiteral("weather-download-after"), Idiom(idiom)));
        // Done without a forecast goes back home.
        s.screen->leftBarButtonItem()->trigger();
        QVERIFY(QTest::qWaitFor([&] { return !s.f.navigation->presentedViewController(); }, 30000));
        // Done without a file dismisses the screen but shows no forecast.
        QCOMPARE(s.f.forecastShown, 0);
    }

    void failuresBeforeTheLink_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("line");
        QTest::newRow("no database") << "nodb" << "failed to open the weather station database?";
        QTest::newRow("database unreadable") << "folder" << "failed to open the weather station database?";
        QTest::newRow("no located station") << "unlocated" << "\nNo weather locations are availble or active.";
        QTest::newRow("no link") << "unreachable" << "\nCannot connect to the device?";
    }
    void failuresBeforeTheLink()
    {
        QFETCH(QString, setup);
        QFETCH(QString, line);
        // The nodb and folder cases skip the seed, so there is no usable database file.
        Screen s(Idiom::Phone, setup != "nodb" && setup != "folder");
        if (setup == "nodb") {
            // Nothing to open, and nothing made by trying.
        } else if (setup == "folder") {
            // A folder where the database would be: it cannot be opened.
            QDir().mkpath(s.f.file("weather.sqldb"));
        } else if (setup == "unlocated") {
            // Turning off station 1 and removing both the last known latitude and the found
            // location leaves no station with a position to request.
            WeatherDatabase db(WeatherDatabase::pathIn(s.f.dir.path()));
            QVERIFY(db.open());
            QVERIFY(db.setStationActive(1, false));
            s.f.defaults.remove(WeatherDefaultKeys::lastKnownLatitude);
            s.f.foundLocation = false;
        } else {
            s.f.reachability->set(QStringLiteral("127.0.0.1"), false);
        }
        s.screen->connectButton()->trigger();
        // Done cancels first; tapped, it closes everything and comes back as Done.
        QVERIFY(s.waitForDoneItem(QStringLiteral("cancel")));
        QVERIFY2(s.hasLine(line), qPrintable(s.screen->statusText()));
        QVERIFY(s.screen->isCancelled());
        // No request file is written and no relay transcript exists, because every case fails
        // before the link.
        QVERIFY(!QFile::exists(s.f.file("weather.json.bz2")));
        QVERIFY(s.f.relay.transcripts().isEmpty());
        // Trying to open a missing database must not create the file.
        if (setup == "nodb")
            QVERIFY(!QFile::exists(s.f.file("weather.sqldb")));
        s.screen->leftBarButtonItem()->trigger();
        QVERIFY(s.waitForDoneItem());
        // No forecast came: Connect tries again on the same screen, and
        // fails the same way.
        QVERIFY(s.screen->connectButton()->isEnabled());
        s.screen->connectButton()->trigger();
        // A failed update does not count as up to date, so the second Connect is not ignored.
        QVERIFY(!s.hasLine("Ignoring request since weather is either up to date or transfer cancelled"));
        // Counting the line plus its newline checks that the same failure line appears exactly
        // twice, once per attempt.
        QVERIFY(QTest::qWaitFor([&] { return s.screen->statusText().count(line + u'\n') == 2; }, 30000));
        QVERIFY(s.waitForDoneItem(QStringLiteral("cancel")));
        s.screen->leftBarButtonItem()->trigger();
        QVERIFY(s.waitForDoneItem());
        // With nothing running, the second Done dismisses the screen.
        s.screen->leftBarButtonItem()->trigger();
        QVERIFY(QTest::qWaitFor([&] { return !s.f.navigation->presentedViewController(); }, 30000));
    }

    // Every way an update can end: its last line says whether a forecast
    // came and, when not, why; the bar is full only with a forecast; without
    // one Connect is offered again, and once the fault is gone it fetches
    // the forecast on the same screen.
    void everyWayAnUpdateEnds_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("ending");
        QTest::newRow("forecast came") << "forecast" << "A new forecast has arrived.";
        QTest::newRow("reply unusable")
            << "unusable" << "No new forecast: the relay's reply could not be used; the last forecast is kept.";
        QTest::newRow("no internet") << "no internet"
                                     << "No new forecast: there is no internet connection to the relay.";
        QTest::newRow("no device") << "no device" << "No new forecast: the satellite device cannot be reached.";
        QTest::newRow("link did not come up") << "no carrier" << "No new forecast: the satellite link did not come up.";
        QTest::newRow("no relay answered") << "no relay" << "No new forecast: no relay answered.";
        QTest::newRow("password refused")
            << "password" << "No new forecast: the relay refused the user name or password.";
        QTest::newRow("no password saved")
            << "no password" << "No new forecast: no password is saved for the account.";
        QTest::newRow("link went down") << "cut" << "No new forecast: the link went down.";
        QTest::newRow("timed out") << "stall" << "No new forecast: the relay stopped answering.";
        QTest::newRow("cancelled") << "cancel" << "No new forecast: it was cancelled.";
        QTest::newRow("request not prepared")
            << "no stations" << "No new forecast: what was to be sent could not be prepared.";
    }

    void everyWayAnUpdateEnds()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, ending);
        Screen s;
        s.serve(WeatherFixture::reply({QStringLiteral("Current Location"), QStringLiteral("Home")}));
        // Saved so these defaults can be restored once the fault is mended.
        const QVariant profile = s.f.defaults.object(QStringLiteral("connectionSettings"));
        const QVariant server = s.f.defaults.object(QStringLiteral("serverSettings"));
        FakeAtDevice device;
        FakeRelayFaults faults;
        if (scenario == QLatin1String("unusable")) {
            // The same reply that refusedReplyAlertsAndKeepsOldForecast serves: one the screen
            // cannot use.
            s.serve(R"({"ref_time":"2014-03-01T06:00:00","interval":0,"Home":{"TMP":[1,2]}})");
        } else if (scenario == QLatin1String("no internet")) {
            s.f.reachability->set(QStringLiteral("127.0.0.1"), false);
        } else if (scenario == QLatin1String("no device")) {
            // A profile that selects the AT protocol with no fake device listening, so the device
            // cannot be reached.
            s.f.defaults.set(QStringLiteral("connectionSettings"),
                             QVariantMap{{"name", "AT"}, {"settings", QVariantMap{{"index", 2}, {"ipproto", "at"}}}});
        } else if (scenario == QLatin1String("no carrier")) {
            QVERIFY(device.listen());
            FakeAtDeviceScript script;
            // The fake device answers the dial with NO CARRIER, so the link never comes up.
            script.dialReply = "NO CARRIER";
            device.setScript(script);
            s.dialThrough(device);
        } else if (scenario == QLatin1String("no relay")) {
            // Binding a listener and closing it yields a local port that nothing listens on, so no
            // relay answers.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            const quint16 port = closed.serverPort();
            closed.close();
            s.f.defaults.set(QStringLiteral("serverSettings"),
                             QVariantMap{{"ipaddress", "127.0.0.1"}, {"port", int(port)}});
        } else if (scenario == QLatin1String("password")) {
            // The relay's account now expects a different password from the one the screen sends.
            s.f.relay.updateAccount(WeatherFixture::user, [](FakeRelayAccount &a) { a.password = QStringLiteral("other"); });
        } else if (scenario == QLatin1String("no password")) {
            // With no password saved, the update must stop before placing any call.
            s.f.password.clear();
        } else if (scenario == QLatin1String("cut")) {
            // The relay closes the connection on the wx command.
            faults.closedOn = {"wx"};
        } else if (scenario == QLatin1String("stall")) {
            faults.stallWeatherAfter = 40;
        } else if (scenario == QLatin1String("cancel")) {
            // With wx unanswered, the update hangs after login until the test presses Cancel on
            // the left bar item.
            faults.unanswered = {"wx"};
        } else if (scenario == QLatin1String("no stations")) {
            // As in failuresBeforeTheLink, no active station has a position, so no request can be
            // built.
            WeatherDatabase db(WeatherDatabase::pathIn(s.f.dir.path()));
            QVERIFY(db.open());
            QVERIFY(db.setStationActive(1, false));
            s.f.defaults.remove(WeatherDefaultKeys::lastKnownLatitude);
            s.f.foundLocation = false;
        }
        s.f.relay.setFaults(faults);

        s.screen->connectButton()->trigger();
        if (scenario == QLatin1String("cancel")) {
            QVERIFY(QTest::qWaitFor([&] { return s.screen->statusText().contains("Logged onto the server."); }, 30000));
            s.screen->leftBarButtonItem()->trigger();
        }
        // Each scenario must end the log with its own last line. The longer wait leaves time for
        // the stall and the cut link to end the session.
        QVERIFY(QTest::qWaitFor([&] { return s.screen->statusText().endsWith(ending + u'\n'); }, 60000));
        const bool forecast = scenario == QLatin1String("forecast");
        QCOMPARE(s.screen->haveFile(), forecast);
        // The progress bar is full only when a forecast came and is at 0 otherwise. Connect stays
        // disabled only after a forecast.
        QCOMPARE(s.screen->progressView()->value(), forecast ? s.screen->progressView()->maximum() : 0);
        QCOMPARE(s.screen->connectButton()->isEnabled(), !forecast);
        QVERIFY(s.screen->leftBarButtonItem());
        if (scenario == QLatin1String("no password")) {
            // No call was placed, and the device is not blamed.
            QVERIFY(s.f.relay.transcripts().isEmpty());
            QVERIFY2(!s.screen->statusText().contains(QStringLiteral("Cannot connect to the device?")),
                     qPrintable(s.screen->statusText()));
        }
        // These cases are not retried: the forecast already came, or the unusable reply or the
        // missing stations would still be in place.
        if (forecast || scenario == QLatin1String("unusable") || scenario == QLatin1String("no stations"))
            return;

        // The fault mended, Connect on the same screen brings the forecast.
        s.f.relay.setFaults({});
        s.f.reachability->set(QStringLiteral("127.0.0.1"), true);
        s.f.relay.updateAccount(WeatherFixture::user,
                                [](FakeRelayAccount &a) { a.password = WeatherFixture::password; });
        s.f.password = WeatherFixture::password;
        s.f.defaults.set(QStringLiteral("connectionSettings"), profile);
        s.f.defaults.set(QStringLiteral("serverSettings"), server);
        // Waits for the earlier relay session to finish, so the retry does not overlap it.
        QVERIFY(QTest::qWaitFor([&] { return s.f.relay.transcripts().isEmpty() || s.f.relay.transcripts().last().finished; },
                                30000));
        s.screen->connectButton()->trigger();
        QVERIFY(!s.screen->connectButton()->isEnabled());
        QVERIFY2(QTest::qWaitFor([&] { return s.screen->statusText().endsWith("A new forecast has arrived.\n"); }, 60000),
                 qPrintable(s.screen->statusText()));
        QVERIFY(s.screen->haveFile());
        QCOMPARE(s.screen->progressView()->value(), s.screen->progressView()->maximum());
        QVERIFY(s.waitForDoneItem());
    }

    // The log names the connection the update uses, and no line ends in a
    // label with nothing after it.
    void logSaysWhichConnection_data()
    {
        QTest::addColumn<QVariant>("profileName");
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("no type chosen yet")
            << QVariant() << QString()
            << QStringList{"no connection type is chosen: the relay is reached over the internet"}
            << QStringList{"connection type is", "connection protocol is"};
        QTest::newRow("the internet chosen")
            << QVariant("Internet") << "network"
            << QStringList{"connection type is Internet", "connection protocol is network"}
            << QStringList{"no connection type is chosen: the relay is reached over the internet"};
    }

    void logSaysWhichConnection()
    {
        QFETCH(QVariant, profileName);
        QFETCH(QString, protocol);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, absent);
        Screen s;
        // Before a configuration is installed (or when its install failed) no
        // profile is named, and the link is direct.
        QVariantMap profile = s.f.defaults.dictionary(QStringLiteral("connectionSettings"));
        QVariantMap settings = profile.value("settings").toMap();
        settings.remove("ipproto");
        if (!protocol.isEmpty())
            settings.insert("ipproto", protocol);
        profile.insert("settings", settings);
        profile.remove("name");
        if (profileName.isValid())
            profile.insert("name", profileName);
        s.f.defaults.set(QStringLiteral("connectionSettings"), profile);
        s.serve(WeatherFixture::reply({QStringLiteral("Current Location"), QStringLiteral("Home")}));
        s.screen->connectButton()->trigger();
        QVERIFY(s.waitForDoneItem());
        QVERIFY2(s.screen->haveFile(), qPrintable(s.screen->statusText()));
        for (const QString &line : lines)
            QVERIFY2(s.hasLine(line), qPrintable(line));
        // Lines are trimmed before both checks, so trailing spaces cannot hide a dangling " is" or
        // an absent line.
        const QStringList log = s.screen->statusText().split(u'\n');
        for (const QString &line : log) {
            QVERIFY2(!absent.contains(line.trimmed()), qPrintable(line));
            QVERIFY2(!line.trimmed().endsWith(QLatin1String(" is")), qPrintable(line));
        }
    }

    void refusedReplyAlertsAndKeepsOldForecast()
    {
        Screen s;
        const QVariantMap old{{"Home", QVariantMap{{"TMP", QVariantList{1}}}}};
        // An earlier forecast is written first, to check that a refused reply leaves it as it was.
        QVERIFY(PropertyList::write(s.f.file("weather_stations.plist"), old));
        s.serve(R"({"ref_time":"2014-03-01T06:00:00","interval":0,"Home":{"TMP":[1,2]}})");
        s.screen->connectButton()->trigger();
        UiProbe probe(&s.f.window);
        QVERIFY(QTest::qWaitFor([&] { return probe.alert() != nullptr; }, 30000));
        QCOMPARE(probe.alert()->title(), QStringLiteral("Uh oh!"));
        // The message begins with fixed text, followed by the details of the failure.
        QVERIFY(probe.alert()->message().startsWith("a problem has occurred during processing the weather file: "));
        QCOMPARE(PropertyList::read(s.f.file("weather_stations.plist")).value_or(QVariant()).toMap(), old);
        QVERIFY(probe.pressAlertButton("Ok"));
        QVERIFY(QTest::qWaitFor([&] { return !s.f.navigation->presentedViewController(); }, 30000));
    }

    void newParametersAlert()
    {
        Screen s;
        QJsonObject update;
        // The Update object lists every seeded parameter with its label, description and units,
        // plus one new code, SNOD. The relay's list therefore adds exactly one parameter and
        // raises the alert.
        for (const WeatherParameter &p : WeatherDatabase::seedParameters())
            update.insert(p.code, QJsonArray{p.label, p.description, p.units});
        update.insert("SNOD", QJsonArray{"Snow depth", "depth of snow", "m"});
        s.serve(WeatherFixture::reply({"Home"}, 9, 3, QJsonObject{{"Update", update}}));
        s.screen->connectButton()->trigger();
        UiProbe probe(&s.f.window);
        QVERIFY(QTest::qWaitFor([&] { return probe.alert() != nullptr; }, 30000));
        QCOMPARE(probe.alert()->title(), QStringLiteral("Updated Parameters"));
        QVERIFY(probe.pressAlertButton("Ok"));
        // Once the alert is dismissed, the update still runs through to Done.
        QVERIFY(s.waitForDoneItem());
    }

    // Cancel while the relay holds the reply back: the session ends, nothing
    // is stored, the caller reloads, and a second cancel only closes.
    void cancelDuringExchange()
    {
        Screen s;
        int reloads = 0;
        // The callback counts reloads of the calling screen.
        s.screen->setCallingVC(s.f.home, [&] { ++reloads; });
        QVERIFY(s.connectWithTheReplyHeldBack());
        s.screen->cancel();
        // The first cancel reloads the caller once and ends the session without storing a
        // forecast.
        QCOMPARE(reloads, 1);
        QVERIFY(s.waitForDoneItem());
        QVERIFY(!s.screen->haveFile());
        QVERIFY(!QFile::exists(s.f.file("weather_stations.plist")));
        s.screen->cancel(); // twice: closes only
        QVERIFY(s.waitForDoneItem());
    }

    // The position screen left without a position: nothing is asked of the
    // relay, the update ends with its last line on this screen, the forecast
    // screen that opened it shows its forecast again, and Connect asks anew.
    void positionNotGivenEndsTheUpdate()
    {
        WeatherScreenFixture f;
        QVERIFY(WeatherFixture::seed(f.dir.path()));
        int asked = 0;
        WeatherScreenServices services = f.services();
        // Replaces askForPosition: it counts each request and queues cancelAndExit, so the cancel
        // runs after this returns true, as when the position screen is left without a position.
        services.askForPosition = [&asked](weatherFetchCommander *screen) {
            ++asked;
            QMetaObject::invokeMethod(screen, &weatherFetchCommander::cancelAndExit, Qt::QueuedConnection);
            return true;
        };
        QPointer<weatherFetchCommander> screen = new weatherFetchCommander(services);
        int reloads = 0;
        screen->setCallingVC(f.home, [&] { ++reloads; });
        f.navigation->presentViewController(new NavigationController(screen), false);
        const QString ending =
            QStringLiteral("No position was entered, so no forecast was requested.\nNo new forecast: it was cancelled.\n");
        // Two rounds check that Connect asks again each time: after round n, the ending, the ask
        // and the reload have each happened n times.
        for (int round = 1; round <= 2; ++round) {
            screen->connectButton()->trigger();
            QVERIFY(QTest::qWaitFor([&] { return screen->statusText().count(ending) == round; }, 30000));
            QCOMPARE(asked, round);
            QCOMPARE(reloads, round);
            QVERIFY(screen->connectButton()->isEnabled());
            QVERIFY(QTest::qWaitFor([&] { return screen->leftBarButtonItem()->objectName() == "done"; }, 30000));
        }
        // No relay session was opened, no request file was written, and the screen is still
        // presented.
        QVERIFY(f.relay.transcripts().isEmpty());
        QVERIFY(!QFile::exists(f.file("weather.json.bz2")));
        QVERIFY(f.navigation->presentedViewController());
    }

    // Closing the screen in the middle (a dismissed popover, a closed window)
    // ends the exchange; nothing is stored for a screen that has gone.
    void closedScreenEndsTheSession()
    {
        Screen s;
        QVERIFY(s.connectWithTheReplyHeldBack());
        // Dismissing the popover cancels at once. The relay then sees the session finish, and
        // nothing is stored.
        s.screen->didDismissPopover();
        QVERIFY(s.screen->isCancelled());
        QVERIFY(QTest::qWaitFor([&] { return s.f.relay.transcripts().value(0).finished; }, 30000));
        QVERIFY(!QFile::exists(s.f.file("weather_stations.plist")));
    }

    // A device profile: the AT device dials, the exchange runs over the link,
    // and Done comes only after the device hung up, telling a screen reader
    // what the download came to.
    void throughAnAtDevice()
    {
        Screen s;
        FakeAtDevice device;
        QVERIFY(device.listen());
        // The fixture's active profile now dials through the fake device's port.
        s.dialThrough(device);
        s.serve(WeatherFixture::reply({"Current Location", "Home"}));
        s.screen->connectButton()->trigger();
        QVERIFY(s.waitForDoneItem());
        const QString ending = QStringLiteral("A new forecast has arrived.");
        // The Done item's accessible description carries the log's last line for screen readers.
        QCOMPARE(s.screen->leftBarButtonItem()->accessibleDescription(), ending);
        QVERIFY2(s.screen->haveFile(), qPrintable(s.screen->statusText()));
        // The dial command and the ATH0 hang-up must both reach the device. The relay session must
        // open with the login line, followed by the wx request.
        QVERIFY(device.commands().contains("ATD00881612345678"));
        QVERIFY(device.commands().contains("ATH0"));
        QVERIFY(s.hasLine("We are finished with the phone"));
        QVERIFY(s.f.relay.transcripts().value(0).fromClient.startsWith("login sailor s3cret i2.1 2 0\r\nwx "));
    }

    // The device does not confirm the hang-up while the screen is open, after
    // a forecast came or after Cancel: the last line and an alert with the
    // dialer's last lines say that the call may still be up and billed.
    void unconfirmedHangUpIsTold_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("ending");
        QTest::newRow("forecast came") << false << "A new forecast has arrived.";
        QTest::newRow("cancelled") << true << "No new forecast: it was cancelled.";
    }

    void unconfirmedHangUpIsTold()
    {
        QFETCH(bool, cancel);
        QFETCH(QString, ending);
        Screen s;
        FakeAtDevice device;
        QVERIFY(device.listen());
        FakeAtDeviceScript script;
        // The device answers every ATH with ERROR, so the hang-up is never confirmed and the call
        // stays up.
        script.replies["ATH"] = {"ERROR"};
        device.setScript(script);
        s.dialThrough(device);
        if (cancel) {
            QVERIFY(s.connectWithTheReplyHeldBack());
            s.screen->cancel();
        } else {
            s.serve(WeatherFixture::reply({"Current Location", "Home"}));
            s.screen->connectButton()->trigger();
        }
        QVERIFY(s.waitForDoneItem());
        // The warning is appended to the same last line, right after the ending.
        QVERIFY2(s.screen->statusText().endsWith(ending + QStringLiteral(
                     " The device did not confirm that the call ended; it may still be up and billed. Turn the "
                     "device off to end it.\n")),
                 qPrintable(s.screen->statusText()));
        // Without a confirmed hang-up, the line about being finished with the phone is not logged.
        QVERIFY(!s.hasLine("We are finished with the phone"));
        QCOMPARE(s.screen->haveFile(), !cancel);
        // The fake device still has the call up.
        QVERIFY(device.callUp());
        const UiProbe probe(&s.f.window);
        QVERIFY(QTest::qWaitFor([&] { return probe.alert() != nullptr; }, 30000));
        QCOMPARE(probe.alert()->title(), QStringLiteral("Hang-up not confirmed"));
        // The alert's message ends with the dialer's last line.
        QVERIFY2(probe.alert()->message().endsWith(
                     QStringLiteral("\n--> Error during disconnect; turn off the phone manually!")),
                 qPrintable(probe.alert()->message()));
        // The screenshot is taken only in the forecast case.
        if (!cancel)
            QVERIFY(Screenshots::save(&s.f.window, QStringLiteral("weather-download-hangup-unconfirmed"), Idiom::Phone));
        QVERIFY(probe.pressAlertButton(QStringLiteral("Ok")));
        QVERIFY(s.waitForDoneItem());
    }

    // A screen closed while its link is up: the keeper takes the driver over
    // and lets it go only once the device has hung up.
    void closedScreenLeavesTheHangUpToTheKeeper()
    {
        Screen s;
        FakeAtDevice device;
        QVERIFY(device.listen());
        s.dialThrough(device);
        QVERIFY(s.connectWithTheReplyHeldBack());
        QVERIFY(device.commands().contains("ATD00881612345678"));
        // Deleting the screen while the link is up hands the driver to the keeper. The keeper
        // holds it until the device hangs up and then releases it, so its count goes from 1 to 0.
        delete s.screen;
        QCOMPARE(s.f.keeper->count(), 1u);
        QTRY_COMPARE_WITH_TIMEOUT(s.f.keeper->count(), 0u, 30000);
        QVERIFY(device.commands().contains("ATH0"));
        QVERIFY(QTest::qWaitFor([&] { return s.f.relay.transcripts().value(0).finished; }, 30000));
        QVERIFY(!QFile::exists(s.f.file("weather_stations.plist")));
    }
};

QTEST_MAIN(TestWeatherDownload)
#include "tst_weatherdownload.moc"
