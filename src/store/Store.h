#pragma once

#include "platform/Dispatch.h"
#include "store/StoreProblem.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <memory>

class Context;
class QLockFile;
class QSqlError;
class IndexMerger;
class SearchIndexKeeper;
class WalCheckpointer;

// The mail store "qPort.sqlite" in an Application Support folder, opened once
// on the main thread over one SQLite connection, with its one Context.
//
// Opening: a store of the current schema version opens as it is; an older one
// is migrated. A file that is not a database, is corrupt or cannot be migrated
// is moved aside, with its -wal and -shm files, and a new empty store takes
// its place; nothing is ever deleted. So is an empty or missing store file
// beside a write-ahead log that holds pages: the log holds the store (and
// SQLite would delete it on opening). An empty file (0 bytes) without such a
// log held nothing to keep: the new store is made in it, and the user is told
// that the store was found empty. When no store existed and the new one cannot be made, the
// files this start made are taken away again. A store of a newer version is not
// damaged and is never hidden: it stays where it is, unopened. That and any
// other failure (busy, locked, disk full, I/O, permission, another process
// holding the folder) leave the file alone: the store is then unavailable and
// every fetch and save of its context reports an error. problem() says what
// happened in the user's words.
class Store
{
public:
    enum class Status {
        Open,        // the existing store, or a new one where there was none
        Recreated,   // the old store was unreadable and lies moved aside, or
                     // was empty and a new one was made in its file
        Unavailable, // no store this run; see errorText()
    };

    // The busy time-out (how long a locked file is waited for) comes from
    // timing. maxBytes above 0 caps the store file's size, as a full disk
    // would (writes beyond it fail with SQLite's "database or disk is full").
    explicit Store(const QString &applicationSupport, const Timing &timing = Timing(), qint64 maxBytes = 0);
    ~Store();

    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    Status status() const { return m_status; }
    bool isAvailable() const { return m_status != Status::Unavailable; }
    // Why the store is unavailable, or why the old one was set aside.
    QString errorText() const { return m_problem.detail(); }
    // Where the unreadable store was moved (Recreated only).
    QString movedAsidePath() const { return m_problem.setAsidePath(); }
    // What the user is told: none when the store opened as it was.
    StoreProblem problem() const { return m_problem; }

    // The store file in an Application Support folder.
    static QString pathIn(const QString &applicationSupport);
    QString path() const;
    QString applicationSupport() const { return m_folder; }
    Context &context() { return *m_context; }

private:
    struct Attempt
    {
        bool ok = true;
        bool unreadable = false; // the file itself is bad: set it aside
        QString text;
        StoreProblem::Kind kind = StoreProblem::Kind::Failed; // when it failed
    };

    void open();
    Attempt openDatabase();
    Attempt probe() const;
    Attempt migrate(int fromVersion);
    void closeDatabase();
    bool prepareFile() const;
    // Moves the store's files aside; where to (the files moved added to
    // movedFiles), or empty when they stay.
    QString moveAside(QStringList &movedFiles);
    // Moves the store's files aside and makes a new, empty store.
    void setAsideAndStartAfresh(const QString &reason);
    // Takes away the files of a store this start made and could not set
    // up: they hold nothing of the user's.
    void removeNewFiles() const;
    static Attempt newerVersion(int version);
    void becomeUnavailable(StoreProblem::Kind kind, const QString &reason);
    void becomeUnavailable(const StoreProblem &problem);
    static Attempt failure(const QString &what, const QSqlError &error);

    QString m_folder;
    Timing m_timing;
    qint64 m_maxBytes = 0;
    QString m_connectionName;
    QSqlDatabase m_db;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<Context> m_context;
    std::unique_ptr<WalCheckpointer> m_checkpointer;
    std::unique_ptr<IndexMerger> m_indexMerger;
    std::unique_ptr<SearchIndexKeeper> m_indexKeeper;
    Status m_status = Status::Unavailable;
    StoreProblem m_problem;
    // Whether a store file was there when this start opened it.
    bool m_storeExisted = false;
};
