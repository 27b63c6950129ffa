#include "NotificationCenter.h"

#include <algorithm>

NotificationCenter::NotificationCenter(QObject *parent)
    : QObject(parent)
{
}

void NotificationCenter::addObserver(QObject *receiver, const QString &name, Handler handler, const QObject *sender)
{
    std::lock_guard lock(m_mutex);
    m_observers.push_back({receiver, name, sender, std::move(handler)});
}

void NotificationCenter::removeObserver(QObject *receiver)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_observers, [receiver](const Observer &o) { return o.receiver == receiver || o.receiver.isNull(); });
}

void NotificationCenter::removeObserver(QObject *receiver, const QString &name)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_observers, [&](const Observer &o) {
        return (o.receiver == receiver && o.name == name) || o.receiver.isNull();
    });
}

void NotificationCenter::post(const QString &name, const QObject *object, const QVariantMap &userInfo)
{
    // Handlers may add or remove observers, so they run on a copy taken under the lock.
    std::vector<Observer> matching;
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_observers, [](const Observer &o) { return o.receiver.isNull(); });
        for (const Observer &o : m_observers)
            if (o.name == name && (!o.sender || o.sender == object))
                matching.push_back(o);
    }
    const Notification note{name, object, userInfo};
    for (const Observer &o : matching)
        if (!o.receiver.isNull())
            o.handler(note);
}
