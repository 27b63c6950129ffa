/*
 * Runs substring searches over a read-only SQLite airport table. The constructor decides once
 * whether the file is usable, and count() and page() build their statements from filter(), which
 * turns the typed text into five escaped LIKE conditions; search() is page() without a limit.
 * subtitle() and bundledDatabasePath() are static helpers that never touch the database.
 */
#include "weather/AirportSearch.h"

#include "platform/Bundle.h"
#include "weather/locationFormatter.h"

#include <QFileInfo>
#include <QVariant>

// An empty path or a path that is not a regular file leaves m_open false without trying to open
// anything. The final count query proves the airports table exists and is readable.
AirportSearch::AirportSearch(const QString &databasePath)
    : m_file(databasePath, SqliteFile::Mode::ReadOnly)
{
    // A read-only open never creates the file; one that is not an airport
    // database opens but has no table.
    m_open = !databasePath.isEmpty() && QFileInfo(databasePath).isFile() && m_file.open()
             && m_file.scalar(QStringLiteral("SELECT count(*) FROM airports")).has_value();
    if (!m_open)
        qWarning("can't open airport db?");
}

// Puts a backslash before each backslash, "%" and "_", so LIKE takes them as plain characters,
// then wraps the result in "%" to match anywhere. Example: "5_%" becomes "%5\_\%%".
QString AirportSearch::containsPattern(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size() + 2);
    for (QChar c : text) {
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped += u'\\';
        escaped += c;
    }
    return u'%' + escaped + u'%';
}

// Empty text gives an empty clause and no values, so callers select every airport. Otherwise the
// same pattern is bound once for each of the five columns. SQLite's LIKE ignores case for ASCII
// letters, so "lhr" finds "LHR".
std::pair<QString, QVariantList> AirportSearch::filter(const QString &text)
{
    if (text.isEmpty())
        return {};
    const QString pattern = containsPattern(text);
    return {QStringLiteral(" WHERE name LIKE ? ESCAPE '\\' OR country LIKE ? ESCAPE '\\' OR city LIKE ? ESCAPE '\\' "
                           "OR iata LIKE ? ESCAPE '\\' OR icao LIKE ? ESCAPE '\\'"),
            {pattern, pattern, pattern, pattern, pattern}};
}

// SQLite reads a negative LIMIT as no limit, so offset 0 and limit -1 return every match.
QList<Airport> AirportSearch::search(const QString &text)
{
    return page(text, 0, -1);
}

std::optional<int> AirportSearch::count(const QString &text)
{
    // A closed database answers 0, not an empty optional; only a failed query gives no value.
    if (!m_open)
        return 0;
    const auto [where, values] = filter(text);
    const std::optional<QVariant> found = m_file.scalar(QStringLiteral("SELECT count(*) FROM airports") + where, values);
    if (!found) {
        qWarning("Err %d: %s", m_file.lastErrorCode(), qPrintable(m_file.lastErrorMessage()));
        return std::nullopt;
    }
    return found->toInt();
}

QList<Airport> AirportSearch::page(const QString &text, int offset, int limit)
{
    QList<Airport> airports;
    if (!m_open)
        return airports;
    // The LIMIT and OFFSET values go after the five pattern values (or alone when the text is
    // empty), matching the order of the "?" marks. A negative offset is raised to 0. The rowid
    // tie-break keeps the order stable from one page to the next.
    auto [where, values] = filter(text);
    // The name index gives this order without sorting the table; a negative
    // limit is none.
    values << limit << qMax(offset, 0);
    const std::optional<QList<QVariantMap>> rows =
        m_file.query(QStringLiteral("SELECT name, country, city, iata, icao, latitude, longitude FROM airports") + where
                         + QStringLiteral(" ORDER BY name, rowid LIMIT ? OFFSET ?"),
                     values);
    if (!rows) {
        qWarning("Err %d: %s", m_file.lastErrorCode(), qPrintable(m_file.lastErrorMessage()));
        return airports;
    }
    airports.reserve(rows->size());
    // Each row is read by column name, so the order of the SELECT list does not matter.
    for (const QVariantMap &row : *rows) {
        airports.append({row.value(QStringLiteral("name")).toString(), row.value(QStringLiteral("country")).toString(),
                         row.value(QStringLiteral("city")).toString(), row.value(QStringLiteral("iata")).toString(),
                         row.value(QStringLiteral("icao")).toString(), row.value(QStringLiteral("latitude")).toDouble(),
                         row.value(QStringLiteral("longitude")).toDouble()});
    }
    return airports;
}

QString AirportSearch::subtitle(const Airport &airport, int positionFormat, bool withCodes)
{
    QString text = QStringLiteral("%1, %2; %3 %4, %5 %6")
                       .arg(airport.city, airport.country,
                            locationFormatter::formatLocation(float(airport.latitude), 0, positionFormat),
                            airport.latitude > 0 ? QStringLiteral("N") : QStringLiteral("S"),
                            locationFormatter::formatLocation(float(airport.longitude), 1, positionFormat),
                            airport.longitude > 0 ? QStringLiteral("E") : QStringLiteral("W"));
    if (!withCodes)
        return text;
    // Appends whichever codes are non-empty: both, only the IATA code, only the ICAO code, or
    // nothing.
    if (!airport.iata.isEmpty() && !airport.icao.isEmpty())
        text += QStringLiteral(", iata: %1, icao: %2").arg(airport.iata, airport.icao);
    else if (!airport.iata.isEmpty())
        text += QStringLiteral(", iata: %1").arg(airport.iata);
    else if (!airport.icao.isEmpty())
        text += QStringLiteral(", icao: %1").arg(airport.icao);
    return text;
}

// The bundle's resource wins. The build-time path is used only when it names an existing file, and
// an empty result makes the constructor leave the search closed.
QString AirportSearch::bundledDatabasePath(const Bundle &bundle)
{
    const QString resource = bundle.pathForResource(QStringLiteral("airport.db"));
    if (!resource.isEmpty())
        return resource;
    const QString built = QStringLiteral(QUILLON_AIRPORT_DATABASE);
    return QFileInfo(built).isFile() ? built : QString();
}
