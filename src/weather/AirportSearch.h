#pragma once

#include "store/SqliteFile.h"

class Bundle;

#include <QList>
#include <QString>
#include <QVariantList>

#include <optional>
#include <utility>

// One row of the airport database "airport.db".
struct Airport
{
    QString name;
    QString country;
    QString city;
    QString iata;
    QString icao;
    double latitude = 0;  // degrees, south negative
    double longitude = 0; // degrees, west negative
};

// Searches the airport database the application carries, opened read-only.
// The typed text is matched literally (quotes, "%" and "_" included) as a
// substring of the name, country, city, IATA or ICAO code, ordered by name
// (ties in the database's order). Every airport when the text is empty.
class AirportSearch
{
public:
    explicit AirportSearch(const QString &databasePath);

    // False (and searches find nothing) when the file is absent or unreadable.
    bool isOpen() const { return m_open; }
    // Everything the text finds.
    QList<Airport> search(const QString &text);
    // How many airports the text finds; none when the query failed.
    std::optional<int> count(const QString &text);
    // Airports offset .. offset + limit - 1 of what the text finds: a list
    // reads only the rows it shows.
    QList<Airport> page(const QString &text, int offset, int limit);

    // The airport database the application carries: a resource "airport.db"
    // when the bundle has one, else the one the build made; empty when neither exists.
    static QString bundledDatabasePath(const Bundle &bundle);

    // The line under an airport's name: city, country and position in the
    // given position format; withCodes adds its IATA and ICAO codes (tablets).
    static QString subtitle(const Airport &airport, int positionFormat, bool withCodes);

    // The text as a LIKE pattern that matches it anywhere, "\" escaping.
    static QString containsPattern(const QString &text);

private:
    // The clause and values that select what the text finds.
    static std::pair<QString, QVariantList> filter(const QString &text);

    SqliteFile m_file;
    bool m_open = false;
};
