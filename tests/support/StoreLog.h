#pragma once

// A mail store whose pages live only in its write-ahead log, as a crash
// leaves it when the store file was then cut to nothing (a copy cut short,
// a full disk), and a look into such a log from outside.

#include "support/TestFiles.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <optional>

namespace StoreLog {

// Rewrites every page of the closed store at storePath into its log, then
// leaves the log alone beside a store file of 0 bytes (or, with
// removeStoreFile, none). The log's bytes; empty when that did not work out.
inline QByteArray leaveOnlyTheLog(const QString &storePath, bool removeStoreFile = false)
{
    sqlite3 *db = nullptr;
    QByteArray log;
    if (sqlite3_open_v2(QFile::encodeName(storePath).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
        && sqlite3_exec(db, "PRAGMA wal_autocheckpoint = 0; VACUUM", nullptr, nullptr, nullptr) == SQLITE_OK)
        log = TestFiles::readFile(storePath + QStringLiteral("-wal"));
    // Closing copies the log back and deletes it: it is put back below.
    sqlite3_close_v2(db);
    if (log.isEmpty())
        return {};
    QFile::remove(storePath + QStringLiteral("-shm"));
    const bool cut = removeStoreFile ? QFile::remove(storePath) : TestFiles::writeFile(storePath, QByteArray());
    if (!cut || !TestFiles::writeFile(storePath + QStringLiteral("-wal"), log))
        return {};
    return log;
}

// The first column of the first row of sql, read from a copy of log beside a
// stand-in store file of one blank page: every page SQLite reads then comes
// from the log. None when the log does not hold a readable store.
inline std::optional<qint64> readFromLog(const QByteArray &log, const char *sql)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("copy.sqlite"));
    if (!TestFiles::writeFile(path, QByteArray(4096, '\0'))
        || !TestFiles::writeFile(path + QStringLiteral("-wal"), log))
        return std::nullopt;
    sqlite3 *db = nullptr;
    std::optional<qint64> value;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
        value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close_v2(db);
    return value;
}

} // namespace StoreLog
