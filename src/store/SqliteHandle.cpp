/*
 * Reaches beneath Qt's QSQLITE driver to the raw sqlite3 connection so SQLite's C API can be used
 * on it, maps a driver error to a result code that is never SQLITE_OK, and reads one integer by
 * preparing, stepping once and finalizing a statement.
 */
#include "SqliteHandle.h"

#include <sqlite3.h>

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QVariant>

sqlite3 *sqliteHandleOf(const QSqlDatabase &db)
{
    if (!db.isOpen() || db.driver() == nullptr)
        return nullptr;
    const QVariant handle = db.driver()->handle();
    // The type name is checked before the cast, since another driver's handle holds a different
    // pointer type.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

int sqliteCodeOf(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    // An empty or non-numeric code, or "0", becomes SQLITE_ERROR.
    return ok && code != SQLITE_OK ? code : SQLITE_ERROR;
}

std::optional<qint64> sqliteInteger(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *statement = nullptr;
    std::optional<qint64> value;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
        value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return value;
}
