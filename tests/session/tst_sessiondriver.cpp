// The session driver without a screen: the network path, the dialer the
// profile names, the relay session once the link is up, the hang-up after
// it, and cancel; against the fake access point and the fake relay.

#include "fakes/FakeAccessPoint.h"
#include "fakes/FakeAtDevice.h"
#include "fakes/FakeCommander.h"
#include "fakes/FakeRelay.h"
#include "fakes/FakeSoapTerminal.h"
#include "link/ApxProtocol.h"
#include "link/ipDialBase.h"
#include "platform/Bundle.h"
#include "formats/Bzip2.h"
#include "platform/UserDefaults.h"
#include "relay/NetworkConfiguration.h"
#include "relay/RelayText.h"
#include "relay/socketForMail.h"
#include "session/SessionDriver.h"
#include "support/FakeReachability.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

namespace {

const QString kUser = QStringLiteral("sailor");
const QString kPassword = QStringLiteral("pw0rd");
// The access point's pacing second takes 20 ms, the profile's 20 s 0.4 s.
constexpr double kScale = 0.02;
// A device that never confirms is given up after its deadline: 120 s becomes
// 12 s, far beyond any healthy reply on a loaded machine.
constexpr double kTimeoutScale = 0.1;
const QByteArray kDialNumber = "00881612345678";
const QByteArray kAtDial = "ATD" + kDialNumber;

// What the driver told its owner, in order: "linkUp", "linkDown", "finished";
// at each of them, what the access point and the relay had seen by then.
class RecordingDelegate : public SessionDriverDelegate
{
public:
    // Called at each event, to note what the peers had seen by then.
    std::function<void()> onEvent = [] {};

    void driverAddLine(const QString &line) override { lines.append(line); }
    void driverProgress(float progress) override { progress_.append(progress); }
    void driverLinkUp() override { record(QStringLiteral("linkUp")); }
    void driverLinkDown() override { record(QStringLiteral("linkDown")); }
    void driverHangUpUnconfirmed(const QStringList &dialerLines) override { unconfirmedHangUp = dialerLines; }
    void driverFinished() override { record(QStringLiteral("finished")); }

    QStringList events;
    QStringList lines;
    // The lines the driver gave with a hang-up the device did not confirm.
    QStringList unconfirmedHangUp;
    QList<float> progress_;

private:
    void record(const QString &event)
    {
        QVERIFY(MainQueue::isCurrent());
        events.append(event);
        onEvent();
    }
};

struct DriverFixture
{
    DriverFixture()
        : appSupport(dir.filePath(QStringLiteral("Application Support")))
        , defaults(dir.filePath(QStringLiteral("defaults.plist")))
        , bundle({Bundle::defaultResourceDirectory()}, {{QStringLiteral("CFBundleShortVersionString"), "2.1"}})
        , configuration(appSupport, defaults, bundle)
    {
        QDir().mkpath(appSupport + QStringLiteral("/outbound"));
        QDir().mkpath(appSupport + QStringLiteral("/inbound"));
        relay.listen();
        relay.addAccount(kUser, kPassword);
        QFile shipped(bundle.pathForResource(QStringLiteral("Net"), QStringLiteral("Ini")));
        if (shipped.open(QIODevice::ReadOnly))
            relay.updateAccount(kUser, [ini = shipped.readAll()](FakeRelayAccount &a) { a.ini = ini; });
        ap.listen();
        defaults.set(QStringLiteral("serverSettings"), QVariantMap{{QStringLiteral("ipaddress"), "127.0.0.1"},
                                                                   {QStringLiteral("port"), relay.port()}});
        reachability->set(QStringLiteral("127.0.0.1"), true);
        delegate->onEvent = [this] {
            dialledAt.append(hasDialled());
            hungUpAt.append(hasHungUp());
            relayConnectionsAt.append(relay.transcripts().size());
        };
    }

    ~DriverFixture()
    {
        driver.reset();
        QThreadPool::globalInstance()->waitForDone();
    }

    void useProfile(const QVariantMap &settings)
    {
        QVariantMap s = settings;
        s.insert(QStringLiteral("ipconto"), 30);
        s.insert(QStringLiteral("ipxferto"), 20);
        defaults.set(QStringLiteral("connectionSettings"),
                     QVariantMap{{QStringLiteral("name"), QStringLiteral("Test profile")}, {QStringLiteral("settings"), s}});
    }

