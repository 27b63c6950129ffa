/*
 * Exercises WeatherDatabase on a real SQLite file in a temporary folder. It covers the first seed
 * of 22 parameters and the Current Location station, reseeding, reordering parameters in one
 * transaction, switching parameters on and off, merging a relay's parameter list and editing
 * stations. Each test starts from a new file, because init removes the old one and opens a fresh
 * connection with a short busy wait. codesInOrder and positions read parameters() back, so a test
 * can check both the order and that indexOfSetting stays a gapless run.
 */
#include "weather/WeatherDatabase.h"

#include <QTemporaryDir>
#include <QtTest>

// "weather.sqldb": the seed, the parameter order and switches, the relay's
// parameter list and the station edits, on a real SQLite file.
class TestWeatherDatabase : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Recreated by init and dropped by cleanup, so every test gets a fresh connection to a fresh
    // file.
    std::unique_ptr<WeatherDatabase> m_db;

    QStringList codesInOrder()
    {
        QStringList codes;
        for (const WeatherParameter &p : m_db->parameters())
            codes.append(p.code);
        return codes;
    }
    QList<int> positions()
    {
        QList<int> out;
        for (const WeatherParameter &p : m_db->parameters())
            out.append(p.indexOfSetting);
        return out;
    }
    // The expected indexOfSetting values after any change: 0 to n-1 with no gaps or repeats. For
    // example, range(3) is 0, 1, 2.
    static QList<int> range(int n)
    {
        QList<int> out;
        for (int i = 0; i < n; ++i)
            out.append(i);
        return out;
    }

