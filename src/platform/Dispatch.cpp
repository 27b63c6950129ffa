#include "Dispatch.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QThreadPool>
#include <QTimer>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <unordered_map>

namespace {

Q_LOGGING_CATEGORY(lcDispatch, "quillon.dispatch")

// Which thread is blocked waiting for which. A sync whose wait would close a
// circle (each thread waiting for the next, back to the caller) can never be
// served, so it is refused instead of hanging every thread of the circle. The
// last one to join a circle is the one refused; the others are then served.
class WaitGraph
{
public:
    // Never destroyed: queues held by other static objects still wait on it
    // while the program exits.
    static WaitGraph &instance()
    {
        static WaitGraph *const graph = new WaitGraph;
        return *graph;
    }

    // Under the mutex: whether the threads target waits for, followed one after
    // the other, lead back to waiter.
    bool leadsBackTo(QThread *target, QThread *waiter) const
    {
        QThread *thread = target;
        for (size_t steps = 0; thread && steps <= m_waitsFor.size(); ++steps) {
            if (thread == waiter)
                return true;
            const auto next = m_waitsFor.find(thread);
            thread = next == m_waitsFor.end() ? nullptr : next->second;
        }
        return false;
    }

    // Under the mutex.
    void beginWait(QThread *waiter, QThread *target) { m_waitsFor[waiter] = target; }
    void endWait(QThread *waiter) { m_waitsFor.erase(waiter); }
    // Under the mutex: the waits for target are about to give up, so they
    // count no longer, even before their threads wake to leave.
    void dropWaitsFor(QThread *target)
    {
        std::erase_if(m_waitsFor, [target](const auto &wait) { return wait.second == target; });
    }

    std::mutex mutex;
    std::condition_variable wake;

private:
    std::unordered_map<QThread *, QThread *> m_waitsFor;
};

// Lives on the main thread as a child of the application object, so its state
// belongs to the running application. It closes for good when quitting begins,
// and for a while as long as someone holds it closed, and then wakes every
// worker waiting in MainQueue::sync.
class MainGate : public QObject
{
public:
    explicit MainGate(QCoreApplication *app)
        : QObject(app)
    {
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { close(); });
        s_current.store(this);
    }

    ~MainGate() override
    {
        MainGate *self = this;
        s_current.compare_exchange_strong(self, nullptr);
    }

    // Set once on main when the application object is made, so workers read it
    // without walking the application's children while main may change them.
    static MainGate *current() { return s_current.load(); }

    void close()
    {
        WaitGraph &graph = WaitGraph::instance();
        std::lock_guard lock(graph.mutex);
        m_quitting = true;
        releaseWaiters(graph);
    }

    void holdClosed()
    {
        WaitGraph &graph = WaitGraph::instance();
        std::lock_guard lock(graph.mutex);
        ++m_holds;
        releaseWaiters(graph);
    }

    void releaseHold()
    {
        std::lock_guard lock(WaitGraph::instance().mutex);
        --m_holds;
    }

    // Under the wait graph's mutex.
    bool closed() const { return m_quitting || m_holds > 0; }

private:
    // Under the wait graph's mutex.
    void releaseWaiters(WaitGraph &graph)
    {
        graph.dropWaitsFor(thread());
        graph.wake.notify_all();
    }

    static inline std::atomic<MainGate *> s_current = nullptr;
    bool m_quitting = false;
    int m_holds = 0;
};

// A serial queue's thread: its event loop, and then the queue's context
// deleted there with its children and whatever blocks were left waiting, once
// the loop has stopped.
class QueueThread : public QThread
{
public:
    explicit QueueThread(QObject *context)
        : m_context(context)
    {
    }

protected:
    void run() override
    {
        exec();
        delete m_context;
    }

private:
    QObject *const m_context;
};

// How often a thread stopping a queue looks whether the application has gone.
constexpr int stopCheckMs = 100;

