#pragma once

#include <QString>

#include <memory>

struct sqlite3;

// Moves the store's write-ahead-log checkpoints off the thread that commits.
// Left to itself SQLite copies the log into the database, and syncs it,
// inside whichever commit takes the log past its threshold: on the main
// thread that stalls the screens for tens of milliseconds during an import.
// Here a commit only notes the log's size; past the threshold a pool thread
// checkpoints through a connection of its own, passively, so that neither
// the readers nor the writer wait for it.
class WalCheckpointer
{
public:
    // SQLite's own default threshold.
    static constexpr int thresholdPages = 1000;

    // Takes over the checkpoints of connection (open on the file at path, in
    // WAL mode) from now on.
    WalCheckpointer(sqlite3 *connection, const QString &path);
    // Hands the checkpoints back to SQLite, waits for a running one and
    // closes its connection. Before the watched connection closes.
    ~WalCheckpointer();

    WalCheckpointer(const WalCheckpointer &) = delete;
    WalCheckpointer &operator=(const WalCheckpointer &) = delete;

    // Blocks until no checkpoint is queued or running (tests, quitting).
    void waitUntilIdle();

private:
    struct Shared;
    static int committed(void *self, sqlite3 *connection, const char *database, int pages);

    sqlite3 *m_connection;
    std::shared_ptr<Shared> m_shared;
};
