#pragma once

#include "StoreObject.h"
#include "StoreProblem.h"

#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <array>
#include <functional>
#include <optional>
#include <unordered_map>

class QSqlError;
class WalCheckpointer;
struct sqlite3;
struct sqlite3_stmt;

// A context of the mail store, on the main thread only: the store's main
// context, or a unit of work (UnitOfWork) beside it.
//
// Every change is written to SQLite at once, so fetches, which run on the
// store's one connection, see every context's unsaved changes. Each context's
// changes are its own: save() keeps them and rollback() undoes them,
// relationships included, and neither touches another context's changes, saved
// or not. What makes this work is a journal in the store file: each change
// adds the entry that undoes it, tagged with its context (one entry for a run
// of rows one context inserted one after another). rollback() applies
// the context's entries backwards; save() commits everything written so far
// and then forgets the context's entries. The file may thus hold another
// context's unsaved changes, but always with the entries that undo them, and
// opening the store undoes whatever the journal still holds: a change never
// saved is gone after a restart, even after a crash.
//
// Two contexts that change the same value: a rollback puts back the value it
// replaced only where no other context has changed it since; otherwise the
// later change stands, and undoing that one later gives back the value from
// before both. A context that builds on another's unsaved objects (a row that
// refers to them) loses that part when the other rolls back.
//
// Without a store (it could not be opened) every fetch and change fails and
// every save reports an error; lastError() says why.
class Context : public QObject
{
    Q_OBJECT

public:
    explicit Context(const QString &applicationSupport, QObject *parent = nullptr);
    ~Context() override;

    bool isAvailable() const;
    // The folder the store lies in; attachment folder paths are relative to it.
    QString applicationSupport() const { return m_applicationSupport; }
    // The store's file, for readers with a connection of their own; empty
    // without a store.
    QString databasePath() const;

    // Whether this context has changes that are neither saved nor rolled back.
    bool hasChanges() const { return m_hasChanges; }
    // Saves this context's changes and emits didSave(). False with lastError()
    // when that failed; the changes then stay unsaved, unless SQLite had to
    // drop them itself, which is reported by didRollback().
    bool save();
    // Undoes this context's unsaved changes and emits didRollback().
    bool rollback();
    // Copies the store's write-ahead log into the store file and empties it.
    // The store deletes securely, so after a saved change that took a secret
    // out, no copy of it is left in either file. False with lastError() while
    // a change is unsaved or a reader holds the log past the busy time-out.
    bool truncateLog();
    // Indexes afresh up to the given number of the messages whose text or
    // people changed (MessageIndex), and saves that at once: how many are
    // left to index, counted no further than the given number, or -1 with
    // lastError() when it failed or a change is unsaved (the index step
    // would be saved or undone with it).
    qint64 indexChanges(int messages);
    // Merges about the given number of pages of the search index's segments
    // (MessageIndex::mergeStepScript()) and saves that at once: whether
    // there was anything to merge (more may be left), or none with
    // lastError() when it failed or a change is unsaved.
    std::optional<bool> mergeIndex(int pages);
    // Whether a change of any context of the store is neither saved nor
    // rolled back.
    bool anyUnsavedChanges() const { return m_root != nullptr && m_root->anyChanges(); }
    // Whether the store's log waits for a pause between transactions to be
    // copied back whole (WalCheckpointer): long runs of saves (an import,
    // the search index catching up) begin no new change until
    // logCaughtUp(), so that the log stays small.
    bool logWantsPause() const;

