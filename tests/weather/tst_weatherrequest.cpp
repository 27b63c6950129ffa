/*
 * Builds weather requests from a seeded WeatherDatabase and UserDefaults, then checks the exact
 * JSON, the compressed file on disk and the lines reported along the way. WeatherRequest::build
 * fills a QJsonObject and returns an Outcome. Only a Built request goes on to
 * WeatherRequest::write, which must leave weather.json.bz2 and no plain weather.json. Other tests
 * cover no located station, no active parameter, a damaged database file and an unwritable folder,
 * along with the text failureLine gives for them.
 */
#include "WeatherFixture.h"

#include "support/TestFiles.h"
#include "weather/WeatherRequest.h"

#include <QTest>

// The request as the relay reads it: built from the database and the
// defaults, written compactly, compressed with block size 3.
class TestWeatherRequest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void build_data()
    {
        QTest::addColumn<QVariantMap>("defaults");
        QTest::addColumn<bool>("withHome");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("expectedJson");

        // Current Location counts as a station only once a position is stored in the defaults.
        const QVariantMap located{{"lastKnownLatitude", -33.9}, {"lastKnownLongitude", 18.4}};
        // With no indices stored, Days is 3 and Hourly is 1, the first of each choice. QJsonObject
        // keeps its keys sorted, so the expected text has a fixed order.
        QTest::newRow("both stations, defaults")
            << located << true << int(WeatherRequest::Outcome::Built)
            << R"({"Days":3,"Hourly":1,"Parameters":["TMP","PRES","PRMSL","WNDSPD","WNDDIR"],"STATIONS":[{"LATITUDE":-33.9,"LONGITUDE":18.4,"NAME":"Current Location"},{"LATITUDE":51.5,"LONGITUDE":-0.12,"NAME":"Home"}]})";
        QVariantMap update = located;
        // The flag adds "Update":1 to the request.
        update.insert("weatherNeedsUpdate", true);
        // Index 9 is held to the last day choice, 7, and index 7 to the last step, 6 h.
        update.insert("durationIndex", 9);
        update.insert("displayFrequencyIndex", 7);
        QTest::newRow("update flag, held days, 6 h")
            << update << true << int(WeatherRequest::Outcome::Built)
            << R"({"Days":7,"Hourly":6,"Parameters":["TMP","PRES","PRMSL","WNDSPD","WNDDIR"],"STATIONS":[{"LATITUDE":-33.9,"LONGITUDE":18.4,"NAME":"Current Location"},{"LATITUDE":51.5,"LONGITUDE":-0.12,"NAME":"Home"}],"Update":1})";
        // A negative durationIndex is held to the first choice, 3 days, and index 1 gives 3 h.
        // Without a stored position, Current Location is left out and Home stands alone.
        QTest::newRow("unlocated Current Location left out")
            << QVariantMap{{"durationIndex", -5}, {"displayFrequencyIndex", 1}} << true
            << int(WeatherRequest::Outcome::Built)
            << R"({"Days":3,"Hourly":3,"Parameters":["TMP","PRES","PRMSL","WNDSPD","WNDDIR"],"STATIONS":[{"LATITUDE":51.5,"LONGITUDE":-0.12,"NAME":"Home"}]})";
        QTest::newRow("only an unlocated Current Location")
            << QVariantMap{} << false << int(WeatherRequest::Outcome::NoLocatedStation) << "";
        // A latitude of -9999 lies outside −90…90 and counts as no position, just like an empty
        // store.
        QTest::newRow("garbled position is no position")
            << QVariantMap{{"lastKnownLatitude", -9999.0}, {"lastKnownLongitude", 0.0}} << false
            << int(WeatherRequest::Outcome::NoLocatedStation) << "";
    }
    void build()
    {
        QFETCH(QVariantMap, defaults);
        QFETCH(bool, withHome);
        QFETCH(int, outcome);
        QFETCH(QString, expectedJson);
        QTemporaryDir dir;
        UserDefaults userDefaults(dir.filePath(QStringLiteral("defaults.plist")));
        for (auto it = defaults.begin(); it != defaults.end(); ++it)
            userDefaults.set(it.key(), it.value());
        // withHome decides whether the seeded database also holds the Home station.
        QVERIFY(WeatherFixture::seed(dir.path(), withHome));
        WeatherDatabase db(WeatherDatabase::pathIn(dir.path()));
        QVERIFY(db.open());
        QStringList lines;
        QJsonObject request;
        const auto result = WeatherRequest::build(
            db, userDefaults, [&](const QString &l) { lines.append(l); }, &request);
        QCOMPARE(int(result), outcome);
        // A build that fails has nothing to write, so its outcome is the whole check.
        if (result != WeatherRequest::Outcome::Built)
            return;
        QCOMPARE(WeatherRequest::write(request, dir.path()), WeatherRequest::Outcome::Built);
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("weather.json"))));
        const QByteArray compressed = TestFiles::readFile(dir.filePath(QStringLiteral("weather.json.bz2")));
        // BZh is the bzip2 signature, and the digit after it gives the block size, here 3.
        QVERIFY(compressed.startsWith("BZh3"));
        const auto plain = Bzip2::decompress(compressed);
        QVERIFY(plain.ok);
        QCOMPARE(QString::fromUtf8(plain.data), expectedJson); // compact, read back byte for byte
        QVERIFY(lines.contains(QStringLiteral("found the required stations")));
        // Five parameters, matching the five codes in each expected Parameters list.
        QVERIFY(lines.contains(QStringLiteral("added %1 parameters").arg(5)));
        // The update line appears exactly in the rows that set weatherNeedsUpdate.
        QCOMPARE(lines.contains(QStringLiteral("requesting a parameter update")),
                 defaults.value("weatherNeedsUpdate").toBool());
    }

    void nothingActive()
    {
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("defaults.plist")));
        QVERIFY(WeatherFixture::seed(dir.path()));
        WeatherDatabase db(WeatherDatabase::pathIn(dir.path()));
        QVERIFY(db.open());
        // Switches every active parameter off, so build has stations but nothing to ask for.
        for (const QString &code : db.activeParameterCodes())
            QVERIFY(db.setParameterActive(code, false));
        QJsonObject request;
        QCOMPARE(WeatherRequest::build(db, defaults, [](const QString &) {}, &request),
                 WeatherRequest::Outcome::NothingActive);
        QCOMPARE(WeatherRequest::failureLine(WeatherRequest::Outcome::NothingActive),
                 QStringLiteral("\nCan't continue, list of stations is empty or parameters are all turned off"));
    }

    // A station file that cannot be read lists no station and no parameter,
    // which must not be told as a user who switched them all off: the line
    // names the file and the reason, and the file is not touched.
    void unreadableDatabaseIsSaidToBeUnreadable_data()
    {
        QTest::addColumn<bool>("cutShort");
        QTest::newRow("not a database") << false;
        QTest::newRow("cut short after its first page") << true;
    }

    void unreadableDatabaseIsSaidToBeUnreadable()
    {
        QFETCH(bool, cutShort);
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("defaults.plist")));
        const QString path = WeatherDatabase::pathIn(dir.path());
        QByteArray damaged;
        if (cutShort) {
            QVERIFY(WeatherFixture::seed(dir.path()));
            damaged = TestFiles::readFile(path);
            // The seeded file must be longer than 4096 bytes, or the truncation would leave it
            // whole.
            QVERIFY(damaged.size() > 4096);
            damaged.truncate(4096);
        } else {
            // 8192 bytes of text with no database structure at all.
            damaged = QByteArray(8192, 'x');
        }
        QVERIFY(TestFiles::writeFile(path, damaged));

        WeatherDatabase db(path);
        // Opening still succeeds; the damage only shows when build reads the stations and
        // parameters.
        QVERIFY(db.open());
        QStringList lines;
        QJsonObject request;
        QCOMPARE(WeatherRequest::build(db, defaults, [&lines](const QString &line) { lines << line; }, &request),
                 WeatherRequest::Outcome::DatabaseUnreadable);
        // A failed build leaves the request empty.
        QVERIFY(request.isEmpty());
        QVERIFY2(lines.last().startsWith(QStringLiteral("cannot read the stations and parameters: the file %1 is damaged")
                                             .arg(QDir::toNativeSeparators(path))),
                 qPrintable(lines.last()));
        QCOMPARE(WeatherRequest::failureLine(WeatherRequest::Outcome::DatabaseUnreadable),
                 QStringLiteral("\nCan't continue, the weather station database cannot be read; it was left as it is"));
        db.close();
        // Compared after close, the bytes on disk must equal exactly what was written.
        QCOMPARE(TestFiles::readFile(path), damaged);
    }

    void unwritableFolderFailsVisibly()
    {
        // A folder that does not exist makes write report WriteFailed instead of Built.
        QCOMPARE(WeatherRequest::write(QJsonObject{{"Days", 3}}, QStringLiteral("/nonexistent/folder")),
                 WeatherRequest::Outcome::WriteFailed);
        QVERIFY(!WeatherRequest::failureLine(WeatherRequest::Outcome::CompressionFailed).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestWeatherRequest)
#include "tst_weatherrequest.moc"
