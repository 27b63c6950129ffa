#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <mutex>
#include <vector>

struct Notification
{
    QString name;
    const QObject *object = nullptr;
    QVariantMap userInfo;
};

// Named notifications, delivered synchronously on the posting thread to every
// observer of that name (and of that sender, when the observer gave one).
// An observer is forgotten when its receiver is destroyed.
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
        QPointer<QObject> receiver;
        QString name;
        const QObject *sender;
        Handler handler;
    };

    std::mutex m_mutex;
    std::vector<Observer> m_observers;
};
