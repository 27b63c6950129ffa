// The relay's web access check (socketForWeb) against the fake relay: the
// log-on line with kind 99, each verdict exactly once on the main queue, the
// log-off after a grant even when its owner lets go of it at once, and the
// refusals: a reply other than "chk", "chk" alone, silence, a cut, a closed
// port and a cancel.

#include "fakes/FakeCommander.h"
#include "fakes/FakeRelay.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "relay/socketForWeb.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The account the fixture gives the fake relay; every row that reaches the relay expects the
// client's first line to carry exactly these two words, as in "login sailor pw0rd i2.1 99 0".
const QString kUser = QStringLiteral("sailor");
const QString kPassword = QStringLiteral("pw0rd");
constexpr double kFast = 0.01;
// The silent relay is given up after its time-out, a tenth of the real one:
// far beyond any healthy reply on a loaded machine.
constexpr double kTimeoutScale = 0.1;

// Records every verdict and whether it came on the main queue; runs a hook
// at each, as the screen does when it lets go of the check.
class RecordingObserver : public WebAccessObserver
{
public:
    void proxyAccessGranted() override { record(QStringLiteral("granted")); }
    void proxyAccessDenied(RelayEnd why) override
    {
        // The reason is stored before record() runs the hook, so a hook already finds it in
        // reasons.
        reasons.append(why);
        record(QStringLiteral("denied"));
    }

    // One entry per denial and none per grant; verdicts() compares it with an empty list for the
    // grant row.
    QList<RelayEnd> reasons;

    QStringList verdicts;
    // Sticky: once any verdict arrives off the main queue it stays true, so a single stray call
    // fails the test even if later verdicts come on the main queue.
    bool offMain = false;
    // Does nothing by default; logsOffAfterGrantWhenReleasedAtOnce replaces it to drop the check
    // from inside the verdict.
    std::function<void()> onVerdict = [] {};

private:
    void record(const QString &verdict)
    {
        offMain = offMain || !MainQueue::isCurrent();
        verdicts.append(verdict);
        // The hook runs last, after the verdict is listed, so a hook that destroys the check
        // cannot lose the record.
        onVerdict();
    }
};

// One row of verdicts() per case; each picks the fault or port that is set up before start().
enum class Scenario { Grant, Refused, ChkAlone, Silence, ClosedAtOnce, ClosedPort };

struct Fixture
{
    Fixture()
        : defaults(dir.filePath(QStringLiteral("defaults.plist")))
        , bundle({}, {{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("2.1")}})
        , commander(std::make_shared<FakeCommander>())
        , observer(std::make_shared<RecordingObserver>())
    {
        // The relay listens before its port is written to the defaults, so setRelayPort is given
        // the port it really uses.
        relay.listen();
        relay.addAccount(kUser, kPassword);
        defaults.set(QStringLiteral("connectionSettings"),
                     QVariantMap{{QStringLiteral("settings"),
                                  QVariantMap{{QStringLiteral("ipxferto"), 30},
                                              {QStringLiteral("ipconto"), 20},
                                              {QStringLiteral("index"), 0}}}});
        setRelayPort(relay.port());
    }

    // Can be called again after construction; the closed-port row overwrites the relay's port this
    // way before start().
    void setRelayPort(quint16 port)
    {
        defaults.set(QStringLiteral("serverSettings"),
                     QVariantMap{{QStringLiteral("ipaddress"), QStringLiteral("127.0.0.1")},
                                 {QStringLiteral("port"), QString::number(port)}});
    }

    // Must follow any setFaults or setRelayPort call, since the check is created and logs on here;
    // it is kept in check so it lives until a test drops it.
    void start()
    {
        check = socketForWeb::create(commander, RelayEnvironment{defaults, bundle, Timing{kFast, kTimeoutScale}}, observer);
        check->logon(kUser, kPassword);
    }

    // Runs the event loop for up to 30 seconds until a first verdict arrives, and returns false if
    // none came.
    bool waitForVerdict() { return QTest::qWaitFor([&] { return !observer->verdicts.isEmpty(); }, 30000); }

    // Declared before defaults so the temporary directory exists when defaults is built from a
    // file path inside it, as members are built in this order.
    QTemporaryDir dir;
    UserDefaults defaults;
    Bundle bundle;
    FakeRelay relay;
    std::shared_ptr<FakeCommander> commander;
    std::shared_ptr<RecordingObserver> observer;
    // Stays null until start(), unless a test creates the check itself as
    // loginReplyIsJudgedWithItsLineEnd does.
    std::shared_ptr<socketForWeb> check;
};

