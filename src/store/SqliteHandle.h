#pragma once

class QSqlDatabase;
struct sqlite3;

// The SQLite connection under an open QSQLITE database, or nullptr. It is the
// same library Qt's driver uses (the system SQLite), so its C API may be used
// on it: registering functions, reading the transaction state.
sqlite3 *sqliteHandleOf(const QSqlDatabase &db);
