/*
 * Keeps the weather parameters and stations in two SQLite tables. Each table is ordered by an
 * integer position column, with rowid breaking ties. seedIfEmpty() creates the tables and their
 * first rows. The readers map rows by column name and turn a failed query into an empty list, 0 or
 * no value. The writers open a SqliteFile::Transaction and return the commit's result. Reordering
 * goes through move(), and deletions through renumber(), which writes the positions 0, 1, 2 and so
 * on. Position 0 of wx_stations is the current-location row, and deleteStation() refuses to remove
 * it.
 */
#include "WeatherDatabase.h"

#include "store/StoreProblem.h"
#include "weather/WeatherDefaults.h"

#include <QDir>

#include <algorithm>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcWeatherDb, "quillon.weather.db")

namespace {

// The tables have no declared key: rows are found by code, by position column or by rowid.
const QString kCreateSettings = QStringLiteral(
    "CREATE TABLE wx_settings (code text, label text, description text, units text, isActive integer, "
    "indexOfSetting integer)");
const QString kCreateStations = QStringLiteral(
    "CREATE TABLE wx_stations (name text, latitude double, longitude double, isActive integer, indexOfStation "
    "integer)");
const QString kInsertSetting = QStringLiteral(
    "INSERT INTO wx_settings (code, label, description, units, isActive, indexOfSetting) VALUES (?, ?, ?, ?, ?, ?)");
const QString kInsertStation = QStringLiteral(
    "INSERT INTO wx_stations (name, latitude, longitude, isActive, indexOfStation) VALUES (?, ?, ?, ?, ?)");

// Columns are read by name from a "SELECT *" row, and any non-zero isActive counts as active.
WeatherParameter parameterFrom(const QVariantMap &row)
{
    return {row.value(QStringLiteral("code")).toString(),        row.value(QStringLiteral("label")).toString(),
            row.value(QStringLiteral("description")).toString(), row.value(QStringLiteral("units")).toString(),
            row.value(QStringLiteral("isActive")).toInt() != 0,  row.value(QStringLiteral("indexOfSetting")).toInt()};
}

WeatherStation stationFrom(const QVariantMap &row)
{
    return {row.value(QStringLiteral("name")).toString(), row.value(QStringLiteral("latitude")).toDouble(),
            row.value(QStringLiteral("longitude")).toDouble(), row.value(QStringLiteral("isActive")).toInt() != 0,
            row.value(QStringLiteral("indexOfStation")).toInt()};
}

// A failed query reads the same as an empty table: the result is an empty list.
template<typename T, typename F>
QList<T> rowsAs(const std::optional<QList<QVariantMap>> &rows, F convert)
{
    QList<T> out;
    if (rows) {
        for (const QVariantMap &row : *rows)
            out.append(convert(row));
    }
    return out;
}

} // namespace

QString WeatherDatabase::pathIn(const QString &applicationSupport)
{
    return QDir(applicationSupport).filePath(WeatherFiles::database);
}

// Nothing is opened here; open() must be called first.
WeatherDatabase::WeatherDatabase(const QString &path, int busyTimeoutMs)
    : m_file(path, SqliteFile::Mode::ReadWrite, busyTimeoutMs)
{
}

bool WeatherDatabase::open()
{
    return m_file.open();
}

// Builds one sentence from the kind of the last SQLite error and the file's native path. The
// trimmed SQLite message is added in parentheses when there is one, for example "the file <path>
// is damaged (<message>)".
QString WeatherDatabase::failureText() const
{
    const QString file = QDir::toNativeSeparators(m_file.path());
    QString why;
    switch (StoreProblem::kindOfSqliteCode(m_file.lastErrorCode())) {
    case StoreProblem::Kind::DiskFull:
        why = QStringLiteral("the disk that holds %1 is full").arg(file);
        break;
    case StoreProblem::Kind::Damaged:
        why = QStringLiteral("the file %1 is damaged").arg(file);
        break;
    case StoreProblem::Kind::NoAccess:
        why = QStringLiteral("the file %1 cannot be written").arg(file);
        break;
    default:
        why = QStringLiteral("the file %1 could not be used").arg(file);
        break;
    }
    const QString detail = m_file.lastErrorMessage().trimmed();
    return detail.isEmpty() ? why : QStringLiteral("%1 (%2)").arg(why, detail);
}

