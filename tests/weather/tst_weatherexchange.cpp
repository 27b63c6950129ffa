/*
 * Tests the weather session from end to end. Each test builds a Run, which starts a fake relay
 * with one account and points the defaults at its port. The test seeds the support folder, writes
 * a compressed request, and drives a socketForWeather session from log-on until the commander
 * counts a finished transfer. Checks cover the bytes each side sent in the relay's transcript, the
 * files left behind, the defaults and the stored station plist, and the outcomes the reply
 * processor reports. Fault rows show that a failed session ends once and keeps the old forecast;
 * other tests cover a released commander, the relay simulator, the made-up forecast and the reply
 * header parser.
 */
#include "WeatherFixture.h"

#include "fakes/FakeCommander.h"
#include "fakes/MadeUpForecast.h"
#include "fakes/RelaySimulator.h"
#include "support/TestFiles.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "relay/socketForWeather.h"
#include "weather/WeatherReplyProcessor.h"
#include "weather/WeatherRequest.h"

#include <QTest>
#include <QTimeZone>

// A stalled relay is given up after its time-out: the profile's 5 s become
// 2 s, far beyond any healthy reply on a loaded machine.
constexpr double kTimeoutScale = 0.4;

// The weather session against the fake relay, byte for byte: log-on, "wx"
// with the compressed request, the reply header and body, "BYE"; and what is
// stored after each way it can end.
class TestWeatherExchange : public QObject
{
    Q_OBJECT

    struct Run
    {
        // Declared first because members start in declaration order: defaults below builds its
        // path from dir, so dir must exist before it.
        QTemporaryDir dir;
        UserDefaults defaults{dir.filePath(QStringLiteral("defaults.plist"))};
        // The short version string reaches the wire as "i2.1" in the log-on line that the direct
        // exchange test expects.
        Bundle bundle{{}, {{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("2.1")}}};
        FakeRelay relay;
        // Run holds the only strong reference, so the commander stays alive for the whole
        // exchange; releasing it cancels the session, as the vanished-commander test shows.
        std::shared_ptr<FakeCommander> commander = std::make_shared<FakeCommander>();
        // Filled by the processor's callback in exchange(); tests wait on it on its own, because a
        // finished transfer can be counted before the reply has been processed.
        QList<WeatherReplyOutcome> outcomes;
        // Kept in Run so the session outlives the exchange() call that starts it.
        std::shared_ptr<socketForWeather> session;

        Run()
        {
            // Must listen before the constructor asks for the port to write into the defaults.
            relay.listen();
            relay.addAccount(WeatherFixture::user, WeatherFixture::password);
            // Reads may wait 200 ms: enough on a loaded machine, short for a stall.
            WeatherFixture::pointAtRelay(defaults, relay.port(), 10);
        }
        QString support() const { return dir.path(); }
        QString file(const QString &name) const { return QDir(dir.path()).filePath(name); }

        // Opens the seeded database in the support folder, builds the request JSON with a reporter
        // that does nothing, then writes it next to the database. This returns true only if all
        // three steps succeed; the && stops early, so a failed open or build never writes a file.
        bool buildRequest()
        {
            WeatherDatabase db(WeatherDatabase::pathIn(support()));
            QJsonObject request;
            return db.open()
                   && WeatherRequest::build(db, defaults, [](const QString &) {}, &request)
                          == WeatherRequest::Outcome::Built
                   && WeatherRequest::write(request, support()) == WeatherRequest::Outcome::Built;
        }

        // Makes a fresh processor and session on each call, logs on with the given password and
        // waits up to 30 s for the commander to count a finished transfer. The result says only
        // that the session ended, not that a forecast was stored.
        bool exchange(const QString &pass = WeatherFixture::password)
        {
            auto processor = std::make_shared<WeatherReplyProcessor>(
                defaults, support(), [this](const WeatherReplyOutcome &o) { outcomes.append(o); }, 50);
            // The timing pairs 0.02 with kTimeoutScale, so a stalled read gives up long before the
            // 30 s wait below.
            session = socketForWeather::create(commander,
                                               RelayEnvironment{defaults, bundle, Timing{0.02, kTimeoutScale}, {}, support()},
                                               processor);
            session->logon(WeatherFixture::user, pass);
            return QTest::qWaitFor([&] { return commander->transferCompletes() > 0; }, 30000);
        }

