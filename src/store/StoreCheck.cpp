/*
 * Runs SQLite's quick_check on the store file through a short-lived read-only connection of its
 * own. Open, busy time-out, prepare and step results all funnel into one rc, so the first failing
 * step decides the problem kind, and its message is taken before the statement and connection are
 * released.
 */
#include "StoreCheck.h"

#include <QFile>

#include <sqlite3.h>

namespace {

// Long enough to outlast any one save of the store's own connection.
constexpr int kBusyTimeoutMs = 30000;

} // namespace

StoreProblem StoreCheck::checkPages(const QString &storePath)
{
    if (!QFile::exists(storePath))
        return {};
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(storePath).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_busy_timeout(db, kBusyTimeoutMs);
    QString finding;
    sqlite3_stmt *statement = nullptr;
    if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &statement, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW) {
            // quick_check(1) stops after one finding; a sound file gives a single row reading
            // "ok", which is turned into a success here.
            finding = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
            rc = SQLITE_OK;
        }
    }
    // The message must be read before closing; db stays null only when SQLite could not allocate a
    // connection, so errstr gives the text then.
    const QString message = QString::fromUtf8(db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_finalize(statement);
    sqlite3_close_v2(db);
    if (rc != SQLITE_OK)
        return StoreProblem(StoreProblem::kindOfSqliteCode(rc), storePath, message);
    if (finding != QLatin1String("ok")) {
        // SQLite heads its findings with the database's name, on a line of its own.
        finding.remove(QStringLiteral("*** in database main ***"));
        return StoreProblem(StoreProblem::Kind::Damaged, storePath, finding.simplified());
    }
    return {};
}
