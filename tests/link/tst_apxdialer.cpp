/*
 * Runs ipDialAPX against a FakeAccessPoint on the loopback address, with a FakeDialerCommander
 * recording what the dialer reports and one FirewallFlag shared by every dialer a Fixture makes.
 * The table-driven sequences test gives each case a script and faults for the fake, may pre-mark
 * the firewall or cancel the commander, and starts a dial, a status query or a hang-up. It then
 * waits for the commander's final messages and checks them, the step numbers the device saw, the
 * fake's violations, one expected status line, the pacing between requests and the firewall flag.
 * The remaining tests check the first request bytes, the firewall rules text, how the flag is kept
 * across dialers and devices, hang-up or commander release mid-dial, diagnostic lines, queue names
 * and a dialer dropped from inside its own report.
 */
#include "fakes/FakeAccessPoint.h"
#include "fakes/FakeDialerCommander.h"
#include "link/ipDialAPX.h"
#include "platform/Bundle.h"

#include <QTest>

#include <functional>

namespace {

// One pacing second is 20 ms; the profile's 30 s read timeout is 600 ms.
constexpr double kScale = 0.02;
// The smallest gap allowed between two consecutive requests the fake receives, and with a factor
// of five the wait for each final message in waitForEndings; int() truncates any fraction of a
// millisecond.
constexpr int kPacingMs = int(ipDialAPX::pacingSeconds * 1000 * kScale);
// The firewall text must open this port: theFirewallTextOpensTheRelayPort looks for 4433 as both
// the start and the end of rule 11.
constexpr int kRelayPort = 4433;
// The fake access point's hardware address, which keys its firewall flag.
const QString kDevice = QStringLiteral("00D0C9AABBCC");

// Selects the dialer entry point a case calls; the two Dial... variants first wait for an
// established call, then end it either by HangUp or by a second logon with the shutdown flag set.
enum class Run { Dial, Status, HangUpIdle, DialThenHangUp, DialThenShutdownLogon };

// One row of the sequences test; cases are written as positional aggregates, so the order of these
// fields is the order of the values in every entry of sequenceCases.
struct SequenceCase
{
    Run run = Run::Dial;
    // Edits the script and faults before they are handed to the fake; an empty function leaves the
    // fake's defaults.
    std::function<void(FakeAccessPointScript &, FakeAccessPointFaults &)> setup;
    // Marks kDevice before the run, so the dialer should skip the firewall steps.
    bool firewallAlreadySet = false;
    bool cancelled = false;
    // When false the Fixture points the dialer at a port nobody listens on, and no step may be
    // seen.
    bool listening = true;
    // Every step number the fake received, in order; compared exactly, so an extra or missing
    // request fails the case.
    QList<int> steps;
    // The commander's final messages, in order; their count is also how many the test waits for.
    QStringList endings;
    QString line; // a line that must be among the status lines (a prefix is enough)
};

// The two full dials differ only by steps 7 and 8; both end with step 11 followed by two polls of
// step 3.
const QList<int> kDialWithFirewall = {0, 1, 3, 4, 5, 7, 8, 3, 11, 3, 3};
const QList<int> kDialFirewallSet = {0, 1, 3, 4, 5, 3, 11, 3, 3};

// Builds a list of one step repeated, e.g. repeated(3, 11) gives eleven state polls in a row.
QList<int> repeated(int step, int times)
{
    return QList<int>(times, step);
}

// Rebuilt on every call, so each test row gets its own copies of the setup functions; QMap keeps
// the names sorted, which fixes the row order.
QMap<QString, SequenceCase> sequenceCases()
{
    const QStringList established{QStringLiteral("established")};
    const QStringList closed{QStringLiteral("closed")};
    const QStringList upThenDown{QStringLiteral("established"), QStringLiteral("closed")};
    // A hang-up the device did not confirm reports the call as it last stood.
    const QStringList upAndStillUp{QStringLiteral("established"), QStringLiteral("status 2 1")};
    // Order inside each entry: run, setup, firewallAlreadySet, cancelled, listening, steps,
    // endings, line.
    QMap<QString, SequenceCase> c;
    c["first dial configures the firewall"] = {Run::Dial, {}, false, false, true, kDialWithFirewall, established,
                                               "connected to the net"};
    // These dials differ from the plain one only in the script's first field: this value inserts
    // step 2 before the state poll, the next stops after step 0.
    c["takes control after 900 s"] = {Run::Dial, [](auto &s, auto &) { s.first = "0,2000,1000"; }, false, false,
                                      true, QList<int>{0, 1, 2, 3, 4, 5, 7, 8, 3, 11, 3, 3}, established,
                                      "We have connected to the OrvanePoint Wi-Fi, after terminating other "
                                      "connections."};
    c["another device has control"] = {Run::Dial, [](auto &s, auto &) { s.first = "0,1500,1000"; }, false, false,
                                       true, {0}, closed, "Another device has control of the router"};
    // Firewall pre-marked, so the steps are the short dial even though this device reply differs.
    c["first to log on: no take-over"] = {Run::Dial, [](auto &s, auto &) { s.first = "1,0,0"; }, true, false, true,
                                          kDialFirewallSet, established, "We have connected to the OrvanePoint Wi-Fi."};
    c["firewall already set: no steps 7 and 8"] = {Run::Dial, {}, true, false, true, kDialFirewallSet, established,
                                                   "Attempting to connect to the network..."};
    c["call already up and firewall set"] = {Run::Dial, [](auto &s, auto &) { s.states = {{2, 1}}; }, true, false,
                                             true, {0, 1, 3}, established, "connected to 127.0.0.1"};
    // This case and the next bracket the signal threshold: 50 ends after step 4 with the call
    // closed, 51 goes on to a full dial.
    c["signal 50 is too weak"] = {Run::Dial, [](auto &s, auto &) { s.signal = "50"; }, false, false, true,
                                  {0, 1, 3, 4}, closed,
                                  "--> Signal strength of 50% is not sufficient to sustain the connection, try "
                                  "again later."};
    c["signal 51 is enough"] = {Run::Dial, [](auto &s, auto &) { s.signal = "51"; }, true, false, true,
                                kDialFirewallSet, established, "satellite phone signal level is 51%"};
    c["signal invalid"] = {Run::Dial, [](auto &s, auto &) { s.signal = "invalid"; }, false, false, true,
                           {0, 1, 3, 4}, closed,
                           "an error occurred when getting diagnostic information; try power cycling the phone to "
                           "get it to response to us again."};
    c["no phone attached"] = {Run::Dial, [](auto &s, auto &) { s.states = {{0, 0}}; }, false, false, true,
                              {0, 1, 3}, closed, "There is no phone connected to the OrvanePoint Wi-Fi"};
    c["phone not responding"] = {Run::Dial, [](auto &s, auto &) { s.states = {{4, 1}}; }, false, false, true,
                                 {0, 1, 3, 4}, closed,
                                 "\nThe satellite phone is not responding. Power the phone off and then on, and "
                                 "try again."};
    // The reboot request, step 9, replaces the connect request after the second state poll, and
    // the call is reported closed.
    c["reboot needed"] = {Run::Dial, [](auto &s, auto &) { s.rebootNeeded = 1; }, true, false, true,
                          {0, 1, 3, 4, 5, 3, 9}, closed,
                          "Reboot command sent, closing the connection; please try again in a minute"};
    c["dial parameters refused"] = {Run::Dial,
                                    [](auto &s, auto &) {
                                        s.dialReply = "<Config><var name=\"connectMode\">ok</var>"
                                                      "<var name=\"userLogin\">Failed</var></Config>";
                                    },
                                    false, false, true, {0, 1, 3, 4, 5}, closed,
                                    "userLogin is not correct, error is 'failed'"};
    c["connect request refused by result"] = {Run::Dial, [](auto &s, auto &) { s.results[11] = 3; }, true, false,
                                              true, {0, 1, 3, 4, 5, 3, 11}, closed,
                                              "An error occurred while trying to connect to the network"};
    // A wrong password stops after step 1 and reports a status line before the closing message.
    c["refused credentials"] = {Run::Dial, [](auto &s, auto &) { s.password = "not-the-default"; }, false, false,
                                true, {0, 1}, QStringList{"status -2 0", "closed"},
                                "failed to authorize with the OrvanePoint Wi-Fi, invalid credentials?"};
    // Step 11 followed by eleven more state polls, all answering the same not-up state, and then
    // step 12 with a closed ending.
    c["the call never comes up"] = {Run::Dial, [](auto &s, auto &) { s.afterConnect = {{1, 1}}; }, true, false,
                                    true, QList<int>{0, 1, 3, 4, 5, 3, 11} + repeated(3, 11) + QList<int>{12},
                                    closed, "Unable to connect to the network, hanging up now!"};
    // Garbage in the state reply and a state reply cut before its closing tag take different
    // failure paths with different lines, both stopping at step 3.
    c["state reply unreadable"] = {Run::Dial, [](auto &s, auto &) { s.payloads[3] = "\x01garbage</Status>"; },
                                   false, false, true, {0, 1, 3}, closed, "Can't get the connection state"};
    c["state reply without its closing tag"] = {Run::Dial, [](auto &s, auto &) { s.payloads[3] = "<Status>"; }, false,
                                                false, true, {0, 1, 3}, closed,
                                                "--> Failed to read data from the OrvanePoint Wi-Fi at step 3 "
                                                "(getConnectionState)?"};
    c["router information incomplete"] = {Run::Dial, [](auto &s, auto &) { s.first = "1"; }, false, false, true,
                                          {0}, closed, "failed to get router information, First is nil"};
    // A cancelled commander stops after step 0; no line is checked because line is empty.
    c["cancelled before logging on"] = {Run::Dial, {}, false, true, true, {0}, closed, {}};
    // Every reply arrives in 7-byte pieces 1 ms apart, yet the steps and endings must match the
    // unsplit dial, so the dialer has to reassemble replies.
    c["split replies"] = {Run::Dial, [](auto &, auto &f) { f.splitPieceBytes = 7; f.splitDelayMs = 1; }, false,
                          false, true, kDialWithFirewall, established, "connected to the net"};
    c["stray line end after every reply"] = {Run::Dial, [](auto &, auto &f) { f.trailingNewline = true; }, false,
                                             false, true, kDialWithFirewall, established, "connected to the net"};
    // Stalls at different steps must each end with the read timeout, and the line names the step
    // that stalled.
    c["stall at diagnostics"] = {Run::Dial, [](auto &, auto &f) { f.stallStep = 4; }, false, false, true,
                                 {0, 1, 3, 4}, closed,
                                 "--> Failed to read data from the OrvanePoint Wi-Fi at step 4 (getDiagnostics)?"};
    c["stall at the firewall"] = {Run::Dial, [](auto &, auto &f) { f.stallStep = 7; }, false, false, true,
                                  {0, 1, 3, 4, 5, 7}, closed,
                                  "--> Failed to read data from the OrvanePoint Wi-Fi at step 7 (setFirewallRules)?"};
    // A connection cut at the state poll; only the prefix "socket error (" is required.
    c["cut at the state poll"] = {Run::Dial, [](auto &, auto &f) { f.cutStep = 3; }, false, false, true, {0, 1, 3},
                                  closed, "socket error ("};
    // The device stops answering once it was asked for the call: the call
    // may be up, and only the user can end it now.
    c["silent while the call comes up"] = {Run::Dial, [](auto &, auto &f) { f.silentAfterConnect = true; }, true,
                                           false, true, {0, 1, 3, 4, 5, 3, 11, 3}, QStringList{"status 0 1"},
                                           "--> Lost control of the device while the call was being placed; turn "
                                           "off the phone manually!"};
    // A cut connection at this point is handled like the silent device above: a status line and no
    // closed message.
    c["connection lost while the call comes up"] = {Run::Dial, [](auto &, auto &f) { f.cutAfterConnect = true; },
                                                    true, false, true, {0, 1, 3, 4, 5, 3, 11, 3},
                                                    QStringList{"status 0 1"},
                                                    "--> Lost control of the device while the call was being "
                                                    "placed; turn off the phone manually!"};
    // The call never comes up and a later poll finds no phone, so the dial ends after two polls
    // instead of running out of polls.
    c["phone unplugged while the call comes up"] = {Run::Dial, [](auto &s, auto &) { s.afterConnect = {{1, 1}, {0, 0}}; },
                                                    true, false, true, {0, 1, 3, 4, 5, 3, 11, 3, 3}, closed,
                                                    "There is no phone connected to the OrvanePoint Wi-Fi"};
    // Nothing listens, so the device sees no request at all.
    c["device unreachable"] = {Run::Dial, {}, false, false, false, {}, closed,
                               "socket error (Connection Refused), disconnecting"};

    // Status queries end with one status line and never with "closed", whatever went wrong.
    c["status: up"] = {Run::Status, [](auto &s, auto &) { s.states = {{2, 1}}; }, false, false, true, {0, 1, 3},
                       QStringList{"status 2 1"}, "connected to 127.0.0.1"};
    c["status: no phone"] = {Run::Status, [](auto &s, auto &) { s.states = {{0, 0}}; }, false, false, true,
                             {0, 1, 3}, QStringList{"status 0 0"},
                             "There is no phone connected to the OrvanePoint Wi-Fi"};
    c["status: refused credentials"] = {Run::Status, [](auto &s, auto &) { s.password = "x"; }, false, false, true,
                                        {0, 1}, QStringList{"status -2 0"},
                                        "failed to authorize with the OrvanePoint Wi-Fi, invalid credentials?"};
    // A status query goes through step 2 here and does not end after step 0.
    c["status: logs on even when another has control"] = {
        Run::Status, [](auto &s, auto &) { s.first = "0,100,1000"; }, false, false, true, {0, 1, 2, 3},
        QStringList{"status 0 1"}, "We have to take control of the OrvanePoint Wi-Fi"};
    c["status: state reply unreadable"] = {Run::Status, [](auto &s, auto &) { s.payloads[3] = "<Status><x></Status>"; }, false,
                                           false, true, {0, 1, 3}, QStringList{"status 8 0"},
                                           "Can't get the connection state"};
    // Unreachable and cut devices both report the same status line as a device with no phone.
    c["status: device unreachable"] = {Run::Status, {}, false, false, false, {}, QStringList{"status 0 0"},
                                       "socket error (Connection Refused), disconnecting"};
    c["status: cut before the state"] = {Run::Status, [](auto &, auto &f) { f.cutStep = 3; }, false, false, true,
                                         {0, 1, 3}, QStringList{"status 0 0"}, "socket error ("};

    // Hang-up with no dial started sends nothing and only reports closed.
    c["hang-up with the device idle"] = {Run::HangUpIdle, {}, false, false, true, {}, closed, {}};
    // The direct hang-up and the shutdown logon must produce identical steps and endings.
    c["hang-up after a dial"] = {Run::DialThenHangUp, {}, true, false, true,
                                 kDialFirewallSet + QList<int>{12, 3, 3}, upThenDown,
                                 "Shutting down the satellite phone, stand by..."};
    c["hang-up through the shutdown log-on"] = {Run::DialThenShutdownLogon, {}, true, false, true,
                                                kDialFirewallSet + QList<int>{12, 3, 3}, upThenDown,
                                                "Shutting down the satellite phone, stand by..."};
    // After step 12 the phone keeps reporting up for eleven polls; the dialer then gives up and
    // reports the call as still up.
    c["hang-up: the phone stays up"] = {Run::DialThenHangUp, [](auto &s, auto &) { s.afterDisconnect = {{2, 1}}; },
                                        true, false, true, kDialFirewallSet + QList<int>{12} + repeated(3, 11),
                                        upAndStillUp, "--> Error during disconnect; turn off the phone manually!"};
    // A refused hang-up request ends at step 12 without polling.
    c["hang-up refused by the device"] = {Run::DialThenHangUp, [](auto &s, auto &) { s.results[12] = 1; }, true,
                                          false, true, kDialFirewallSet + QList<int>{12}, upAndStillUp,
                                          "An error occurred while trying to hang up the phone; you should do this "
                                          "manually!"};
    return c;
}

// Dial settings for one case; the port is passed as text, and ipconto is the 30 s read timeout
// scaled by kScale.
QVariantMap profileFor(quint16 port)
{
    return {{"index", 3},          {"ipproto", "apx"}, {"ipdialno", "127.0.0.1"}, {"ipdialport", QString::number(port)},
            {"ipconto", "30"},     {"firewallSetting", 2}};
}

// One dialer against one fake device; commander and firewall are shared with any extra dialer from
// makeDialer, which is how the once-per-run firewall rule is tested.
struct Fixture
{
    FakeAccessPoint ap;
    std::shared_ptr<FakeDialerCommander> commander = std::make_shared<FakeDialerCommander>();
    std::shared_ptr<FirewallFlag> firewall = std::make_shared<FirewallFlag>();
    std::shared_ptr<ipDialAPX> dialer;

