#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <future>
#include <optional>
#include <vector>

namespace {

// Set in the environment of the child that releases a queue while its
// application object goes.
constexpr char kTeardownChild[] = "QUILLON_TEST_RELEASE_QUEUE_IN_TEARDOWN";

// The child: a worker of the global pool releases a queue only once the
// application object has begun to go, so the application's end (which waits
// for the pool) waits for that queue to stop.
int releaseAQueueWhileTheApplicationGoes(int argc, char **argv)
{
    {
        QCoreApplication app(argc, argv);
        auto queue = std::make_shared<SerialQueue>(QStringLiteral("com.test.teardown"));
        queue->async([] {});
        GlobalQueue::async([queue = std::move(queue)]() mutable {
            while (!QCoreApplication::closingDown())
                QThread::msleep(5);
            queue.reset();
        });
    }
    return 0;
}

} // namespace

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
        // Long enough that no busy machine gets from here past the sync below
        // before it is up.
        queue.after(2000, [&] { ran = 2; });
        queue.async([&] { ran = 1; });
        queue.sync([] {});
        QCOMPARE(ran.load(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(ran.load(), 2, 30000);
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
        QTRY_VERIFY_WITH_TIMEOUT(finished.load(), 30000);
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
        // Long enough that the async block is seen to run first on a busy
        // machine too.
        MainQueue::after(2000, [&] { ran = 2; });
        MainQueue::async([&] { ran = 1; });
        QCOMPARE(ran, 0);
        QTRY_COMPARE_WITH_TIMEOUT(ran, 1, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(ran, 2, 30000);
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
        QTRY_COMPARE_WITH_TIMEOUT(later.load(), 1, 30000);
    }

    // Two threads each syncing onto the other would wait for ever. Both start
    // their sync while the other is already busy in its block, so they always
    // cross; whichever joins the circle last is refused and its block never
    // runs, and the other's sync is then served.
    void crossingSyncsRefuseOneSide_data()
    {
        QTest::addColumn<bool>("mainIsOneSide");
        QTest::newRow("main and a queue") << true;
        QTest::newRow("two queues") << false;
    }

    void crossingSyncsRefuseOneSide()
    {
        QFETCH(bool, mainIsOneSide);
        for (int round = 0; round < 20; ++round) {
            SerialQueue queue(QStringLiteral("com.test.crossing"));
            std::optional<SerialQueue> other;
            if (!mainIsOneSide)
                other.emplace(QStringLiteral("com.test.crossing.other"));
            const auto syncOntoOtherSide = [&](Block block) {
                return mainIsOneSide ? MainQueue::sync(std::move(block)) : other->sync(std::move(block));
            };
            std::atomic<int> ready{0};
            const auto bothBusy = [&] {
                ++ready;
                while (ready.load() < 2)
                    QThread::yieldCurrentThread();
            };
            std::atomic<int> queueResult{-1};
            std::atomic<int> otherResult{-1};
            std::atomic<bool> queueBlockRan{false};
            std::atomic<bool> otherBlockRan{false};

            queue.async([&] {
                bothBusy();
                queueResult = syncOntoOtherSide([&] { queueBlockRan = true; }) ? 1 : 0;
            });
            const auto otherSide = [&] {
                bothBusy();
                otherResult = queue.sync([&] { otherBlockRan = true; }) ? 1 : 0;
            };
            if (mainIsOneSide)
                otherSide();
            else
                other->async(otherSide);

            // Main keeps serving while it watches, without pausing between looks.
            QDeadlineTimer giveUp(5000);
            while ((queueResult.load() == -1 || otherResult.load() == -1) && !giveUp.hasExpired()) {
                QCoreApplication::processEvents();
                QThread::yieldCurrentThread();
            }
            QVERIFY(queueResult.load() != -1 && otherResult.load() != -1);
            QCOMPARE(queueResult.load() + otherResult.load(), 1);
            // Anything still queued has run by now; a refused block is not among it.
            QVERIFY(queue.sync([] {}));
            if (other)
                QVERIFY(other->sync([] {}));
            QCoreApplication::processEvents();
            QCOMPARE(queueBlockRan.load(), queueResult.load() == 1);
            QCOMPARE(otherBlockRan.load(), otherResult.load() == 1);
        }
    }

    // While main is held closed (the waits of a quit), a worker's sync is
    // refused or gives up, without running, even when main waits for that
    // worker without serving its queue; main answers again once the last
    // hold, nested ones included, has gone.
    void mainHeldClosedAnswersNoSync()
    {
        SerialQueue queue(QStringLiteral("com.test.held"));
        const auto syncFromWorker = [&queue] {
            auto result = std::make_shared<std::atomic<int>>(-1);
            queue.async([result] { *result = MainQueue::sync([] {}) ? 1 : 0; });
            return QTest::qWaitFor([&] { return *result != -1; }, 30000) ? result->load() : -1;
        };
        QCOMPARE(syncFromWorker(), 1);
        {
            const MainQueue::ClosedToSyncs closed;
            std::atomic<int> result{-1};
            std::atomic<bool> blockRan{false};
            queue.async([&] { result = MainQueue::sync([&] { blockRan = true; }) ? 1 : 0; });
            const QDeadlineTimer deadline(5000);
            while (result == -1 && !deadline.hasExpired())
                QThread::yieldCurrentThread();
            QCOMPARE(result.load(), 0);
            QCoreApplication::processEvents();
            QVERIFY(!blockRan.load());
            {
                const MainQueue::ClosedToSyncs nested;
            }
            QCOMPARE(syncFromWorker(), 0);
        }
        QCOMPARE(syncFromWorker(), 1);
    }

    // Qt delivers no posted event once the application object begins to go,
    // so a queue released then cannot be stopped by a block of its own; the
    // program must still end.
    void aQueueReleasedWhileTheApplicationGoesLetsTheProgramEnd()
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kTeardownChild), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted(60000));
        const bool ended = child.waitForFinished(120000);
        if (!ended) {
            child.kill();
            child.waitForFinished();
        }
        QVERIFY2(ended, "the program did not end");
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    }

    // The background pool's threads run below the shared pool's priority, so
    // that a busy machine gives the processor to the main thread first.
    void backgroundBlocksRunBelowTheSharedPoolsPriority()
    {
        const auto niceness = [](void (*pool)(Block)) {
            std::promise<std::pair<int, QThread *>> ran;
            pool([&ran] {
                errno = 0;
                const int value = getpriority(PRIO_PROCESS, id_t(gettid()));
                ran.set_value({errno == 0 ? value : -100, QThread::currentThread()});
            });
            return ran.get_future().get();
        };
        const auto [shared, sharedThread] = niceness(GlobalQueue::async);
        const auto [background, backgroundThread] = niceness(GlobalQueue::asyncBackground);
        QVERIFY(sharedThread != QThread::currentThread());
        QVERIFY(backgroundThread != QThread::currentThread());
        QVERIFY(shared != -100 && background != -100);
        QVERIFY2(background > shared, qPrintable(QStringLiteral("%1 against %2").arg(background).arg(shared)));
    }

    // Blocks of either pool that post to the other are all waited for.
    void waitUntilIdleWaitsForBothPools()
    {
        std::atomic<int> ran{0};
        GlobalQueue::async([&ran] {
            GlobalQueue::asyncBackground([&ran] {
                QThread::msleep(50);
                GlobalQueue::async([&ran] {
                    QThread::msleep(50);
                    ++ran;
                });
                ++ran;
            });
            ++ran;
        });
        GlobalQueue::waitUntilIdle();
        QCOMPARE(ran.load(), 3);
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

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(kTeardownChild))
        return releaseAQueueWhileTheApplicationGoes(argc, argv);
    QCoreApplication app(argc, argv);
    DispatchTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_dispatch.moc"
