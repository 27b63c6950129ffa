/*
 * Writes JSON replies into a temporary folder, runs WeatherReplyProcessor on them and checks what
 * each one leaves on disk. That covers the forecast property list, the UserDefaults keys for days,
 * interval, update date and version, and the parameter codes in the weather database. Each test
 * builds a fresh Store, which seeds its folder through WeatherFixture before any reply is
 * processed. Good replies must come back Stored. Refused, undecodable or unwritable ones must
 * leave the earlier defaults, forecast file and parameters exactly as they were.
 */
#include "WeatherFixture.h"

#include "platform/PropertyList.h"
#include "support/TestFiles.h"
#include "weather/WeatherReplyProcessor.h"

#include <QTest>

// What a reply leaves behind: the forecast file, the defaults and the
// parameter list; and that a bad reply leaves everything as it was.
class TestWeatherReply : public QObject
{
    Q_OBJECT

    struct Store
    {
        // Declared before defaults because members are built in declaration order, so the folder
        // already exists when defaults is given a path inside it.
        QTemporaryDir dir;
        UserDefaults defaults{dir.filePath(QStringLiteral("defaults.plist"))};
        // Collects every line the processor reports, from both of its output callbacks.
        QStringList lines;

        // Seeds the folder first, so the database already holds the seed parameters that badReply
        // compares against.
        Store() { WeatherFixture::seed(dir.path()); }
        QString forecastPath() const { return dir.filePath(QStringLiteral("weather_stations.plist")); }
        WeatherReplyOutcome process(const QByteArray &json)
        {
            // Each call overwrites the same incoming file.
            const QString path = dir.filePath(QStringLiteral("incoming_weather.json"));
            TestFiles::writeFile(path, json);
            WeatherReplyProcessor processor(defaults, dir.path(), nullptr, 50);
            // One lambda serves both callbacks, so lines holds all messages in the order they were
            // sent, whichever callback sent them.
            const auto add = [this](const QString &l) { lines.append(l); };
            return processor.process(path, add, add);
        }
        QStringList codes()
        {
            // Opens the database again on each call, so the codes come from what is stored on
            // disk, in its stored order.
            WeatherDatabase db(WeatherDatabase::pathIn(dir.path()));
            db.open();
            QStringList out;
            for (const WeatherParameter &p : db.parameters())
                out.append(p.code);
            return out;
        }
    };