    // The probe is destroyed at the end of its block, releasing its port, so a dialer built on
    // that port gets its connection refused.
    explicit Fixture(bool listening = true)
    {
        if (listening)
            QVERIFY(ap.listen());
        // A port nobody listens on: bind and release one.
        quint16 port = ap.port();
        if (!listening) {
            FakeAccessPoint probe;
            QVERIFY(probe.listen());
            port = probe.port();
        }
        dialer = makeDialer(port);
    }

    // Every dialer here runs with the scaled timing, the relay port, the fixture's firewall flag
    // and commander, and the firewall template from the default resource folder.
    std::shared_ptr<ipDialAPX> makeDialer(quint16 port, bool diagnostics = true)
    {
        DialerEnvironment env;
        env.timing = Timing{kScale};
        env.showDiagnostics = diagnostics;
        env.firewall = firewall;
        env.relayPort = kRelayPort;
        env.firewallTemplate = ApxProtocol::loadFirewallTemplate(Bundle({Bundle::defaultResourceDirectory()}, {}));
        auto d = ipDialAPX::create(DialerProfile::fromSettings(profileFor(port)), env);
        d->setCommander(commander);
        return d;
    }

    // Read back from the dialer's profile, so it is the probe's port when the fake is not
    // listening.
    quint16 port() const { return dialer->profile().ipdialport; }
    void logon() { dialer->logon(QStringLiteral("127.0.0.1"), port()); }
    void getStatus() { dialer->getStatus(QStringLiteral("127.0.0.1"), port()); }

