#include "IndexMerger.h"

#include "MessageIndex.h"
#include "SqliteHandle.h"
#include "platform/Dispatch.h"

#include <QPointer>

#include <sqlite3.h>

#include <condition_variable>
#include <mutex>
#include <optional>

namespace {

// A setting of the store's connection that the merging one shares: the
// pragma's value read on the store's, to be set on the merging one.
QByteArray settingOf(sqlite3 *connection, const char *pragma)
{
    const QByteArray sql = QByteArray("PRAGMA ") + pragma;
    const std::optional<qint64> value = sqliteInteger(connection, sql.constData());
    return value ? sql + " = " + QByteArray::number(*value) : QByteArray();
}

} // namespace

struct IndexMerger::Shared
{
    QByteArray path;
    QList<QByteArray> settings;
    int busyTimeoutMs = 0;
    std::mutex mutex;
    std::condition_variable idle;
    bool running = false;
    sqlite3 *connection = nullptr; // the pool thread's own; opened on first use
    QPointer<IndexMerger> owner;   // read on the main thread only

    // On a pool thread.
    Step step(int pages)
    {
        if (!connection && !open())
            return {std::nullopt, SQLITE_CANTOPEN, QStringLiteral("cannot open the store")};
        return mergeStep(connection, pages);
    }

    // On the pool thread, inside a commit: told to the main thread.
    static int committed(void *self, sqlite3 *, const char *, int pages)
    {
        auto *shared = static_cast<Shared *>(self);
        MainQueue::async([owner = shared->owner, pages] {
            if (owner)
                Q_EMIT owner->committed(pages);
        });
        return SQLITE_OK;
    }

private:
    bool open()
    {
        if (sqlite3_open_v2(path.constData(), &connection, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close(connection);
            connection = nullptr;
            return false;
        }
        sqlite3_busy_timeout(connection, busyTimeoutMs);
        for (const QByteArray &setting : std::as_const(settings))
            sqlite3_exec(connection, setting.constData(), nullptr, nullptr, nullptr);
        // Its commits never checkpoint here: the store's checkpointer hears
        // of them (committed()).
        sqlite3_wal_hook(connection, &Shared::committed, this);
        return true;
    }
};

IndexMerger::Step IndexMerger::mergeStep(sqlite3 *connection, int pages)
{
    const auto failed = [connection] {
        Step step{std::nullopt, sqlite3_extended_errcode(connection), QString::fromUtf8(sqlite3_errmsg(connection))};
        if (!sqlite3_get_autocommit(connection))
            sqlite3_exec(connection, "ROLLBACK", nullptr, nullptr, nullptr);
        return step;
    };
    if (sqlite3_exec(connection, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return failed();
    const QStringList statements = MessageIndex::mergeStepScript(pages);
    const sqlite3_int64 before = sqlite3_total_changes64(connection);
    for (const QString &statement : statements) {
        if (sqlite3_exec(connection, statement.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            return failed();
    }
    // Each command counts as one change; the rows of the segments it
    // rewrote count besides.
    const bool more = sqlite3_total_changes64(connection) - before > statements.size();
    if (sqlite3_exec(connection, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        return failed();
    return {more, SQLITE_OK, {}};
}

IndexMerger::IndexMerger(sqlite3 *connection, int busyTimeoutMs, QObject *parent)
    : QObject(parent)
    , m_shared(std::make_shared<Shared>())
{
    m_shared->path = sqlite3_db_filename(connection, "main");
    m_shared->busyTimeoutMs = busyTimeoutMs;
    m_shared->owner = this;
    for (const char *pragma : {"synchronous", "secure_delete", "max_page_count", "journal_size_limit"}) {
        const QByteArray setting = settingOf(connection, pragma);
        if (!setting.isEmpty())
            m_shared->settings.append(setting);
    }
}

IndexMerger::~IndexMerger()
{
    waitUntilIdle();
    sqlite3_close(m_shared->connection);
    m_shared->connection = nullptr;
}

void IndexMerger::waitUntilIdle()
{
    std::unique_lock lock(m_shared->mutex);
    m_shared->idle.wait(lock, [this] { return !m_shared->running; });
}

void IndexMerger::merge(int pages)
{
    Q_ASSERT(!m_merging);
    m_merging = true;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->running = true;
    }
    GlobalQueue::async([shared = m_shared, pages] {
        const Step outcome = shared->step(pages);
        // Made while the step still counts as running: once it does not, the
        // owner may be going, and with it what the pointer to it watches.
        Block report = [owner = shared->owner, outcome] {
            if (!owner)
                return;
            owner->stepEnded();
            if (outcome.more)
                Q_EMIT owner->merged(*outcome.more);
            else
                Q_EMIT owner->failed(outcome.error);
        };
        {
            std::lock_guard lock(shared->mutex);
            shared->running = false;
            shared->idle.notify_all();
        }
        MainQueue::async(std::move(report));
    });
}

void IndexMerger::stepEnded()
{
    m_merging = false;
}
