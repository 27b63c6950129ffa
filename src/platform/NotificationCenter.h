#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QThread;

struct Notification
{
    QString name;
    const QObject *object = nullptr;
    QVariantMap userInfo;
};

// Named notifications, delivered synchronously on the posting thread to every
// observer of that name (and of that sender, when the observer gave one).
//
// Once removeObserver returns, no handler of that receiver runs, on any thread:
// removal waits for deliveries already running elsewhere, so the caller may then
// destroy what the handlers touch. A handler may remove its own observer (or
// others) from inside the delivery; the delivery on the caller's own thread is
// not waited for. While removal waits, a MainQueue::sync or SerialQueue::sync
// in the running handler that would wait for the remover is refused rather than
// deadlocking. An observer is also removed, the same way, when its receiver is
// destroyed.
class NotificationCenter : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void(const Notification &)>;

    explicit NotificationCenter(QObject *parent = nullptr);

    void addObserver(QObject *receiver, const QString &name, Handler handler, const QObject *sender = nullptr);
    void removeObserver(QObject *receiver);
    void removeObserver(QObject *receiver, const QString &name);

    void post(const QString &name, const QObject *object = nullptr, const QVariantMap &userInfo = {});

private:
    struct Observer
    {
        const QObject *receiver; // identity only, never dereferenced
        QString name;
        const QObject *sender;
        Handler handler;
        bool removed = false;
        std::vector<QThread *> delivering; // one entry per running delivery
    };
    using ObserverPtr = std::shared_ptr<Observer>;

    void removeWhere(const QObject *receiver, const std::function<bool(const Observer &)> &matches);
    void waitForDeliveriesElsewhere(const Observer &observer, std::unique_lock<std::mutex> &lock);

    std::mutex m_mutex;
    std::condition_variable m_deliveryEnded;
    std::vector<ObserverPtr> m_observers;
};