    // Waits up to five pacing periods, giving the commander the fake's request count as a
    // callback.
    bool waitForEndings(int count)
    {
        return commander->waitForEndings(count, kPacingMs * 5, [&] { return ap.requests().size(); });
    }
};

} // namespace

class TestApxDialer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every case runs against the fake access point and is held to the same
    // rules: the device sees exactly these requests, each correct byte for
    // byte and paced; the commander hears exactly these final messages.
    void sequences_data()
    {
        // One row per case name; each row looks its case up again by name.
        QTest::addColumn<QString>("name");
        for (const QString &name : sequenceCases().keys())
            QTest::newRow(qPrintable(name)) << name;
    }

    void sequences()
    {
        QFETCH(QString, name);
        const SequenceCase c = sequenceCases().value(name);
        Fixture f(c.listening);
        FakeAccessPointScript script;
        FakeAccessPointFaults faults;
        // Script, faults, firewall mark and cancellation are all in place before the dialer is
        // started.
        if (c.setup)
            c.setup(script, faults);
        f.ap.setScript(script);
        f.ap.setFaults(faults);
        if (c.firewallAlreadySet)
            f.firewall->markSet(kDevice);
        f.commander->setCancelled(c.cancelled);

        switch (c.run) {
        case Run::Dial:
        case Run::DialThenHangUp:
        case Run::DialThenShutdownLogon:
            f.logon();
            break;
        case Run::Status:
            f.getStatus();
            break;
        case Run::HangUpIdle:
            f.dialer->HangUp();
            break;
        }
        // Compound runs first need the established call and state 2, then end it with HangUp or
        // with a logon after setShutdownConnection(true).
        if (c.run == Run::DialThenHangUp || c.run == Run::DialThenShutdownLogon) {
            QVERIFY(f.waitForEndings(1));
            QCOMPARE(f.commander->endings(), QStringList{"established"});
            QCOMPARE(f.dialer->connectionState(), 2);
            if (c.run == Run::DialThenHangUp) {
                f.dialer->HangUp();
            } else {
                f.dialer->setShutdownConnection(true);
                f.logon();
            }
        }
        // For compound runs the count includes the first "established", which is why their endings
        // lists start with it.
        QVERIFY(f.waitForEndings(int(c.endings.size())));
        QCOMPARE(f.commander->endings(), c.endings);
        QCOMPARE(f.ap.steps(), c.steps);
        QCOMPARE(f.ap.violations(), QStringList());
        if (!c.line.isEmpty())
            QVERIFY2(f.commander->hasLineStartingWith(c.line), qPrintable(f.commander->lines().join(QLatin1Char('|'))));
        const QList<FakeApRequest> requests = f.ap.requests();
        // Starts at 1 to compare each request's arrival time with the one before: every gap must
        // be at least kPacingMs.
        for (qsizetype i = 1; i < requests.size(); ++i)
            QVERIFY2(requests[i].atMs - requests[i - 1].atMs >= kPacingMs, qPrintable(QString::number(i)));
        // Each case must keep this ordering rule: initFireWall is never sent unless
        // setFirewallRules is too.
        if (c.steps.contains(ApxStep::initFireWall) && !c.steps.contains(ApxStep::setFirewallRules))
            QFAIL("firewall initialised without rules");
        // The flag ends up set only if it was set before or this run sent initFireWall.
        QCOMPARE(f.firewall->isSet(kDevice), c.firewallAlreadySet || c.steps.contains(ApxStep::initFireWall));
    }

    // With the firewall pre-marked and an empty script, the client's first bytes must be the info
    // request followed by the credentials request, each a fixed 20-byte binary header and XML
    // text.
    void theFirstRequestsAreTheProtocolsBytes()
    {
        Fixture f;
        f.firewall->markSet(kDevice);
        f.ap.setScript({});
        f.logon();
        QVERIFY(f.waitForEndings(1));
        const QByteArray sent = f.ap.transcripts().value(0).fromClient;
        const QByteArray authStart =
            QByteArray::fromHex("0000000200000003000000020000000000000039")
            + "<Info><Router/><Interface name=\"all\" refresh=\"1\"/></Info>";
        const QByteArray credentials =
            QByteArray::fromHex("0000000100000000000000020000000000000050")
            + "<Auth><Credentials>" + FakeAccessPoint::expectedCredential("5a1tS4lt", "AABBCC")
            + "</Credentials></Auth>";
        // Compared as spaced hex so that a mismatch shows which byte differs.
        QCOMPARE(sent.left(authStart.size() + credentials.size()).toHex(' '), (authStart + credentials).toHex(' '));
    }

    void theFirewallTextOpensTheRelayPort()
    {
        Fixture f;
        f.logon();
        QVERIFY(f.waitForEndings(1));
        const QByteArray text = f.ap.firewallText();
        QVERIFY(text.contains("filterRule[11].dest_port_start\">4433"));
        QVERIFY(text.contains("filterRule[11].dest_port_end\">4433"));
        // Exactly two rules enabled in the text.
        QCOMPARE(text.count(".enabled\">True"), 2); // blocking: only the relay and name-service rules
    }

    // The second dialer shares the fixture's firewall flag, so the device sees the full dial once
    // and then only the short one.
    void theFirewallIsSentOncePerRun()
    {
        Fixture f;
        f.logon();
        QVERIFY(f.waitForEndings(1));
        QVERIFY(f.firewall->isSet(kDevice));
        // A second dialer of the same run, on a device whose call is down again.
        FakeAccessPointScript script;
        f.ap.setScript(script);
        auto second = f.makeDialer(f.port());
        second->logon(QStringLiteral("127.0.0.1"), f.port());
        QVERIFY(f.waitForEndings(2));
        QCOMPARE(f.ap.steps(), kDialWithFirewall + kDialFirewallSet);
    }

    // The flag belongs to the device: another access point used later in the
    // same run still gets its rules, the first one not again.
    void theFirewallFlagIsKeptPerDevice()
    {
        // The script reports a different hardware address than kDevice, so the pre-marked flag
        // does not apply and the full dial with firewall steps runs.
        Fixture f;
        f.firewall->markSet(kDevice);
        FakeAccessPointScript other;
        other.hwAddr = "00D0C9112233";
        f.ap.setScript(other);
        f.logon();
        QVERIFY(f.waitForEndings(1));
        QCOMPARE(f.ap.steps(), kDialWithFirewall);
        QVERIFY(f.firewall->isSet(QStringLiteral("00D0C9112233")));
        // clear() drops every device's flag, including the one marked first.
        f.firewall->clear();
        QVERIFY(!f.firewall->isSet(kDevice));
    }

    // A hang-up asked for in the middle of a dial stops it at the next reply
    // instead of letting the dial go on to start the call.
    void hangUpMidDialStopsTheDial()
    {
        Fixture f;
        FakeAccessPointFaults slowDiagnostics;
        slowDiagnostics.slowStep = ApxStep::getDiagnostics;
        // Diagnostics answer slowly enough that HangUp arrives while the dialer is still waiting
        // for them.
        slowDiagnostics.slowDelayMs = 300; // half the read timeout
        f.ap.setFaults(slowDiagnostics);
        f.logon();
        QTRY_VERIFY_WITH_TIMEOUT(f.ap.steps().contains(ApxStep::getDiagnostics), 30000);
        f.dialer->HangUp();
        QVERIFY(f.waitForEndings(1));
        QCOMPARE(f.commander->endings(), QStringList{"closed"});
        // The dial stops after step 4, before any firewall or connect request, and the flag stays
        // unset.
        QCOMPARE(f.ap.steps(), (QList<int>{0, 1, 3, 4}));
        QVERIFY(!f.firewall->isSet(kDevice));
    }

    void stepLinesOnlyWithDiagnostics()
    {
        // Each pass builds a fresh fixture and replaces its dialer with one whose diagnostics
        // setting differs; "connected to the net" appears either way.
        for (bool diagnostics : {false, true}) {
            Fixture f;
            f.firewall->markSet(kDevice);
            f.dialer = f.makeDialer(f.port(), diagnostics);
            f.logon();
            QVERIFY(f.waitForEndings(1));
            QCOMPARE(f.commander->lines().contains(QStringLiteral("doing dial chat")), diagnostics);
            QVERIFY(f.commander->hasLine(QStringLiteral("connected to the net")));
        }
    }

    // Separate fixtures, because the queue name depends on the first entry point a dialer is
    // started through.
    void theStatusQueryMakesTheStatusQueue()
    {
        Fixture f;
        f.getStatus();
        QVERIFY(f.waitForEndings(1));
        QCOMPARE(f.dialer->queueName(), QStringLiteral("com.harbrookline.statusQueue"));
        Fixture g;
        g.logon();
        QVERIFY(g.waitForEndings(1));
        QCOMPARE(g.dialer->queueName(), QStringLiteral("com.harbrookline.controlQueueAPX"));
    }

    // A commander that goes away mid-dial (its screen closed) stops the dial
    // at the device's next reply, as a hang-up would: before the call is
    // placed nothing more is asked of the device, after it the call is taken
    // down. Either way the device connection goes and nobody is told.
    void aReleasedCommanderStopsTheDial_data()
    {
        QTest::addColumn<int>("releasedAtStep");
        QTest::addColumn<bool>("callPlaced");
        // Step 4 is before the connect request; connectToNet is while the call comes up.
        QTest::newRow("before the call is placed") << int(ApxStep::getDiagnostics) << false;
        QTest::newRow("while the call comes up") << int(ApxStep::connectToNet) << true;
    }

    void aReleasedCommanderStopsTheDial()
    {
        QFETCH(int, releasedAtStep);
        QFETCH(bool, callPlaced);
        Fixture f;
        f.logon();
        // Waits for the device to see that step, then drops the test's reference to the commander.
        QTRY_VERIFY_WITH_TIMEOUT(f.ap.steps().contains(releasedAtStep), 30000);
        f.commander.reset();
        // The last transcript finishing shows the device connection was closed after the commander
        // was released.
        QTRY_VERIFY_WITH_TIMEOUT(!f.ap.transcripts().isEmpty() && f.ap.transcripts().last().finished, 30000);
        const QList<int> steps = f.ap.steps();
        QCOMPARE(steps.contains(ApxStep::connectToNet), callPlaced);
        // A call that was placed must be followed by startDisconnecting; one not placed must never
        // see it.
        if (callPlaced)
            QVERIFY(steps.indexOf(ApxStep::startDisconnecting) > steps.indexOf(ApxStep::connectToNet));
        else
            QVERIFY(!steps.contains(ApxStep::startDisconnecting));
        QCOMPARE(f.ap.violations(), QStringList());
    }

    // The owner may drop the dialer from inside its final message.
    void releasingTheDialerFromItsOwnReport()
    {
        // After the move the Dropper holds the test's only reference to the dialer, and its
        // closing report resets that reference from inside the dialer's own callback.
        Fixture f;
        struct Dropper : FakeDialerCommander
        {
            std::shared_ptr<ipDialAPX> held; // touched on the dialer's queue once it runs
            void connectionToPhoneClosed() override
            {
                FakeDialerCommander::connectionToPhoneClosed();
                held.reset();
            }
        };
        auto dropper = std::make_shared<Dropper>();
        FakeAccessPointScript script;
        // No phone attached, so the dial ends closed after three steps and the report fires soon.
        script.states = {{0, 0}};
        f.ap.setScript(script);
        const quint16 port = f.port();
        std::weak_ptr<ipDialAPX> watch = f.dialer;
        dropper->held = std::move(f.dialer);
        dropper->held->setCommander(dropper);
        dropper->held->logon(QStringLiteral("127.0.0.1"), port);
        QTRY_COMPARE_WITH_TIMEOUT(dropper->closed(), 1, 30000);
        // The weak pointer expiring proves the dialer was destroyed after dropping itself through
        // its commander.
        QTRY_VERIFY_WITH_TIMEOUT(watch.expired(), 30000);
    }
};

// Runs the tests without a GUI application object; the moc include below is needed because
// Q_OBJECT is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestApxDialer)
#include "tst_apxdialer.moc"
