#include "weather/AirportSearch.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {
QAtomicInt connectionCounter;
}

AirportSearch::AirportSearch(const QString &databasePath)
    : m_connectionName(QStringLiteral("airports-%1").arg(connectionCounter.fetchAndAddRelaxed(1)))
{
    if (databasePath.isEmpty() || !QFileInfo(databasePath).isFile()) {
        qWarning("can't open airport db?");
        return;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    db.setDatabaseName(databasePath);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    m_open = db.open();
    if (m_open) {
        // A file that is not an airport database opens but has no table.
        QSqlQuery probe(db);
        m_open = probe.exec(QStringLiteral("SELECT count(*) FROM airports"));
    }
    if (!m_open)
        qWarning("can't open airport db? %s", qPrintable(db.lastError().text()));
}

AirportSearch::~AirportSearch()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isOpen())
            db.close();
    }
    if (QSqlDatabase::contains(m_connectionName))
        QSqlDatabase::removeDatabase(m_connectionName);
}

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

QList<Airport> AirportSearch::search(const QString &text) const
{
    QList<Airport> airports;
    if (!m_open)
        return airports;
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    static const QString columns = QStringLiteral("name, country, city, iata, icao, latitude, longitude");
    if (text.isEmpty()) {
        query.prepare(QStringLiteral("SELECT %1 FROM airports ORDER BY name").arg(columns));
    } else {
        query.prepare(QStringLiteral("SELECT %1 FROM airports WHERE name LIKE ? ESCAPE '\\' OR country LIKE ? "
                                     "ESCAPE '\\' OR city LIKE ? ESCAPE '\\' OR iata LIKE ? ESCAPE '\\' "
                                     "OR icao LIKE ? ESCAPE '\\' ORDER BY name")
                          .arg(columns));
        const QString pattern = containsPattern(text);
        for (int column = 0; column < 5; ++column)
            query.addBindValue(pattern);
    }
    if (!query.exec()) {
        qWarning("Err %d: %s", query.lastError().nativeErrorCode().toInt(), qPrintable(query.lastError().text()));
        return airports;
    }
    while (query.next()) {
        airports.append({query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                         query.value(3).toString(), query.value(4).toString(), query.value(5).toDouble(),
                         query.value(6).toDouble()});
    }
    return airports;
}
