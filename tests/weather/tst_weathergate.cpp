/*
 * Tests WeatherGateDecision and WeatherPositionFix against a fixed clock set to noon UTC. The gate
 * rows pass decide() whether a database and forecast file exist, the last update string and the
 * number of days, then compare the road and age in days it returns. The position tests use
 * FakeLocationProvider to deliver fixes and check what is kept in the defaults, when a fix counts
 * as found and when the search stops. They also check when dispatch starts the provider at all, by
 * the location-services switch and whether station 0 is active.
 */
#include "WeatherFixture.h"

#include "fakes/FakeLocationProvider.h"
#include "weather/WeatherGate.h"
#include "weather/WeatherPositionFix.h"

#include <QTest>
#include <QTimeZone>

#include <cmath>

// The weather gate's roads and the position fix behind the weather request,
// with a scripted position source and a fixed clock.
class TestWeatherGate : public QObject
{
    Q_OBJECT

    using Road = WeatherGateDecision::Road;

    // Both the day offsets in the gate rows and the clock passed to WeatherPositionFix use this
    // instant, so ages come out in exact whole days.
    const QDateTime m_now = QDateTime(QDate(2014, 3, 10), QTime(12, 0), QTimeZone::utc());

private Q_SLOTS:
    void roads_data()
    {
        QTest::addColumn<bool>("database");
        QTest::addColumn<bool>("forecastFile");
        QTest::addColumn<QVariant>("lastUpdate");
        QTest::addColumn<int>("numberOfDays");
        QTest::addColumn<int>("road");
        QTest::addColumn<int>("days");
        const QVariant none;
        // Formats the date without a zone marker, in the same form the update-date default uses
        // elsewhere in these tests.
        auto daysAgo = [this](int d) {
            return QVariant(m_now.addDays(-d).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
        };
        // A missing database wins over a fresh forecast, with an age of 0.
        QTest::newRow("no database") << false << true << daysAgo(0) << 3 << int(Road::NotConfigured) << 0;
        // A missing date, a missing forecast file or a date that cannot be read all lead to
        // Download, reported with an age of 0.
        QTest::newRow("no forecast date") << true << true << none << 3 << int(Road::Download) << 0;
        QTest::newRow("no forecast file") << true << false << daysAgo(0) << 3 << int(Road::Download) << 0;
        QTest::newRow("unreadable date") << true << true << QVariant("soon") << 3 << int(Road::Download) << 0;
        QTest::newRow("N3 today") << true << true << daysAgo(0) << 3 << int(Road::Show) << 0;
        QTest::newRow("N3 yesterday") << true << true << daysAgo(1) << 3 << int(Road::Show) << 1;
        QTest::newRow("N3 two days") << true << true << daysAgo(2) << 3 << int(Road::OfferDownload) << 2;
        QTest::newRow("N3 three days") << true << true << daysAgo(3) << 3 << int(Road::MustDownload) << 3;
        QTest::newRow("N7 two days") << true << true << daysAgo(2) << 7 << int(Road::Show) << 2;
        QTest::newRow("N7 three days") << true << true << daysAgo(3) << 7 << int(Road::OfferDownload) << 3;
        QTest::newRow("N7 six days") << true << true << daysAgo(6) << 7 << int(Road::OfferDownload) << 6;
        QTest::newRow("N7 seven days") << true << true << daysAgo(7) << 7 << int(Road::MustDownload) << 7;
        QTest::newRow("N1 today") << true << true << daysAgo(0) << 1 << int(Road::Show) << 0;
        QTest::newRow("N1 one day") << true << true << daysAgo(1) << 1 << int(Road::MustDownload) << 1;
        // Whole 24-hour periods, counted in GMT: 23 hours is no day.
        QTest::newRow("23 hours") << true << true << QVariant("2014-03-09T13:00:00") << 3 << int(Road::Show) << 0;
    }
    void roads()
    {
        QFETCH(bool, database);
        QFETCH(bool, forecastFile);
        QFETCH(QVariant, lastUpdate);
        QFETCH(int, numberOfDays);
        QFETCH(int, road);
        QFETCH(int, days);
        // The clock is passed in, so the result depends only on these arguments.
        const WeatherGateDecision d
            = WeatherGateDecision::decide(database, forecastFile, lastUpdate, numberOfDays, m_now);
        QCOMPARE(int(d.road), road);
        QCOMPARE(d.daysOld, days);
    }

    void referenceTimeWithT()
    {
        // A date and time joined by a T are read as UTC.
        QCOMPARE(WeatherGateDecision::referenceTime("2014-03-01T12:00:00"),
                 QDateTime(QDate(2014, 3, 1), QTime(12, 0), QTimeZone::utc()));
    }

    void fixes_data()
    {
        QTest::addColumn<double>("accuracy");
        QTest::addColumn<int>("ageSeconds");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("found");
        QTest::addColumn<bool>("stillUpdating");
        // Columns: whether the fix is kept in the defaults, whether it counts as found, and
        // whether the provider is still searching afterwards.
        QTest::newRow("1500 m now: stored, search goes on") << 1500.0 << 0 << true << false << true;
        QTest::newRow("800 m, 10 s old: found") << 800.0 << 10 << true << true << false;
        // Good accuracy is not enough: a fix 600 s old is kept but the search goes on.
        QTest::newRow("cached 10 minutes: search goes on") << 500.0 << 600 << true << false << true;
        // A negative or NaN accuracy is invalid; the rows expect the earlier stored position to be
        // removed.
        QTest::newRow("invalid: position removed") << -1.0 << 0 << false << false << false;
        QTest::newRow("no accuracy: invalid") << std::nan("") << 0 << false << false << false;
    }
    void fixes()
    {
        QFETCH(double, accuracy);
        QFETCH(int, ageSeconds);
        QFETCH(bool, stored);
        QFETCH(bool, found);
        QFETCH(bool, stillUpdating);
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath("defaults.plist"));
        QVERIFY(WeatherFixture::seed(dir.path()));
        // A position is stored beforehand, so a false "stored" shows a removal rather than a
        // position that was never there.
        defaults.set(WeatherDefaultKeys::lastKnownLatitude, 1.0);
        defaults.set(WeatherDefaultKeys::lastKnownLongitude, 2.0);
        FakeLocationProvider provider;
        WeatherPositionFix fix(provider, defaults, dir.path(), [this] { return m_now; });
        fix.dispatchLocationThread();
        QCOMPARE(provider.starts, 1);
        // Dispatch starts the provider once, asking for 3000 m accuracy.
        QCOMPARE(provider.lastDesiredAccuracy, 3000.0);
        QVERIFY(provider.deliver(-33.9, 18.4, accuracy, m_now.addSecs(-ageSeconds)));
        QCOMPARE(defaults.object(WeatherDefaultKeys::lastKnownLatitude).isValid(), stored);
        if (stored)
            QCOMPARE(defaults.real(WeatherDefaultKeys::lastKnownLatitude), -33.9);
        QCOMPARE(fix.didFindLocation(), found);
        // In these rows, location services are reported running exactly when the fix was kept.
        QCOMPARE(fix.locationServicesRunning(), stored);
        QCOMPARE(provider.isUpdating(), stillUpdating);
    }

