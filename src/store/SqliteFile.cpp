/*
 * Wraps one SQLite file in a Qt SQL connection under a name of its own, opened with a busy timeout
 * and, when asked, read-only. Every statement goes through run(), which clears the last error,
 * prepares, binds by position, executes and walks the rows forward only; query(), scalar() and
 * update() differ only in what they keep of the rows. The last error code and text stay on the
 * object until the next statement, and rollback() keeps an earlier failure's error over its own.
 * Transaction begins an immediate transaction when made and rolls it back when destroyed unless
 * committed.
 */
#include "SqliteFile.h"

#include "SqliteHandle.h"

#include <QAtomicInteger>
#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

Q_LOGGING_CATEGORY(lcSqliteFile, "quillon.sqlite")

namespace {

QString uniqueConnectionName()
{
    static QAtomicInteger<quint64> counter;
    // An atomic counter shared by every instance, on any thread, gives each one a distinct
    // connection name, since QSqlDatabase keeps connections by name.
    return QStringLiteral("quillon-sqlitefile-%1").arg(counter.fetchAndAddRelaxed(1));
}

} // namespace

SqliteFile::SqliteFile(QString path, Mode mode, int busyTimeoutMs)
    : m_path(std::move(path))
    , m_mode(mode)
    , m_busyTimeoutMs(busyTimeoutMs)
    , m_connectionName(uniqueConnectionName())
{
}

SqliteFile::~SqliteFile()
{
    close();
}

bool SqliteFile::open()
{
    if (isOpen())
        return true;
    clearError();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        db.setDatabaseName(m_path);
        // For example, a timeout of 5000 in ReadOnly mode gives
        // "QSQLITE_BUSY_TIMEOUT=5000;QSQLITE_OPEN_READONLY".
        QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_busyTimeoutMs);
        if (m_mode == Mode::ReadOnly)
            options += QStringLiteral(";QSQLITE_OPEN_READONLY");
        db.setConnectOptions(options);
        if (db.open())
            return true;
        // The error is read while the handle still exists, before the connection is removed.
        m_errorCode = sqliteCodeOf(db.lastError());
        m_errorMessage = db.lastError().text();
    }
    // A failed open removes its name, so the next open() adds the connection afresh.
    QSqlDatabase::removeDatabase(m_connectionName);
    qCWarning(lcSqliteFile).noquote() << "cannot open" << m_path << ":" << m_errorMessage;
    return false;
}

bool SqliteFile::isOpen() const
{
    // database() is asked with open false, so the check never tries to reopen the connection.
    return QSqlDatabase::contains(m_connectionName) && QSqlDatabase::database(m_connectionName, false).isOpen();
}

void SqliteFile::close()
{
    if (!QSqlDatabase::contains(m_connectionName))
        return;
    // An open transaction is rolled back before the connection goes.
    if (m_inTransaction)
        rollback();
    {
        // Scoped for the same reason as in open(): no copy may be left when the name is removed.
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

void SqliteFile::clearError()
{
    m_errorCode = 0;
    m_errorMessage.clear();
}

bool SqliteFile::fail(const QSqlError &error)
{
    m_errorCode = sqliteCodeOf(error);
    m_errorMessage = error.text();
    return false;
}

bool SqliteFile::run(const QString &sql, const QVariantList &arguments,
                     const std::function<void(const QSqlQuery &)> &eachRow)
{
    clearError();
    if (!isOpen()) {
        // A closed connection is reported with an error of its own, without asking Qt for the
        // connection.
        m_errorCode = 1;
        m_errorMessage = QStringLiteral("the database is not open");
        return false;
    }
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    // Forward-only lets the driver hand rows over as they are stepped, without keeping them for
    // going back.
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        return fail(query.lastError());
    for (const QVariant &argument : arguments)
        query.addBindValue(argument);
    if (!query.exec())
        return fail(query.lastError());
    // Without eachRow no row is stepped through; with it, an error met while stepping is reported
    // even after some rows have reached eachRow.
    if (eachRow) {
        while (query.next())
            eachRow(query);
        if (query.lastError().isValid())
            return fail(query.lastError());
    }
    return true;
}

std::optional<QList<QVariantMap>> SqliteFile::query(const QString &sql, const QVariantList &arguments)
{
    QList<QVariantMap> rows;
    // Each row maps column name to value; two columns with the same name keep only the later
    // value.
    const bool ok = run(sql, arguments, [&rows](const QSqlQuery &query) {
        const QSqlRecord record = query.record();
        QVariantMap row;
        for (int i = 0; i < record.count(); ++i)
            row.insert(record.fieldName(i), record.value(i));
        rows.append(row);
    });
    if (!ok)
        return std::nullopt;
    return rows;
}

std::optional<QVariant> SqliteFile::scalar(const QString &sql, const QVariantList &arguments)
{
    std::optional<QVariant> first;
    // Only the first row's first column is kept, though every row is still stepped. No row and
    // failure both give nullopt; a zero error code marks the former.
    const bool ok = run(sql, arguments, [&first](const QSqlQuery &query) {
        if (!first)
            first = query.value(0);
    });
    return ok ? first : std::nullopt;
}

bool SqliteFile::update(const QString &sql, const QVariantList &arguments)
{
    return run(sql, arguments, {});
}

bool SqliteFile::beginTransaction()
{
    // IMMEDIATE takes the write lock at once, so a busy file fails here, after the busy timeout,
    // rather than at the first write.
    if (!update(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    m_inTransaction = true;
    return true;
}

bool SqliteFile::commit()
{
    if (!update(QStringLiteral("COMMIT")))
        return false;
    m_inTransaction = false;
    return true;
}

bool SqliteFile::rollback()
{
    // A rollback follows a failure: the caller asks why the change failed,
    // not how the rollback went (after a failed commit SQLite may have rolled
    // back already, and the ROLLBACK finds no transaction).
    const int failedCode = m_errorCode;
    const QString failedMessage = m_errorMessage;
    const bool ok = update(QStringLiteral("ROLLBACK"));
    m_inTransaction = false;
    // Only a failure recorded before replaces the rollback's own result; with none, the rollback's
    // error stays.
    if (failedCode != 0) {
        m_errorCode = failedCode;
        m_errorMessage = failedMessage;
    }
    return ok;
}

SqliteFile::Transaction::Transaction(SqliteFile &file)
    : m_file(file)
    , m_active(file.beginTransaction())
{
}

SqliteFile::Transaction::~Transaction()
{
    if (m_active)
        m_file.rollback();
}

bool SqliteFile::Transaction::commit()
{
    if (!m_active)
        return false;
    // Cleared first so the destructor rolls nothing back after a commit or after the rollback
    // below.
    m_active = false;
    if (m_file.commit())
        return true;
    // A failed commit is rolled back here, and rollback() keeps the commit's error for the caller.
    m_file.rollback();
    return false;
}