        // QList::value(0) gives an empty transcript if the relay has recorded no connection, so
        // comparisons fail rather than crash.
        FakeRelayTranscript transcript() const { return relay.transcripts().value(0); }
        QByteArray request() const
        {
            const auto account = relay.account(WeatherFixture::user);
            // Gives the last request the relay stored for the user, or empty bytes when the
            // account is missing or has received none.
            return account && !account->weatherRequests.isEmpty() ? account->weatherRequests.last() : QByteArray();
        }
    };

private Q_SLOTS:
    void directExchangeBytesAndStoredForecast()
    {
        Run run;
        QVERIFY(WeatherFixture::seed(run.support()));
        run.defaults.set(WeatherDefaultKeys::lastKnownLatitude, -33.9);
        run.defaults.set(WeatherDefaultKeys::lastKnownLongitude, 18.4);
        const QByteArray reply = WeatherFixture::reply({QStringLiteral("Current Location"), QStringLiteral("Home")});
        run.relay.updateAccount(WeatherFixture::user, [&](FakeRelayAccount &a) { a.weatherReply = reply; });
        QVERIFY(run.buildRequest());
        const QByteArray sent = TestFiles::readFile(run.file(QStringLiteral("weather.json.bz2")));
        // "BZh" is the bzip2 stream header and the digit after it is the block size, so this shows
        // the written request is bzip2 data.
        QVERIFY(sent.startsWith("BZh3"));

        QVERIFY(run.exchange());
        QVERIFY(QTest::qWaitFor([&] { return !run.outcomes.isEmpty(); }, 30000));
        QCOMPARE(run.outcomes.first().result, WeatherReplyOutcome::Result::Stored);

        const FakeRelayTranscript t = run.transcript();
        // The client sends the log-on line, then "wx" with the compressed size and the raw
        // compressed bytes, then BYE. A 300-byte request, for example, gives "wx 300\r\n" followed
        // by those 300 bytes.
        QByteArray expected = "login sailor s3cret i2.1 0 0\r\nwx " + QByteArray::number(sent.size()) + "\r\n";
        expected += sent + "BYE\r\n";
        QCOMPARE(t.fromClient, expected);
        // The relay sends the reply bzip2-compressed, after a header naming the file and its byte
        // count that ends in a blank line, and after a CRLF left over from the log-on reply.
        const QByteArray body = Bzip2::compress(reply).data;
        QVERIFY(t.fromServer.contains("\r\nincoming_weather.bz2 " + QByteArray::number(body.size()) + "\r\n\r\n"
                                      + body));
        QCOMPARE(run.request(), sent);
        // The request file is gone once sent, and so are the reply files.
        QVERIFY(!QFile::exists(run.file(QStringLiteral("weather.json.bz2"))));
        QVERIFY(!QFile::exists(run.file(QStringLiteral("incoming_weather.bz2"))));
        QVERIFY(!QFile::exists(run.file(QStringLiteral("incoming_weather.json"))));

        // What the reply carried must land in the defaults: reference time, interval, day count
        // and version.
        QCOMPARE(run.defaults.string(WeatherDefaultKeys::lastWeatherUpdateDate),
                 QStringLiteral("2014-03-01T06:00:00"));
        QCOMPARE(run.defaults.integer(WeatherDefaultKeys::weatherInterval), 3);
        QCOMPARE(run.defaults.integer(WeatherDefaultKeys::weatherNumberOfDays), 5);
        QCOMPARE(run.defaults.string(WeatherDefaultKeys::weatherVersion), QStringLiteral("7"));
        const QVariantMap forecast
            = PropertyList::read(run.file(QStringLiteral("weather_stations.plist"))).value_or(QVariant()).toMap();
        QCOMPARE(forecast.keys(), (QStringList{"Current Location", "Home"}));
        // Five days at a 3-hour interval gives 5 * 24 / 3 = 40 steps, plus the starting point, so
        // 41 temperatures.
        QCOMPARE(forecast.value(QStringLiteral("Home")).toMap().value(QStringLiteral("TMP")).toList().size(), 41);
        QVERIFY(run.commander->hasLine(QStringLiteral("Logged onto the server.")));
        QVERIFY(run.commander->hasLine(QStringLiteral("\nParsing of new weather data is complete.")));
        // At least one progress report must reach 1.0, that is, a finished transfer.
        QVERIFY(run.commander->progress().contains(1.0f));
    }