    // Gives each code a well-formed entry of three strings, so a data row can vary only which
    // codes are listed.
    static QJsonObject updateFor(const QStringList &codes)
    {
        QJsonObject update;
        for (const QString &code : codes)
            update.insert(code, QJsonArray{code + " label", "desc", "u"});
        return update;
    }
    // The codes a freshly seeded database holds, in seed order; this is the expected list whenever
    // a reply must leave the parameters alone.
    static QStringList seedCodes()
    {
        QStringList codes;
        for (const WeatherParameter &p : WeatherDatabase::seedParameters())
            codes.append(p.code);
        return codes;
    }

private Q_SLOTS:
    // In every row the expected day count equals (length − 1) × interval / 24. That is 40 steps of
    // 3 h = 120 h = 5 days; 56 × 3 = 168 h = 7 days; a single value spans 0 h; and 24 × 6 = 144 h
    // = 6 days.
    void goodReply_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("interval");
        QTest::addColumn<int>("days");
        QTest::newRow("5 days at 3 h") << 41 << 3 << 5;
        QTest::newRow("57 values at 3 h") << 57 << 3 << 7;
        QTest::newRow("one value") << 1 << 3 << 0;
        QTest::newRow("interval as text") << 25 << 6 << 6;
    }
    void goodReply()
    {
        QFETCH(int, length);
        QFETCH(int, interval);
        QFETCH(int, days);
        Store store;
        // Adds a station whose TMP series holds a null and a negative value, plus an empty series
        // and a non-array entry beside it. It also adds a top-level weatherVersion that is not a
        // station.
        QJsonObject extra{{"Home", QJsonObject{{"TMP", QJsonArray{1, QJsonValue::Null, -5.5}},
                                               {"EMPTY", QJsonArray{}},
                                               {"TEXT", "not a series"}}},
                          {"weatherVersion", 7}};
        QJsonObject root = QJsonDocument::fromJson(WeatherFixture::reply({"Current Location"}, length, interval, extra))
                               .object();
        // For this row only, the numeric interval is replaced by its text form, to show that a
        // string interval is read the same way.
        if (QTest::currentDataTag() == QLatin1String("interval as text"))
            root.insert("interval", QString::number(interval));
        const WeatherReplyOutcome outcome = store.process(QJsonDocument(root).toJson());
        QCOMPARE(outcome.result, WeatherReplyOutcome::Result::Stored);
        // Day count, interval and update date are written only for an accepted reply; badReply
        // checks that they stay put otherwise.
        QCOMPARE(store.defaults.integer(WeatherDefaultKeys::weatherNumberOfDays), days);
        QCOMPARE(store.defaults.integer(WeatherDefaultKeys::weatherInterval), interval);
        QCOMPARE(store.defaults.string(WeatherDefaultKeys::lastWeatherUpdateDate),
                 QStringLiteral("2014-03-01T06:00:00"));
        const QVariantMap forecast = PropertyList::read(store.forecastPath()).value_or(QVariant()).toMap();
        // The reply's bookkeeping keys are stripped from the forecast file, while station entries
        // and unknown extras remain.
        QVERIFY(!forecast.contains("ref_time") && !forecast.contains("interval") && !forecast.contains("version"));
        QCOMPARE(forecast.value("weatherVersion").toInt(), 7); // a stray top-level entry stays
        const QVariantMap home = forecast.value("Home").toMap();
        QCOMPARE(home.keys(), QStringList{"TMP"}); // empty and non-series entries dropped
        // A null keeps its place as an empty cell; negative values survive.
        QCOMPARE(home.value("TMP").toList().size(), 3);
        QCOMPARE(home.value("TMP").toList().at(1).toString(), QString());
        QCOMPARE(home.value("TMP").toList().at(2).toDouble(), -5.5);
        // The requested station keeps one value per step, so its series length equals the row's
        // length.
        QCOMPARE(forecast.value("Current Location").toMap().value("TMP").toList().size(), length);
    }

    // A negative integer must come back from the property list as the same negative number.
    void negativeIntegersSurviveTheForecastFile()
    {
        Store store;
        const QJsonObject extra{{"Home", QJsonObject{{"4LFTX", QJsonArray{-3, 0, 2}}}}};
        // A reply with no requested stations and a single step is still stored once the extra
        // station is present.
        QCOMPARE(store.process(WeatherFixture::reply({}, 1, 3, extra)).result, WeatherReplyOutcome::Result::Stored);
        const QVariantMap forecast = PropertyList::read(store.forecastPath()).value_or(QVariant()).toMap();
        QCOMPARE(forecast.value("Home").toMap().value("4LFTX").toList().at(0).toInt(), -3);
    }

    void parameterUpdate_data()
    {
        QTest::addColumn<QJsonValue>("update");
        QTest::addColumn<QStringList>("expectedCodes");
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<bool>("needsUpdateAfter");
        // Removing PRES and UVI leaves gaps in the seed order; the stored list must close them up
        // in the order the update gives.
        QStringList dropped = seedCodes();
        dropped.removeAll("PRES");
        dropped.removeAll("UVI");
        QTest::newRow("renumbered after two dropped")
            << QJsonValue(updateFor(dropped)) << dropped << QStringList{} << false;
        QTest::newRow("new parameter appended")
            << QJsonValue(updateFor(seedCodes() + QStringList{"SNOD"})) << (seedCodes() + QStringList{"SNOD"})
            << QStringList{"SNOD"} << false;
        // A well-formed update clears weatherNeedsUpdate. An empty, malformed or non-object update
        // leaves it set and the parameters untouched.
        QTest::newRow("empty list changes nothing") << QJsonValue(QJsonObject{}) << seedCodes() << QStringList{}
                                                    << true;
        QJsonObject malformed = updateFor({"TMP"});
        // A single entry with two strings instead of three makes the whole update rejected, the
        // valid TMP entry included.
        malformed.insert("PRES", QJsonArray{"only", "two"});
        QTest::newRow("malformed list changes nothing") << QJsonValue(malformed) << seedCodes() << QStringList{}
                                                        << true;
        QTest::newRow("not an object") << QJsonValue(QJsonArray{1, 2}) << seedCodes() << QStringList{} << true;
    }
    void parameterUpdate()
    {
        QFETCH(QJsonValue, update);
        QFETCH(QStringList, expectedCodes);
        QFETCH(QStringList, added);
        QFETCH(bool, needsUpdateAfter);
        Store store;
        // Set before processing, so each row can show whether the update cleared it.
        store.defaults.set(WeatherDefaultKeys::weatherNeedsUpdate, true);
        const WeatherReplyOutcome outcome
            = store.process(WeatherFixture::reply({"Home"}, 9, 3, QJsonObject{{"Update", update}}));
        QCOMPARE(outcome.result, WeatherReplyOutcome::Result::Stored);
        // Only codes the database did not already hold are reported as new: SNOD in one row, none
        // in the others.
        QCOMPARE(outcome.newParameters, added);
        QCOMPARE(store.codes(), expectedCodes);
        QCOMPARE(store.defaults.boolean(WeatherDefaultKeys::weatherNeedsUpdate), needsUpdateAfter);
        // The Update block never reaches the forecast file, whether it was applied or not.
        QVERIFY(!PropertyList::read(store.forecastPath()).value_or(QVariant()).toMap().contains("Update"));
    }

    void versionCheck_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("withWeatherVersion");
        QTest::addColumn<bool>("needsUpdate");
        // A differing stored version raises the update flag only when the reply also carries
        // weatherVersion. A difference only in letter case does not, and neither does an empty
        // store.
        QTest::newRow("differs") << "6" << true << true;
        QTest::newRow("differs only in case") << "v7A" << true << false;
        QTest::newRow("no weatherVersion key") << "6" << false << false;
        QTest::newRow("nothing stored") << "" << true << false;
    }
    void versionCheck()
    {
        QFETCH(QString, stored);
        QFETCH(bool, withWeatherVersion);
        QFETCH(bool, needsUpdate);
        Store store;
        if (!stored.isEmpty())
            store.defaults.set(WeatherDefaultKeys::weatherVersion, stored);
        QJsonObject root = QJsonDocument::fromJson(WeatherFixture::reply({"Home"})).object();
        // The v7A row answers with V7a, which differs only in letter case; every other row answers
        // with 7.
        root.insert("version", stored == "v7A" ? "V7a" : "7");
        if (withWeatherVersion)
            root.insert("weatherVersion", 7);
        QCOMPARE(store.process(QJsonDocument(root).toJson()).result, WeatherReplyOutcome::Result::Stored);
        QCOMPARE(store.defaults.boolean(WeatherDefaultKeys::weatherNeedsUpdate), needsUpdate);
        // In every row the reply's version replaces the stored one, whether or not the flag was
        // raised.
        QCOMPARE(store.defaults.string(WeatherDefaultKeys::weatherVersion), root.value("version").toString());
    }

    // A reply that cannot be placed in time, or is no forecast at all, is
    // refused and leaves the stored forecast, its defaults and the
    // parameters as they were.
    void badReply_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("result");
        const int refused = int(WeatherReplyOutcome::Result::Refused);
        QTest::newRow("interval 0") << QByteArray(R"({"ref_time":"2014-03-01T06:00:00","interval":0,"Home":{"TMP":[1,2]}})") << refused;
        QTest::newRow("negative interval") << QByteArray(R"({"ref_time":"2014-03-01T06:00:00","interval":-3})") << refused;
        QTest::newRow("interval missing") << QByteArray(R"({"ref_time":"2014-03-01T06:00:00"})") << refused;
        QTest::newRow("interval not a number") << QByteArray(R"({"ref_time":"2014-03-01T06:00:00","interval":{}})") << refused;
        QTest::newRow("reference time missing") << QByteArray(R"({"interval":3,"Home":{"TMP":[1,2]}})") << refused;
        QTest::newRow("reference time garbled") << QByteArray(R"({"ref_time":"yesterday","interval":3})") << refused;
        // The forecast file would cut the name at the NUL and keep one of the two.
        QTest::newRow("NUL in a station name") << QByteArray(R"({"ref_time":"2014-03-01T06:00:00","interval":3,"Home":{"TMP":[1,2]},"Home\u0000x":{"TMP":[3,4,5]}})") << refused;
        // Control characters are refused wherever text would reach the stored files: codes,
        // values, parameter texts and the version.
        QTest::newRow("control character in a code") << QByteArray(R"({"ref_time":"2014-03-01T06:00:00","interval":3,"Home":{"TMP\u001b":[1,2]}})") << refused;
        QTest::newRow("control character in a value") << QByteArray(R"({"ref_time":"2014-03-01T06:00:00","interval":3,"Home":{"TMP":["1\u0000",2]}})") << refused;
        QTest::newRow("control character in a parameter text") << QByteArray(R"({"ref_time":"2014-03-01T06:00:00","interval":3,"Update":{"TMP":["Temp\u0007","d","C"]},"Home":{"TMP":[1]}})") << refused;
        QTest::newRow("control character in the version") << QByteArray(R"({"ref_time":"2014-03-01T06:00:00","interval":3,"version":"7\u0000","Home":{"TMP":[1]}})") << refused;
        // A top-level array decodes as JSON but is not an object, and it is expected as
        // Undecodable rather than Refused.
        QTest::newRow("top level an array") << QByteArray("[1,2,3]") << int(WeatherReplyOutcome::Result::Undecodable);
        // The explicit length 9 keeps the leading zero byte and everything after it; built from
        // the C string alone, the array would stop at its first byte and be empty.
        QTest::newRow("not json") << QByteArray("\x00\x01garbage", 9) << int(WeatherReplyOutcome::Result::Undecodable);
    }
    void badReply()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, result);
        Store store;
        // Earlier state that a failed reply must not disturb: a date, a day count, an interval and
        // a one-station forecast file.
        store.defaults.set(WeatherDefaultKeys::lastWeatherUpdateDate, QStringLiteral("2014-02-01T00:00:00"));
        store.defaults.set(WeatherDefaultKeys::weatherNumberOfDays, 4);
        store.defaults.set(WeatherDefaultKeys::weatherInterval, 6);
        const QVariantMap old{{"Home", QVariantMap{{"TMP", QVariantList{1, 2}}}}};
        QVERIFY(PropertyList::write(store.forecastPath(), old));
        const WeatherReplyOutcome outcome = store.process(json);
        QCOMPARE(int(outcome.result), result);
        // Every failure carries a non-empty problem text.
        QVERIFY(!outcome.problem.isEmpty());
        QCOMPARE(store.defaults.string(WeatherDefaultKeys::lastWeatherUpdateDate),
                 QStringLiteral("2014-02-01T00:00:00"));
        QCOMPARE(store.defaults.integer(WeatherDefaultKeys::weatherNumberOfDays), 4);
        QCOMPARE(store.defaults.integer(WeatherDefaultKeys::weatherInterval), 6);
        QCOMPARE(PropertyList::read(store.forecastPath()).value_or(QVariant()).toMap(), old);
        QCOMPARE(store.codes(), seedCodes());
        // The decode-failure line is only checked for undecodable input.
        if (result == int(WeatherReplyOutcome::Result::Undecodable))
            QVERIFY(store.lines.contains(QStringLiteral("\nFailed to decode the incoming file, json error")));
    }

    // The forecast file cannot be written: nothing claims success and the
    // defaults still describe the forecast that is stored.
    void unwritableForecastTakesTheErrorPath()
    {
        Store store;
        store.defaults.set(WeatherDefaultKeys::lastWeatherUpdateDate, QStringLiteral("2014-02-01T00:00:00"));
        // A directory at the forecast path makes writing the file fail.
        QVERIFY(QDir().mkpath(store.forecastPath())); // a folder where the file should go
        const WeatherReplyOutcome outcome = store.process(WeatherFixture::reply({"Home"}));
        QCOMPARE(outcome.result, WeatherReplyOutcome::Result::WriteFailed);
        QCOMPARE(store.defaults.string(WeatherDefaultKeys::lastWeatherUpdateDate),
                 QStringLiteral("2014-02-01T00:00:00"));
        // The completion line must be absent when the write failed.
        QVERIFY(!store.lines.contains(QStringLiteral("\nParsing of new weather data is complete.")));
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, as nothing here needs widgets.
QTEST_GUILESS_MAIN(TestWeatherReply)
#include "tst_weatherreply.moc"
