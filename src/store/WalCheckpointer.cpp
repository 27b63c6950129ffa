#include "WalCheckpointer.h"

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
    std::mutex mutex;
    std::condition_variable idle;
    bool queued = false;  // a checkpoint is queued or running
    bool stopped = false; // the checkpointer is going: no more checkpoints
    sqlite3 *connection = nullptr; // the pool thread's own; opened on first use
    qint64 restartedLogBytes = 0;  // the size a log started afresh is cut back to
    int pagesAfterCommit = -1;     // the log's length after the connection's last commit

    // On a pool thread. A failure costs only a longer log: the next commit
    // past the threshold tries again, and closing the store checkpoints
    // anyway. In a pause, a pass that copied the whole log also starts it
    // afresh (restartLog()).
    Pass checkpoint(bool restart)
    {
        if (!connection && !open())
            return Pass::Failed;
        int logged = 0;
        int copied = 0;
        const int result = sqlite3_wal_checkpoint_v2(connection, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logged, &copied);
        if (result == SQLITE_BUSY)
            return Pass::Partial;
        if (result != SQLITE_OK) {
            qCWarning(lcCheckpoint) << "checkpoint failed:" << sqlite3_errmsg(connection);
            return Pass::Failed;
        }
        if (copied != logged)
            return Pass::Partial;
        return restart && logged > 0 && !restartLog() ? Pass::Partial : Pass::Complete;
    }

    bool open()
    {
        if (sqlite3_open_v2(path.constData(), &connection, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            qCWarning(lcCheckpoint) << "cannot open the store for a checkpoint:" << sqlite3_errmsg(connection);
            sqlite3_close(connection);
            connection = nullptr;
            return false;
        }
        sqlite3_exec(connection, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
        // The log is cut back here, by the commit that starts it afresh.
        const QByteArray limit = "PRAGMA journal_size_limit = " + QByteArray::number(restartedLogBytes);
        sqlite3_exec(connection, limit.constData(), nullptr, nullptr, nullptr);
        // Notes the log's length after this connection's own commit; it
        // also keeps SQLite from checkpointing inside that commit.
        sqlite3_wal_hook(
            connection,
            [](void *shared, sqlite3 *, const char *, int pages) {
                static_cast<Shared *>(shared)->pagesAfterCommit = pages;
                return SQLITE_OK;
            },
            this);
        return true;
    }

    // The commit that begins a log copied back whole starts it afresh: it
    // syncs the new log's header and cuts the file back, both waiting for
    // the disk (tens of milliseconds while an import writes). Left to the
    // writer, that lands on the main thread; so in a pause, while the
    // writer waits, this connection makes that commit itself, one that
    // changes nothing. False when the log did not start afresh (a reader
    // still reads from it): the pause goes on. When the writer holds its
    // lock, it starts the log itself, as before.
    bool restartLog()
    {
        if (sqlite3_exec(connection, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            return true;
        sqlite3_stmt *version = nullptr;
        int value = 0;
        bool read = sqlite3_prepare_v2(connection, "PRAGMA user_version", -1, &version, nullptr) == SQLITE_OK
                    && sqlite3_step(version) == SQLITE_ROW;
        if (read)
            value = sqlite3_column_int(version, 0);
        sqlite3_finalize(version);
        pagesAfterCommit = -1;
        const QByteArray same = "PRAGMA user_version = " + QByteArray::number(value);
        if (!read || sqlite3_exec(connection, same.constData(), nullptr, nullptr, nullptr) != SQLITE_OK
            || sqlite3_exec(connection, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            qCWarning(lcCheckpoint) << "cannot start the log afresh:" << sqlite3_errmsg(connection);
            sqlite3_exec(connection, "ROLLBACK", nullptr, nullptr, nullptr);
            return true;
        }
        // Started afresh, the log holds only this commit's one page; a
        // commit that wrote nothing leaves the start to the writer.
        return pagesAfterCommit <= 1;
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
    sqlite3_stmt *pageSize = nullptr;
    qint64 bytes = qint64(thresholdPages) * 4096;
    if (sqlite3_prepare_v2(m_connection, "PRAGMA page_size", -1, &pageSize, nullptr) == SQLITE_OK
        && sqlite3_step(pageSize) == SQLITE_ROW)
        bytes = qint64(thresholdPages) * sqlite3_column_int64(pageSize, 0);
    sqlite3_finalize(pageSize);
    m_shared->restartedLogBytes = bytes;
    const QByteArray limit = "PRAGMA journal_size_limit = " + QByteArray::number(bytes);
    if (sqlite3_exec(m_connection, limit.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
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
    auto *checkpointer = static_cast<WalCheckpointer *>(self);
    ++checkpointer->m_commits;
    if (pages >= checkpointer->m_limitPages)
        checkpointer->m_pausing = true;
    if (pages >= thresholdPages || checkpointer->m_pausing)
        checkpointer->queuePass();
    return SQLITE_OK;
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
