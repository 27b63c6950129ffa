#include "connection/ConnectionFixture.h"
#include "fakes/FakeAccessPoint.h"
#include "fakes/FakeAtDevice.h"
#include "fakes/FakeSoapTerminal.h"
#include "link/ipDialBase.h"
#include "screens/connection/connectionControlVC.h"
#include "support/AccessibilityAudit.h"
#include "support/Screenshots.h"
#include "support/ShownInLayout.h"
#include "ui/NavigationController.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace {

// One pacing second of the dialers is 20 ms here.
constexpr double kScale = 0.02;
// A device that never gives the awaited reply (an AT dial answered "NO
// CARRIER") is given up after its time-out: 30 s becomes 3 s, still far
// beyond any healthy reply on a loaded machine.
constexpr double kTimeoutScale = 0.1;
constexpr int kSettleMs = 30000;

const QString kDown = QStringLiteral("Connection is DOWN\nTap to connect");
const QString kUp = QStringLiteral("Connection is UP\nTap to disconnect");
const QString kError = QStringLiteral("Connection error");

// What the screen shows: picture, button title, whether the button takes a tap.
struct Shown
{
    QString picture;
    QString title;
    bool enabled = false;

    friend bool operator==(const Shown &, const Shown &) = default;
};

QString describe(const Shown &s)
{
    return QStringLiteral("%1 / %2 / %3").arg(s.picture, QString(s.title).replace(u'\n', u'|'),
                                             s.enabled ? QStringLiteral("enabled") : QStringLiteral("disabled"));
}

const Shown down{QStringLiteral("redDot.png"), kDown, true};
const Shown up{QStringLiteral("greenDot.png"), kUp, true};
const Shown unavailable{QStringLiteral("noControl.png"), kError, false};
const Shown notAsked{QStringLiteral("QuestionMark.png"), QStringLiteral("Press here for connection state"), true};
const QString kUnconfirmed = QStringLiteral("The device did not confirm that the call ended; it may still be up and "
                                            "billed. Turn the device off to end it.");

quint16 unusedPort()
{
    FakeProbeListener probe;
    return probe.listen() ? probe.port() : 0;
}

// A device of either kind on loopback, the screen over it, and the relay the
// plain AT device probes to tell whether its call is up.
struct ControlRig
{
    ConnectionFixture fixture;
    FakeAccessPoint accessPoint;
    FakeAtDevice atDevice;
    FakeSoapTerminal terminal;
    FakeProbeListener relay;
    QString kind;
    quint16 devicePort = 0;
    // The phone pushes the screen; the tablet shows it in a popover.
    std::unique_ptr<NavigationController> navigation;
    std::unique_ptr<ShownInLayout> tablet;
    QPointer<connectionControlVC> screen;

    ControlRig(const QString &deviceKind, bool deviceListening, bool relayListening)
        : kind(deviceKind)
    {
        LoopbackServer &device = kind == QLatin1String("apx")       ? static_cast<LoopbackServer &>(accessPoint)
                                 : kind == QLatin1String("kestrel") ? static_cast<LoopbackServer &>(terminal)
                                                                    : static_cast<LoopbackServer &>(atDevice);
        devicePort = deviceListening && device.listen() ? device.port() : unusedPort();
        const quint16 relayPort = relayListening && relay.listen() ? relay.port() : unusedPort();
        QVariantMap settings{{"index", 2},
                             {"ipproto", kind},
                             {"ipdialno", "127.0.0.1"},
                             {"ipdialport", QString::number(devicePort)},
                             {"ipconto", "30"},
                             {"dialno", "881600000000"},
                             {"firewallSetting", 2}};
        if (kind == QLatin1String("at")) {
            settings.insert("ipdialchat", "ATZ OK ATD$dialno CONNECT");
            settings.insert("ipdischat", "ATH0 OK");
        }
        if (kind == QLatin1String("kestrel")) {
            // The terminal's service is reached on its address alone.
            settings.insert("ipdialno", QStringLiteral("127.0.0.1:%1").arg(devicePort));
            settings.insert("password", FakeSoapTerminalScript().password);
        }
        fixture.setProfile(QStringLiteral("Test device"), settings);
        fixture.defaults.set(UserDefaultKeys::serverSettings,
                             QVariantMap{{"ipaddress", "127.0.0.1"}, {"port", QString::number(relayPort)}});
        fixture.defaults.set(UserDefaultKeys::showDiagnosticMessages, true);
    }

