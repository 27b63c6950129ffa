/*
 * Checks AirportSearch against a nine-airport database that AirportFixture writes once, in
 * initTestCase, into a folder kept for the whole run. Each test opens its own AirportSearch on
 * that file. For the same text, search, count and page must agree. Text holding wildcards, quotes,
 * backslashes or statement fragments must match literally and leave the table whole, and files
 * that are missing or are not databases leave the search closed and empty.
 */
#include "support/AirportFixture.h"
#include "weather/AirportSearch.h"

#include <QTemporaryDir>
#include <QTest>

class AirportSearchTest : public QObject
{
    Q_OBJECT

private:
    // A member, so the database file outlives every test.
    QTemporaryDir m_dir;
    QString m_path;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath("airport.db");
        QVERIFY(AirportFixture::write(m_path));
    }

    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("everything by name")
            << "" << QStringList{"100% Field", "Bolonia Field", "Cape Town International Airport",
                                 "Chicago O'Hare International Airport", "Gatwick", "Heathrow", "Lonely Strip",
                                 "Mountain Base", "Strip_One"};
        // Name, city or any column, whatever the case.
        QTest::newRow("lon") << "lon" << QStringList{"Bolonia Field", "Gatwick", "Heathrow", "Lonely Strip"};
        QTest::newRow("iata code") << "cpt" << QStringList{"Cape Town International Airport"};
        QTest::newRow("icao code") << "CYZF" << QStringList{"Mountain Base"};
        QTest::newRow("country") << "south africa" << QStringList{"Cape Town International Airport"};
        QTest::newRow("quote") << "O'Hare" << QStringList{"Chicago O'Hare International Airport"};
        QTest::newRow("percent literally") << "%" << QStringList{"100% Field"};
        QTest::newRow("underscore literally") << "_" << QStringList{"Strip_One"};
        // The backslash must be matched as itself, not as an escape; no airport holds one.
        QTest::newRow("backslash") << "\\" << QStringList{};
        QTest::newRow("statement text") << "'; DROP TABLE airports; --" << QStringList{};
        QTest::newRow("no match") << "zzz" << QStringList{};
    }

    void search()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        AirportSearch airports(m_path);
        QVERIFY(airports.isOpen());
        QStringList found;
        for (const Airport &airport : airports.search(text))
            found << airport.name;
        QCOMPARE(found, names);
        // Counted and read in pages, a list shows the same airports.
        QCOMPARE(airports.count(text), std::optional<int>(int(names.size())));
        QStringList paged;
        // Pages of 2 are read until one step past the end: with 4 names, offsets are 0, 2 and 4,
        // the last page empty; with none, only offset 0, which must also be empty.
        for (int offset = 0; offset < names.size() + 2; offset += 2) {
            for (const Airport &airport : airports.page(text, offset, 2))
                paged << airport.name;
        }
        QCOMPARE(paged, names);
        // The table is still whole after every query.
        QCOMPARE(airports.search({}).size(), 9);
    }

    void rowsCarryEveryColumn()
    {
        AirportSearch airports(m_path);
        const QList<Airport> found = airports.search("Cape Town");
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].country, QStringLiteral("South Africa"));
        QCOMPARE(found[0].city, QStringLiteral("Cape Town"));
        QCOMPARE(found[0].iata, QStringLiteral("CPT"));
        QCOMPARE(found[0].icao, QStringLiteral("FACT"));
        QCOMPARE(found[0].latitude, -33.9648017883);
        QCOMPARE(found[0].longitude, 18.6016998291);
    }

    void missingOrForeignFileFindsNothing()
    {
        AirportSearch absent(m_dir.filePath("none.db"));
        QVERIFY(!absent.isOpen());
        QVERIFY(absent.search({}).isEmpty());
        QFile junk(m_dir.filePath("junk.db"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a database at all");
        junk.close();
        // A file that exists but is not a database must also leave the search closed.
        AirportSearch foreign(junk.fileName());
        QVERIFY(!foreign.isOpen());
        QVERIFY(foreign.search("lon").isEmpty());
    }

    void containsPattern()
    {
        // Backslash, percent and underscore each get a backslash before them and the whole is
        // wrapped in %: a%b_c\d becomes %a\%b\_c\\d%, a pattern that finds the text anywhere.
        QCOMPARE(AirportSearch::containsPattern("a%b_c\\d"), QStringLiteral("%a\\%b\\_c\\\\d%"));
    }
};

QTEST_MAIN(AirportSearchTest)
#include "tst_airportsearch.moc"
