/*
 * Tests NotificationCenter with observers that are tied to a receiver and a name and may also be
 * filtered by sender. Each test expects post to run the matching handlers before it returns, on
 * the thread that posts. SerialQueue workers post at the same time as the main thread removes
 * observers. The tests check that removal waits for a delivery still running, that a handler may
 * remove itself, and that a handler calling MainQueue::sync during such a wait is refused.
 */
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QTest>

#include <atomic>
#include <memory>

namespace {

const QString tick = QStringLiteral("tick");

enum class Removal { AllOfReceiver, ByName, ReceiverDestroyed };

// For ReceiverDestroyed the observer goes only through the receiver's destruction, and receiver is
// null afterwards.
void remove(NotificationCenter &center, std::unique_ptr<QObject> &receiver, Removal how)
{
    switch (how) {
    case Removal::AllOfReceiver:
        center.removeObserver(receiver.get());
        break;
    case Removal::ByName:
        center.removeObserver(receiver.get(), tick);
        break;
    case Removal::ReceiverDestroyed:
        receiver.reset();
        break;
    }
}

// The wait yields in a loop and has no timeout, so a flag that is never set hangs the test.
void waitUntil(const std::atomic<bool> &flag)
{
    while (!flag.load())
        QThread::yieldCurrentThread();
}

} // namespace

Q_DECLARE_METATYPE(Removal)

class NotificationCenterTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deliversByNameAndSender()
    {
        NotificationCenter center;
        QObject receiver;
        QObject sender;
        QObject stranger;
        QStringList seen;
        // This first observer has no sender filter, so it hears both "tick" posts, while the
        // second observer hears only the post from sender. The expected list has "sender" before
        // "sender only", which needs one post to reach its observers in the order they were added.
        center.addObserver(&receiver, tick, [&](const Notification &n) { seen << n.userInfo.value("from").toString(); });
        center.addObserver(&receiver, tick, [&](const Notification &) { seen << QStringLiteral("sender only"); },
                           &sender);
        center.post(QStringLiteral("tock"), &sender, {{"from", "other name"}});
        center.post(tick, &stranger, {{"from", "stranger"}});
        center.post(tick, &sender, {{"from", "sender"}});
        QCOMPARE(seen, QStringList({"stranger", "sender", "sender only"}));
    }

    // A worker posts without pause while main removes the observer and at once
    // frees what the handler touches. The handler holds a delivery open across
    // the removal, so a removal that returned without waiting for it lets the
    // handler write freed memory (AddressSanitizer reports it).
    void noHandlerRunsOnceRemoved_data()
    {
        QTest::addColumn<Removal>("how");
        QTest::newRow("removeObserver(receiver)") << Removal::AllOfReceiver;
        QTest::newRow("removeObserver(receiver, name)") << Removal::ByName;
        QTest::newRow("receiver destroyed") << Removal::ReceiverDestroyed;
    }

    void noHandlerRunsOnceRemoved()
    {
        QFETCH(Removal, how);
        struct Touched
        {
            int deliveries = 0;
        };
        NotificationCenter center;
        auto receiver = std::make_unique<QObject>();
        auto touched = std::make_unique<Touched>();
        std::atomic<bool> entered{false};
        std::atomic<bool> removing{false};
        std::atomic<bool> removed{false};
        std::atomic<int> callsAfterRemoval{0};
        // The handler notes any call that starts after removal. It then holds its delivery open
        // until main begins removing, and yields between 1000 increments so that the removal
        // overlaps the delivery.
        center.addObserver(receiver.get(), tick, [&, target = touched.get()](const Notification &) {
            if (removed.load())
                ++callsAfterRemoval;
            entered = true;
            waitUntil(removing);
            for (int i = 0; i < 1000; ++i) {
                ++target->deliveries;
                QThread::yieldCurrentThread();
            }
        });

        std::atomic<bool> stop{false};
        std::atomic<int> posts{0};
        SerialQueue worker(QStringLiteral("com.test.poster"));
        worker.async([&] {
            while (!stop.load()) {
                center.post(tick);
                ++posts;
            }
        });

        waitUntil(entered);
        removing = true;
        remove(center, receiver, how);
        removed = true;
        // This read is taken only after remove has returned. A value of 1000 therefore shows that
        // the removal waited for the open delivery to finish, and only then is touched freed.
        const int deliveriesAtRemoval = touched->deliveries;
        touched.reset();
        // Let the worker post many more times before it stops.
        const int postsAtRemoval = posts.load();
        // Every one of these 100 or more later posts must find no observer. A call would show in
        // callsAfterRemoval, or as a write to freed memory.
        while (posts.load() < postsAtRemoval + 100)
            QThread::yieldCurrentThread();
        stop = true;
        // sync returns only once the poster's loop has left, so no post is still running when the
        // results are read.
        QVERIFY(worker.sync([] {}));
        QCOMPARE(deliveriesAtRemoval, 1000);
        QCOMPARE(callsAfterRemoval.load(), 0);
    }

    // A handler removing its own observer does not wait for itself, and is not
    // called again.
    void handlerRemovesItself_data()
    {
        QTest::addColumn<bool>("postedOnWorker");
        QTest::newRow("posted on main") << false;
        QTest::newRow("posted on a worker") << true;
    }

    void handlerRemovesItself()
    {
        QFETCH(bool, postedOnWorker);
        NotificationCenter center;
        QObject receiver;
        int calls = 0;
        // The handler removes its own observer while it runs. If the removal waited for the
        // running handler, it would wait for ever, and the second post must find nothing to call.
        center.addObserver(&receiver, tick, [&](const Notification &) {
            ++calls;
            center.removeObserver(&receiver);
        });
        const auto postTwice = [&] {
            center.post(tick);
            center.post(tick);
        };
        if (postedOnWorker) {
            SerialQueue worker(QStringLiteral("com.test.self"));
            // The worker runs both posts, and sync returns true once they are done, so calls is
            // final by then.
            QVERIFY(worker.sync(postTwice));
        } else {
            postTwice();
        }
        QCOMPARE(calls, 1);
    }

    // Main removing an observer waits for the handler running on a worker; a
    // handler that then waits for main is refused instead of both waiting for
    // ever.
    void handlerSyncOntoMainDuringRemovalIsRefused()
    {
        NotificationCenter center;
        QObject receiver;
        std::atomic<bool> entered{false};
        std::atomic<bool> removing{false};
        std::atomic<int> syncResult{-1};
        // The handler runs on the worker and waits until main has begun removing. Main is then
        // blocked in removeObserver waiting for this handler, so the sync onto main has to come
        // back false.
        center.addObserver(&receiver, tick, [&](const Notification &) {
            entered = true;
            waitUntil(removing);
            syncResult = MainQueue::sync([] {}) ? 1 : 0;
        });
        SerialQueue worker(QStringLiteral("com.test.handler"));
        worker.async([&] { center.post(tick); });
        waitUntil(entered);
        removing = true;
        center.removeObserver(&receiver);
        // removeObserver has returned, so the handler has finished and syncResult is already set.
        QCOMPARE(syncResult.load(), 0);
    }
};

QTEST_GUILESS_MAIN(NotificationCenterTest)
#include "tst_notificationcenter.moc"