    // Each way an exchange can fail: the session ends once, and the forecast
    // stored before stays as it was.
    void failures_data()
    {
        // A fault is encoded as a word, optionally with text after a colon; line is the message
        // the commander must show, and an empty line skips that check.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("line");
        QTest::newRow("log-on refused") << "refuse" << "failed to authenticate with the server.";
        // A refusal with custom text is turned into the longer message below, not the generic
        // authentication failure.
        QTest::newRow("log-on refused in lower case")
            << "refuse:err bad login\r\n\r\n"
            << "Failed to log on to the server: the server did not accept the user name or password; check them in "
               "the account settings";
        // The header as received: after the log-on reply's second line end.
        QTest::newRow("one-field header") << "header:1234\r\n\r\n"
                                          << "unable to parse server response \r\n1234\r\n\r\n";
        QTest::newRow("three-field header") << "header:a 12 3\r\n\r\n"
                                            << "unable to parse server response \r\na 12 3\r\n\r\n";
        // A negative size and a size above the cap are rejected the same way as a malformed
        // header.
        QTest::newRow("negative size") << "header:w -5\r\n\r\n"
                                       << "unable to parse server response \r\nw -5\r\n\r\n";
        QTest::newRow("size past the cap") << "header:w 99999999\r\n\r\n"
                                           << "unable to parse server response \r\nw 99999999\r\n\r\n";
        QTest::newRow("corrupt body") << "corrupt" << "Failed to uncompress the incoming weather file";
        // With no message to check, the stall must end through the session's own time-out, which
        // kTimeoutScale shortens.
        QTest::newRow("stalled body") << "stall" << "";
        QTest::newRow("not json") << "reply:{ not json" << "\nFailed to decode the incoming file, json error";
        // Both JSON rows parse but must still not replace the stored forecast; they are checked
        // only by what stays stored.
        QTest::newRow("zero interval") << "reply:{\"ref_time\":\"2014-03-02T00:00:00\",\"interval\":0}" << "";
        QTest::newRow("no reference time") << "reply:{\"interval\":3,\"Home\":{\"TMP\":[1,2]}}" << "";
    }
    void failures()
    {
        QFETCH(QString, fault);
        QFETCH(QString, line);
        Run run;
        QVERIFY(WeatherFixture::seed(run.support()));
        // A forecast stored by an earlier exchange.
        run.defaults.set(WeatherDefaultKeys::lastWeatherUpdateDate, QStringLiteral("2014-02-01T00:00:00"));
        run.defaults.set(WeatherDefaultKeys::weatherNumberOfDays, 5);
        run.defaults.set(WeatherDefaultKeys::weatherInterval, 3);
        const QVariantMap oldForecast{{QStringLiteral("Home"), QVariantMap{{QStringLiteral("TMP"), QVariantList{1}}}}};
        QVERIFY(PropertyList::write(run.file(QStringLiteral("weather_stations.plist")), oldForecast));

        QByteArray reply = WeatherFixture::reply({QStringLiteral("Home")});
        FakeRelayFaults faults;
        // "refuse:" and "header:" are both 7 characters and "reply:" is 6, so each mid() keeps
        // only the text after the colon.
        if (fault.startsWith(QLatin1String("refuse"))) {
            faults.refuseLogon = true;
            if (fault.startsWith(QLatin1String("refuse:")))
                faults.logonRefusal = fault.mid(7).toLatin1();
        } else if (fault.startsWith(QLatin1String("header:")))
            faults.weatherHeaderOverride = fault.mid(7).toLatin1();
        else if (fault == QLatin1String("corrupt"))
            faults.corruptWeatherBody = true;
        else if (fault == QLatin1String("stall"))
            faults.stallWeatherAfter = 10;
        else if (fault.startsWith(QLatin1String("reply:")))
            reply = fault.mid(6).toUtf8();
        // Faults and reply are set before the request is built and sent, so the relay answers this
        // session with them.
        run.relay.setFaults(faults);
        run.relay.updateAccount(WeatherFixture::user, [&](FakeRelayAccount &a) { a.weatherReply = reply; });
        QVERIFY(run.buildRequest());
        QVERIFY(run.exchange());
        // The short wait lets a second completion show up if there is one, so the count of exactly
        // 1 shows the session ended once.
        QTest::qWait(50);
        QCOMPARE(run.commander->transferCompletes(), 1);
        // On failure, every commander line is printed joined by '|'.
        if (!line.isEmpty())
            QVERIFY2(run.commander->hasLine(line), qPrintable(run.commander->lines().join(u'|')));
        // Outcomes can be empty, for instance after a refused log-on; the loop then checks
        // nothing.
        for (const WeatherReplyOutcome &o : run.outcomes)
            QVERIFY(o.result != WeatherReplyOutcome::Result::Stored);
        QCOMPARE(run.defaults.string(WeatherDefaultKeys::lastWeatherUpdateDate),
                 QStringLiteral("2014-02-01T00:00:00"));
        QCOMPARE(run.defaults.integer(WeatherDefaultKeys::weatherNumberOfDays), 5);
        QCOMPARE(PropertyList::read(run.file(QStringLiteral("weather_stations.plist"))).value_or(QVariant()).toMap(),
                 oldForecast);
        // A refused log-on must stop the session before the weather command is sent.
        if (fault.startsWith(QLatin1String("refuse")))
            QVERIFY(!run.transcript().fromClient.contains("wx "));
    }

