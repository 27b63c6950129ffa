#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <vector>

class DispatchTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void serialQueueRunsInOrderOnItsThread()
    {
        SerialQueue queue(QStringLiteral("com.test.serial"));
        std::vector<int> order;
        std::atomic<bool> onQueue{true};
        for (int i = 0; i < 100; ++i)
            queue.async([&, i] {
                order.push_back(i);
                if (!queue.isCurrent())
                    onQueue = false;
            });
        queue.sync([] {});
        QCOMPARE(order.size(), size_t(100));
        for (int i = 0; i < 100; ++i)
            QCOMPARE(order[size_t(i)], i);
        QVERIFY(onQueue);
    }

    void serialQueueAfterWaits()
    {
        SerialQueue queue(QStringLiteral("com.test.after"));
        std::atomic<int> ran{0};
        queue.after(30, [&] { ran = 2; });
        queue.async([&] { ran = 1; });
        queue.sync([] {});
        QCOMPARE(ran.load(), 1);
        QTRY_COMPARE(ran.load(), 2);
    }

    void mainSyncFromWorkerRunsOnMain()
    {
        SerialQueue queue(QStringLiteral("com.test.worker"));
        std::atomic<bool> ranOnMain{false};
        std::atomic<bool> result{false};
        std::atomic<bool> finished{false};
        queue.async([&] {
            result = MainQueue::sync([&] { ranOnMain = MainQueue::isCurrent(); });
            finished = true;
        });
        QTRY_VERIFY(finished.load());
        QVERIFY(result.load());
        QVERIFY(ranOnMain.load());
    }

    void mainSyncOnMainRunsInline()
    {
        bool ran = false;
        QVERIFY(MainQueue::sync([&] { ran = true; }));
        QVERIFY(ran);
    }

    void mainAsyncAndAfterRunLater()
    {
        int ran = 0;
        MainQueue::after(20, [&] { ran = 2; });
        MainQueue::async([&] { ran = 1; });
        QCOMPARE(ran, 0);
        QTRY_COMPARE(ran, 1);
        QTRY_COMPARE(ran, 2);
    }

    // The main thread releasing a queue waits for it; a block of that queue
    // waiting for main meanwhile is released with "not run" instead of both
    // waiting for ever.
    void mainSyncRefusedWhileMainStopsTheQueue()
    {
        std::atomic<int> result{-1};
        std::atomic<bool> blockRan{false};
        std::atomic<bool> started{false};
        {
            SerialQueue queue(QStringLiteral("com.test.stopping"));
            queue.async([&] {
                started = true;
                result = MainQueue::sync([&] { blockRan = true; }) ? 1 : 0;
            });
            while (!started.load())
                QThread::yieldCurrentThread();
        }
        QCOMPARE(result.load(), 0);
        QCoreApplication::processEvents();
        QVERIFY(!blockRan.load());
        // Other workers are served as before.
        SerialQueue other(QStringLiteral("com.test.other"));
        std::atomic<int> later{-1};
        other.async([&] { later = MainQueue::sync([] {}) ? 1 : 0; });
        QTRY_COMPARE(later.load(), 1);
    }

    // Runs last: it closes the main queue for the rest of the process.
    // A worker waiting on main when quitting begins is released with "not run",
    // and its block never runs afterwards.
    void mainSyncRefusedOnceQuitting()
    {
        SerialQueue queue(QStringLiteral("com.test.quit"));
        std::atomic<int> result{-1};
        std::atomic<bool> blockRan{false};
        queue.async([&] { result = MainQueue::sync([&] { blockRan = true; }) ? 1 : 0; });
        // Quit begins before main gets to the block.
        QThread::msleep(50);
        QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
        queue.sync([] {});
        QCOMPARE(result.load(), 0);
        QCoreApplication::processEvents();
        QVERIFY(!blockRan.load());
        std::atomic<int> later{-1};
        queue.sync([&] { later = MainQueue::sync([] {}) ? 1 : 0; });
        QCOMPARE(later.load(), 0);
    }
};

QTEST_GUILESS_MAIN(DispatchTest)
#include "tst_dispatch.moc"