    void useAccessPoint()
    {
        useProfile({{"index", 3},
                    {"ipproto", "apx"},
                    {"ipdialno", "127.0.0.1"},
                    {"ipdialport", QString::number(ap.port())},
                    {"firewallSetting", 2}});
    }

    // A profile for the device kind: "apx", "at", "jvx" or "kestrel", each
    // pointing at its fake, which is listening and reachable over Wi-Fi.
    bool useDevice(const QString &kind)
    {
        deviceKind = kind;
        if (kind == QLatin1String("apx")) {
            useAccessPoint();
            return true;
        }
        if (kind == QLatin1String("kestrel")) {
            if (!terminal.listen())
                return false;
            // The terminal's address carries its own port; the profile's port is the service's default.
            const QString address = QStringLiteral("127.0.0.1:%1").arg(terminal.port());
            reachability->set(address, true);
            useProfile({{"index", 4},
                        {"ipproto", "kestrel"},
                        {"ipdialno", address},
                        {"ipdialport", "80"},
                        {"dialno", QString::fromLatin1(kDialNumber)},
                        {"password", FakeSoapTerminalScript().password}});
            return true;
        }
        if (!atDevice.listen())
            return false;
        // The app registers the factory password; the fake device expects it.
        defaults.set(QStringLiteral("jvxDefaultPassword"), QString::fromLatin1(FakeAtDeviceScript().password));
        useProfile({{"index", 2},
                    {"ipproto", kind},
                    {"ipdialno", "127.0.0.1"},
                    {"ipdialport", QString::number(atDevice.port())},
                    {"dialno", QString::fromLatin1(kDialNumber)},
                    {"ipdialchat", "ATZ OK ATD$dialno CONNECT"},
                    {"ipdischat", "ATH0 OK"},
                    {"md5checksum", QString::fromLatin1(FakeAtDeviceScript().checksum)},
                    {"firewallSetting", 2}});
        return true;
    }

    // Whether the device has been asked to place the call, and to take it down.
    bool hasDialled() const
    {
        if (deviceKind == QLatin1String("kestrel"))
            return terminal.actions().contains(QStringLiteral("performTask(1)"));
        if (deviceKind == QLatin1String("apx"))
            return ap.steps().contains(ApxStep::connectToNet);
        return atDevice.commands().contains(kAtDial);
    }

    bool hasHungUp() const
    {
        if (deviceKind == QLatin1String("kestrel"))
            return terminal.actions().contains(QStringLiteral("performTask(0)"));
        if (deviceKind == QLatin1String("apx"))
            return ap.steps().contains(ApxStep::startDisconnecting);
        return atDevice.commands().contains("ATH0");
    }

    // What the device saw that broke its protocol.
    QStringList deviceViolations() const
    {
        if (deviceKind == QLatin1String("kestrel"))
            return terminal.violations();
        if (deviceKind == QLatin1String("apx"))
            return ap.violations();
        return atDevice.violations();
    }

    // Whether the account has a password, as the driver is told.
    bool hasPassword = true;

    void makeDriver()
    {
        driver = SessionDriver::create(
            {{defaults, bundle, Timing{kScale, kTimeoutScale}, firewall}, reachability, DialerFactory::make,
             [this] { return hasPassword; }},
            delegate,
            [this](std::weak_ptr<socketCommandDelegate> commander) {
                RelayEnvironment env{defaults, bundle, Timing{kScale, kTimeoutScale}};
                env.applicationSupport = appSupport;
                env.networkConfiguration = &configuration;
                auto session = socketForMail::create(std::move(commander), env);
                session->logon(kUser, kPassword);
                ++sessionsStarted;
                return session;
            },
            mailMessages);
    }

    // A bundle of the given messages' bytes in "outbound", as the packing leaves it.
    QByteArray queueBundle(int number, const QByteArray &plain)
    {
        const QByteArray bytes = Bzip2::compress(plain).data;
        QFile file(appSupport + QStringLiteral("/outbound/outbound%1.bz2").arg(number));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        return bytes;
    }

    void queueIncoming(int count)
    {
        for (int i = 0; i < count; ++i) {
            const QString id = QStringLiteral("in%1").arg(i);
            relay.queueMessage(kUser, id,
                               "X-HBK-ID: " + id.toLatin1() + "\r\nSubject: " + id.toLatin1() + "\r\n\r\nbody "
                                   + QByteArray(3000, char('a' + i)) + "\r\n");
        }
    }