    // A screen that has gone cancels the exchange: nothing runs on for nobody.
    void vanishedCommanderCountsAsCancelled()
    {
        Run run;
        QVERIFY(WeatherFixture::seed(run.support()));
        run.relay.updateAccount(WeatherFixture::user,
                                [&](FakeRelayAccount &a) { a.weatherReply = WeatherFixture::reply({"Home"}); });
        QVERIFY(run.buildRequest());
        // A null callback is enough here because no outcome is awaited.
        auto processor = std::make_shared<WeatherReplyProcessor>(run.defaults, run.support(), nullptr, 50);
        std::weak_ptr<FakeCommander> gone;
        {
            auto commander = std::make_shared<FakeCommander>();
            gone = commander;
            run.session = socketForWeather::create(
                commander, RelayEnvironment{run.defaults, run.bundle, Timing{0.01}, {}, run.support()}, processor);
        }
        // The commander has been destroyed, so the session only observed it and did not keep it
        // alive.
        QVERIFY(gone.expired());
        QVERIFY(run.session->isCancelled());
    }

    // The simulator answers a new user's first request with a forecast for
    // every station asked and the parameter list.
    void simulatorAnswersWithAForecast()
    {
        Run run;
        QTemporaryDir folders;
        // The simulator gets its own deliver and keep folders inside a temporary directory.
        RelaySimulator simulator(folders.filePath("deliver"), folders.filePath("keep"));
        QVERIFY(simulator.listen(QHostAddress::LocalHost, 0));
        // Sends the session to the simulator on its own port instead of the fake relay Run
        // started.
        WeatherFixture::pointAtRelay(run.defaults, simulator.port(), 10);
        QVERIFY(WeatherFixture::seed(run.support()));
        run.defaults.set(WeatherDefaultKeys::weatherNeedsUpdate, true);
        run.defaults.set(WeatherDefaultKeys::lastKnownLatitude, -33.9);
        run.defaults.set(WeatherDefaultKeys::lastKnownLongitude, 18.4);
        run.defaults.set(WeatherDefaultKeys::durationIndex, 2);
        QVERIFY(run.buildRequest());
        // Any password is used, because this is a user the simulator has not seen before.
        QVERIFY(run.exchange(QStringLiteral("anything")));
        QVERIFY(QTest::qWaitFor([&] { return !run.outcomes.isEmpty(); }, 30000));
        QCOMPARE(run.outcomes.first().result, WeatherReplyOutcome::Result::Stored);
        const QVariantMap forecast
            = PropertyList::read(run.file(QStringLiteral("weather_stations.plist"))).value_or(QVariant()).toMap();
        QCOMPARE(forecast.keys(), (QStringList{"Current Location", "Home"}));
        const QVariantMap home = forecast.value("Home").toMap();
        QCOMPARE(home.keys(), (QStringList{"ICON", "PRES", "PRMSL", "TMP", "WNDDIR", "WNDSPD"}));
        QCOMPARE(home.value("TMP").toList().size(), 5 * 24 + 1); // 5 days hourly
        QCOMPARE(run.defaults.integer(WeatherDefaultKeys::weatherNumberOfDays), 5);
        // Storing the forecast clears the flag that asked for an update.
        QVERIFY(!run.defaults.boolean(WeatherDefaultKeys::weatherNeedsUpdate));
    }