    // A new row with the given column values (the rest take their
    // defaults), written by one statement: the fast way to make an object
    // whose values are known. None when the store refused it.
    template <class T>
    T insert(const ColumnValues &values = {})
    {
        return T(this, insertRow(T::kEntity, values));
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

    // The same object, changed through this context from now on (a handle
    // fetched through another context of the store changes that one).
    template <class T>
    T adopt(const T &object)
    {
        return object.isNull() || !object.context()->isOfStore(*this) ? T() : T(this, object.id());
    }
    // Whether both contexts work on the same store.
    bool isOfStore(const Context &other) const;

    // The reason of the last failed fetch, change or save.
    QString lastError() const { return m_lastError; }
    // Whether that failure was SQLite finding the disk (or the store's size
    // limit) full: no fault of what was written, which fits once there is room.
    bool lastErrorIsFull() const;

    // What keeps the store from working, in the user's words: why it could
    // not be opened, or the last damage or failure to write that SQLite
    // reported since (shared by every context of the store). None while it works.
    StoreProblem problem() const;
    // A problem found outside the store's connection (a check of the file
    // by a reader of its own). Main thread.
    void reportProblem(const StoreProblem &problem);

Q_SIGNALS:
    void didSave();
    void didRollback();
    // Emitted by the main context after every save of the store, its own and
    // each unit of work's.
    void storeDidSave(Context *saved);
    // Emitted by the main context the first time a problem of each kind
    // shows while the store runs: the store is damaged or cannot be written.
    void problemFound(const StoreProblem &problem);
    // Emitted by the main context once the log no longer wants a pause.
    void logCaughtUp();

protected:
    // A context of its own over the store of another (see UnitOfWork).
    explicit Context(Context *store);

private:
    friend class Store;
    friend class StoreObject;
    friend class FolderRows;
    struct JournalEntry;

    // Called by the store once its connection is ready, and before it closes.
    bool attach(const QSqlDatabase &db);
    void detach();
    void setUnavailable(const StoreProblem &problem) { m_problem = problem; }
    // Notes what a failure's SQLite code says about the store itself.
    void noteFailure(int sqliteCode);
    // The store's checkpointer, while the store is open (main context only).
    void setCheckpointer(WalCheckpointer *checkpointer);

    qint64 insertRow(Entity entity, const ColumnValues &values);
    qint64 idFromURI(Entity entity, const QString &uri) const;

    // Runs a query and hands take() each row in turn; false with lastError()
    // when the query failed.
    bool forEachRow(const QString &sql, const QVariantList &binds, const std::function<void(const QSqlQuery &)> &take);
    // The first column of every row of a query, or false with lastError().
    bool select(const QString &sql, const QVariantList &binds, QVariantList *column);
    // The first column of every row of a query as row ids, or false with
    // lastError(). Run as a statement of SQLite's own, kept: the
    // relationships are read this way, thousands of times in an import.
    bool selectIds(const QString &sql, const QVariantList &binds, QList<qint64> *ids);
    // Every row of a query, each with its columns in order, or false with
    // lastError(): what a list shows, read in one statement.
    bool selectRows(const QString &sql, const QVariantList &binds, QList<QVariantList> *rows);
    // The first `bytes` bytes of the value in column of entity's row id, as
    // stored (text as UTF-8), read through SQLite's incremental I/O: only the
    // pages that hold them are read, however long the value. Null for no
    // value or no row; none with lastError() when the read failed.
    std::optional<QByteArray> storedStart(Entity entity, const char *column, qint64 id, qsizetype bytes);
    // A change inside the open transaction: the number of rows changed, or -1.
    int write(const QString &sql, const QVariantList &binds);
    // The same for a change that apply() makes and counts.
    int change(const std::function<int()> &apply);

    // The store's main context, which holds the connection; none once the
    // store is gone.
    Context *root() const { return m_root; }
    bool usable();
    // The statement for sql, prepared once and kept: the same few statements
    // run for every object. The pointer stays good while the connection is
    // open, however many statements are prepared after it.
    QSqlQuery *prepared(const QString &sql);
    // The insert into entity's table of the id and the columns whose bits
    // are set (in the table's order), prepared once and kept: an import
    // inserts thousands of rows with the same few column sets.
    sqlite3_stmt *insertStatement(Entity entity, quint64 columns);
    // The statement of sql in kept, prepared there the first time.
    sqlite3_stmt *keptStatement(sqlite3_stmt *&kept, const char *sql);
    sqlite3_stmt *prepareKept(const QByteArray &sql);
    // Runs a bound statement that returns no rows and unbinds it: the number
    // of rows it changed, or -1.
    int step(sqlite3_stmt *statement);
    bool run(QSqlQuery &query, const QVariantList &binds);
    bool runPlain(const QString &sql);
    // Runs statements in one transaction of their own and commits it; rolls
    // back and fails with lastError() when one fails.
    bool runSaved(const QStringList &statements);
    bool inTransaction() const;
    // Whether any context of the store has unsaved changes.
    bool anyChanges() const;
    bool commitTransaction();
    void transactionLost(const QString &reason);
    void fail(const QString &what, const QSqlError &error);
    // The same for a failure of SQLite's own API on the connection.
    void failOnConnection(const QString &what);

    // The journal (main context only), in ContextJournal.cpp.
    bool setUpJournal();
    // Inserts a row (a bound insertStatement()) and notes it in the run of
    // inserts that one journal entry will undo.
    int insertJournaled(Entity entity, qint64 id, sqlite3_stmt *row);
    // Writes the entries that undo the runs of inserts noted so far: before
    // any other change (whose triggers look for them, and whose entry must
    // come after them) and before every commit.
    bool recordInsertRuns();
    bool recordInsertRun(Entity entity);
    void forgetInsertRuns();
    // Undoes the journal's entries of one context, or all of them (unit 0),
    // newest first, and commits; false (and nothing undone) on failure.
    bool undoJournal(int unit);
    bool undoEntry(const JournalEntry &entry, int unit);
    bool passOnOldValue(const JournalEntry &entry, int unit);
    // Forgets the entries of a context whose changes are saved.
    bool forgetJournal(int unit);
    bool keepRowsSavedBy(int unit);
    // Forgets other contexts' entries for the rows of an insert run whose
    // undo takes them away.
    bool forgetChangesOfRun(const JournalEntry &entry, int unit);
    bool isColumn(const QString &table, const QString &column) const;

    QString m_applicationSupport;
    Context *m_root = nullptr;
    // This context's entries in the journal.
    int m_unit = 1;
    bool m_hasChanges = false;
    QString m_lastError;

    // Main context only: the connection and what all contexts share.
    QSqlDatabase m_db;
    sqlite3 *m_handle = nullptr;
    // Node-based, so a statement stays where it is while others are added:
    // callers hold one across calls that prepare more.
    std::unordered_map<QString, QSqlQuery> m_statements;
    std::unordered_map<QString, sqlite3_stmt *> m_idQueries;
    QHash<std::pair<int, quint64>, sqlite3_stmt *> m_inserts;
    sqlite3_stmt *m_recordInsert = nullptr;
    // The rows inserted one after another into each table by one context,
    // whose journal entries are not written yet: an import inserts
    // thousands of rows, and one entry undoes a run of them as well. They
    // need no entry before the transaction commits, as a crash or a lost
    // transaction takes them along.
    struct InsertRun
    {
        qint64 first = 0; // none
        qint64 last = 0;
    };
    std::array<InsertRun, kEntityCount> m_insertRuns{};
    int m_insertRunsUnit = 0;
    std::array<qint64, kEntityCount> m_nextId{};
    std::array<QStringList, kEntityCount> m_columns;
    // A foreign key of the store: the column of child names a row of parent.
    struct Link
    {
        Entity child;
        QString column;
        Entity parent;
    };
    QList<Link> m_links;
    QList<Context *> m_units;
    int m_lastUnit = 1;
    // The context whose change runs now; the journal's triggers tag their
    // entries with it (0: nothing is recorded).
    int m_writingUnit = 0;
    // Main context only: why it is unavailable, or what failed since it opened.
    StoreProblem m_problem;
    WalCheckpointer *m_checkpointer = nullptr;
};

// A unit of work: changes that are saved or dropped together, apart from every
// other context's (an import's conversion, a packing step, a screen's edit).
// It begins when made; commit() saves its changes, rollback() undoes them, and
// it may go on with new changes after either. What is neither committed nor
// rolled back when it ends is rolled back. Objects come into it through its
// inserts and fetches, or adopt(). It must end before its store closes; a
// unit whose store is gone refuses every call.
//
// Nothing that can run queued main-queue blocks (a nested event loop, a
// keychain call) may run while a unit is half-way through a change: such a
// block would see the half-made objects.
class UnitOfWork : public Context
{
    Q_OBJECT

public:
    explicit UnitOfWork(Context &store);
    ~UnitOfWork() override;

    bool commit() { return save(); }

    // Changes each object and saves it at once, in a unit of work, so that a
    // change that fails half-way is undone and the others still go through.
    // The errors, one for each object whose change or save failed.
    template <class T, class Change>
    static QStringList saveEach(Context &store, const QList<T> &objects, Change change)
    {
        UnitOfWork unit(store);
        QStringList errors;
        for (const T &object : objects) {
            if (change(unit.adopt(object)) && unit.commit())
                continue;
            errors << unit.lastError();
            unit.rollback();
        }
        return errors;
    }
};
