#include "WalCheckpointer.h"

#include "SqliteHandle.h"
#include "platform/Dispatch.h"

#include <QFile>
#include <QLoggingCategory>
#include <QPointer>

#include <sqlite3.h>

#include <condition_variable>
#include <mutex>

Q_LOGGING_CATEGORY(lcCheckpoint, "quillon.store.checkpoint")

struct WalCheckpointer::Shared
{
    QByteArray path;
    QByteArray sizeLimit; // the journal_size_limit pragma, for the pool thread's connection too
    std::mutex mutex;
    std::condition_variable idle;
    bool queued = false;  // a checkpoint is queued or running
    bool stopped = false; // the checkpointer is going: no more checkpoints
    sqlite3 *connection = nullptr; // the pool thread's own; opened on first use
    int loggedAfterCommit = 0;     // the log's length after this connection's last commit

    // On a pool thread. A failure costs only a longer log: the next commit
    // past the threshold tries again, and closing the store checkpoints
    // anyway. With restart (the writers pause), a log copied back whole is
    // also started afresh.
    Pass checkpoint(bool restart)
    {
        if (!connection && !open())
            return Pass::Failed;
        const Pass pass = copyBack();
        if (pass != Pass::Complete || !restart)
            return pass;
        return restartLog() ? Pass::Complete : copyBack();
    }

private:
    bool open()
    {
        if (sqlite3_open_v2(path.constData(), &connection, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            qCWarning(lcCheckpoint) << "cannot open the store for a checkpoint:" << sqlite3_errmsg(connection);
            sqlite3_close(connection);
            connection = nullptr;
            return false;
        }
        sqlite3_exec(connection, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
        sqlite3_exec(connection, sizeLimit.constData(), nullptr, nullptr, nullptr);
        sqlite3_wal_hook(
            connection,
            [](void *self, sqlite3 *, const char *, int pages) {
                static_cast<Shared *>(self)->loggedAfterCommit = pages;
                return SQLITE_OK;
            },
            this);
        return true;
    }

    Pass copyBack()
    {
        int logged = 0;
        int copied = 0;
        const int result = sqlite3_wal_checkpoint_v2(connection, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logged, &copied);
        if (result == SQLITE_OK)
            return copied == logged ? Pass::Complete : Pass::Partial;
        if (result == SQLITE_BUSY)
            return Pass::Partial;
        qCWarning(lcCheckpoint) << "checkpoint failed:" << sqlite3_errmsg(connection);
        return Pass::Failed;
    }

    // The first write into a log copied back whole starts it afresh: it
    // writes the log's new header and syncs it, and its commit cuts the file
    // back (journal_size_limit), several milliseconds of disk work, tens on
    // a busy disk. Left to the paused writer, that lands on the main thread.
    // So this connection writes first, while the writers pause: the store's
    // version number, written back as it stands. True when the log did start
    // afresh (no reader kept it), so that the writers' next commit only
    // appends to it.
    bool restartLog()
    {
        // No wait: a writer that did not pause goes first, and restarts the
        // log itself.
        if (sqlite3_exec(connection, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            return false;
        const std::optional<qint64> version = sqliteInteger(connection, "PRAGMA user_version");
        const QByteArray write = "PRAGMA user_version = " + QByteArray::number(version.value_or(-1));
        loggedAfterCommit = 0;
        if (!version || sqlite3_exec(connection, write.constData(), nullptr, nullptr, nullptr) != SQLITE_OK
            || sqlite3_exec(connection, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            sqlite3_exec(connection, "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        }
        // Afresh, the log holds the one page written; else it was appended
        // to the old log, which a copy makes whole again.
        return loggedAfterCommit == 1;
    }
};

WalCheckpointer::WalCheckpointer(sqlite3 *connection, const QString &path, int limitPages, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_limitPages(limitPages)
    , m_shared(std::make_shared<Shared>())
{
    m_shared->path = QFile::encodeName(path);
    // Once restarted, a log is cut back to what a checkpoint's worth of
    // commits fills, so an import's peak does not stay on the disk.
    const qint64 bytes = qint64(thresholdPages) * sqliteInteger(m_connection, "PRAGMA page_size").value_or(4096);
    m_shared->sizeLimit = "PRAGMA journal_size_limit = " + QByteArray::number(bytes);
    if (sqlite3_exec(m_connection, m_shared->sizeLimit.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        qCWarning(lcCheckpoint) << "cannot limit the log's size:" << sqlite3_errmsg(m_connection);
    sqlite3_wal_hook(m_connection, &WalCheckpointer::committed, this);
}

WalCheckpointer::~WalCheckpointer()
{
    sqlite3_wal_autocheckpoint(m_connection, thresholdPages);
    std::unique_lock lock(m_shared->mutex);
    m_shared->stopped = true;
    m_shared->idle.wait(lock, [this] { return !m_shared->queued; });
    sqlite3_close(m_shared->connection);
    m_shared->connection = nullptr;
}

void WalCheckpointer::waitUntilIdle()
{
    std::unique_lock lock(m_shared->mutex);
    m_shared->idle.wait(lock, [this] { return !m_shared->queued; });
}

// On the watched connection's thread, inside its commit: pages is the log's
// length after it.
int WalCheckpointer::committed(void *self, sqlite3 *, const char *, int pages)
{
    static_cast<WalCheckpointer *>(self)->noteCommit(pages);
    return SQLITE_OK;
}

void WalCheckpointer::noteCommit(int logPages)
{
    ++m_commits;
    if (logPages >= m_limitPages)
        m_pausing = true;
    if (logPages >= thresholdPages || m_pausing)
        queuePass();
}

void WalCheckpointer::queuePass()
{
    const std::shared_ptr<Shared> shared = m_shared;
    {
        std::lock_guard lock(shared->mutex);
        if (shared->queued || shared->stopped)
            return;
        shared->queued = true;
    }
    GlobalQueue::async([shared, self = QPointer<WalCheckpointer>(this), commitsBefore = m_commits,
                        restart = m_pausing] {
        bool stopped = false;
        {
            std::lock_guard lock(shared->mutex);
            stopped = shared->stopped;
        }
        // Outside the mutex, so that a commit meanwhile never waits for the
        // checkpoint; the destructor waits for `queued` before it closes the
        // connection, and only one checkpoint is queued at a time.
        const Pass pass = stopped ? Pass::Failed : shared->checkpoint(restart);
        {
            std::lock_guard lock(shared->mutex);
            shared->queued = false;
            shared->idle.notify_all();
        }
        // Only now: the main thread may queue the next pass as soon as it
        // hears of this one, and would find this one still queued.
        if (!stopped) {
            MainQueue::async([self, pass, commitsBefore] {
                if (self)
                    self->passEnded(pass, commitsBefore);
            });
        }
    });
}

// Main thread. Only a pass that began after the last commit and copied the
// whole log lets the next transaction start it afresh.
void WalCheckpointer::passEnded(Pass pass, quint64 commitsBefore)
{
    if (!m_pausing)
        return;
    if (pass == Pass::Failed)
        return stopPausing();
    if (m_commits != commitsBefore) {
        m_retries = 0;
        queuePass();
    } else if (pass == Pass::Complete) {
        stopPausing();
    } else if (++m_retries > maxRetries) {
        // A reader keeps its snapshot: writers are not held up for it.
        qCWarning(lcCheckpoint) << "a reader holds the log; writers go on without a checkpoint";
        stopPausing();
    } else {
        // A reader still holds a snapshot inside the log.
        const QPointer<WalCheckpointer> self(this);
        MainQueue::after(retryMilliseconds, [self] {
            if (self)
                self->queuePass();
        });
    }
}

// Writers go on; after a failed checkpoint the log grows, as SQLite's own
// would, rather than holding them up for good.
void WalCheckpointer::stopPausing()
{
    m_pausing = false;
    m_retries = 0;
    Q_EMIT caughtUp();
}
