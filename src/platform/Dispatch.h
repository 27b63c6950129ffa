#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>

// The dispatch layer: serial queues, the main queue and the global queue.
//
// A SerialQueue is one thread with its own event loop. Work posted to it runs in
// order, one block at a time. Objects that own a socket live on such a queue.

using Block = std::function<void()>;

class SerialQueue
{
public:
    explicit SerialQueue(const QString &name);
    ~SerialQueue();

    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    QString name() const { return m_name; }

    // Runs block on the queue's thread after everything posted before it.
    void async(Block block);
    // Runs block on the queue's thread after ms milliseconds.
    void after(int ms, Block block);
    // Runs block on the queue and waits for it; inline when already on the queue.
    // Returns false without running it when waiting would deadlock: the queue's
    // thread is itself waiting, directly or through other queues, for the caller
    // (a block of the queue in MainQueue::sync while main calls this, or two
    // queues syncing onto each other). Callers treat that as cancelled.
    bool sync(Block block);

    bool isCurrent() const;
    QThread *thread() const { return m_thread; }
    // An object living on the queue's thread; parent of the queue's QObjects.
    QObject *context() const { return m_context; }

private:
    QString m_name;
    QThread *m_thread = nullptr;
    QObject *m_context = nullptr;
};

namespace MainQueue {

bool isCurrent();
void async(Block block);
void after(int ms, Block block);

// Runs block on the main thread and waits for it: inline when called on main.
// Returns false without running it once the application has begun to quit, or
// when main is waiting, directly or through other queues, for the caller (main
// in SerialQueue::sync onto the asking queue, or stopping it), so a worker can
// never deadlock shutdown, the release of its queue or a sync going the other
// way; callers treat that as cancelled.
bool sync(Block block);

// While one lives, the main queue refuses syncs as it does for good once the
// application quits: its owner is about to wait on main for workers (joining
// them, or waiting until they let go of what main lent them), and none of them
// may be waiting for main meanwhile. Syncs already waiting give up at once.
// Main thread; they may nest.
class ClosedToSyncs
{
public:
    ClosedToSyncs();
    ~ClosedToSyncs();

    ClosedToSyncs(const ClosedToSyncs &) = delete;
    ClosedToSyncs &operator=(const ClosedToSyncs &) = delete;

private:
    // The gate of the application of the moment; none without one.
    QPointer<QObject> m_gate;
};

} // namespace MainQueue

// Declares, for its lifetime, that the calling thread is blocked waiting for
// `target` by some other means than sync (stopping a queue's thread, waiting
// for a delivery running there to end). Syncs that would then close a circle of
// waiting threads are refused, and those already waiting in one give up, so the
// declared wait is never the one that deadlocks.
class WaitingFor
{
public:
    explicit WaitingFor(QThread *target);
    ~WaitingFor();

    WaitingFor(const WaitingFor &) = delete;
    WaitingFor &operator=(const WaitingFor &) = delete;

private:
    QThread *m_waiter;
};

namespace GlobalQueue {

// Runs block on a thread of the shared pool.
void async(Block block);
// Runs block on a thread of the pool for background work (bulk work that can
// wait, such as the parses of a long import), whose threads give way to every
// other thread that wants the processor: on a machine kept busy they do not
// hold up the main thread, which stays responsive and keeps their results
// moving; on an idle one they use the cores as fully as the shared pool's.
void asyncBackground(Block block);
// Blocks until every block posted so far to either pool, and every block they
// post, has run. On main only with the main queue closed to syncs (MainQueue::ClosedToSyncs),
// so that no block waits for the caller.
void waitUntilIdle();

} // namespace GlobalQueue

// The times the system keeps, in two kinds scaled apart:
// - pauses it chooses to wait (pacing steps, re-polls, delays before a step),
//   scaled by `scale`, which tests shorten so no test waits for real seconds;
// - time-outs it allows a peer or a lock (socket reads and writes and their
//   extensions, a device's deadline, a busy database), scaled by
//   `timeoutScale`. Tests keep these long unless a time-out is what they
//   test, so a slow, loaded machine never trips one meant for a silent peer.
struct Timing
{
    double scale = 1.0;
    double timeoutScale = 1.0;

    int ms(double seconds) const { return scaled(seconds, scale); }
    int timeoutMs(double seconds) const { return scaled(seconds, timeoutScale); }

private:
    static int scaled(double seconds, double by)
    {
        return int(std::clamp(seconds * 1000.0 * by, 0.0, double(std::numeric_limits<int>::max())));
    }
};
