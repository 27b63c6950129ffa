/*
 * Runs the AT-command dialers made by DialerFactory against a fake AT device and a fake relay
 * listener on loopback. A Fixture opens both listeners and fills a profile pointing at the fake
 * device. It then makes a dialer with scaled-down timing and attaches a fake commander that
 * collects the dialer's status lines and final messages. sequences drives each atCases row, whose
 * setup edits the fake device's script and the profile before the dialer is made. It then compares
 * the exact command bytes the device received, the final messages, and checks that no status line
 * holds the password. Further tests cover split replies, checksum storage across dials,
 * first-reply timeout extensions, the shipped Net.Ini profiles, refused dial numbers and
 * chat-script tokens.
 */
#include "fakes/FakeAtDevice.h"
#include "fakes/FakeDialerCommander.h"
#include "link/DialerFactory.h"
#include "link/ipDialJVX.h"
#include "platform/Bundle.h"
#include "relay/NetIniParser.h"

#include <QFile>
#include <QTest>

#include <functional>

namespace {

// Pauses are a hundredth of their length. The profile's 30 s read timeout is
// 3 s here: short enough for the rows that wait it out, long enough that a
// loaded machine never times out a healthy reply.
constexpr double kScale = 0.01;
constexpr double kTimeoutScale = 0.1;
// Also sizes the device delays in firstReplyExtensions: 3.5 timeouts is 10500 ms and 1.5 timeouts
// is 4500 ms.
constexpr int kTimeoutMs = int(30 * 1000 * kTimeoutScale);
// How long a run must stay quiet after its end.
constexpr int kQuietMs = 600;
const QByteArray kDialNumber = "00881612345678";
const QByteArray kDial = "ATD" + kDialNumber;
// The extended device's log-on line with the password makeDialer passes as jvxDefaultPassword;
// replySplits checks that this password never reaches a status line.
const QByteArray kLogin = "at+login=plumo";

// Dial and DialThenHangUp both start with logon, and DialThenHangUp then calls HangUp once
// "established" arrives. Status calls getStatus. ShutdownLogon marks the dialer as a shutdown
// connection before logon.
enum class Run { Dial, Status, DialThenHangUp, ShutdownLogon };

// One row of the sequences table. commands lists the device's expected command lines in order, and
// endings the commander's final messages in order. An empty line skips the status-line check. A
// false deviceListening or relayListening points that side at a port nothing listens on.
struct AtCase
{
    QString kind; // "at" or "jvx"
    Run run = Run::Dial;
    // Runs before the dialer is made, so profile edits reach the factory and script edits reach
    // the fake device.
    std::function<void(FakeAtDeviceScript &, QVariantMap &)> setup;
    QList<QByteArray> commands;
    QStringList endings;
    QString line; // a status line that must be there (a prefix is enough)
    bool deviceListening = true;
    bool relayListening = true;
};

QMap<QString, AtCase> atCases()
{
    const QStringList established{"established"};
    const QStringList closed{"closed"};
    const QStringList upThenDown{"established", "closed"};
    // Makes a setup that scripts the given reply lines for one command key. An empty list scripts
    // no reply at all, which the rows use to run the dialer into its read timeout.
    auto reply = [](QByteArray command, QList<QByteArray> lines) {
        return [command, lines](FakeAtDeviceScript &s, QVariantMap &) { s.replies[command] = lines; };
    };
    QMap<QString, AtCase> c;
    // The plain AT device.
    c["at: dial to CONNECT"] = {"at", Run::Dial, {}, {"ATZ", kDial}, established, "connected to the device"};
    c["at: dial waits for the call"] = {"at", Run::Dial, {}, {"ATZ", kDial}, established,
                                        "waiting for the connection to go live"};
    // An ERROR to the dial reports "status 6 1" before "closed".
    c["at: dial refused"] = {"at", Run::Dial, reply("ATD", {"ERROR"}), {"ATZ", kDial},
                             QStringList{"status 6 1", "closed"}, "Recieved an error from the device"};
    // ERROR Session in progress to the dial is not a failure: the run ends "established".
    c["at: session in progress"] = {"at", Run::Dial, reply("ATD", {"ERROR Session in progress"}), {"ATZ", kDial},
                                    established, "The phone already is active."};
    c["at: no reply at all"] = {"at", Run::Dial, reply("ATZ", {}), {"ATZ"}, closed,
                                "\nFailed to read data from the device at step 1?"};
    // The dial went out and its answer never came: the call may be up all
    // the same, so it is hung up on a fresh connection, and when that is not
    // confirmed either the user is asked to end it.
    c["at: no CONNECT in time"] = {"at", Run::Dial, reply("ATD", {}), {"ATZ", kDial, "ATH0"}, closed,
                                   "no answer to the dial, hanging up in case the call is up"};
    // When the hang-up after a missed CONNECT goes unconfirmed too, the run ends with "status 0 1"
    // instead of "closed", together with the message asking the user to turn off the phone.
    c["at: no CONNECT, and no answer to the hang-up"] = {"at", Run::Dial,
                                                         [](FakeAtDeviceScript &s, auto &) {
                                                             s.replies["ATD"] = {};
                                                             s.replies["ATH"] = {};
                                                         },
                                                         {"ATZ", kDial, "ATH0"}, QStringList{"status 0 1"},
                                                         "--> Error during disconnect; turn off the phone manually!"};
    // closeAfter drops the device connection after the dial. This is handled like a missing
    // CONNECT, so ATH0 is still sent.
    c["at: connection dropped after the dial"] = {"at", Run::Dial, [](auto &s, auto &) { s.closeAfter = "ATD"; },
                                                  {"ATZ", kDial, "ATH0"}, closed,
                                                  "no answer to the dial, hanging up in case the call is up"};
    // Non-ASCII bytes in place of CONNECT do not count as CONNECT; the dial is then hung up like a
    // missing answer.
    c["at: reply that is not ASCII is no CONNECT"] = {"at", Run::Dial, reply("ATD", {"\xff\xfe\xc3\x89"}),
                                                      {"ATZ", kDial, "ATH0"}, closed, "\nFailed to read data"};
    c["at: other replies are read past"] = {"at", Run::Dial, reply("ATD", {"RINGING", "CONNECT 2400"}),
                                            {"ATZ", kDial}, established, "connected to the device"};
    c["at: script ending in a send"] = {"at", Run::Dial,
                                        [](auto &, QVariantMap &p) { p["ipdialchat"] = "ATZ OK ATD$dialno"; },
                                        {"ATZ", kDial}, established, "connected to the device"};
    // Without ipdialchat the script yields one empty token, sent as a bare CRLF line, and the run
    // still ends established.
    c["at: empty dial script"] = {"at", Run::Dial, [](auto &, QVariantMap &p) { p.remove("ipdialchat"); }, {""},
                                  established, "connected to the device"};
    c["at: hang-up after the dial"] = {"at", Run::DialThenHangUp, {}, {"ATZ", kDial, "ATH0"}, upThenDown, {}};
    // With no ipdischat in the profile, the hang-up still sends ATH0.
    c["at: default hang-up script"] = {"at", Run::DialThenHangUp,
                                       [](auto &, QVariantMap &p) { p.remove("ipdischat"); }, {"ATZ", kDial, "ATH0"},
                                       upThenDown, {}};
    // The call may still be up: the hang-up ends with the dialer's state, not "closed".
    c["at: hang-up refused"] = {"at", Run::DialThenHangUp, reply("ATH", {"ERROR"}), {"ATZ", kDial, "ATH0"},
                                QStringList{"established", "status 2 1"},
                                "--> Error during disconnect; turn off the phone manually!"};
    // A shutdown log-on hangs up at once: ATH0 is the only command for the plain device, while the
    // extended device logs on first.
    c["at: hang-up through the shutdown log-on"] = {"at", Run::ShutdownLogon, {}, {"ATH0"}, closed, {}};
    // Nothing listens on the device port, so the connection is refused and no command reaches the
    // device.
    c["at: device unreachable"] = {"at", Run::Dial, {}, {}, closed, "socket error (Connection Refused), disconnecting",
                                   false};
    // A status run reports "status 1 1" and then a second status: "status 2 1" when the relay
    // accepts the connection, "status 0 1" when it refuses.
    c["at: status, relay reachable"] = {"at", Run::Status, {}, {}, QStringList{"status 1 1", "status 2 1"},
                                        "connected to 127.0.0.1"};
    c["at: status, relay unreachable"] = {"at", Run::Status, {}, {}, QStringList{"status 1 1", "status 0 1"},
                                          "socket error (Connection Refused), disconnecting", true, false};
    c["at: status, device unreachable"] = {"at", Run::Status, {}, {}, QStringList{"status 0 0"}, "socket error (",
                                           false};

    // The device with extensions. The profile's stored checksum is the device's
    // unless a case changes it.
    const QList<QByteArray> firewallSet{kLogin, "at+sum", "at+firewall=disable,disable,disable", "at+sum"};
    c["jvx: dial, checksum unchanged"] = {"jvx", Run::Dial, {}, {kLogin, "at+sum", "ATZ", kDial}, established,
                                          "connected to the device"};
    // The expected commands start with firewallSet, sent on a checksum mismatch or a missing
    // checksum: log on, read the checksum, set the firewall, read it again. The fixture's
    // firewallSetting of 2 gives disable,disable,disable.
    c["jvx: dial, checksum changed"] = {"jvx", Run::Dial, [](auto &, QVariantMap &p) { p["md5checksum"] = "old"; },
                                        firewallSet + QList<QByteArray>{"ATZ", kDial}, established, {}};
    c["jvx: dial, no checksum stored"] = {"jvx", Run::Dial, [](auto &, QVariantMap &p) { p.remove("md5checksum"); },
                                          firewallSet + QList<QByteArray>{"ATZ", kDial}, established, {}};
    // firewallSetting 3 sends enable for all three fields.
    c["jvx: allow all outbound traffic"] = {"jvx", Run::Dial,
                                            [](auto &, QVariantMap &p) {
                                                p["md5checksum"] = "old";
                                                p["firewallSetting"] = 3;
                                            },
                                            {kLogin, "at+sum", "at+firewall=enable,enable,enable", "at+sum", "ATZ",
                                             kDial},
                                            established, {}};
    // firewallSetting 0 skips the firewall command even though the checksum differs, so only one
    // at+sum is read.
    c["jvx: firewall left alone"] = {"jvx", Run::Dial,
                                     [](auto &, QVariantMap &p) {
                                         p["md5checksum"] = "old";
                                         p["firewallSetting"] = 0;
                                     },
                                     {kLogin, "at+sum", "ATZ", kDial}, established, {}};
    // dialNumberOverridden sends at+dp with the dial number and three trailing commas before ATZ.
    c["jvx: dial-number override"] = {"jvx", Run::Dial, [](auto &, QVariantMap &p) { p["dialNumberOverridden"] = true; },
                                      {kLogin, "at+sum", "at+dp=" + kDialNumber + ",,,", "ATZ", kDial}, established,
                                      "sent dial override command at+dp=" + kDialNumber + ",,,"};
    // The override comes after the whole firewall sequence, not between its two checksum reads.
    c["jvx: dial-number override after a firewall change"] = {
        "jvx", Run::Dial,
        [](auto &, QVariantMap &p) {
            p["dialNumberOverridden"] = true;
            p["md5checksum"] = "old";
        },
        firewallSet + QList<QByteArray>{"at+dp=" + kDialNumber + ",,,", "ATZ", kDial}, established, {}};
    // With a different device password the log-on is refused and the run stops after that single
    // command.
    c["jvx: log-on refused"] = {"jvx", Run::Dial, [](auto &s, auto &) { s.password = "other"; }, {kLogin}, closed,
                                "Recieved an error from the device"};
    // A DevicePassword in the profile replaces the default one and is sent as is, with its blanks,
    // ampersand and angle brackets unchanged.
    c["jvx: the password the user typed"] = {"jvx", Run::Dial,
                                             [](auto &s, QVariantMap &p) {
                                                 s.password = "typed & <kept>";
                                                 p["DevicePassword"] = "typed & <kept>";
                                             },
                                             {"at+login=typed & <kept>", "at+sum", "ATZ", kDial}, established, {}};
    c["jvx: dial refused"] = {"jvx", Run::Dial, reply("ATD", {"ERROR"}), {kLogin, "at+sum", "ATZ", kDial},
                              QStringList{"status 6 1", "closed"}, "Recieved an error from the device"};
    // ERROR Session in progress to the log-on ends the run established, with no further commands.
    c["jvx: session in progress at log-on"] = {"jvx", Run::Dial, reply("at+login", {"ERROR Session in progress"}),
                                               {kLogin}, established, "a session is already active"};
    // After a missed CONNECT, the extended device is logged on again on a new connection before
    // ATH0.
    c["jvx: no CONNECT in time"] = {"jvx", Run::Dial, reply("ATD", {}),
                                    {kLogin, "at+sum", "ATZ", kDial, kLogin, "ATH0"}, closed,
                                    "no answer to the dial, hanging up in case the call is up"};
    c["jvx: no checksum in time"] = {"jvx", Run::Dial, reply("at+sum", {}), {kLogin, "at+sum"}, closed,
                                     "\nFailed to read data from the device at step 102?"};
    c["jvx: hang-up after the dial"] = {"jvx", Run::DialThenHangUp, {}, {kLogin, "at+sum", "ATZ", kDial, "ATH0"},
                                        upThenDown, {}};
    c["jvx: hang-up through the shutdown log-on"] = {"jvx", Run::ShutdownLogon, {}, {kLogin, "ATH0"}, closed,
                                                     "attempting to shut down the phone; this can take up to a "
                                                     "minute or more."};
    // A "connected" reply to at+status gives "status 2 1", an ERROR gives "status -1 1", and the
    // unscripted run below gives "status 0 1".
    c["jvx: status connected"] = {"jvx", Run::Status, reply("at+status", {"connected", "OK"}),
                                  {kLogin, "at+status"}, QStringList{"status 2 1"}, "connected to 127.0.0.1"};
    c["jvx: status disconnected"] = {"jvx", Run::Status, {}, {kLogin, "at+status"}, QStringList{"status 0 1"}, {}};
    c["jvx: status refused"] = {"jvx", Run::Status, reply("at+status", {"ERROR"}), {kLogin, "at+status"},
                                QStringList{"status -1 1"}, "Recieved an error from the device"};
    c["jvx: status, device unreachable"] = {"jvx", Run::Status, {}, {}, QStringList{"status 0 0"}, "socket error (",
                                            false};
    return c;
}

// Gets a port from a listener that exists only inside this call, so the rows that need "Connection
// Refused" have a port with nothing behind it. Returns 0 when the probe cannot listen.
quint16 unusedPort()
{
    FakeProbeListener probe;
    if (!probe.listen())
        return 0;
    return probe.port();
}

// Holds the fakes, the profile and the dialer for one run. The constructor only opens listeners
// and fills the profile, so a test can edit both the profile and the device script before
// makeDialer.
struct Fixture
{
    FakeAtDevice device;
    FakeProbeListener relay;
    std::shared_ptr<FakeDialerCommander> commander = std::make_shared<FakeDialerCommander>();
    QVariantMap profile;
    quint16 devicePort = 0;
    quint16 relayPort = 0;
    // Filled by the storeProfileValue callback and copied out by storedValues, both under
    // storedMutex.
    QList<QPair<QString, QVariant>> stored; // what the dialer stored into the profile
    std::mutex storedMutex;
    std::shared_ptr<ipDialBase> dialer;

