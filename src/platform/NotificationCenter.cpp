/*
 * Keeps shared observer records under one mutex. post copies the matching records and runs their
 * handlers outside the lock, each record listing the threads delivering to it; removal erases
 * records, flags them removed so later deliveries of the same post skip them, then waits on
 * m_deliveryEnded until deliveries on other threads have ended. The removed flag and the
 * delivering lists are touched only under m_mutex.
 */
#include "NotificationCenter.h"

#include "Dispatch.h"

#include <QThread>

#include <algorithm>

NotificationCenter::NotificationCenter(QObject *parent)
    : QObject(parent)
{
}

void NotificationCenter::addObserver(QObject *receiver, const QString &name, Handler handler, const QObject *sender)
{
    std::lock_guard lock(m_mutex);
    // destroyed is connected once per receiver, on its first observer, however many it adds.
    const bool firstForReceiver = std::none_of(m_observers.begin(), m_observers.end(),
                                               [receiver](const ObserverPtr &o) { return o->receiver == receiver; });
    m_observers.push_back(std::make_shared<Observer>(Observer{receiver, name, sender, std::move(handler), false, {}}));
    // By the time destroyed is emitted the receiver's own parts are gone, so
    // this is the last moment to stop its handlers.
    if (firstForReceiver)
        connect(receiver, &QObject::destroyed, this, [this, receiver] { removeObserver(receiver); },
                Qt::DirectConnection);
}

void NotificationCenter::removeObserver(QObject *receiver)
{
    removeWhere(receiver, [](const Observer &) { return true; });
}

void NotificationCenter::removeObserver(QObject *receiver, const QString &name)
{
    removeWhere(receiver, [&name](const Observer &o) { return o.name == name; });
}

void NotificationCenter::removeWhere(const QObject *receiver, const std::function<bool(const Observer &)> &matches)
{
    std::unique_lock lock(m_mutex);
    std::vector<ObserverPtr> removed;
    // Erased records stay alive through the copies in removed and in any post still holding them.
    std::erase_if(m_observers, [&](const ObserverPtr &o) {
        if (o->receiver != receiver || !matches(*o))
            return false;
        o->removed = true;
        removed.push_back(o);
        return true;
    });
    const bool receiverGone = std::none_of(m_observers.begin(), m_observers.end(),
                                           [receiver](const ObserverPtr &o) { return o->receiver == receiver; });
    // The destroyed connection goes only when the receiver has no observer left.
    if (receiverGone && !removed.empty())
        disconnect(receiver, &QObject::destroyed, this, nullptr);
    for (const ObserverPtr &o : removed)
        waitForDeliveriesElsewhere(*o, lock);
}

void NotificationCenter::waitForDeliveriesElsewhere(const Observer &observer, std::unique_lock<std::mutex> &lock)
{
    // Deliveries on the remover's own thread are skipped: a handler removing its own observer
    // would otherwise wait for itself.
    QThread *const self = QThread::currentThread();
    for (;;) {
        const auto other = std::find_if(observer.delivering.begin(), observer.delivering.end(),
                                        [self](QThread *thread) { return thread != self; });
        if (other == observer.delivering.end())
            return;
        QThread *const deliveringThread = *other;
        // Declares the wait, so a sync from the delivering handler back to this thread is refused
        // instead of deadlocking.
        const WaitingFor waiting(deliveringThread);
        // The wait releases the lock; the loop then looks again, so with deliveries on threads A
        // and B it waits for A and then for B.
        m_deliveryEnded.wait(lock, [&] {
            return std::find(observer.delivering.begin(), observer.delivering.end(), deliveringThread)
                == observer.delivering.end();
        });
    }
}

void NotificationCenter::post(const QString &name, const QObject *object, const QVariantMap &userInfo)
{
    // Handlers may add or remove observers, so they run from a copy taken under the lock.
    std::vector<ObserverPtr> matching;
    {
        std::lock_guard lock(m_mutex);
        for (const ObserverPtr &o : m_observers)
            if (o->name == name && (!o->sender || o->sender == object))
                matching.push_back(o);
    }
    QThread *const self = QThread::currentThread();
    const Notification note{name, object, userInfo};
    for (const ObserverPtr &o : matching) {
        {
            // An earlier handler of this post may have removed it.
            std::lock_guard lock(m_mutex);
            if (o->removed)
                continue;
            // One entry per delivery, so a nested post on the same thread adds a second entry and
            // the erase below removes only one.
            o->delivering.push_back(self);
        }
        o->handler(note);
        std::lock_guard lock(m_mutex);
        o->delivering.erase(std::find(o->delivering.begin(), o->delivering.end(), self));
        // notify_all, since removers may be waiting on different observers.
        m_deliveryEnded.notify_all();
    }
}