// Binds a free local port and closes it at once, so a connection to the returned port is expected
// to be refused.
quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

} // namespace

class tst_WebCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void verdicts_data();
    void verdicts();
    void logsOffAfterGrantWhenReleasedAtOnce();
    void cancelWhileChecking();
    void loginReplyIsJudgedWithItsLineEnd_data();
    void loginReplyIsJudgedWithItsLineEnd();
};

void tst_WebCheck::verdicts_data()
{
    QTest::addColumn<Scenario>("scenario");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QStringList>("lines");
    // Why a denial came, as the check tells its observer.
    QTest::addColumn<int>("why");

    // The grant row expects no reason, written as -1 and turned into an empty list in verdicts().
    QTest::newRow("grant") << Scenario::Grant << "granted" << QStringList{"Logged onto the server."} << -1;
    QTest::newRow("refused") << Scenario::Refused << "denied"
                             << QStringList{"Failed to log on to the server: the server did not accept the user name or password; "
                                                        "check them in the account settings",
                                            "failed to authenticate with the server, web proxy access is denied."}
                             << int(RelayEnd::LogonRefused);
    // A bare "chk" line ends with the same reason as a refused account, but its log line quotes
    // the unreadable answer.
    QTest::newRow("chk alone") << Scenario::ChkAlone << "denied"
                               << QStringList{"Failed to log on to the server: the server's answer could not be read (\"chk\")",
                                              "failed to authenticate with the server, web proxy access is denied."}
                               << int(RelayEnd::LogonRefused);
    // Silence and an at-once close list no fixed lines; verdicts() instead looks for some line
    // starting with "socket error (" in these two rows.
    QTest::newRow("silence") << Scenario::Silence << "denied" << QStringList{} << int(RelayEnd::TimedOut);
    QTest::newRow("closed at once") << Scenario::ClosedAtOnce << "denied" << QStringList{}
                                    << int(RelayEnd::ConnectionLost);
    QTest::newRow("closed port") << Scenario::ClosedPort << "denied"
                                 << QStringList{"socket error (Connection Refused), disconnecting"}
                                 << int(RelayEnd::NoAnswer);
}

void tst_WebCheck::verdicts()
{
    QFETCH(Scenario, scenario);
    QFETCH(QString, verdict);
    QFETCH(QStringList, lines);
    QFETCH(int, why);

    Fixture f;
    // Starts with no faults, so the grant row runs against a relay that answers normally.
    FakeRelayFaults faults;
    switch (scenario) {
    case Scenario::Grant:
        break;
    case Scenario::Refused:
        f.relay.updateAccount(kUser, [](FakeRelayAccount &a) { a.webAccess = false; });
        break;
    case Scenario::ChkAlone:
        faults.logonReplyOverride = "chk\r\n";
        break;
    case Scenario::Silence:
        faults.unanswered = {"login"};
        break;
    case Scenario::ClosedAtOnce:
        faults.closedOn = {"login"};
        break;
    case Scenario::ClosedPort:
        f.setRelayPort(closedPort());
        break;
    }
    // Faults are set before start() so they apply to the very first connection.
    f.relay.setFaults(faults);
    f.start();
    QVERIFY(f.waitForVerdict());
    // The verdict and the commander's transfer completion are awaited separately; the short wait
    // after gives any second verdict or second completion time to arrive before the counts are
    // compared.
    QVERIFY(QTest::qWaitFor([&] { return f.commander->transferCompletes() > 0; }, 30000));
    QTest::qWait(50);

    QCOMPARE(f.observer->verdicts, QStringList{verdict});
    QCOMPARE(f.observer->reasons, why < 0 ? QList<RelayEnd>{} : QList<RelayEnd>{RelayEnd(why)});
    QVERIFY(!f.observer->offMain);
    QCOMPARE(f.commander->transferCompletes(), 1);
    for (const QString &line : lines)
        QVERIFY2(f.commander->hasLine(line), qPrintable(f.commander->lines().join(u'|')));
    if (scenario == Scenario::Silence || scenario == Scenario::ClosedAtOnce) {
        const bool socketError = std::any_of(f.commander->lines().cbegin(), f.commander->lines().cend(),
                                             [](const QString &l) { return l.startsWith("socket error ("); });
        QVERIFY2(socketError, qPrintable(f.commander->lines().join(u'|')));
    }
    // With a closed port no connection is made, so there is no transcript to read.
    if (scenario != Scenario::ClosedPort) {
        const QByteArray sent = f.relay.transcripts().value(0).fromClient;
        // Every row that reaches the relay sends the same log-on line, with the bundle's "2.1"
        // after "i" and the kind 99.
        QVERIFY(sent.startsWith("login sailor pw0rd i2.1 99 0\r\n"));
        // BYE is sent only after a grant; every refusal row must end without it.
        QCOMPARE(sent.contains("BYE\r\n"), scenario == Scenario::Grant);
    }
}