    Fixture(const QString &kind, bool deviceListening = true, bool relayListening = true)
    {
        if (deviceListening)
            QVERIFY(device.listen());
        if (relayListening)
            QVERIFY(relay.listen());
        devicePort = deviceListening ? device.port() : unusedPort();
        relayPort = relayListening ? relay.port() : unusedPort();
        // The stored md5checksum starts equal to the fake device's default checksum. An
        // extended-device dial therefore skips the firewall unless a row changes it.
        profile = {{"index", 2},
                   {"ipproto", kind},
                   {"ipdialno", "127.0.0.1"},
                   {"ipdialport", QString::number(devicePort)},
                   {"ipconto", "30"},
                   {"dialno", QString::fromLatin1(kDialNumber)},
                   {"ipdialchat", "ATZ OK ATD$dialno CONNECT"},
                   {"ipdischat", "ATH0 OK"},
                   {"md5checksum", QString::fromLatin1(FakeAtDeviceScript().checksum)},
                   {"firewallSetting", 2}};
    }

    // Each call builds a new dialer from the current profile and replaces the old one. The
    // commander is kept, so its endings and lines accumulate across dialers, as replySplits relies
    // on.
    std::shared_ptr<ipDialBase> makeDialer()
    {
        DialerEnvironment env;
        env.timing = Timing{kScale, kTimeoutScale};
        env.showDiagnostics = true;
        env.relayHost = QStringLiteral("127.0.0.1");
        env.relayPort = relayPort;
        // The shipped setting's value; the fake device expects it.
        env.jvxDefaultPassword = QStringLiteral("plumo");
        // Records each value the dialer writes back into the profile, such as the new checksum in
        // replySplits.
        env.storeProfileValue = [this](const QString &key, const QVariant &value) {
            std::lock_guard lock(storedMutex);
            stored.append({key, value});
        };
        const DialerChoice choice = DialerFactory::make(DialerProfile::fromSettings(profile), env);
        dialer = choice.dialer;
        // The commander is attached only when the factory made a dialer; a null result fails the
        // QVERIFY in sequences.
        if (dialer)
            dialer->setCommander(commander);
        return dialer;
    }