// Made with every application object, on the main thread, before any worker exists.
void createMainGate()
{
    new MainGate(QCoreApplication::instance());
}

// What a waiting sync and its posted block share. Changed under the wait graph's mutex.
struct SyncCall
{
    bool started = false;
    bool done = false;
    bool abandoned = false; // the caller gave up; the block must not run any more
    bool dropped = false;   // the target went away without running the block
};

// Travels with the posted block. If the block is destroyed without having run
// (its target object deleted with the block still queued), the caller is
// released instead of waiting for ever.
class SyncTicket
{
public:
    explicit SyncTicket(std::shared_ptr<SyncCall> call)
        : m_call(std::move(call))
    {
    }
    SyncTicket(SyncTicket &&) = default;
    SyncTicket(const SyncTicket &) = delete;
    ~SyncTicket()
    {
        if (!m_call)
            return;
        WaitGraph &graph = WaitGraph::instance();
        std::lock_guard lock(graph.mutex);
        if (!m_call->started) {
            m_call->dropped = true;
            graph.wake.notify_all();
        }
    }

    // False when the caller has given up.
    bool start() const
    {
        std::lock_guard lock(WaitGraph::instance().mutex);
        m_call->started = !m_call->abandoned;
        return m_call->started;
    }

    void finish() const
    {
        WaitGraph &graph = WaitGraph::instance();
        std::lock_guard lock(graph.mutex);
        m_call->done = true;
        graph.wake.notify_all();
    }

private:
    std::shared_ptr<SyncCall> m_call;
};

