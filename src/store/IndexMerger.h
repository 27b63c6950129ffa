#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

struct sqlite3;

// Merges the search index's segments (MessageIndex::mergeStepScript) through
// a connection of its own on a pool thread, a step at a time.
//
// FTS5 can end a merge step only between two terms, and a term's list of
// messages goes whole into the step: in a large index the list of a trigram
// that nearly every message holds spans hundreds of pages, so a step of a few
// pages copies thousands and takes tens of milliseconds, growing with the
// index. On the main thread that would stall the screens however small the
// steps. Here only a writer of the main thread that comes during a step waits
// for it (the store's busy time-out); readers never do.
//
// Each step's commit is reported (committed()) so that the log's checkpoints
// count it as they count the main connection's.
class IndexMerger : public QObject
{
    Q_OBJECT

public:
    // What one merge step came to: whether it merged anything (so that more
    // may be owed), or none, with SQLite's code and words for the failure.
    struct Step
    {
        std::optional<bool> more;
        int code = 0;
        QString error;
    };
    // One merge step on connection, in a transaction of its own that it
    // commits, or rolls back when a statement fails. On whichever thread
    // owns connection.
    static Step mergeStep(sqlite3 *connection, int pages);

    // Merges in the store open through connection (its file, its size cap,
    // its secure deletion and its log's size limit), waiting up to
    // busyTimeoutMs for the store's other writers. Main thread.
    IndexMerger(sqlite3 *connection, int busyTimeoutMs, QObject *parent = nullptr);
    // Waits for a running step, then closes its connection. Before the
    // watched connection closes.
    ~IndexMerger() override;

    IndexMerger(const IndexMerger &) = delete;
    IndexMerger &operator=(const IndexMerger &) = delete;

    // Starts a step merging at most about pages pages of each index; merged()
    // or failed() follows. Not while one runs.
    void merge(int pages);
    bool isMerging() const { return m_merging; }
    // Blocks until no step runs (tests, closing).
    void waitUntilIdle();

Q_SIGNALS:
    // A step ended; more is true when it merged something, so that more may
    // be owed.
    void merged(bool more);
    // A step failed (the store is full, or gone): nothing of it was kept.
    void failed(const QString &error);
    // A step committed, leaving the log logPages long. Before merged().
    void committed(int logPages);

private:
    struct Shared;

    void stepEnded();

    bool m_merging = false;
    std::shared_ptr<Shared> m_shared;
};