    void logon() { dialer->logon(QStringLiteral("127.0.0.1"), devicePort); }
    void getStatus() { dialer->getStatus(QStringLiteral("127.0.0.1"), devicePort); }

    // Waits for count final messages followed by kQuietMs of quiet, passing the commander a way to
    // read how many commands the device has received so far.
    bool waitForEndings(int count)
    {
        return commander->waitForEndings(count, kQuietMs, [&] { return device.commands().size(); });
    }

    // What crossed from the dialer to the device, byte for byte.
    QByteArray sent() const
    {
        QByteArray all;
        for (const LoopbackTranscript &t : device.transcripts())
            all += t.fromClient;
        return all;
    }

    QList<QPair<QString, QVariant>> storedValues()
    {
        std::lock_guard lock(storedMutex);
        return stored;
    }
};

// Joins commands into the exact bytes expected on the wire, each ended by CRLF; the empty-script
// row's single empty command becomes a bare CRLF.
QByteArray lines(const QList<QByteArray> &commands)
{
    QByteArray out;
    for (const QByteArray &c : commands)
        out += c + "\r\n";
    return out;
}

} // namespace

class TestAtDialer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every case runs against the fake AT device and is held to the same
    // rules: the device receives exactly these command lines, byte for byte;
    // the commander hears exactly these final messages; no status line ever
    // holds a password.
    void sequences_data()
    {
        QTest::addColumn<QString>("name");
        for (const QString &name : atCases().keys())
            QTest::newRow(qPrintable(name)) << name;
    }

    void sequences()
    {
        QFETCH(QString, name);
        const AtCase c = atCases().value(name);
        Fixture f(c.kind, c.deviceListening, c.relayListening);
        FakeAtDeviceScript script;
        if (c.setup)
            c.setup(script, f.profile);
        f.device.setScript(script);
        // A shutdown log-on uses the profile's DevicePassword, so it is set to the fake device's
        // password to pass the extended device's log-on.
        if (c.run == Run::ShutdownLogon)
            f.profile["DevicePassword"] = QString::fromLatin1(script.password);
        QVERIFY(f.makeDialer());

        switch (c.run) {
        case Run::Dial:
        case Run::DialThenHangUp:
            f.logon();
            break;
        case Run::Status:
            f.getStatus();
            break;
        case Run::ShutdownLogon:
            f.dialer->setShutdownConnection(true);
            f.logon();
            break;
        }
        // The hang-up is issued only after "established", so it acts on a live call; the next wait
        // then expects both endings.
        if (c.run == Run::DialThenHangUp) {
            QVERIFY(f.waitForEndings(1));
            QCOMPARE(f.commander->endings(), QStringList{"established"});
            f.dialer->HangUp();
        }
        QVERIFY2(f.waitForEndings(int(c.endings.size())), qPrintable(f.commander->endings().join('|')));
        QCOMPARE(f.commander->endings(), c.endings);
        QCOMPARE(f.device.commands(), c.commands);
        // Checks the raw bytes, including the CRLF line ends, across every connection the dialer
        // opened.
        QCOMPARE(f.sent(), lines(c.commands));
        QCOMPARE(f.device.violations(), QStringList());
        // "closed" tells the commander the call is down: it must be.
        if (c.endings.last() == QLatin1String("closed"))
            QVERIFY(!f.device.callUp());
        if (!c.line.isEmpty())
            QVERIFY2(f.commander->hasLineStartingWith(c.line), qPrintable(f.commander->lines().join(QLatin1Char('|'))));
        // The password scan covers every status line, not only the final messages.
        const QString password = QString::fromLatin1(script.password);
        for (const QString &line : f.commander->lines())
            QVERIFY2(!line.contains(password), qPrintable(line));
    }

    // However TCP splits or joins the reply lines, the same commands go out
    // and the same outcome comes back: the checksum read with its "OK" is
    // the one stored, the status read with its "OK" the one reported.
    void replySplits_data()
    {
        QTest::addColumn<FakeAtSplit>("split");
        QTest::newRow("value and OK apart") << FakeAtSplit::Apart;
        QTest::newRow("value and OK together") << FakeAtSplit::Together;
        QTest::newRow("command echoed") << FakeAtSplit::Echoed;
        QTest::newRow("single bytes") << FakeAtSplit::SingleBytes;
    }

    // The new checksum read after the firewall change must be stored exactly once under
    // md5checksum and also kept by the dialer. The second makeDialer keeps the commander, so the
    // status result arrives as the second ending.
    void replySplits()
    {
        QFETCH(FakeAtSplit, split);
        Fixture f(QStringLiteral("jvx"));
        FakeAtDeviceScript script;
        script.split = split;
        f.device.setScript(script);
        f.profile["md5checksum"] = "old";
        f.makeDialer();
        f.logon();
        QVERIFY(f.waitForEndings(1));
        QCOMPARE(f.commander->endings(), QStringList{"established"});
        const QByteArray newChecksum = f.device.checksum();
        QVERIFY(newChecksum != script.checksum);
        QCOMPARE(f.device.commands(), (QList<QByteArray>{kLogin, "at+sum", "at+firewall=disable,disable,disable",
                                                         "at+sum", "ATZ", kDial}));
        const auto stored = f.storedValues();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().first, QStringLiteral("md5checksum"));
        QCOMPARE(stored.first().second.toString(), QString::fromLatin1(newChecksum));
        QCOMPARE(std::static_pointer_cast<ipDialJVX>(f.dialer)->storedChecksum(), QString::fromLatin1(newChecksum));

        // The call is up now: a status query of a new dialer reads "connected".
        f.makeDialer();
        f.getStatus();
        QVERIFY(f.waitForEndings(2));
        QCOMPARE(f.commander->endings().last(), QStringLiteral("status 2 1"));
        // No echoed line was taken for a reply, and the echoed log-on line
        // with its password reached no status line.
        QVERIFY(!f.commander->lines().contains(QStringLiteral("got a response of at+sum")));
        for (const QString &line : f.commander->lines())
            QVERIFY2(!line.contains(QLatin1String("plumo")), qPrintable(line));
    }

    // A second dial of the same dialer compares with the checksum it stored,
    // so the firewall is set only once.
    void theStoredChecksumServesTheNextDial()
    {
        // mid(7) skips the first dial's six commands and the hang-up's ATH0, leaving only the
        // second dial, which has no firewall step because the stored checksum now matches.
        Fixture f(QStringLiteral("jvx"));
        f.profile["md5checksum"] = "old";
        f.makeDialer();
        f.logon();
        QVERIFY(f.waitForEndings(1));
        f.dialer->HangUp();
        QVERIFY(f.waitForEndings(2));
        f.logon();
        QVERIFY(f.waitForEndings(3));
        QCOMPARE(f.commander->endings(), (QStringList{"established", "closed", "established"}));
        QCOMPARE(f.device.commands().count("at+firewall=disable,disable,disable"), 1);
        QCOMPARE(f.device.commands().mid(7),
                 (QList<QByteArray>{kLogin, "at+sum", "ATZ", kDial}));
    }

    // The first reply of a chat is granted four extensions of 30 s; later
    // replies none.
    void firstReplyExtensions_data()
    {
        QTest::addColumn<QByteArray>("slowCommand");
        QTest::addColumn<double>("delayTimeouts");
        QTest::addColumn<QString>("ending");
        QTest::newRow("first reply within the extensions") << QByteArray("ATZ") << 3.5 << "established";
        QTest::newRow("second reply, no extension") << QByteArray("ATD") << 1.5 << "closed";
    }

    // Delays are counted in kTimeoutMs units of 3000 ms. ATZ is the first reply and waits 10500
    // ms, past a single timeout, yet the run ends established. ATD waits 4500 ms with no
    // extension, and the run ends closed.
    void firstReplyExtensions()
    {
        QFETCH(QByteArray, slowCommand);
        QFETCH(double, delayTimeouts);
        QFETCH(QString, ending);
        Fixture f(QStringLiteral("at"));
        FakeAtDeviceScript script;
        script.delays[slowCommand] = int(kTimeoutMs * delayTimeouts);
        f.device.setScript(script);
        f.makeDialer();
        f.logon();
        QVERIFY(f.waitForEndings(1));
        QCOMPARE(f.commander->endings(), QStringList{ending});
    }

    // The network configuration we ship: "$dialno" in its scripts is the
    // profile's telephone number, not the device's address.
    void ourNetIniScriptsDialTheTelephoneNumber()
    {
        // Only profiles of kind at or jvx are dialed. Each is sent to the fake device by
        // overriding ipdialno and ipdialport, and its last command must be ATD followed by its own
        // dialno. checked fails the test when the file holds no such profile.
        QFile file(Bundle::defaultResourceDirectory() + QStringLiteral("/Net.Ini"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const NetIniParseResult parsed = NetIniParser::parse(QString::fromUtf8(file.readAll()));
        int checked = 0;
        for (const QVariant &entry : parsed.profiles()) {
            QVariantMap settings = entry.toMap().value(QStringLiteral("entries")).toMap();
            const QString kind = settings.value("ipproto").toString();
            if (kind != QLatin1String("at") && kind != QLatin1String("jvx"))
                continue;
            QVERIFY(settings.value("ipdialchat").toString().contains(QLatin1String("$dialno")));
            // A fresh Fixture per profile gives each dial its own device, commander and port.
            Fixture f(kind);
            const QString number = settings.value("dialno").toString();
            QVERIFY(!number.isEmpty() && number != settings.value("ipdialno").toString());
            settings["index"] = 2;
            settings["ipdialno"] = "127.0.0.1";
            settings["ipdialport"] = QString::number(f.devicePort);
            f.profile = settings;
            f.makeDialer();
            f.logon();
            QVERIFY(f.waitForEndings(1));
            QCOMPARE(f.commander->endings(), QStringList{"established"});
            QCOMPARE(f.device.commands().last(), "ATD" + number.toLatin1());
            ++checked;
        }
        QVERIFY(checked > 0);
    }

    // Nothing from a profile may end a command line and start another.
    void unsafeDialNumbersAreRefused()
    {
        // A dial number holding CRLF ends the run closed before even the first command reaches the
        // device.
        Fixture f(QStringLiteral("at"));
        f.profile["dialno"] = "0088\r\nATH0";
        f.makeDialer();
        f.logon();
        QVERIFY(f.waitForEndings(1));
        QCOMPARE(f.commander->endings(), QStringList{"closed"});
        QCOMPARE(f.device.commands(), QList<QByteArray>{});
    }

    // Tokens are split on single blanks, so a double blank yields an empty token and an empty
    // script one empty token. The placeholder is replaced only when its exact spelling appears,
    // and then every case variant of it is replaced as well.
    void chatScripts_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("tokens");
        QTest::newRow("four tokens") << "ATZ OK ATD$dialno CONNECT" << QStringList{"ATZ", "OK", "ATD0088", "CONNECT"};
        QTest::newRow("placeholder in another case only") << "ATD$DIALNO CONNECT" << QStringList{"ATD$DIALNO", "CONNECT"};
        QTest::newRow("exact case replaces every case") << "ATD$dialno X$DialNo" << QStringList{"ATD0088", "X0088"};
        QTest::newRow("double blank: empty token") << "AT  ATD" << QStringList{"AT", "", "ATD"};
        QTest::newRow("empty script") << "" << QStringList{""};
    }

    void chatScripts()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, tokens);
        AtChat::replacePlaceholder(script, QStringLiteral("$dialno"), QStringLiteral("0088"));
        QCOMPARE(AtChat::tokens(script), tokens);
        // An empty expected reply matches any reply.
        QVERIFY(AtChat::matches(QStringLiteral("whatever"), QString()));
    }
};

QTEST_GUILESS_MAIN(TestAtDialer)
#include "tst_atdialer.moc"
