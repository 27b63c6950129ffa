#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

class QSqlError;
class QSqlQuery;

// A small SQLite handle on one database file, for the files outside the mail
// store ("weather.sqldb", the airport list). Statements take their values as
// bound arguments only: nothing received or typed is ever put into SQL text.
//
// A handle belongs to the thread that opened it (QtSql's rule): a worker that
// needs the file opens its own handle. Several handles on one file wait for
// each other's writes up to the busy time-out instead of failing at once.
class SqliteFile
{
public:
    enum class Mode { ReadWrite, ReadOnly };

    explicit SqliteFile(QString path, Mode mode = Mode::ReadWrite, int busyTimeoutMs = 5000);
    ~SqliteFile(); // closes, rolling back a transaction left open

    SqliteFile(const SqliteFile &) = delete;
    SqliteFile &operator=(const SqliteFile &) = delete;

    QString path() const { return m_path; }

    // Opens the file, creating it in read-write mode when absent.
    bool open();
    bool isOpen() const;
    void close();

    // The rows of a query, each a map of column name to value; nullopt when
    // the statement failed (see lastError).
    std::optional<QList<QVariantMap>> query(const QString &sql, const QVariantList &arguments = {});
    // The first column of the first row; nullopt on failure or without a row.
    std::optional<QVariant> scalar(const QString &sql, const QVariantList &arguments = {});
    // A statement without rows (INSERT, UPDATE, DELETE, CREATE).
    bool update(const QString &sql, const QVariantList &arguments = {});

    bool beginTransaction();
    bool commit();
    bool rollback();
    bool inTransaction() const { return m_inTransaction; }

    // The last statement's failure: whether there was one, SQLite's code and
    // text. A rollback keeps the failure that led to it.
    bool hadError() const { return m_errorCode != 0; }
    int lastErrorCode() const { return m_errorCode; }
    QString lastErrorMessage() const { return m_errorMessage; }

    // A transaction that rolls back unless committed, so that no early return
    // leaves one open.
    class Transaction
    {
    public:
        explicit Transaction(SqliteFile &file);
        ~Transaction();
        Transaction(const Transaction &) = delete;
        Transaction &operator=(const Transaction &) = delete;

        bool isActive() const { return m_active; }
        bool commit();

    private:
        SqliteFile &m_file;
        bool m_active = false;
    };

private:
    bool run(const QString &sql, const QVariantList &arguments,
             const std::function<void(const QSqlQuery &)> &eachRow);
    bool fail(const QSqlError &error);
    void clearError();

    QString m_path;
    Mode m_mode;
    int m_busyTimeoutMs;
    QString m_connectionName;
    bool m_inTransaction = false;
    int m_errorCode = 0;
    QString m_errorMessage;
};