// Twenty-two parameters with positions 0 to 21 in list order; only the first five start active.
const QList<WeatherParameter> &WeatherDatabase::seedParameters()
{
    static const QList<WeatherParameter> seed{
        {"TMP", "Surface Temperature", "The temperature at the surface", "K", true, 0},
        {"PRES", "Surface Pressure", "The atmospheric pressure at the surface of the earth", "Pa", true, 1},
        {"PRMSL", "Mean Sea Level Pressure", "pressure extrapolated to sea level", "Pa", true, 2},
        {"WNDSPD", "Wind Speed", "The speed of the wind", "M/Sec", true, 3},
        {"WNDDIR", "Wind direction", "the direction of the wind in degrees from true north", "DegT", true, 4},
        {"PERPW", "Wave period", "the average time between significant wave crests", "s", false, 5},
        {"HTSGW", "Wave height", "average height of the highest third of waves", "M", false, 6},
        {"CICEP", "Ice pellets? (Y/N)", "Is it hailing?(Y/N)", "Y/N", false, 7},
        {"VIS", "Visibility", "largest distance you can see", "M", false, 8},
        {"DIRPW", "Wave direction", "direction the wave is coming from measured from true north", "DegT", false, 9},
        {"CRAIN", "Raining? (Y/N)", "Is it raining", "Y/N", false, 10},
        {"CSNOW", "Snowing? (Y/N)", "Is it snowing?(Y/N)]", "Y/N", false, 11},
        {"UVI", "UV index",
         "a measure of the intensity of UV radiation (low:0-2,medium:3-5,high:6-7,very high:8-10,extreme:11+",
         "number", false, 12},
        {"CFRZR", "Freezing rain? (Y/N)", "Is there freezing rain?(Y/N)", "Y/N", false, 13},
        {"CPRAT", "Convective precipitation", "the total convective precipitation over the next forecast interval",
         "mm", false, 14},
        {"PRATE", "Total precipitation", "the total precipitation over the next forecast interval", "mm", false, 15},
        {"TCDC", "Convective cloud cover", "Percentage of total cloud convective cover", "%", false, 16},
        {"TCLC", "Total cloud cover", "Percentage of total cloud for all cloud types", "%", false, 17},
        {"4LFTX", "Atmospheric Instability", "negative numbers mean higher atmospheric instability", "number", false,
         18},
        {"DEWP", "Dew point", "temperature at which water condenses given the current humidity", "K", false, 19},
        {"PTMP", "Perceived temperature", "the temperature felt when considering the effect of humidity", "K", false,
         20},
        {"THP", "Thunderstorm probability", "an estimate of the thunderstorm probability", "%_chance", false, 21},
    };
    return seed;
}

// Everything runs in one transaction and returns before the commit on any failure. The result is
// true when the parameter table was empty and got the seed, false when it already had rows, and no
// value on failure. Missing tables are found through sqlite_master. If that lookup fails, it reads
// as 0, so the table is treated as absent.
std::optional<bool> WeatherDatabase::seedIfEmpty()
{
    SqliteFile::Transaction transaction(m_file);
    if (!transaction.isActive())
        return std::nullopt;
    const auto hasTable = [this](const QString &name) {
        return m_file.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?"),
                             {name})
                   .value_or(0)
                   .toInt()
               > 0;
    };
    if (!hasTable(QStringLiteral("wx_settings")) && !m_file.update(kCreateSettings))
        return std::nullopt;
    if (!hasTable(QStringLiteral("wx_stations")) && !m_file.update(kCreateStations))
        return std::nullopt;

    const auto count = m_file.scalar(QStringLiteral("SELECT count(*) FROM wx_settings"));
    if (!count)
        return std::nullopt;
    // Seeding depends only on whether wx_settings is empty, not on whether the table was just
    // created.
    const bool seedSettings = count->toInt() == 0;
    if (seedSettings) {
        for (const WeatherParameter &p : seedParameters()) {
            if (!m_file.update(kInsertSetting, {p.code, p.label, p.description, p.units, int(p.isActive),
                                                p.indexOfSetting}))
                return std::nullopt;
        }
    }
    // A parameter table emptied by some earlier fault must not bring a second
    // "Current Location": deleting the copy would take the real one with it.
    const auto station0 = m_file.scalar(QStringLiteral("SELECT count(*) FROM wx_stations WHERE indexOfStation = 0"));
    if (!station0)
        return std::nullopt;
    // The current-location row is added only when no station holds position 0, so running this
    // again never adds a second one.
    if (station0->toInt() == 0 && !m_file.update(kInsertStation, {currentLocationName, 9999, 9999, 1, 0}))
        return std::nullopt;
    if (!transaction.commit())
        return std::nullopt;
    return seedSettings;
}

int WeatherDatabase::parameterCount()
{
    // A failed count reads as 0.
    return m_file.scalar(QStringLiteral("SELECT count(*) FROM wx_settings")).value_or(0).toInt();
}

QList<WeatherParameter> WeatherDatabase::parameters()
{
    return rowsAs<WeatherParameter>(
        m_file.query(QStringLiteral("SELECT * FROM wx_settings ORDER BY indexOfSetting, rowid")), parameterFrom);
}

