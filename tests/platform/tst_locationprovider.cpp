// The machine's position source as the weather screens drive it: the
// start-up's fix still waiting when the weather settings or the position
// screen start their own, a stop and a start in one go, a restart soon after a
// stop, a restart from inside a fix. Against a source that is slow to answer
// and to find its first fix, each case is held to the same two rules: the
// source is never started while its stop is unanswered nor driven from
// inside its own signal, and the fix that comes reaches whoever asked last.

#include "fakes/FakePositionSource.h"
#include "platform/LocationProvider.h"

#include <QTest>

namespace {

enum class Sequence { StartWhileRunning, StopAndStartAtOnce, RestartWhileStopUnanswered, RestartInsideAFix };

// Who heard what: fixes by receiver.
struct Receivers
{
    QMap<QString, int> fixes;

    LocationProvider::FixHandler fixesFor(const QString &name)
    {
        return [this, name](const PositionFix &) { ++fixes[name]; };
    }
};

} // namespace

Q_DECLARE_METATYPE(Sequence)

class LocationProviderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lastReceiverGetsTheDelayedFix_data()
    {
        QTest::addColumn<Sequence>("sequence");
        QTest::newRow("a second start while the first waits") << Sequence::StartWhileRunning;
        QTest::newRow("stop and start at once") << Sequence::StopAndStartAtOnce;
        QTest::newRow("restart while the stop is unanswered") << Sequence::RestartWhileStopUnanswered;
        QTest::newRow("restart from inside a fix") << Sequence::RestartInsideAFix;
    }

    void lastReceiverGetsTheDelayedFix()
    {
        QFETCH(Sequence, sequence);
        const auto record = std::make_shared<FakePositionSource::Record>();
        FakePositionSource::Script script;
        const std::unique_ptr<LocationProvider> provider =
            makeLocationProvider(FakePositionSource::factory(script, record));
        QVERIFY(provider->servicesEnabled());
        Receivers heard;
        QStringList failures;
        const auto failed = [&](const QString &reason) { failures.append(reason); };

        provider->startUpdates(3000, heard.fixesFor("first"), failed);
        switch (sequence) {
        case Sequence::StartWhileRunning:
            // The start-up's fix, then the position screen's search.
            QVERIFY(QTest::qWaitFor([&] { return record->starts > 0; }, 30000));
            provider->startUpdates(3000, heard.fixesFor("last"), failed);
            break;
        case Sequence::StopAndStartAtOnce:
            QVERIFY(QTest::qWaitFor([&] { return record->starts > 0; }, 30000));
            provider->stopUpdates();
            provider->startUpdates(3000, heard.fixesFor("last"), failed);
            break;
        case Sequence::RestartWhileStopUnanswered:
            QVERIFY(QTest::qWaitFor([&] { return record->starts > 0; }, 30000));
            provider->stopUpdates();
            QVERIFY(QTest::qWaitFor([&] { return record->stops > 0; }, 30000));
            provider->startUpdates(3000, heard.fixesFor("last"), failed);
            break;
        case Sequence::RestartInsideAFix:
            provider->startUpdates(3000,
                                   [&](const PositionFix &) {
                                       ++heard.fixes["first"];
                                       provider->stopUpdates();
                                       provider->startUpdates(3000, heard.fixesFor("last"), failed);
                                   },
                                   failed);
            break;
        }
        QVERIFY2(QTest::qWaitFor([&] { return heard.fixes.value("last") > 0 || !record->faults.isEmpty(); }, 30000),
                 qPrintable(QStringLiteral("starts %1, stops %2").arg(record->starts).arg(record->stops)));
        QCOMPARE(record->faults, QStringList());
        QCOMPARE(failures, QStringList());
        QVERIFY(provider->isUpdating());
        if (sequence != Sequence::RestartInsideAFix)
            QCOMPARE(heard.fixes.value("first"), 0);

        // A stop reaches the source too.
        provider->stopUpdates();
        QVERIFY(!provider->isUpdating());
        QVERIFY(QTest::qWaitFor([&] { return record->stops >= record->starts; }, 30000));
        QCOMPARE(record->faults, QStringList());
    }
};

QTEST_GUILESS_MAIN(LocationProviderTest)
#include "tst_locationprovider.moc"