    connectionControlVC *open(bool isTablet = false)
    {
        screen = new connectionControlVC(
            {{fixture.defaults, fixture.bundle, Timing{kScale, kTimeoutScale}, std::make_shared<FirewallFlag>()}, isTablet});
        if (isTablet) {
            tablet = std::make_unique<ShownInLayout>(screen, Idiom::Tablet, QStringLiteral("Quillon"), QSize(400, 500));
            return screen;
        }
        auto *root = new ViewController;
        navigation = std::make_unique<NavigationController>(root);
        navigation->resize(QSize(320, 480));
        navigation->show();
        navigation->pushViewController(screen, false);
        return screen;
    }

    Shown shown() const
    {
        return {screen->pictureName(), screen->controlButton()->text(), screen->controlButton()->isEnabled()};
    }

    bool press() const
    {
        if (!screen->controlButton()->isEnabled())
            return false;
        QTest::mouseClick(screen->controlButton(), Qt::LeftButton);
        return true;
    }

    bool settlesAt(const Shown &expected) const
    {
        return QTest::qWaitFor([&] { return shown() == expected; }, kSettleMs);
    }

    bool pressAndSettle(const Shown &expected) const { return press() && settlesAt(expected); }
};

struct ControlCase
{
    QString kind;
    std::function<void(FakeAccessPointScript &)> accessPoint;
    std::function<void(FakeAtDeviceScript &)> atDevice;
    bool deviceListening = true;
    bool relayListening = false;
    // What shows once the screen settled after each press, in order.
    QList<Shown> afterPress;
    // A line that must be in the log at the end.
    QString line;
    // The dial fails: the log says so before the state the device gives next.
    bool dialFails = false;
};

} // namespace

Q_DECLARE_METATYPE(ControlCase)

class ConnectionControlTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void opensAskingNothing()
    {
        ControlRig rig(QStringLiteral("apx"), true, false);
        connectionControlVC *screen = rig.open();
        QCOMPARE(screen->controlState(), connectionControlVC::notAsked);
        QCOMPARE(rig.shown(), (Shown{QStringLiteral("QuestionMark.png"),
                                     QStringLiteral("Press here for connection state"), true}));
        QTest::qWait(100);
        QVERIFY(rig.accessPoint.transcripts().isEmpty());
        QVERIFY(!screen->image()->pixmap().isNull());
    }

    // The state table row by row, as the devices themselves report it.
    void showsTheDevicesState_data()
    {
        QTest::addColumn<ControlCase>("c");
        // The log's last line: what the user now knows of the link, in plain words.
        QTest::addColumn<QString>("ending");
        const auto apState = [](int conn, int dev) {
            return [=](FakeAccessPointScript &s) { s.states = {{conn, dev}}; };
        };
        QTest::newRow("apx: down, up, down, up again")
            << ControlCase{"apx", {}, {}, true, false, {down, up, down, up}, "connected to the net"} << QStringLiteral("The satellite link is up.");
        QTest::newRow("apx: up when asked") << ControlCase{"apx", apState(2, 1), {}, true, false, {up}, {}} << QStringLiteral("The satellite link is up.");
        QTest::newRow("apx: connecting when asked")
            << ControlCase{"apx", apState(1, 1), {}, true, false,
                           {{QStringLiteral("QuestionMark.png"), QStringLiteral("Connection is pending"), false}}, {}} << QStringLiteral("The satellite link is coming up.");
        QTest::newRow("apx: phone not responding")
            << ControlCase{"apx", apState(4, 1), {}, true, false,
                           {{QStringLiteral("QuestionMark.png"), QStringLiteral("Connection state is unavailable"),
                             false}},
                           "Connection state is unavailable"} << QStringLiteral("Whether the satellite link is up is unknown.");
        QTest::newRow("apx: no phone attached")
            << ControlCase{"apx", apState(0, 0), {}, true, false, {unavailable}, "The device is not available"} << QStringLiteral("The device does not answer, so whether the link is up is unknown.");
        QTest::newRow("apx: refused credentials")
            << ControlCase{"apx", [](FakeAccessPointScript &s) { s.password = "not-the-default"; }, {}, true, false,
                           {unavailable}, "The device is not available"} << QStringLiteral("The device does not answer, so whether the link is up is unknown.");
        QTest::newRow("apx: unreachable")
            << ControlCase{"apx", {}, {}, false, false, {unavailable}, "The device is not available"} << QStringLiteral("The device does not answer, so whether the link is up is unknown.");
        QTest::newRow("apx: a failed dial, then the device's state")
            << ControlCase{"apx", [](FakeAccessPointScript &s) { s.signal = "50"; }, {}, true, false,
                           {down, down},
                           "--> Signal strength of 50% is not sufficient to sustain the connection, try again later.",
                           true} << QStringLiteral("The satellite link is down.");
        // The phone stays up after the hang-up: the screen says so, with the
        // instruction to turn it off by hand.
        QTest::newRow("apx: hang-up not confirmed")
            << ControlCase{"apx", [](FakeAccessPointScript &s) { s.afterDisconnect = {{2, 1}}; }, {}, true, false,
                           {down, up, up}, "--> Error during disconnect; turn off the phone manually!"} << kUnconfirmed;
        // The dial is never answered, nor the hang-up that follows it: the
        // call may be up, so the screen shows no state, only the question.
        QTest::newRow("at: no answer to the dial nor to the hang-up")
            << ControlCase{"at", {},
                           [](FakeAtDeviceScript &s) {
                               s.replies["ATD"] = {};
                               s.replies["ATH"] = {};
                           },
                           true, false, {down, notAsked}, "--> Error during disconnect; turn off the phone manually!"}
            << kUnconfirmed;
        QTest::newRow("at: down, up, down, up again")
            << ControlCase{"at", {}, {}, true, false, {down, up, down, up}, {}} << QStringLiteral("The satellite link is up.");
        QTest::newRow("at: up when asked") << ControlCase{"at", {}, {}, true, true, {up}, {}} << QStringLiteral("The satellite link is up.");
        QTest::newRow("at: unreachable")
            << ControlCase{"at", {}, {}, false, false, {unavailable}, "The device is not available"} << QStringLiteral("The device does not answer, so whether the link is up is unknown.");
        QTest::newRow("at: a failed dial, then the device's state")
            << ControlCase{"at", {}, [](FakeAtDeviceScript &s) { s.dialReply = "NO CARRIER"; }, true, false,
                           {down, down}, {}, true} << QStringLiteral("The satellite link is down.");
    }

    void showsTheDevicesState()
    {
        QFETCH(ControlCase, c);
        QFETCH(QString, ending);
        ControlRig rig(c.kind, c.deviceListening, c.relayListening);
        if (c.accessPoint) {
            FakeAccessPointScript script;
            c.accessPoint(script);
            rig.accessPoint.setScript(script);
        }
        if (c.atDevice) {
            FakeAtDeviceScript script;
            c.atDevice(script);
            rig.atDevice.setScript(script);
        }
        rig.open();
        for (int i = 0; i < c.afterPress.size(); ++i) {
            QVERIFY2(rig.press(), qPrintable(QStringLiteral("press %1 found the button disabled").arg(i + 1)));
            QVERIFY2(rig.settlesAt(c.afterPress[i]),
                     qPrintable(QStringLiteral("after press %1: %2, expected %3")
                                    .arg(i + 1)
                                    .arg(describe(rig.shown()), describe(c.afterPress[i]))));
            // The state picture says the state to a screen reader, not its file.
            const QStringList unclear = AccessibilityAudit::nameFindings(rig.screen);
            QVERIFY2(unclear.isEmpty(), qPrintable(unclear.join(u'\n')));
        }
        if (!c.line.isEmpty())
            QVERIFY2(rig.screen->statusText().contains(c.line), qPrintable(rig.screen->statusText()));
        const QString log = rig.screen->statusText().trimmed();
        QVERIFY2(log.section(u'\n', -1).section(QStringLiteral("] "), 1) == ending, qPrintable(log));
        // A dial that failed says so before the device's state that follows.
        if (c.dialFails)
            QVERIFY2(log.contains(QStringLiteral("] The satellite link did not come up.\n")), qPrintable(log));
        // The log's lines are stamped with the time.
        QVERIFY2(rig.screen->statusText().startsWith(u'['), qPrintable(rig.screen->statusText()));
    }

    // The first press reads the device's address; without one nothing is asked.
    void pressWithoutAddressAsksNothing()
    {
        ControlRig rig(QStringLiteral("apx"), true, false);
        QVariantMap settings = rig.fixture.activeSettings();
        settings.insert("ipdialport", "0");
        rig.fixture.setProfile(QStringLiteral("Test device"), settings);
        rig.open();
        QVERIFY(rig.press());
        QCOMPARE(rig.shown().title, QStringLiteral("Getting connection status..."));
        QVERIFY(!rig.shown().enabled);
        QVERIFY(rig.screen->statusText().contains(
            QStringLiteral("unable to connect to device, invalid address or port number")));
        QVERIFY(rig.screen->statusText().contains(QStringLiteral("Fetching network connection state")));
        QCOMPARE(rig.screen->controlState(), connectionControlVC::queryPending);
        QVERIFY2(rig.screen->statusText().endsWith(
                     QStringLiteral("] The connection profile names no device address or port, so the link cannot "
                                    "be controlled.\n")),
                 qPrintable(rig.screen->statusText()));
        QTest::qWait(100);
        QVERIFY(rig.accessPoint.transcripts().isEmpty());
    }

    // The access point's dialer serves the whole screen; an AT device gets a
    // new dialer for every query.
    void keepsOrRenewsItsDialer_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("kept");
        QTest::newRow("apx") << "apx" << true;
        QTest::newRow("at") << "at" << false;
    }

    void keepsOrRenewsItsDialer()
    {
        QFETCH(QString, kind);
        QFETCH(bool, kept);
        ControlRig rig(kind, true, false);
        rig.open();
        QVERIFY(rig.pressAndSettle(down));
        const std::shared_ptr<ipDialBase> first = rig.screen->dialer();
        QVERIFY(first);
        rig.screen->getConnectionState();
        QVERIFY(rig.settlesAt(down));
        QCOMPARE(rig.screen->dialer() == first, kept);
    }

    // A "closed" nobody waits for (a second one after a hang-up already shown,
    // or one while a query is pending) leaves the device's state on screen.
    void strayClosedChangesNothing()
    {
        ControlRig rig(QStringLiteral("apx"), true, false);
        rig.open();
        QVERIFY(rig.pressAndSettle(down));
        QVERIFY(rig.pressAndSettle(up));
        QVERIFY(rig.pressAndSettle(down));
        QVERIFY(rig.screen->statusText().contains(QStringLiteral("Finished talking with the device")));
        rig.screen->commander()->connectionToPhoneClosed();
        QTest::qWait(50);
        QCOMPARE(rig.shown(), down);

        rig.screen->getConnectionState();
        rig.screen->commander()->connectionToPhoneClosed();
        QTest::qWait(20);
        QCOMPARE(rig.screen->controlState(), connectionControlVC::queryPending);
        QVERIFY(rig.settlesAt(down));
    }

    // Leaving the screen while it dials never takes the link down; what the
    // dialer still says reaches nobody.
    void leavingMidDialTakesNothingDown()
    {
        ControlRig rig(QStringLiteral("apx"), true, false);
        rig.open();
        QVERIFY(rig.pressAndSettle(down));
        QVERIFY(rig.press());
        QVERIFY(QTest::qWaitFor([&] { return rig.accessPoint.steps().contains(4); }, kSettleMs));
        const std::shared_ptr<DialerCommander> commander = rig.screen->commander();
        QVERIFY(rig.navigation->popViewController(false));
        QVERIFY(commander->isCancelled());
        QTest::qWait(500);
        QVERIFY(!rig.accessPoint.steps().contains(12));
    }

    // Leaving the screen while the terminal still connects cancels the dial:
    // its status polls stop at once and the terminal is switched off again,
    // instead of a call coming up later with nobody watching it.
    void leavingMidTerminalDialHangsUp()
    {
        ControlRig rig(QStringLiteral("kestrel"), true, false);
        FakeSoapTerminalScript script;
        script.afterOn = QList<int>(400, 1) << 4;
        rig.terminal.setScript(script);
        rig.open();
        QVERIFY(rig.pressAndSettle(down));
        QVERIFY(rig.press());
        QVERIFY(QTest::qWaitFor([&] { return rig.terminal.actions().count(QStringLiteral("getStatus")) >= 3; },
                                kSettleMs));
        const std::weak_ptr<ipDialBase> dialer = rig.screen->dialer();
        QVERIFY(rig.navigation->popViewController(false));
        const QStringList atClose = rig.terminal.actions();
        QVERIFY(!atClose.contains(QStringLiteral("performTask(0)")));
        // The dialer goes once its hang-up has ended; nothing can follow.
        QVERIFY(QTest::qWaitFor([&] { return dialer.expired(); }, kSettleMs));
        QStringList after = rig.terminal.actions().mid(atClose.size());
        // A poll already on its way when the screen closed may still arrive.
        if (after.value(0) == QLatin1String("getStatus"))
            after.removeFirst();
        QCOMPARE(after, (QStringList{QStringLiteral("performTask(0)"), QStringLiteral("getStatus"),
                                     QStringLiteral("getStatus")}));
        QCOMPARE(rig.terminal.violations(), QStringList());
    }

    // Leaving while the link is up leaves it up.
    void leavingWhileUpLeavesTheLinkUp()
    {
        ControlRig rig(QStringLiteral("apx"), true, false);
        rig.open();
        QVERIFY(rig.pressAndSettle(down));
        QVERIFY(rig.pressAndSettle(up));
        const int stepsBefore = int(rig.accessPoint.steps().size());
        QVERIFY(rig.navigation->popViewController(false));
        QTest::qWait(300);
        QCOMPARE(int(rig.accessPoint.steps().size()), stepsBefore);
    }

    // A report for a screen the user dismissed (a tablet's popover) changes nothing.
    void dismissedScreenIgnoresLateReports()
    {
        ControlRig rig(QStringLiteral("apx"), true, false);
        rig.open(true);
        QVERIFY(rig.press());
        rig.screen->didDismissPopover();
        QTest::qWait(400);
        QCOMPARE(rig.shown().title, QStringLiteral("Getting connection status..."));
        QVERIFY(!rig.screen->statusText().contains(QStringLiteral("connected to")));
        QVERIFY(!rig.press());
    }

    // The picture, the caption, the button (with its two-line title) and the
    // log each have a place of their own, on both layouts.
    void screenshots()
    {
        for (const Idiom idiom : {Idiom::Phone, Idiom::Tablet}) {
            ControlRig rig(QStringLiteral("apx"), true, false);
            rig.open(idiom == Idiom::Tablet);
            QVERIFY(rig.pressAndSettle(down));
            QVERIFY(rig.pressAndSettle(up));
            QPushButton *button = rig.screen->controlButton();
            const QList<QWidget *> parts{rig.screen->findChild<QWidget *>(QStringLiteral("image")),
                                         rig.screen->findChild<QWidget *>(QStringLiteral("label")), button,
                                         rig.screen->findChild<QWidget *>(QStringLiteral("statusTextView"))};
            for (int i = 0; i < parts.size(); ++i) {
                QVERIFY(parts[i] && parts[i]->isVisible());
                QVERIFY(rig.screen->rect().contains(parts[i]->geometry()));
                for (int j = i + 1; j < parts.size(); ++j) {
                    QVERIFY2(!parts[i]->geometry().intersects(parts[j]->geometry()),
                             qPrintable(QStringLiteral("%1: %2 %3 overlaps %4 %5")
                                            .arg(idiom == Idiom::Tablet ? QStringLiteral("tablet") : QStringLiteral("phone"), parts[i]->objectName())
                                            .arg(QDebug::toString(parts[i]->geometry()), parts[j]->objectName(),
                                                 QDebug::toString(parts[j]->geometry()))));
                }
            }
            QVERIFY(button->height() >= button->sizeHint().height());
            QVERIFY(Screenshots::save(rig.screen->window(), QStringLiteral("connectionControlVC"), idiom));
        }
    }
};

QTEST_MAIN(ConnectionControlTest)
#include "tst_connectioncontrol.moc"