// Several rows can share a position; the first one the query returns is used. No rows, or a failed
// query, gives no value.
std::optional<WeatherParameter> WeatherDatabase::parameterAt(int indexOfSetting)
{
    const auto rows = rowsAs<WeatherParameter>(
        m_file.query(QStringLiteral("SELECT * FROM wx_settings WHERE indexOfSetting = ?"), {indexOfSetting}),
        parameterFrom);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

QStringList WeatherDatabase::activeParameterCodes()
{
    QStringList codes;
    const auto rows = m_file.query(
        QStringLiteral("SELECT code FROM wx_settings WHERE isActive = 1 ORDER BY indexOfSetting, rowid"));
    if (rows) {
        for (const QVariantMap &row : *rows)
            codes.append(row.value(QStringLiteral("code")).toString());
    }
    return codes;
}

bool WeatherDatabase::setParameterActive(const QString &code, bool active)
{
    SqliteFile::Transaction transaction(m_file);
    if (!transaction.isActive())
        return false;
    // Every row with this code is updated; a failed update is logged with SQLite's code and
    // message.
    if (!m_file.update(QStringLiteral("UPDATE wx_settings SET isActive = ? WHERE code = ?"), {int(active), code})) {
        qCWarning(lcWeatherDb).noquote()
            << QStringLiteral("Err %1: %2").arg(m_file.lastErrorCode()).arg(m_file.lastErrorMessage());
        return false;
    }
    return transaction.commit();
}

// Table and column names are spliced into the SQL text, so only the fixed names from
// moveParameter() and moveStation() are passed in. The moved row's rowid is taken before the
// shift, because another row may hold the target position afterwards. Example: moving 4 to 1 turns
// positions 1, 2, 3 into 2, 3, 4, then sets the moved row to 1. Moving 1 to 4 turns 2, 3, 4 into
// 1, 2, 3, then sets it to 4.
bool WeatherDatabase::move(const QString &table, const QString &indexColumn, int from, int to)
{
    if (from == to)
        return true;
    SqliteFile::Transaction transaction(m_file);
    if (!transaction.isActive())
        return false;
    const auto moved = m_file.scalar(QStringLiteral("SELECT rowid FROM %1 WHERE %2 = ?").arg(table, indexColumn),
                                     {from});
    if (!moved)
        return false;
    // The rows between the two places close up behind the moved one.
    const bool up = to < from;
    // Both shift ranges leave out the position `from`, so the moved row itself is never shifted.
    const QString shift = up ? QStringLiteral("UPDATE %1 SET %2 = %2 + 1 WHERE %2 >= ? AND %2 < ?")
                             : QStringLiteral("UPDATE %1 SET %2 = %2 - 1 WHERE %2 > ? AND %2 <= ?");
    const QVariantList range = up ? QVariantList{to, from} : QVariantList{from, to};
    if (!m_file.update(shift.arg(table, indexColumn), range))
        return false;
    if (!m_file.update(QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?").arg(table, indexColumn), {to, *moved}))
        return false;
    return transaction.commit();
}

bool WeatherDatabase::moveParameter(int from, int to)
{
    return move(QStringLiteral("wx_settings"), QStringLiteral("indexOfSetting"), from, to);
}

// Opens no transaction of its own, so it runs inside the caller's. Rows are read in their current
// order and given consecutive positions from 0, which removes gaps and duplicates: 0, 2, 2, 5
// becomes 0, 1, 2, 3.
bool WeatherDatabase::renumber(const QString &table, const QString &indexColumn)
{
    const auto rows
        = m_file.query(QStringLiteral("SELECT rowid AS id FROM %1 ORDER BY %2, rowid").arg(table, indexColumn));
    if (!rows)
        return false;
    int position = 0;
    for (const QVariantMap &row : *rows) {
        if (!m_file.update(QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?").arg(table, indexColumn),
                           {position++, row.value(QStringLiteral("id"))}))
            return false;
    }
    return true;
}

bool WeatherDatabase::applyParameterList(const QList<WeatherParameterTexts> &list, QStringList *added)
{
    if (added)
        added->clear();
    // An empty list returns at once, so it never deletes every parameter.
    if (list.isEmpty())
        return true;
    SqliteFile::Transaction transaction(m_file);
    if (!transaction.isActive())
        return false;
    QStringList newCodes;
    QStringList known;
    const QList<WeatherParameter> existing = parameters();
    // parameters() gives an empty list on failure. Without this check, a failed read would look
    // like an empty table and every code would be inserted again.
    if (m_file.hadError())
        return false;
    for (const WeatherParameter &p : existing)
        known.append(p.code);
    // Rows whose code the list does not name are deleted.
    for (const WeatherParameter &p : existing) {
        const bool kept = std::any_of(list.begin(), list.end(),
                                      [&](const WeatherParameterTexts &t) { return t.code == p.code; });
        if (!kept && !m_file.update(QStringLiteral("DELETE FROM wx_settings WHERE code = ?"), {p.code}))
            return false;
    }
    // New codes start inactive, after every existing position, in list order. A code listed twice
    // is inserted only once. Known codes get new texts but keep their active flag and position.
    // Example: existing A 0, B 1, C 2 and list B, D: A and C are deleted, D is inserted at 3, and
    // renumbering gives B 0 and D 1.
    int next = existing.size();
    for (const WeatherParameterTexts &t : list) {
        if (known.contains(t.code)) {
            if (!m_file.update(QStringLiteral("UPDATE wx_settings SET label = ?, description = ?, units = ? "
                                              "WHERE code = ?"),
                               {t.label, t.description, t.units, t.code}))
                return false;
        } else if (!newCodes.contains(t.code)) {
            qCInfo(lcWeatherDb).noquote() << "adding parameter" << t.code;
            if (!m_file.update(kInsertSetting, {t.code, t.label, t.description, t.units, 0, next++}))
                return false;
            newCodes.append(t.code);
        }
    }
    if (!renumber(QStringLiteral("wx_settings"), QStringLiteral("indexOfSetting")) || !transaction.commit())
        return false;
    // The added codes are reported only after a successful commit, so a failure leaves the list
    // cleared.
    if (added)
        *added = newCodes;
    return true;
}

QList<WeatherStation> WeatherDatabase::stations()
{
    return rowsAs<WeatherStation>(
        m_file.query(QStringLiteral("SELECT * FROM wx_stations ORDER BY indexOfStation, rowid")), stationFrom);
}

QList<WeatherStation> WeatherDatabase::activeStations()
{
    return rowsAs<WeatherStation>(
        m_file.query(QStringLiteral("SELECT * FROM wx_stations WHERE isActive = 1 ORDER BY indexOfStation, rowid")),
        stationFrom);
}

// A failed count reads as 0.
int WeatherDatabase::activeStationCount()
{
    return m_file.scalar(QStringLiteral("SELECT count(*) FROM wx_stations where isActive = 1")).value_or(0).toInt();
}

// Position 0 is where seedIfEmpty() puts the current-location row. The lowest rowid is used if
// several rows hold that position.
std::optional<WeatherStation> WeatherDatabase::currentLocationStation()
{
    const auto rows = rowsAs<WeatherStation>(
        m_file.query(QStringLiteral("SELECT * FROM wx_stations WHERE indexOfStation = 0 ORDER BY rowid")),
        stationFrom);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

bool WeatherDatabase::addStation(const WeatherStation &station)
{
    SqliteFile::Transaction transaction(m_file);
    if (!transaction.isActive())
        return false;
    // coalesce gives 0 for an empty table; otherwise the new station goes one past the highest
    // position.
    const int next = m_file.scalar(QStringLiteral("SELECT coalesce(max(indexOfStation) + 1, 0) FROM wx_stations"))
                         .value_or(0)
                         .toInt();
    if (!m_file.update(kInsertStation,
                       {station.name, station.latitude, station.longitude, int(station.isActive), next}))
        return false;
    return transaction.commit();
}

bool WeatherDatabase::updateStation(int indexOfStation, const WeatherStation &station)
{
    SqliteFile::Transaction transaction(m_file);
    if (!transaction.isActive())
        return false;
    // Rewrites every column except the position, for the station or stations at that position.
    if (!m_file.update(QStringLiteral("UPDATE wx_stations SET name = ?, latitude = ?, longitude = ?, isActive = ? "
                                      "WHERE indexOfStation = ?"),
                       {station.name, station.latitude, station.longitude, int(station.isActive), indexOfStation}))
        return false;
    return transaction.commit();
}

bool WeatherDatabase::deleteStation(int indexOfStation)
{
    // Position 0, the current-location row, and negative positions are refused without touching
    // the file.
    if (indexOfStation <= 0)
        return false;
    SqliteFile::Transaction transaction(m_file);
    if (!transaction.isActive())
        return false;
    if (!m_file.update(QStringLiteral("DELETE FROM wx_stations WHERE indexOfStation = ?"), {indexOfStation}))
        return false;
    // Closes the gap left behind: 0, 1, 3, 4 becomes 0, 1, 2, 3.
    if (!renumber(QStringLiteral("wx_stations"), QStringLiteral("indexOfStation")))
        return false;
    return transaction.commit();
}

bool WeatherDatabase::setStationActive(int indexOfStation, bool active)
{
    SqliteFile::Transaction transaction(m_file);
    if (!m_file.update(QStringLiteral("UPDATE wx_stations SET isActive = ? WHERE indexOfStation = ?"),
                       {int(active), indexOfStation}))
        return false;
    return transaction.commit();
}

bool WeatherDatabase::moveStation(int from, int to)
{
    return move(QStringLiteral("wx_stations"), QStringLiteral("indexOfStation"), from, to);
}
