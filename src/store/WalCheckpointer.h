#pragma once

#include <QObject>
#include <QString>

#include <memory>

struct sqlite3;

// Moves the store's write-ahead-log checkpoints off the thread that commits,
// and keeps the log's size bounded.
//
// Left to itself SQLite copies the log into the database, and syncs it,
// inside whichever commit takes the log past its threshold: on the main
// thread that stalls the screens for tens of milliseconds during an import.
// Here a commit only notes the log's size; past the threshold a pool thread
// checkpoints through a connection of its own, passively, so that neither
// the readers nor the writer wait for it.
//
// The log starts afresh only when a write transaction begins after a
// checkpoint has copied all of it. Under a steady run of commits (an import,
// the search index catching up) every checkpoint finishes behind the last
// commit, and the log would grow by the size of everything written. So once
// it passes limitPages the checkpointer asks for a pause (wantsPause()):
// writers that can wait begin no new transaction until caughtUp(), by which
// a checkpoint begun after their last commit has copied the whole log. That
// checkpoint's thread then starts the log afresh with a commit of its own
// that changes nothing, and SQLite cuts the file back to the threshold's size
// (journal_size_limit): the sync of the new log's header and the cut, which
// wait for the disk, stay off the writer's thread. Writers that pause never
// wait on a lock for it; a writer that does not pause only delays it, or
// waits for that one small commit.
class WalCheckpointer : public QObject
{
    Q_OBJECT

public:
    // SQLite's own default threshold.
    static constexpr int thresholdPages = 1000;
    // The log's size, in pages, past which writers that can wait pause.
    static constexpr int defaultLimitPages = 4 * thresholdPages;
    // How soon a checkpoint held up by a reader's older snapshot is tried
    // again.
    static constexpr int retryMilliseconds = 10;
    // Tries after which a pause ends anyway (a reader that keeps its
    // snapshot must not stop an import): the log then grows until later.
    static constexpr int maxRetries = 200;

    // Takes over the checkpoints of connection (open on the file at path, in
    // WAL mode) from now on. Main thread, the connection's.
    WalCheckpointer(sqlite3 *connection, const QString &path, int limitPages = defaultLimitPages,
                    QObject *parent = nullptr);
    // Hands the checkpoints back to SQLite, waits for a running one and
    // closes its connection. Before the watched connection closes.
    ~WalCheckpointer() override;

    WalCheckpointer(const WalCheckpointer &) = delete;
    WalCheckpointer &operator=(const WalCheckpointer &) = delete;

    // Whether the log is past its limit and waits for a pause between
    // transactions to be copied back whole.
    bool wantsPause() const { return m_pausing; }
    // Blocks until no checkpoint is queued or running (tests, quitting).
    void waitUntilIdle();
    // Another connection of the store committed, leaving the log logPages
    // long: counted as the watched connection's commits are. Main thread.
    void noteCommit(int logPages);

Q_SIGNALS:
    // The log is copied back whole: writers that paused may go on.
    void caughtUp();

private:
    struct Shared;
    enum class Pass { Complete, Partial, Failed };

    static int committed(void *self, sqlite3 *connection, const char *database, int pages);
    void queuePass();
    void passEnded(Pass pass, quint64 commitsBefore);
    void stopPausing();

    sqlite3 *m_connection;
    int m_limitPages;
    bool m_pausing = false;
    quint64 m_commits = 0; // of the watched connection, counted on its thread
    int m_retries = 0;     // passes held up by a reader in this pause
    std::shared_ptr<Shared> m_shared;
};
