#include "WalCheckpointer.h"

#include "platform/Dispatch.h"

#include <QFile>
#include <QLoggingCategory>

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

    // On a pool thread. Failures cost only a longer log: the next commit past
    // the threshold tries again, and closing the store checkpoints anyway.
    void checkpoint()
    {
        if (!connection) {
            if (sqlite3_open_v2(path.constData(), &connection, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
                qCWarning(lcCheckpoint) << "cannot open the store for a checkpoint:" << sqlite3_errmsg(connection);
                sqlite3_close(connection);
                connection = nullptr;
                return;
            }
            sqlite3_exec(connection, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
        }
        const int result = sqlite3_wal_checkpoint_v2(connection, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        if (result != SQLITE_OK && result != SQLITE_BUSY)
            qCWarning(lcCheckpoint) << "checkpoint failed:" << sqlite3_errmsg(connection);
    }
};

WalCheckpointer::WalCheckpointer(sqlite3 *connection, const QString &path)
    : m_connection(connection)
    , m_shared(std::make_shared<Shared>())
{
    m_shared->path = QFile::encodeName(path);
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

int WalCheckpointer::committed(void *self, sqlite3 *, const char *, int pages)
{
    if (pages < thresholdPages)
        return SQLITE_OK;
    const std::shared_ptr<Shared> shared = static_cast<WalCheckpointer *>(self)->m_shared;
    {
        std::lock_guard lock(shared->mutex);
        if (shared->queued || shared->stopped)
            return SQLITE_OK;
        shared->queued = true;
    }
    GlobalQueue::async([shared] {
        bool stopped = false;
        {
            std::lock_guard lock(shared->mutex);
            stopped = shared->stopped;
        }
        // Outside the mutex, so that a commit meanwhile never waits for the
        // checkpoint; the destructor waits for `queued` before it closes the
        // connection, and only one checkpoint is queued at a time.
        if (!stopped)
            shared->checkpoint();
        std::lock_guard lock(shared->mutex);
        shared->queued = false;
        shared->idle.notify_all();
    });
    return SQLITE_OK;
}
