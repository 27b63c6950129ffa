#pragma once

#include <QtGlobal>

#include <optional>

class QSqlDatabase;
class QSqlError;
struct sqlite3;

// The SQLite connection under an open QSQLITE database, or nullptr. It is the
// same library Qt's driver uses (the system SQLite), so its C API may be used
// on it: registering functions, reading the transaction state.
sqlite3 *sqliteHandleOf(const QSqlDatabase &db);

// SQLite's extended result code of a failed QSQLITE call: SQLITE_ERROR when
// the driver failed on its own and gave no code, so a failure never reads as
// success.
int sqliteCodeOf(const QSqlError &error);

// The first column of the first row sql gives on db (a pragma's value, a
// count), or none when it gives no row or fails.
std::optional<qint64> sqliteInteger(sqlite3 *db, const char *sql);