void tst_WebCheck::logsOffAfterGrantWhenReleasedAtOnce()
{
    Fixture f;
    std::weak_ptr<socketForWeb> weak;
    // The owner lets go of the check, and of its commander, inside the grant.
    f.observer->onVerdict = [&] {
        // Taken before the reset so the test can later wait for the check to be destroyed.
        weak = f.check;
        f.check->setCommander({});
        f.check.reset();
    };
    f.start();
    QVERIFY(f.waitForVerdict());
    // The log-off must still reach the relay after the owner let go, so the test waits first for
    // the connection to finish and then for the check to be freed.
    QVERIFY(QTest::qWaitFor([&] { return f.relay.transcripts().value(0).finished; }, 30000));
    QVERIFY(QTest::qWaitFor([&] { return weak.expired(); }, 30000));

    const FakeRelayTranscript transcript = f.relay.transcripts().value(0);
    // Exactly two lines: the log-on and the log-off, with nothing between or after.
    QCOMPARE(transcript.fromClient, QByteArray("login sailor pw0rd i2.1 99 0\r\nBYE\r\n"));
    QCOMPARE(transcript.logonKinds, QList<int>{99});
    QCOMPARE(f.observer->verdicts, QStringList{"granted"});
}

void tst_WebCheck::cancelWhileChecking()
{
    Fixture f;
    FakeRelayFaults faults;
    faults.unanswered = {"login"};
    f.relay.setFaults(faults);
    f.start();
    // Cancels only once the log-on line has reached the relay, so the cancel meets a check waiting
    // for an answer the relay never sends.
    QVERIFY(QTest::qWaitFor([&] { return !f.relay.transcripts().value(0).fromClient.isEmpty(); }, 30000));
    // The commander is marked cancelled before disconnect(); the denial must still come exactly
    // once.
    f.commander->setCancelled(true);
    f.check->disconnect();
    QVERIFY(f.waitForVerdict());
    QVERIFY(QTest::qWaitFor([&] { return f.commander->transferCompletes() > 0; }, 30000));
    QCOMPARE(f.observer->verdicts, QStringList{"denied"});
    QVERIFY(f.commander->hasLine("cancelling server verification."));
}

void tst_WebCheck::loginReplyIsJudgedWithItsLineEnd_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("granted");
    // How a refusal is told after "Failed to log on to the server: ".
    QTest::addColumn<QString>("told");
    // "chk" followed by anything is a grant whatever the case of its letters, while "chk" alone is
    // refused.
    QTest::newRow("chk with counters") << "chk 0 0 0 0 0\r\n" << true << QString();
    QTest::newRow("chk and one word") << "chk x\r\n" << true << QString();
    QTest::newRow("chk alone") << "chk\r\n" << false << "the server's answer could not be read (\"chk\")";
    QTest::newRow("CHK") << "CHK 0\r\n" << true << QString();
    QTest::newRow("Chk") << "Chk 0\r\n" << true << QString();
    QTest::newRow("ERR") << "ERR invalid\r\n" << false << "the server refused the log-on (invalid)";
    // An empty reply is refused with its own wording.
    QTest::newRow("empty") << "" << false << "the server gave no answer";
}

void tst_WebCheck::loginReplyIsJudgedWithItsLineEnd()
{
    QFETCH(QString, reply);
    QFETCH(bool, granted);
    QFETCH(QString, told);
    Fixture f;
    // Created without logon(), so parseLoginReply is judged on its own with no connection to the
    // relay.
    f.check = socketForWeb::create(f.commander, RelayEnvironment{f.defaults, f.bundle, Timing{kFast, kTimeoutScale}}, f.observer);
    QCOMPARE(f.check->parseLoginReply(reply), granted);
    // A grant logs no failure line; a refusal logs the prefix followed by the row's wording.
    QCOMPARE(f.commander->hasLine("Failed to log on to the server: " + told), !granted);
}

QTEST_GUILESS_MAIN(tst_WebCheck)
#include "tst_webcheck.moc"
