#include "Dispatch.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>


SerialQueue::SerialQueue(const QString &name)
    : m_name(name)
    , m_thread(new QThread)
    , m_context(new QObject)
{
    m_thread->setObjectName(name);
    m_context->moveToThread(m_thread);
    m_thread->start();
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

void SerialQueue::sync(Block block)
{
    if (isCurrent()) {
        block();
        return;
    }
    QMetaObject::invokeMethod(m_context, std::move(block), Qt::BlockingQueuedConnection);
}

bool SerialQueue::isCurrent() const
{
    return QThread::currentThread() == m_thread;
}

namespace {

// Lives on the main thread as a child of the application object, so its state
// belongs to the running application. It closes when quitting begins and wakes
// every worker waiting in MainQueue::sync.
class MainGate : public QObject
{
public:
    explicit MainGate(QCoreApplication *app)
        : QObject(app)
    {
        setObjectName(QStringLiteral("MainQueueGate"));
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { close(); });
    }

    static MainGate *of(QCoreApplication *app)
    {
        return app->findChild<MainGate *>(QStringLiteral("MainQueueGate"), Qt::FindDirectChildrenOnly);
    }

    void close()
    {
        std::lock_guard lock(mutex);
        closed = true;
        wake.notify_all();
    }

    void refuseCallsFrom(QThread *thread)
    {
        std::lock_guard lock(mutex);
        refused.push_back(thread);
        wake.notify_all();
    }

    void acceptCallsFrom(QThread *thread)
    {
        std::lock_guard lock(mutex);
        std::erase(refused, thread);
    }

    // Under the mutex.
    bool refuses(QThread *thread) const
    {
        return closed || std::find(refused.begin(), refused.end(), thread) != refused.end();
    }

    std::mutex mutex;
    std::condition_variable wake;
    bool closed = false;
    std::vector<QThread *> refused; // serial queues that main is stopping
};

// Made with every application object, on the main thread, before any worker exists.
void createMainGate()
{
    new MainGate(QCoreApplication::instance());
}

struct SyncCall
{
    bool done = false;
    bool abandoned = false;
};

} // namespace

Q_COREAPP_STARTUP_FUNCTION(createMainGate)

SerialQueue::~SerialQueue()
{
    // The main thread is about to wait for this queue, so a block of the queue
    // waiting for main would never be served: its MainQueue::sync calls are
    // refused until the queue has stopped.
    MainGate *gate = MainQueue::isCurrent() ? MainGate::of(QCoreApplication::instance()) : nullptr;
    if (gate)
        gate->refuseCallsFrom(m_thread);
    // The context is deleted on its own thread so its children go with it there,
    // and only then does the loop stop: a quit posted beside it could end the
    // loop before the deletion ran.
    QMetaObject::invokeMethod(
        m_context,
        [ctx = m_context, thread = m_thread] {
            delete ctx;
            thread->quit();
        },
        Qt::QueuedConnection);
    m_thread->wait();
    if (gate)
        gate->acceptCallsFrom(m_thread);
    delete m_thread;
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
    auto app = QCoreApplication::instance();
    if (!app)
        return false;
    if (isCurrent()) {
        block();
        return true;
    }
    MainGate *gate = MainGate::of(app);
    if (!gate)
        return false;
    auto call = std::make_shared<SyncCall>();
    QThread *const caller = QThread::currentThread();
    {
        std::lock_guard lock(gate->mutex);
        if (gate->refuses(caller))
            return false;
    }
    QMetaObject::invokeMethod(
        gate,
        [gate, call, block = std::move(block)] {
            {
                std::lock_guard lock(gate->mutex);
                if (call->abandoned)
                    return;
            }
            block();
            std::lock_guard lock(gate->mutex);
            call->done = true;
            gate->wake.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(gate->mutex);
    gate->wake.wait(lock, [&] { return call->done || gate->refuses(caller); });
    if (!call->done) {
        call->abandoned = true;
        return false;
    }
    return true;
}

} // namespace MainQueue

namespace GlobalQueue {

void async(Block block)
{
    QThreadPool::globalInstance()->start(std::move(block));
}

} // namespace GlobalQueue
