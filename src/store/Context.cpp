#include "Context.h"

#include "SqliteHandle.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <sqlite3.h>

Context::Context(const QString &applicationSupport, QObject *parent)
    : QObject(parent)
    , m_applicationSupport(applicationSupport)
{
}

Context::~Context() = default;

bool Context::attach(const QSqlDatabase &db)
{
    m_db = db;
    m_handle = sqliteHandleOf(db);
    if (m_handle == nullptr) {
        m_lastError = QStringLiteral("the SQLite driver gave no connection handle");
        detach();
        return false;
    }
    for (int e = 0; e < kEntityCount; ++e) {
        const QString sql = QStringLiteral("SELECT COALESCE(MAX(id), 0) + 1 FROM %1").arg(QLatin1String(entityTable(Entity(e))));
        QVariantList column;
        if (!select(sql, {}, &column) || column.isEmpty()) {
            detach();
            return false;
        }
        m_nextId[size_t(e)] = column.first().toLongLong();
    }
    return true;
}

void Context::detach()
{
    m_statements.clear();
    m_db = QSqlDatabase();
    m_handle = nullptr;
    m_hasChanges = false;
}

bool Context::usable()
{
    if (QThread::currentThread() != thread()) {
        m_lastError = QStringLiteral("the store was used off the main thread");
        qWarning().noquote() << "store:" << m_lastError;
        Q_ASSERT_X(false, "Context", "the store belongs to the main thread");
        return false;
    }
    if (!isAvailable()) {
        m_lastError = QStringLiteral("no store: %1").arg(m_unavailableReason);
        return false;
    }
    return true;
}

void Context::fail(const QString &what, const QSqlError &error)
{
    m_lastError = QStringLiteral("%1: %2").arg(what, error.text());
    qWarning().noquote() << "store:" << m_lastError;
}

QSqlQuery *Context::prepared(const QString &sql)
{
    auto found = m_statements.find(sql);
    if (found != m_statements.end())
        return &found.value();
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
        fail(QStringLiteral("cannot prepare a statement"), query.lastError());
        return nullptr;
    }
    return &m_statements.insert(sql, query).value();
}

bool Context::run(QSqlQuery &query, const QVariantList &binds)
{
    for (int i = 0; i < binds.size(); ++i)
        query.bindValue(i, binds.at(i));
    if (!query.exec()) {
        fail(QStringLiteral("statement failed"), query.lastError());
        query.finish();
        return false;
    }
    return true;
}

bool Context::runPlain(const QString &sql)
{
    QSqlQuery query(m_db);
    if (!query.exec(sql)) {
        fail(sql, query.lastError());
        return false;
    }
    return true;
}

bool Context::inTransaction() const
{
    return m_handle != nullptr && sqlite3_get_autocommit(m_handle) == 0;
}

void Context::transactionLost(const QString &reason)
{
    m_hasChanges = false;
    m_lastError = QStringLiteral("SQLite rolled the unsaved changes back: %1").arg(reason);
    qWarning().noquote() << "store:" << m_lastError;
    Q_EMIT didRollback();
}

bool Context::select(const QString &sql, const QVariantList &binds, QVariantList *column)
{
    if (!usable())
        return false;
    QSqlQuery *query = prepared(sql);
    if (query == nullptr || !run(*query, binds))
        return false;
    while (query->next())
        column->append(query->value(0));
    const QSqlError error = query->lastError();
    query->finish();
    if (error.isValid()) {
        fail(QStringLiteral("fetch failed"), error);
        return false;
    }
    return true;
}

int Context::write(const QString &sql, const QVariantList &binds)
{
    if (!usable())
        return -1;
    if (!inTransaction() && !runPlain(QStringLiteral("BEGIN IMMEDIATE")))
        return -1;
    int changed = -1;
    QSqlQuery *query = prepared(sql);
    if (query != nullptr && run(*query, binds)) {
        changed = query->numRowsAffected();
        query->finish();
    }
    if (changed > 0)
        m_hasChanges = true;
    if (!inTransaction()) {
        // A failure that makes SQLite abandon the transaction (full disk, I/O
        // error) takes every earlier unsaved change with it.
        if (m_hasChanges)
            transactionLost(m_lastError);
    } else if (!m_hasChanges) {
        // Nothing was written: do not leave an empty transaction holding the
        // write lock.
        const QString error = m_lastError;
        runPlain(QStringLiteral("ROLLBACK"));
        m_lastError = error;
    }
    return changed;
}

bool Context::save()
{
    if (!usable())
        return false;
    if (!inTransaction()) {
        m_hasChanges = false;
        return true;
    }
    if (!runPlain(QStringLiteral("COMMIT"))) {
        if (!inTransaction())
            transactionLost(m_lastError);
        return false;
    }
    m_hasChanges = false;
    Q_EMIT didSave();
    return true;
}

bool Context::rollback()
{
    if (!usable())
        return false;
    if (inTransaction() && !runPlain(QStringLiteral("ROLLBACK")))
        return false;
    m_hasChanges = false;
    Q_EMIT didRollback();
    return true;
}

qint64 Context::insertRow(Entity entity)
{
    if (!usable())
        return 0;
    // Ids are never handed out twice in a run, not even after the insert that
    // took one was rolled back, so an object identifier kept by a worker can
    // never come to name another object.
    const qint64 id = m_nextId[size_t(entity)]++;
    const QString sql = QStringLiteral("INSERT INTO %1 (id) VALUES (?)").arg(QLatin1String(entityTable(entity)));
    return write(sql, {id}) == 1 ? id : 0;
}

bool Context::deleteObject(const StoreObject &object)
{
    if (object.isNull() || object.context() != this) {
        m_lastError = QStringLiteral("cannot delete an object of another context or none");
        return false;
    }
    const QString sql = QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(QLatin1String(entityTable(object.entity())));
    return write(sql, {object.id()}) == 1;
}

bool Context::exists(Entity entity, qint64 id)
{
    QVariantList column;
    const QString sql = QStringLiteral("SELECT 1 FROM %1 WHERE id = ?").arg(QLatin1String(entityTable(entity)));
    return id > 0 && select(sql, {id}, &column) && !column.isEmpty();
}

qint64 Context::idFromURI(Entity entity, const QString &uri) const
{
    const QString prefix = uriPrefix(entity);
    if (!uri.startsWith(prefix))
        return 0;
    const QStringView digits = QStringView(uri).mid(prefix.size());
    if (digits.isEmpty() || digits.size() > 18)
        return 0;
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    }
    return digits.toLongLong();
}