    void coarseThenGoodFix()
    {
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath("defaults.plist"));
        QVERIFY(WeatherFixture::seed(dir.path()));
        FakeLocationProvider provider;
        WeatherPositionFix fix(provider, defaults, dir.path(), [this] { return m_now; });
        fix.dispatchLocationThread();
        // A 1500 m fix is kept but does not end the search; the 800 m fix 10 s old does, and its
        // longitude replaces the first.
        QVERIFY(provider.deliver(10, 20, 1500, m_now));
        QVERIFY(!fix.didFindLocation());
        QVERIFY(provider.deliver(11, 21, 800, m_now.addSecs(-10)));
        QVERIFY(fix.didFindLocation());
        QVERIFY(!provider.isUpdating());
        QCOMPARE(defaults.real(WeatherDefaultKeys::lastKnownLongitude), 21.0);
        // A new dispatch forgets the old fix until the next good one.
        fix.dispatchLocationThread();
        QVERIFY(!fix.didFindLocation());
    }

    void startRules_data()
    {
        QTest::addColumn<bool>("servicesOn");
        QTest::addColumn<int>("database"); // 0 none, 1 station 0 active, 2 inactive
        QTest::addColumn<bool>("started");
        QTest::addColumn<bool>("positionKept");
        QTest::addColumn<bool>("markedForUpdate");
        QTest::newRow("services off") << false << 1 << false << false << false;
        QTest::newRow("station 0 active") << true << 1 << true << true << false;
        QTest::newRow("station 0 inactive") << true << 2 << false << true << false;
        QTest::newRow("no database") << true << 0 << true << true << true;
    }
    void startRules()
    {
        QFETCH(bool, servicesOn);
        QFETCH(int, database);
        QFETCH(bool, started);
        QFETCH(bool, positionKept);
        QFETCH(bool, markedForUpdate);
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath("defaults.plist"));
        // The position and update date are set beforehand so each row can show whether dispatch
        // keeps or clears them.
        defaults.set(WeatherDefaultKeys::lastKnownLatitude, 5.0);
        defaults.set(WeatherDefaultKeys::lastKnownLongitude, 6.0);
        defaults.set(WeatherDefaultKeys::lastWeatherUpdateDate, "2014-03-01T00:00:00");
        // Only rows 1 and 2 create a database; station 0 is then made active for row 1 and
        // inactive for row 2.
        if (database > 0) {
            QVERIFY(WeatherFixture::seed(dir.path()));
            WeatherDatabase db(WeatherDatabase::pathIn(dir.path()));
            QVERIFY(db.open());
            QVERIFY(db.setStationActive(0, database == 1));
        }
        FakeLocationProvider provider;
        provider.enabled = servicesOn;
        WeatherPositionFix fix(provider, defaults, dir.path(), [this] { return m_now; });
        fix.dispatchLocationThread();
        // Per the rows: with services off nothing starts and the position is removed; an inactive
        // station 0 keeps the position but does not start; with no database the search starts and
        // a weather update is marked as needed.
        QCOMPARE(provider.starts > 0, started);
        QCOMPARE(defaults.object(WeatherDefaultKeys::lastKnownLatitude).isValid(), positionKept);
        QCOMPARE(defaults.boolean(WeatherDefaultKeys::weatherNeedsUpdate), markedForUpdate);
        // Marking an update as needed also clears the last update date.
        QCOMPARE(defaults.object(WeatherDefaultKeys::lastWeatherUpdateDate).isValid(), !markedForUpdate);
    }
};

QTEST_GUILESS_MAIN(TestWeatherGate)
#include "tst_weathergate.moc"