    void madeUpForecastFollowsTheRequest()
    {
        // Asking for 3 days every 6 hours gives 3 * 24 / 6 + 1 = 13 samples per parameter, as
        // checked below.
        const QByteArray request
            = R"({"Days":3,"Hourly":6,"STATIONS":[{"NAME":"A","LATITUDE":10,"LONGITUDE":20}],"Parameters":["TMP","THP"]})";
        const QDateTime now(QDate(2014, 3, 1), QTime(7, 42), QTimeZone::utc());
        const QJsonObject reply = QJsonDocument::fromJson(MadeUpForecast::reply(request, now)).object();
        // The reference time is the request time cut down to the whole hour: 07:42 becomes 07:00.
        QCOMPARE(reply.value("ref_time").toString(), QStringLiteral("2014-03-01T07:00:00"));
        QCOMPARE(reply.value("interval").toInt(), 6);
        QCOMPARE(reply.value("A").toObject().value("THP").toArray().size(), 13);
        QVERIFY(!reply.contains("Update"));
        // The same request and time give the same bytes, so the output is deterministic.
        QCOMPARE(MadeUpForecast::reply(request, now), MadeUpForecast::reply(request, now));
        QVERIFY(MadeUpForecast::reply("not json", now).isEmpty());
    }

    // A valid header is exactly two fields split by one space, with a size from 1 to
    // maxReplyBytes; a leading CRLF is allowed. A -1 in the size column marks a header that must
    // be rejected.
    void replyHeaderParsing_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<int>("size");
        QTest::newRow("word and size") << "weather 1234\r\n\r\n" << 1234;
        QTest::newRow("after a log-on's extra line end") << "\r\nincoming_weather.bz2 77\r\n\r\n" << 77;
        QTest::newRow("size only") << "1234\r\n\r\n" << -1;
        QTest::newRow("three fields") << "a 1 2\r\n\r\n" << -1;
        QTest::newRow("double blank") << "a  12\r\n\r\n" << -1;
        QTest::newRow("trailing blank") << "a 12 \r\n\r\n" << -1;
        QTest::newRow("zero") << "a 0\r\n\r\n" << -1;
        // The cap itself is accepted, so the limit is inclusive.
        QTest::newRow("at the cap") << QStringLiteral("a %1\r\n\r\n").arg(socketForWeather::maxReplyBytes)
                                    << socketForWeather::maxReplyBytes;
    }
    void replyHeaderParsing()
    {
        QFETCH(QString, header);
        QFETCH(int, size);
        const std::optional<qint32> parsed = socketForWeather::parseCommand(header);
        // A rejected header (empty optional) shows up as -1.
        QCOMPARE(parsed.value_or(-1), size);
    }
};

QTEST_GUILESS_MAIN(TestWeatherExchange)
#include "tst_weatherexchange.moc"