    QStringList receivedFiles() const
    {
        QStringList names = QDir(appSupport + QStringLiteral("/inbound")).entryList({"*.eml"}, QDir::Files);
        names.sort();
        return names;
    }

    bool waitUntilFinished(int timeoutMs = 60000)
    {
        if (!QTest::qWaitFor([&] { return delegate->events.contains(QStringLiteral("finished")); }, timeoutMs))
            return false;
        // Nothing may follow the end.
        QTest::qWait(100);
        return delegate->events.count(QStringLiteral("finished")) == 1 && delegate->events.last() == "finished";
    }

    QTemporaryDir dir;
    const QString appSupport;
    UserDefaults defaults;
    Bundle bundle;
    NetworkConfiguration configuration;
    FakeRelay relay;
    FakeAccessPoint ap;
    FakeAtDevice atDevice;
    FakeSoapTerminal terminal;
    QString deviceKind;
    std::shared_ptr<FakeReachability> reachability = std::make_shared<FakeReachability>();
    std::shared_ptr<FirewallFlag> firewall = std::make_shared<FirewallFlag>();
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<FakeCommander> mailMessages = std::make_shared<FakeCommander>();
    std::shared_ptr<SessionDriver> driver;
    int sessionsStarted = 0;
    // At each of the delegate's events: whether the device had placed the
    // call and taken it down, and the relay's connections so far.
    QList<bool> dialledAt;
    QList<bool> hungUpAt;
    QList<qsizetype> relayConnectionsAt;
};

} // namespace

class SessionDriverTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void directProfileNeedsNoDialer_data()
    {
        QTest::addColumn<QVariantMap>("settings");
        QTest::newRow("index 0") << QVariantMap{{"index", 0}, {"ipproto", "network"}};
        QTest::newRow("network profile with an index") << QVariantMap{{"index", 2}, {"ipproto", "network"}};
    }

    // The relay session runs at once and its end is the driver's end: no
    // link comes up or goes down, the access point is never asked.
    void directProfileNeedsNoDialer()
    {
        QFETCH(QVariantMap, settings);
        DriverFixture f;
        f.useProfile(settings);
        const QByteArray bundle = f.queueBundle(4, QByteArray(5000, 'q'));
        f.queueIncoming(2);
        f.makeDriver();
        f.driver->start();
        QVERIFY(f.waitUntilFinished());

        QCOMPARE(f.delegate->events, QStringList{QStringLiteral("finished")});
        QCOMPARE(f.driver->outcome(), SessionEnd::Completed);
        QVERIFY(f.delegate->lines.contains(QStringLiteral("Checking for network connection")));
        QVERIFY(f.delegate->lines.contains(QStringLiteral("network connection is available")));
        QVERIFY(f.delegate->lines.contains(QStringLiteral("connection closed")));
        QCOMPARE(f.sessionsStarted, 1);
        QVERIFY(!f.driver->session());
        QVERIFY(f.ap.requests().isEmpty());
        QCOMPARE(f.relay.account(kUser)->uploads, QList<QByteArray>{bundle});
        QCOMPARE(f.mailMessages->events(), QStringList{QStringLiteral("moveMessagesToSentFolder 4")});
        QCOMPARE(f.receivedFiles(), (QStringList{"in0.eml", "in1.eml"}));
    }

    void wholeSessionThroughTheDevice_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("access point") << QStringLiteral("apx");
        QTest::newRow("AT device") << QStringLiteral("at");
        QTest::newRow("extended AT device") << QStringLiteral("jvx");
        QTest::newRow("SOAP terminal") << QStringLiteral("kestrel");
    }

    // A whole mail session through each kind of device: dial, upload,
    // download, hang-up. The session starts only once the link is up, the
    // link is down before the end, and nothing is lost on either side.
    void wholeSessionThroughTheDevice()
    {
        QFETCH(QString, kind);
        DriverFixture f;
        QVERIFY(f.useDevice(kind));
        const QByteArray first = f.queueBundle(1, QByteArray(20000, 'x'));
        const QByteArray second = f.queueBundle(2, QByteArray(30000, 'y'));
        f.queueIncoming(3);
        f.makeDriver();
        f.driver->start();
        QVERIFY2(f.waitUntilFinished(), qPrintable(f.delegate->lines.join(QLatin1Char('|'))));

        QCOMPARE(f.delegate->events, (QStringList{"linkUp", "linkDown", "finished"}));
        // Taking the link down after the session is no failure of it.
        QCOMPARE(f.driver->outcome(), SessionEnd::Completed);
        // Up: the call was placed and no relay connection was made before it.
        QCOMPARE(f.relayConnectionsAt[0], 0);
        QVERIFY(f.dialledAt[0]);
        QVERIFY(!f.hungUpAt[0]);
        // Down and finished: the call was taken down after the session.
        QVERIFY(f.hungUpAt[1]);
        QCOMPARE(f.relayConnectionsAt[1], 1);
        QCOMPARE(f.deviceViolations(), QStringList());
        QVERIFY(!f.driver->isLinkUp());
        QVERIFY(f.delegate->lines.contains(QStringLiteral("network connection is pending")));
        if (kind == QLatin1String("apx")) {
            const QList<int> steps = f.ap.steps();
            QVERIFY(steps.indexOf(ApxStep::startDisconnecting) > steps.indexOf(ApxStep::connectToNet));
            QVERIFY(f.delegate->lines.contains(QStringLiteral("connected to the net")));
        } else if (kind == QLatin1String("kestrel")) {
            const QStringList actions = f.terminal.actions();
            QVERIFY(actions.indexOf(QStringLiteral("performTask(0)")) > actions.indexOf(QStringLiteral("performTask(1)")));
            QCOMPARE(actions.count(QStringLiteral("performTask(1)")), 1);
            QCOMPARE(actions.count(QStringLiteral("performTask(0)")), 1);
        } else {
            const QList<QByteArray> dial{"ATZ", kAtDial, "ATH0"};
            const QList<QByteArray> login{"at+login=" + FakeAtDeviceScript().password, "at+sum"};
            QCOMPARE(f.atDevice.commands(), kind == QLatin1String("jvx") ? login + dial : dial);
        }
        QCOMPARE(f.relay.transcripts().size(), 1);
        QVERIFY(f.relay.transcripts().first().finished);
        QVERIFY(f.relay.transcripts().first().fromClient.endsWith("BYE\r\n"));

        const FakeRelayAccount account = *f.relay.account(kUser);
        QCOMPARE(account.uploads, (QList<QByteArray>{first, second}));
        QCOMPARE(f.mailMessages->events(),
                 (QStringList{"moveMessagesToSentFolder 1", "moveMessagesToSentFolder 2"}));
        QVERIFY(account.waiting.isEmpty() && account.bundleMessages.isEmpty());
        QCOMPARE(account.delivered.size(), 3);
        QCOMPARE(f.receivedFiles(), (QStringList{"in0.eml", "in1.eml", "in2.eml"}));
        // Both bundles left the queue; their acceptance records wait for the
        // settlement, which this driver's receiver only notes.
        QCOMPARE(QDir(f.appSupport + QStringLiteral("/outbound")).entryList(QDir::Files, QDir::Name),
                 (QStringList{"outbound1.accepted", "outbound2.accepted"}));
    }

    // A hang-up the device does not confirm, because it refuses or falls
    // silent, still ends the session, with the dialer's line asking the user
    // to turn the device off, and without a claim that the link is down; the
    // driver says so with its last lines. Every kind of device.
    void unconfirmedHangUpStillFinishes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("line");
        const QString disconnectError = QStringLiteral("--> Error during disconnect; turn off the phone manually!");
        QTest::newRow("access point, still up") << QStringLiteral("apx") << false << disconnectError;
        QTest::newRow("access point, silent") << QStringLiteral("apx") << true << disconnectError;
        QTest::newRow("SOAP terminal, still up")
            << QStringLiteral("kestrel") << false
            << QStringLiteral("The terminal did not drop the connection; turn it off manually");
        QTest::newRow("AT device, refuses") << QStringLiteral("at") << false << disconnectError;
        QTest::newRow("AT device, silent") << QStringLiteral("at") << true << disconnectError;
        QTest::newRow("extended AT device, refuses") << QStringLiteral("jvx") << false << disconnectError;
        QTest::newRow("extended AT device, silent") << QStringLiteral("jvx") << true << disconnectError;
    }

    void unconfirmedHangUpStillFinishes()
    {
        QFETCH(QString, kind);
        QFETCH(bool, silent);
        QFETCH(QString, line);
        DriverFixture f;
        QVERIFY(f.useDevice(kind));
        if (kind == QLatin1String("apx")) {
            if (silent) {
                FakeAccessPointFaults faults;
                faults.stallStep = ApxStep::startDisconnecting;
                f.ap.setFaults(faults);
            } else {
                FakeAccessPointScript script;
                script.afterDisconnect = {{2, 1}};
                f.ap.setScript(script);
            }
        } else if (kind == QLatin1String("kestrel")) {
            FakeSoapTerminalScript script;
            script.afterOff = {4};
            f.terminal.setScript(script);
        } else {
            FakeAtDeviceScript script;
            script.replies["ATH"] = silent ? QList<QByteArray>{} : QList<QByteArray>{"ERROR"};
            f.atDevice.setScript(script);
        }
        f.queueIncoming(1);
        f.makeDriver();
        f.driver->start();
        QVERIFY2(f.waitUntilFinished(), qPrintable(f.delegate->lines.join(QLatin1Char('|'))));
        QCOMPARE(f.delegate->events, (QStringList{"linkUp", "finished"}));
        QCOMPARE(f.driver->outcome(), SessionEnd::Completed);
        QVERIFY(f.hasHungUp());
        QVERIFY2(f.delegate->lines.contains(line), qPrintable(f.delegate->lines.join(QLatin1Char('|'))));
        QVERIFY2(f.delegate->unconfirmedHangUp.contains(line),
                 qPrintable(f.delegate->unconfirmedHangUp.join(QLatin1Char('|'))));
        QVERIFY(f.delegate->unconfirmedHangUp.size() <= EndingWords::unconfirmedHangUpLines);
        QCOMPARE(f.deviceViolations(), QStringList());
    }

    // A dial the device refuses (ERROR, BUSY, NO CARRIER to the dial) places
    // no call: the device's state report that comes with the refusal is not
    // taken for an unconfirmed hang-up, and the link is told down.
    void refusedDialIsNoUnconfirmedHangUp_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("AT device, ERROR") << QStringLiteral("at") << QByteArray("ERROR");
        QTest::newRow("AT device, NO CARRIER") << QStringLiteral("at") << QByteArray("NO CARRIER");
        QTest::newRow("extended AT device, BUSY") << QStringLiteral("jvx") << QByteArray("BUSY");
    }

    void refusedDialIsNoUnconfirmedHangUp()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, reply);
        DriverFixture f;
        QVERIFY(f.useDevice(kind));
        FakeAtDeviceScript script;
        script.dialReply = reply;
        f.atDevice.setScript(script);
        f.makeDriver();
        f.driver->start();
        QVERIFY2(f.waitUntilFinished(), qPrintable(f.delegate->lines.join(QLatin1Char('|'))));
        QCOMPARE(f.delegate->events, (QStringList{"linkDown", "finished"}));
        QCOMPARE(f.driver->outcome(), SessionEnd::LinkFailed);
        QVERIFY2(f.delegate->unconfirmedHangUp.isEmpty(), qPrintable(f.delegate->unconfirmedHangUp.join(QLatin1Char('|'))));
        QCOMPARE(f.sessionsStarted, 0);
    }

    // A dial that fails after the call was asked for takes the call down on
    // its own; when the device does not confirm that, the driver still
    // finishes, tells it, and says the link did not come up.
    void failedDialWithUnconfirmedHangUpFinishes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("line");
        QTest::newRow("SOAP terminal") << QStringLiteral("kestrel")
                                       << QStringLiteral("The terminal did not drop the connection; turn it off manually");
        QTest::newRow("access point") << QStringLiteral("apx")
                                      << QStringLiteral(
                                             "An error occurred while trying to hang up the phone; you should do this manually!");
        QTest::newRow("AT device, silent after the dial")
            << QStringLiteral("at") << QStringLiteral("--> Error during disconnect; turn off the phone manually!");
    }

    void failedDialWithUnconfirmedHangUpFinishes()
    {
        QFETCH(QString, kind);
        QFETCH(QString, line);
        DriverFixture f;
        QVERIFY(f.useDevice(kind));
        if (kind == QLatin1String("apx")) {
            // The call does not come up, and the device refuses to hang up.
            FakeAccessPointScript script;
            script.afterConnect = {{3, 1}};
            script.results = {{ApxStep::startDisconnecting, 1}};
            f.ap.setScript(script);
        } else if (kind == QLatin1String("at")) {
            // The dial is never answered, nor is the hang-up that follows.
            FakeAtDeviceScript script;
            script.replies["ATD"] = {};
            script.replies["ATH"] = {};
            f.atDevice.setScript(script);
        } else {
            FakeSoapTerminalScript script;
            script.afterOn = {1};
            script.afterOff = {4};
            f.terminal.setScript(script);
        }
        f.makeDriver();
        f.driver->start();
        QVERIFY2(f.waitUntilFinished(), qPrintable(f.delegate->lines.join(QLatin1Char('|'))));
        QCOMPARE(f.delegate->events, QStringList{"finished"});
        QCOMPARE(f.driver->outcome(), SessionEnd::LinkFailed);
        QVERIFY(f.hasHungUp());
        QVERIFY2(f.delegate->unconfirmedHangUp.contains(line),
                 qPrintable(f.delegate->unconfirmedHangUp.join(QLatin1Char('|'))));
        QCOMPARE(f.sessionsStarted, 0);
        QCOMPARE(f.deviceViolations(), QStringList());
    }

    // An account without a password places no call: the relay could only
    // refuse the session, and the call would be paid for.
    void noPasswordPlacesNoCall()
    {
        DriverFixture f;
        f.useAccessPoint();
        f.hasPassword = false;
        f.makeDriver();
        f.driver->start();
        QVERIFY(f.waitUntilFinished());
        QCOMPARE(f.driver->outcome(), SessionEnd::PasswordMissing);
        QCOMPARE(f.delegate->events, QStringList{"finished"});
        QCOMPARE(f.delegate->lines, QStringList{RelayText::passwordMissingLine()});
        QVERIFY(f.ap.steps().isEmpty());
        QCOMPARE(f.sessionsStarted, 0);
        QVERIFY(f.relay.transcripts().isEmpty());
    }

    // Cancel while the call is still being placed: the dialer hangs up, the
    // relay is never contacted, and the end comes once the link is down.
    void cancelDuringDialHangsUp()
    {
        DriverFixture f;
        f.useAccessPoint();
        FakeAccessPointScript script;
        script.afterConnect = {{1, 1}}; // the call never comes up
        f.ap.setScript(script);
        f.makeDriver();
        f.driver->start();
        QVERIFY(QTest::qWaitFor([&] { return f.ap.steps().contains(ApxStep::connectToNet); }, 30000));
        QVERIFY(f.delegate->events.isEmpty());
        f.driver->cancel();
        QVERIFY(f.driver->isCancelled());
        QVERIFY(f.waitUntilFinished());

        QCOMPARE(f.delegate->events, (QStringList{"linkDown", "finished"}));
        QCOMPARE(f.driver->outcome(), SessionEnd::Cancelled);
        const QList<int> steps = f.ap.steps();
        QVERIFY(steps.indexOf(ApxStep::startDisconnecting) > steps.indexOf(ApxStep::connectToNet));
        QCOMPARE(f.sessionsStarted, 0);
        QVERIFY(f.relay.transcripts().isEmpty());
        QVERIFY(f.ap.violations().isEmpty());
    }

    // Cancel while the session waits for the relay over a live call: the
    // session is disconnected, the call taken down, and then the end comes.
    void cancelMidSessionHangsUp()
    {
        DriverFixture f;
        f.useAccessPoint();
        FakeRelayFaults faults;
        faults.unanswered = {"login"};
        f.relay.setFaults(faults);
        f.makeDriver();
        f.driver->start();
        QVERIFY(QTest::qWaitFor([&] { return !f.relay.transcripts().isEmpty(); }, 30000));
        QVERIFY(f.driver->session());
        f.driver->cancel();
        QVERIFY(f.waitUntilFinished());
        QCOMPARE(f.delegate->events, (QStringList{"linkUp", "linkDown", "finished"}));
        QCOMPARE(f.driver->outcome(), SessionEnd::Cancelled);
        QVERIFY(!f.driver->session());
        QVERIFY(QTest::qWaitFor([&] { return f.relay.transcripts().first().finished; }, 30000));
        QVERIFY(f.ap.steps().contains(ApxStep::startDisconnecting));
    }
};

QTEST_MAIN(SessionDriverTest)
#include "tst_sessiondriver.moc"
