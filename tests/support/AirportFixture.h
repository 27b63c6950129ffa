/*
 * Writes a small SQLite airports table into the file at path for airport search tests, and returns
 * whether the table and every row went in. Each row of the fixed table is bound in column order
 * into an INSERT, through a named connection that is opened, used and removed within the one call.
 */
#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

// A tiny "airport.db" with the table the application reads: enough rows to show
// each search rule (a match in the city only, codes missing, both hemispheres,
// quotes and LIKE wildcards in names).
namespace AirportFixture {

inline bool write(const QString &path)
{
    struct Row
    {
        const char *name, *country, *city, *iata, *icao;
        double latitude, longitude;
    };
    // Empty iata or icao strings stand for missing codes; names holding "'", "%" and "_" exercise
    // quoting and LIKE wildcards, and negative latitudes the southern hemisphere.
    static const Row rows[] = {
        {"Heathrow", "United Kingdom", "London", "LHR", "EGLL", 51.4706, -0.461941},
        {"Gatwick", "United Kingdom", "London", "LGW", "EGKK", 51.148102, -0.190278},
        {"Chicago O'Hare International Airport", "United States", "Chicago", "ORD", "KORD", 41.9786, -87.9048},
        {"Cape Town International Airport", "South Africa", "Cape Town", "CPT", "FACT", -33.9648017883, 18.6016998291},
        {"Lonely Strip", "Australia", "Alice Springs", "", "", -23.8067, 133.902},
        {"Bolonia Field", "Spain", "Tarifa", "BLN", "", 36.0, -5.6},
        {"Mountain Base", "Canada", "Yellowknife", "", "CYZF", 62.4628, -114.44},
        {"100% Field", "Nowhere", "Percent", "", "", 1.0, 1.0},
        {"Strip_One", "Nowhere", "Underscore", "", "", -1.0, -1.0},
    };
    // Set by CREATE TABLE and then ANDed with each insert, so any failure makes the result false;
    // a file that already has an airports table fails the CREATE and gives false even if rows are
    // then inserted.
    bool ok = false;
    {
        // The inner block ends db and query before removeDatabase, since Qt warns when a
        // connection is removed while handles to it still exist.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("airportFixture"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            ok = query.exec(QStringLiteral("CREATE TABLE airports (name text, country text, city text, iata text, "
                                           "icao text, latitude real, longitude real)"));
            for (const Row &row : rows) {
                query.prepare(QStringLiteral("INSERT INTO airports VALUES (?, ?, ?, ?, ?, ?, ?)"));
                for (const char *text : {row.name, row.country, row.city, row.iata, row.icao})
                    query.addBindValue(QString::fromUtf8(text));
                query.addBindValue(row.latitude);
                query.addBindValue(row.longitude);
                ok = ok && query.exec();
            }
            db.close();
        }
    }
    // Runs even when open failed, so a later call can add a connection of the same name again.
    QSqlDatabase::removeDatabase(QStringLiteral("airportFixture"));
    return ok;
}

} // namespace AirportFixture
