// The network path test over the machine's interfaces, and the background
// task stand-in.

#include "platform/BackgroundTask.h"
#include "platform/Reachability.h"

#include <QNetworkInterface>
#include <QTest>

class ReachabilityTest : public QObject
{
    Q_OBJECT

    static bool loopbackIsUp()
    {
        // testFlags with both flags passed is true only when a single interface carries both, so a
        // loopback that is down, or an up interface that is not loopback, does not count.
        for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces())
            if (interface.flags().testFlags(QNetworkInterface::IsLoopBack | QNetworkInterface::IsUp))
                return true;
        return false;
    }

private Q_SLOTS:
    // The rows expect a mixed-case host name and an address padded with blanks to be treated like
    // the plain loopback addresses.
    void thisMachineIsReachedLocally_data()
    {
        QTest::addColumn<QString>("host");
        QTest::newRow("IPv4 loopback") << "127.0.0.1";
        QTest::newRow("IPv6 loopback") << "::1";
        QTest::newRow("name") << "LocalHost";
        QTest::newRow("blanks around") << " 127.0.0.1 ";
    }

    void thisMachineIsReachedLocally()
    {
        QFETCH(QString, host);
        // Without an up loopback the local path cannot exist, so the row is skipped instead of
        // failing.
        if (!loopbackIsUp())
            QSKIP("no loopback interface is up");
        const InterfaceReachability reachability;
        // A host on this machine counts as reached over Wi-Fi, never over cellular, and so as
        // reachable.
        QVERIFY(reachability.isReachableViaWiFi(host));
        QVERIFY(!reachability.isReachableViaCellular(host));
        QVERIFY(reachability.isReachable(host));
    }

    void noHostIsNeverReachable()
    {
        const InterfaceReachability reachability;
        QVERIFY(!reachability.isReachable(QString()));
        QVERIFY(!reachability.isReachable(QStringLiteral("  ")));
    }

    void backgroundTaskRunsItsHandlerOnce()
    {
        BackgroundTask task;
        int expired = 0;
        QVERIFY(task.begin([&] { ++expired; }));
        QVERIFY(task.isRunning());
        // A second begin while the first is running is refused and its handler dropped: had it
        // replaced the first, expired would read 100 or 101 below.
        QVERIFY(!task.begin([&] { expired += 100; }));
        task.expire();
        QCOMPARE(expired, 1);
        QVERIFY(!task.isRunning());
        // Once expired the task is no longer running, so a further expire runs nothing.
        task.expire();
        QCOMPARE(expired, 1);
    }

    void endedTaskNeverExpires()
    {
        BackgroundTask task;
        bool expired = false;
        task.begin([&] { expired = true; });
        task.end();
        task.expire();
        QVERIFY(!expired);
        // A handler that ends its own task.
        QVERIFY(task.begin([&] { task.end(); }));
        // expire has to cope with the handler calling end on the same task while it runs.
        task.expire();
        QVERIFY(!task.isRunning());
    }
};

QTEST_GUILESS_MAIN(ReachabilityTest)
#include "tst_reachability.moc"
