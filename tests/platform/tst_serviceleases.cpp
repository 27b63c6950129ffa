/*
 * Checks how ServiceLeases counts what it has lent: copies share one lease, waitUntilReturned
 * blocks until every lease is gone, and a lease can be dropped after its keeper is destroyed.
 */
#include "platform/Dispatch.h"
#include "platform/ServiceLeases.h"

#include <QTest>

#include <atomic>

class ServiceLeasesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A lease is back once its last copy is gone, and only then.
    void copiesShareOneLease()
    {
        ServiceLeases leases;
        // With nothing lent the wait returns at once.
        leases.waitUntilReturned();
        ServiceLeases::Lease first = leases.lease();
        ServiceLeases::Lease copy = first;
        ServiceLeases::Lease second = leases.lease();
        QCOMPARE(leases.outstanding(), 2);
        first.reset();
        // The copy still holds the first lease, so the count stays at 2.
        QCOMPARE(leases.outstanding(), 2);
        copy.reset();
        second.reset();
        QCOMPARE(leases.outstanding(), 0);
    }

    // The wait ends only after the worker holding a lease has finished with
    // what it was lent.
    void waitLastsUntilTheWorkerLetsGo()
    {
        ServiceLeases leases;
        std::atomic<bool> mainWaits{false};
        std::atomic<int> stepsDone{0};
        SerialQueue worker(QStringLiteral("com.test.leaseholder"));
        // The lease is moved into the task, so it is returned only when the task is destroyed
        // after its steps; the spin keeps those steps from starting before the main thread waits.
        worker.async([lease = leases.lease(), &mainWaits, &stepsDone] {
            while (!mainWaits)
                QThread::yieldCurrentThread();
            for (int step = 0; step < 1000; ++step) {
                QThread::yieldCurrentThread();
                ++stepsDone;
            }
        });
        mainWaits = true;
        leases.waitUntilReturned();
        QCOMPARE(stepsDone.load(), 1000);
        QCOMPARE(leases.outstanding(), 0);
    }

    void leaseMayOutliveItsKeeper()
    {
        ServiceLeases::Lease kept;
        {
            ServiceLeases leases;
            kept = leases.lease();
        }
        kept.reset();
        QVERIFY(!kept);
    }
};

QTEST_GUILESS_MAIN(ServiceLeasesTest)
#include "tst_serviceleases.moc"
