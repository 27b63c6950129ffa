#pragma once

#include "StoreObject.h"

#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <array>

class QSqlError;
struct sqlite3;

// The one context of the mail store, on the main thread only.
//
// Every change is written to SQLite at once, inside a transaction opened before
// the first change since the last save. The open transaction is "the unsaved
// changes": fetches run on the same connection and so see them, save() commits
// them and rollback() undoes all of them, relationships included.
//
// Without a store (it could not be opened) every fetch and change fails and
// every save reports an error; lastError() says why.
class Context : public QObject
{
    Q_OBJECT

public:
    explicit Context(const QString &applicationSupport, QObject *parent = nullptr);
    ~Context() override;

    bool isAvailable() const { return m_db.isOpen(); }
    // The folder the store lies in; attachment folder paths are relative to it.
    QString applicationSupport() const { return m_applicationSupport; }

    bool hasChanges() const { return m_hasChanges; }
    // Commits the unsaved changes and emits didSave(). False with lastError()
    // when that failed; the changes then stay unsaved, unless SQLite had to
    // drop them itself, which is reported by didRollback().
    bool save();
    // Discards every unsaved change and emits didRollback().
    bool rollback();

    template <class T>
    T insert()
    {
        return T(this, insertRow(T::kEntity));
    }
    bool deleteObject(const StoreObject &object);

    // The object that uri() named, when it still exists and is a T; else none.
    template <class T>
    T objectWithURI(const QString &uri)
    {
        const qint64 id = idFromURI(T::kEntity, uri);
        return id > 0 && exists(T::kEntity, id) ? T(this, id) : T();
    }

    bool exists(Entity entity, qint64 id);

    // The reason of the last failed fetch, change or save.
    QString lastError() const { return m_lastError; }

Q_SIGNALS:
    void didSave();
    void didRollback();

private:
    friend class Store;
    friend class StoreObject;

    // Called by the store once its connection is ready, and before it closes.
    bool attach(const QSqlDatabase &db);
    void detach();
    void setUnavailableReason(const QString &reason) { m_unavailableReason = reason; }

    qint64 insertRow(Entity entity);
    qint64 idFromURI(Entity entity, const QString &uri) const;

    // The first column of every row of a query, or false with lastError().
    bool select(const QString &sql, const QVariantList &binds, QVariantList *column);
    // A change inside the open transaction: the number of rows changed, or -1.
    int write(const QString &sql, const QVariantList &binds);

    bool usable();
    // The statement for sql, prepared once and kept: the same few statements
    // run for every object.
    QSqlQuery *prepared(const QString &sql);
    bool run(QSqlQuery &query, const QVariantList &binds);
    bool runPlain(const QString &sql);
    bool inTransaction() const;
    void transactionLost(const QString &reason);
    void fail(const QString &what, const QSqlError &error);

    QString m_applicationSupport;
    QSqlDatabase m_db;
    sqlite3 *m_handle = nullptr;
    QHash<QString, QSqlQuery> m_statements;
    std::array<qint64, kEntityCount> m_nextId{};
    bool m_hasChanges = false;
    QString m_lastError;
    QString m_unavailableReason;
};