// Runs block on context's thread and waits for it. Refused, with nothing run,
// when the wait would close a circle of waiting threads or `stopped` says the
// target no longer serves; both are checked again whenever a wait cannot be
// refused, until the block starts. Once started, it is waited for to the end,
// so it never outlives what the caller lent it.
bool postAndWait(QObject *context, Block block, const char *queueName, const std::function<bool()> &stopped)
{
    WaitGraph &graph = WaitGraph::instance();
    QThread *const caller = QThread::currentThread();
    QThread *const target = context->thread();
    const auto wouldDeadlock = [&] { return stopped() || graph.leadsBackTo(target, caller); };
    {
        std::lock_guard lock(graph.mutex);
        if (wouldDeadlock()) {
            qCWarning(lcDispatch).noquote() << "sync onto" << queueName << "from" << caller
                                            << "refused: it would deadlock";
            return false;
        }
        graph.beginWait(caller, target);
    }
    auto call = std::make_shared<SyncCall>();
    QMetaObject::invokeMethod(
        context,
        [ticket = SyncTicket(call), block = std::move(block)] {
            if (!ticket.start())
                return;
            block();
            ticket.finish();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(graph.mutex);
    graph.wake.wait(lock, [&] { return call->done || call->dropped || (!call->started && wouldDeadlock()); });
    graph.endWait(caller);
    if (call->done)
        return true;
    call->abandoned = true;
    qCWarning(lcDispatch).noquote() << "sync onto" << queueName << "from" << caller
                                    << "given up: the queue stopped serving or would deadlock";
    return false;
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(createMainGate)

SerialQueue::SerialQueue(const QString &name)
    : m_name(name)
    , m_context(new QObject)
{
    m_thread = new QueueThread(m_context);
    m_thread->setObjectName(name);
    m_context->moveToThread(m_thread);
    m_thread->start();
}

SerialQueue::~SerialQueue()
{
    {
        // The caller is about to wait for this queue, so a block of the queue
        // waiting for the caller (MainQueue::sync while main releases the queue)
        // would never be served: such waits are refused until the queue has stopped.
        WaitingFor stopping(m_thread);
        // Posted, so that every block posted before it still runs.
        QMetaObject::invokeMethod(m_context, [thread = m_thread] { thread->quit(); }, Qt::QueuedConnection);
        // Once the application object has begun to go, Qt delivers no posted
        // event on any thread, so that quit may never run: a queue released
        // then (by a worker the application's end waits for) is stopped from
        // here, since nothing still queued could run any more anyway.
        while (!m_thread->wait(QDeadlineTimer(stopCheckMs))) {
            if (!QCoreApplication::instance())
                m_thread->quit();
        }
    }
    delete m_thread;
}

void SerialQueue::async(Block block)
{
    QMetaObject::invokeMethod(m_context, std::move(block), Qt::QueuedConnection);
}

void SerialQueue::after(int ms, Block block)
{
    QMetaObject::invokeMethod(
        m_context,
        [ctx = m_context, ms, block = std::move(block)]() mutable {
            QTimer::singleShot(ms, ctx, std::move(block));
        },
        Qt::QueuedConnection);
}

bool SerialQueue::sync(Block block)
{
    if (isCurrent()) {
        block();
        return true;
    }
    return postAndWait(m_context, std::move(block), qPrintable(m_name), [] { return false; });
}

bool SerialQueue::isCurrent() const
{
    return QThread::currentThread() == m_thread;
}

namespace MainQueue {

bool isCurrent()
{
    auto app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void async(Block block)
{
    if (auto app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(block), Qt::QueuedConnection);
}

void after(int ms, Block block)
{
    auto app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app, [app, ms, block = std::move(block)]() mutable { QTimer::singleShot(ms, app, std::move(block)); },
        Qt::QueuedConnection);
}

bool sync(Block block)
{
    if (isCurrent()) {
        block();
        return true;
    }
    MainGate *gate = MainGate::current();
    if (!gate)
        return false;
    return postAndWait(gate, std::move(block), "main", [gate] { return gate->closed(); });
}

ClosedToSyncs::ClosedToSyncs()
    : m_gate(MainGate::current())
{
    if (m_gate)
        static_cast<MainGate *>(m_gate.data())->holdClosed();
}

ClosedToSyncs::~ClosedToSyncs()
{
    if (m_gate)
        static_cast<MainGate *>(m_gate.data())->releaseHold();
}

} // namespace MainQueue

WaitingFor::WaitingFor(QThread *target)
    : m_waiter(QThread::currentThread())
{
    WaitGraph &graph = WaitGraph::instance();
    std::lock_guard lock(graph.mutex);
    graph.beginWait(m_waiter, target);
    graph.wake.notify_all();
}

WaitingFor::~WaitingFor()
{
    WaitGraph &graph = WaitGraph::instance();
    std::lock_guard lock(graph.mutex);
    graph.endWait(m_waiter);
}

namespace {

// Threads of the background pool run at this niceness: a thread of the
// default one gets about ten times the processor of one of these when both
// want it.
constexpr int kBackgroundNiceness = 10;

Q_GLOBAL_STATIC(QThreadPool, backgroundPool)

// Once for each thread of the background pool, which runs nothing else. An
// ordinary process cannot lower the niceness again, so the threads of the
// shared pool are never lowered. Elsewhere than on Linux, where niceness is
// the process's, the background pool runs at the ordinary priority.
void lowerThisThread()
{
#ifdef Q_OS_LINUX
    thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
    if (setpriority(PRIO_PROCESS, id_t(gettid()), kBackgroundNiceness) != 0)
        qCWarning(lcDispatch) << "cannot lower a background thread's priority:" << qt_error_string(errno);
#endif
}

} // namespace

namespace GlobalQueue {

void async(Block block)
{
    QThreadPool::globalInstance()->start(std::move(block));
}

void asyncBackground(Block block)
{
    backgroundPool()->start([block = std::move(block)] {
        lowerThisThread();
        block();
    });
}

void waitUntilIdle()
{
    // A block of either pool may post to the other: both are idle once
    // neither has anything left after both were waited for.
    do {
        QThreadPool::globalInstance()->waitForDone();
        backgroundPool()->waitForDone();
    } while (!QThreadPool::globalInstance()->waitForDone(0) || !backgroundPool()->waitForDone(0));
}

} // namespace GlobalQueue