private Q_SLOTS:
    void init()
    {
        // Removing the file means seedIfEmpty always takes its first-seed path at the start of a
        // test.
        QFile::remove(WeatherDatabase::pathIn(m_dir.path()));
        // A short busy wait: the lock test must not wait for seconds.
        m_db = std::make_unique<WeatherDatabase>(WeatherDatabase::pathIn(m_dir.path()), 20);
        QVERIFY(m_db->open());
    }
    void cleanup() { m_db.reset(); }

    void firstSeedCreatesTablesParametersAndCurrentLocation()
    {
        QCOMPARE(m_db->seedIfEmpty(), std::optional<bool>(true));
        QVERIFY(QFile::exists(WeatherDatabase::pathIn(m_dir.path())));
        // Only the first five seeded parameters start active, and the seed numbers all 22 from 0
        // to 21 in seed order.
        QCOMPARE(m_db->parameterCount(), 22);
        QCOMPARE(m_db->activeParameterCodes(), (QStringList{"TMP", "PRES", "PRMSL", "WNDSPD", "WNDDIR"}));
        QCOMPARE(positions(), range(22));
        const auto csnow = m_db->parameterAt(11);
        QVERIFY(csnow);
        QCOMPARE(csnow->code, QStringLiteral("CSNOW"));
        QCOMPARE(csnow->description, QStringLiteral("Is it snowing?(Y/N)]"));
        const QList<WeatherStation> stations = m_db->stations();
        QCOMPARE(stations.size(), 1);
        // Station 0 is the seeded Current Location; it is active and sits at index 0.
        QCOMPARE(stations[0].name, QStringLiteral("Current Location"));
        QCOMPARE(stations[0].latitude, 9999.0);
        QCOMPARE(stations[0].longitude, 9999.0);
        QVERIFY(stations[0].isActive);
        QCOMPARE(stations[0].indexOfStation, 0);
        // Exactly the statements of the file format.
        const auto sql = m_db->file().scalar(
            QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'wx_settings'"));
        // The table must be created with exactly this statement, column names and types included,
        // as sqlite_master records it.
        QCOMPARE(sql->toString(), QStringLiteral("CREATE TABLE wx_settings (code text, label text, description text, "
                                                 "units text, isActive integer, indexOfSetting integer)"));
    }

    void laterSeedKeepsOrderAndSwitches()
    {
        QVERIFY(m_db->seedIfEmpty().value());
        // A move and a switch are made first, so the second seed has user changes it must leave
        // alone. It reports false because the table is not empty.
        QVERIFY(m_db->moveParameter(5, 0));
        QVERIFY(m_db->setParameterActive(QStringLiteral("VIS"), true));
        const QStringList before = codesInOrder();
        QCOMPARE(m_db->seedIfEmpty(), std::optional<bool>(false));
        QCOMPARE(codesInOrder(), before);
        QVERIFY(m_db->activeParameterCodes().contains(QStringLiteral("VIS")));
        QCOMPARE(m_db->stations().size(), 1);
    }

    // An emptied parameter table is seeded again, but station 0 is never doubled.
    void emptiedParametersReseedWithoutSecondCurrentLocation()
    {
        QVERIFY(m_db->seedIfEmpty().value());
        QVERIFY(m_db->file().update(QStringLiteral("DELETE FROM wx_settings")));
        // With wx_settings emptied, the seed runs again and reports true. The stations table
        // already holds Current Location, so it gains no second one.
        QCOMPARE(m_db->seedIfEmpty(), std::optional<bool>(true));
        QCOMPARE(m_db->parameterCount(), 22);
        QCOMPARE(m_db->stations().size(), 1);
    }

    void move_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QStringList>("firstSix");
        // The seed begins TMP, PRES, PRMSL, WNDSPD, WNDDIR, PERPW, so index 5 is PERPW. Moving 5
        // to 1 puts it right after TMP and shifts PRES through WNDDIR down by one. Moving 1 to 5
        // takes PRES out and puts it after PERPW. Index 21, the last seeded parameter, is THP.
        QTest::newRow("5 to 1") << 5 << 1
                                << QStringList{"TMP", "PERPW", "PRES", "PRMSL", "WNDSPD", "WNDDIR"};
        QTest::newRow("1 to 5") << 1 << 5 << QStringList{"TMP", "PRMSL", "WNDSPD", "WNDDIR", "PERPW", "PRES"};
        QTest::newRow("same place") << 3 << 3 << QStringList{"TMP", "PRES", "PRMSL", "WNDSPD", "WNDDIR", "PERPW"};
        QTest::newRow("last to first") << 21 << 0 << QStringList{"THP", "TMP", "PRES", "PRMSL", "WNDSPD", "WNDDIR"};
    }
    void move()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QStringList, firstSix);
        QVERIFY(m_db->seedIfEmpty().value());
        QVERIFY(m_db->moveParameter(from, to));
        QCOMPARE(codesInOrder().mid(0, 6), firstSix);
        // Every move renumbers indexOfSetting, so the positions stay 0 to 21.
        QCOMPARE(positions(), range(22));
    }

    // The moves of one reorder land together or not at all: with the file
    // locked by another writer nothing changes.
    void moveIsOneTransaction()
    {
        QVERIFY(m_db->seedIfEmpty().value());
        const QStringList before = codesInOrder();
        // A second connection holds an open write transaction, so m_db cannot write within its
        // 20-unit busy wait and moveParameter must fail.
        WeatherDatabase other(m_db->path(), 10);
        QVERIFY(other.open());
        QVERIFY(other.file().beginTransaction());
        QVERIFY(other.file().update(QStringLiteral("UPDATE wx_settings SET units = units")));
        QVERIFY(!m_db->moveParameter(5, 1));
        QVERIFY(other.file().rollback());
        // After the other writer rolls back, the order is unchanged and m_db is not left inside a
        // transaction, so no part of the move was kept.
        QCOMPARE(codesInOrder(), before);
        QVERIFY(!m_db->file().inTransaction());
    }

    void switchParameter()
    {
        QVERIFY(m_db->seedIfEmpty().value());
        QVERIFY(m_db->setParameterActive(QStringLiteral("TMP"), false));
        QVERIFY(m_db->setParameterActive(QStringLiteral("THP"), true));
        // Active codes come back in list order, so THP, just switched on, comes last.
        QCOMPARE(m_db->activeParameterCodes(), (QStringList{"PRES", "PRMSL", "WNDSPD", "WNDDIR", "THP"}));
    }

    void parameterList_data()
    {
        QTest::addColumn<QStringList>("relayCodes");
        QTest::addColumn<QStringList>("expectedOrder");
        QTest::addColumn<QStringList>("expectedAdded");
        QStringList all;
        for (const WeatherParameter &p : WeatherDatabase::seedParameters())
            all.append(p.code);
        QStringList dropTwo = all;
        dropTwo.removeAll(QStringLiteral("PRES"));
        dropTwo.removeAll(QStringLiteral("VIS"));
        // Codes missing from the relay list are removed. Codes new to it are appended at the end,
        // even when listed first. An empty list leaves the table as seeded.
        QTest::newRow("same list") << all << all << QStringList{};
        QTest::newRow("two dropped") << dropTwo << dropTwo << QStringList{};
        QTest::newRow("one new") << (QStringList{"NEWP"} + all) << (all + QStringList{"NEWP"})
                                 << QStringList{"NEWP"};
        QTest::newRow("empty list changes nothing") << QStringList{} << all << QStringList{};
    }
    void parameterList()
    {
        QFETCH(QStringList, relayCodes);
        QFETCH(QStringList, expectedOrder);
        QFETCH(QStringList, expectedAdded);
        QVERIFY(m_db->seedIfEmpty().value());
        QList<WeatherParameterTexts> list;
        for (const QString &code : relayCodes)
            list.append({code, code + QStringLiteral(" label"), QStringLiteral("desc"), QStringLiteral("u")});
        QStringList added;
        // added receives only the codes the table did not already have.
        QVERIFY(m_db->applyParameterList(list, &added));
        QCOMPARE(added, expectedAdded);
        QCOMPARE(codesInOrder(), expectedOrder);
        QCOMPARE(positions(), range(expectedOrder.size()));
        if (!relayCodes.isEmpty()) {
            // Labels are replaced from the relay list, while isActive keeps the user's switch.
            // Every added code starts switched off.
            QCOMPARE(m_db->parameterAt(0)->label, QStringLiteral("TMP label"));
            QVERIFY(m_db->parameterAt(0)->isActive); // switches are kept
        }
        for (const QString &code : expectedAdded)
            QVERIFY(!m_db->activeParameterCodes().contains(code));
    }

    void stationEdits()
    {
        QVERIFY(m_db->seedIfEmpty().value());
        // The stored index comes from position, not from the value passed: Cape is passed 0 but
        // reads back at index 2, after Current Location and Home.
        QVERIFY(m_db->addStation({QStringLiteral("Home"), 51.5, -0.12, true, 0}));
        QVERIFY(m_db->addStation({QStringLiteral("Cape"), -33.9, 18.4, false, 0}));
        // Current Location and Home are active and Cape is not, so the count is 2.
        QCOMPARE(m_db->activeStationCount(), 2);
        QCOMPARE(m_db->stations().at(2).name, QStringLiteral("Cape"));
        QCOMPARE(m_db->stations().at(2).indexOfStation, 2);
        // Station 0, Current Location, cannot be deleted.
        QVERIFY(!m_db->deleteStation(0));
        QVERIFY(m_db->moveStation(2, 1));
        QCOMPARE(m_db->stations().at(1).name, QStringLiteral("Cape"));
        // After the move Cape is at 1 and Home at 2. Deleting 1 closes the gap, and Home is
        // renumbered to 1.
        QVERIFY(m_db->deleteStation(1));
        QCOMPARE(m_db->stations().size(), 2);
        QCOMPARE(m_db->stations().at(1).name, QStringLiteral("Home"));
        QCOMPARE(m_db->stations().at(1).indexOfStation, 1);
        QVERIFY(m_db->updateStation(1, {QStringLiteral("Home port"), 50.0, -1.0, false, 1}));
        QCOMPARE(m_db->stations().at(1).name, QStringLiteral("Home port"));
        // Home port was saved inactive, which leaves Current Location as the only active station.
        QCOMPARE(m_db->activeStationCount(), 1);
        QCOMPARE(m_db->currentLocationStation()->name, QStringLiteral("Current Location"));
    }

    // Names and codes are values, never SQL.
    void quotesAreData()
    {
        QVERIFY(m_db->seedIfEmpty().value());
        // A name with quote, semicolon and comment syntax must come back unchanged, and the
        // stations table must still exist to read it from.
        QVERIFY(m_db->addStation({QStringLiteral("O'Hare'); DROP TABLE wx_stations; --"), 41.9, -87.9, true, 0}));
        QCOMPARE(m_db->stations().at(1).name, QStringLiteral("O'Hare'); DROP TABLE wx_stations; --"));
    }
};

QTEST_GUILESS_MAIN(TestWeatherDatabase)
#include "tst_weatherdatabase.moc"
