/*
 * Drives the Kestrel dialer against a local fake SOAP terminal, and checks the parsers for its
 * replies. Each row of terminalCases names a run kind, a setup that scripts the terminal and may
 * edit the profile, the terminal actions expected in order, the final messages the commander must
 * hear and a status line that must appear. sequences builds a Fixture, applies the setup, makes
 * the dialer through DialerFactory, drives it, and then checks requests, messages, threads and
 * password leaks. theRequestBytes pins one exchange byte for byte. The parser tests feed reply
 * bytes straight to StatusParser and SettingsParser.
 */
#include "fakes/FakeDialerCommander.h"
#include "fakes/FakeSoapTerminal.h"
#include "link/DialerFactory.h"
#include "link/KestrelParsers.h"
#include "link/KestrelSoapClient.h"
#include "link/ipDialKestrel.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <functional>

namespace {

// One poll pause is 10 ms; the status deadline 12 s, long enough that a
// loaded machine never runs out of it in a row that is not about it.
constexpr double kScale = 0.01;
// Deadlines are scaled separately from poll pauses, so a deadline can stay long while polling
// stays fast.
constexpr double kDeadlineScale = 0.1;
const QString kPassword = QStringLiteral("terminal-pw");
const QString kRelay = QStringLiteral("127.0.0.1-4433-all;all-3119-all;all-3120-all;all-3121-all;all-1080-all");

// Chooses which calls sequences makes on the dialer; see the switch there.
enum class Run { Dial, Status, DialThenHangUp, ShutdownLogon, CancelDuringPoll, HangUpDuringDial };

struct TerminalCase
{
    Run run = Run::Dial;
    // Runs before the dialer is made, so it can change both what the terminal answers and what the
    // dialer is configured with. An empty function leaves the default script and profile.
    std::function<void(FakeSoapTerminalScript &, QVariantMap &)> setup;
    // The actions the terminal saw; "getStatus+" stands for one or more.
    QStringList actions;
    // The final messages the commander must have received, compared as a whole list in order.
    QStringList endings;
    QString line; // a status line that must be there
};

// Built afresh on each call. QMap sorts the names, so the data rows run in alphabetical order.
QMap<QString, TerminalCase> terminalCases()
{
    const QStringList established{"established"};
    const QStringList closed{"closed"};
    const QString on = QStringLiteral("performTask(1)");
    const QString off = QStringLiteral("performTask(0)");
    const QString polls = QStringLiteral("getStatus+");
    QMap<QString, TerminalCase> c;
    // With the default script, a dial is performTask(1) followed by three status polls, and it
    // ends "established".
    c["dial to connected"] = {Run::Dial, {}, {on, "getStatus", "getStatus", "getStatus"}, established,
                              "connection status: CONNECTED"};
    // afterOn scripts the states the terminal reports after it is switched on. Here the second
    // poll already reports the link as not connected.
    c["dial, terminal answers not connected"] = {Run::Dial, [](auto &s, auto &) { s.afterOn = {1, 0}; },
                                                 {on, "getStatus", "getStatus"}, closed,
                                                 "connection status: NOT CONNECTED"};
    c["dial with the number overridden"] = {Run::Dial, [](auto &, QVariantMap &p) { p["dialNumberOverridden"] = true; },
                                            {"setSettings", on, "getStatus", "getStatus", "getStatus"}, established,
                                            "overriding phone: 008816"};
    // The terminal keeps reporting the one state, so the dial's deadline passes. The dialer sends
    // performTask(0), polls again, and ends "closed".
    c["dial, stays connecting past the deadline"] = {Run::Dial, [](auto &s, auto &) { s.afterOn = {1}; },
                                                     {on, polls, off, polls}, closed,
                                                     "The terminal did not connect in time, hanging up now!"};
    // Switched on, the terminal says it is connecting and then answers no
    // more: the call may come up all the same, so the dial switches it off,
    // and as nothing confirms that, it ends as an unconfirmed hang-up does.
    c["dial, terminal falls silent while connecting"] = {
        Run::Dial, [](auto &s, auto &) { s.afterOn = {1}; s.answeredRequests = 2; },
        {on, "getStatus+", "performTask(0)+", polls}, QStringList{"status -2 0"},
        "The terminal stopped answering while connecting, hanging up now!"};
    // The terminal stays in one state after switching on, so polling lasts long enough for the
    // test to cancel or hang up in the middle of it.
    c["dial cancelled during the poll"] = {Run::CancelDuringPoll, [](auto &s, auto &) { s.afterOn = {2}; },
                                           {on, polls, off, polls}, closed, "Cancelling connection..."};
    c["hang-up asked for during the dial"] = {Run::HangUpDuringDial, [](auto &s, auto &) { s.afterOn = {2}; },
                                              {on, polls, off, polls}, closed, "hanging up now"};
    // A SOAP fault and an HTTP 500 each end the dial after a single status request. Only the 500
    // case is checked for the -2 response line.
    c["dial, SOAP fault"] = {Run::Dial, [](auto &s, auto &) { s.soapFaultFor = {"getStatus"}; }, {on, "getStatus"},
                             closed, "connection status: NOT CONNECTED"};
    c["dial, HTTP 500"] = {Run::Dial, [](auto &s, auto &) { s.http500For = {"getStatus"}; }, {on, "getStatus"},
                           closed, "got connection status response: -2"};
    // The HTTP client may send the request once more on a fresh connection.
    c["dial, connection closed without a reply"] = {Run::Dial, [](auto &s, auto &) { s.closeFor = {"getStatus"}; },
                                                    {on, polls}, closed, "got connection status response: -2"};
    // The terminal refuses the wrong credentials, so the only status request yields -2 and the
    // dial ends "closed".
    c["dial, password refused"] = {Run::Dial, [](auto &s, auto &) { s.password = "other"; }, {on, "getStatus"},
                                   closed, "got connection status response: -2"};
    // The password is given as DevicePassword and holds every XML special character. The terminal
    // compares what it receives, so the dialer must escape it in the body and the round trip must
    // restore it exactly.
    c["dial, password with & and < arrives intact"] = {Run::Dial,
                                                       [](auto &s, QVariantMap &p) {
                                                           s.password = "a&b<c>'d\"";
                                                           p["DevicePassword"] = "a&b<c>'d\"";
                                                       },
                                                       {on, "getStatus", "getStatus", "getStatus"}, established, {}};
    // The profile also holds "password" from the Fixture. This row checks that requests carry
    // DevicePassword instead.
    c["dial, the typed password wins"] = {Run::Dial,
                                          [](auto &s, QVariantMap &p) {
                                              s.password = "typed";
                                              p["DevicePassword"] = "typed";
                                          },
                                          {on, "getStatus", "getStatus", "getStatus"}, established, {}};
    c["dial, prefixed reply elements"] = {Run::Dial, [](auto &s, auto &) { s.prefixedElements = true; },
                                          {on, "getStatus", "getStatus", "getStatus"}, established, {}};
    // A hang-up after a good dial sends performTask(0) and two more polls. The commander then
    // hears "closed" after "established".
    c["hang-up confirmed"] = {Run::DialThenHangUp, {}, {on, "getStatus", "getStatus", "getStatus", off, "getStatus",
                                                        "getStatus"},
                              QStringList{"established", "closed"}, "hanging up now"};
    // afterOff keeps reporting the state the terminal had before switching off. The dialer polls
    // until it gives up, reports "status 2 1", and tells the user to switch off by hand.
    c["hang-up not confirmed"] = {Run::DialThenHangUp, [](auto &s, auto &) { s.afterOff = {4}; },
                                  {on, "getStatus", "getStatus", "getStatus", off, polls},
                                  QStringList{"established", "status 2 1"},
                                  "The terminal did not drop the connection; turn it off manually"};
    // One unusable reply after switching off is enough to stop polling and report failure.
    c["hang-up, no usable answer afterwards"] = {Run::DialThenHangUp, [](auto &s, auto &) { s.afterOff = {-2}; },
                                                 {on, "getStatus", "getStatus", "getStatus", off, "getStatus"},
                                                 QStringList{"established", "status -2 0"},
                                                 "The terminal did not drop the connection; turn it off manually"};
    // With the shutdown flag set, logon switches off instead of dialing: no performTask(1) appears
    // at all.
    c["hang-up through the shutdown log-on"] = {Run::ShutdownLogon, [](auto &s, auto &) { s.states = {4}; },
                                                {off, "getStatus", "getStatus"}, closed, {}};
    // A status run sends one getStatus per state read. Terminal state 4 is reported as "status 2
    // 1".
    c["status: up"] = {Run::Status, [](auto &s, auto &) { s.states = {4}; }, {"getStatus"},
                       QStringList{"status 2 1"}, {}};
    c["status: down"] = {Run::Status, {}, {"getStatus"}, QStringList{"status 0 1"}, {}};
    // The states 5, 2 and 0 are polled in turn until the terminal settles, so exactly three
    // requests are made before "status 0 1".
    c["status: settles after connecting"] = {Run::Status, [](auto &s, auto &) { s.states = {5, 2, 0}; },
                                             {"getStatus", "getStatus", "getStatus"}, QStringList{"status 0 1"}, {}};
    c["status: SOAP fault"] = {Run::Status, [](auto &s, auto &) { s.soapFaultFor = {"getStatus"}; }, {"getStatus"},
                               QStringList{"status -2 0"}, {}};
    c["status: password refused"] = {Run::Status, [](auto &s, auto &) { s.password = "other"; }, {"getStatus"},
                                     QStringList{"status -2 0"}, {}};
    return c;
}

// Walks the seen actions in step with the expected ones. A plain entry matches exactly one action.
// An entry ending in '+' needs at least one match and then greedily takes every following equal
// action. All seen actions must be used up. Example: seen [on, getStatus, getStatus, off] against
// [on, getStatus+, off] moves i 0→1→3→4, which equals size, so it matches; one more trailing
// getStatus would leave i at 4 of 5 and fail.
bool actionsMatch(const QStringList &seen, const QStringList &expected)
{
    qsizetype i = 0;
    for (const QString &e : expected) {
        if (e.endsWith('+')) {
            const QString action = e.chopped(1);
            if (i >= seen.size() || seen[i] != action)
                return false;
            while (i < seen.size() && seen[i] == action)
                ++i;
        } else if (i >= seen.size() || seen[i++] != e) {
            return false;
        }
    }
    return i == seen.size();
}

// Records on which thread each message came.
struct ThreadCheckingCommander : FakeDialerCommander
{
    std::atomic<int> onMainThread{0};
    void note()
    {
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            ++onMainThread;
    }
    void addStringToStatus(const QString &line) override
    {
        note();
        FakeDialerCommander::addStringToStatus(line);
    }
    bool isCancelled() override
    {
        note();
        return FakeDialerCommander::isCancelled();
    }
};

// Each test gets its own terminal, commander and profile. The profile points "ipdialno" at the
// fake terminal's listening port, and a case's setup may edit the profile until makeDialer reads
// it.
struct Fixture
{
    FakeSoapTerminal terminal;
    std::shared_ptr<ThreadCheckingCommander> commander = std::make_shared<ThreadCheckingCommander>();
    QVariantMap profile;
    std::shared_ptr<ipDialBase> dialer;

    Fixture()
    {
        QVERIFY(terminal.listen());
        profile = {{"index", 4},
                   {"ipproto", "kestrel"},
                   {"ipdialno", QStringLiteral("127.0.0.1:%1").arg(terminal.port())},
                   {"ipdialport", "80"},
                   {"ipconto", "60"},
                   {"dialno", "008816"},
                   {"password", kPassword}};
    }

    // Reads the profile at call time, so every profile edit must come before this. The relay host
    // and port set here are the start of kRelay.
    void makeDialer()
    {
        DialerEnvironment env;
        env.timing = Timing{kScale, kDeadlineScale};
        env.showDiagnostics = true;
        env.relayHost = QStringLiteral("127.0.0.1");
        env.relayPort = 4433;
        // Only the dialer is kept, so the profile must yield a Dialer choice for the commander to
        // be set.
        dialer = DialerFactory::make(DialerProfile::fromSettings(profile), env).dialer;
        dialer->setCommander(commander);
    }

    void logon() { dialer->logon(QStringLiteral("127.0.0.1"), 80); }

    // Waits for the commander to collect count final messages. The terminal's request count is
    // passed to the fake's wait as well.
    bool waitForEndings(int count)
    {
        return commander->waitForEndings(count, 100, [&] { return terminal.requests().size(); });
    }
};

} // namespace

class TestKestrelDialer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every case runs against the fake terminal and is held to the same
    // rules: each request is the service's text byte for byte with the right
    // headers, the actions come in this order, the commander hears exactly
    // these final messages, nothing runs on the main thread and no status
    // line holds the password.
    void sequences_data()
    {
        QTest::addColumn<QString>("name");
        for (const QString &name : terminalCases().keys())
            QTest::newRow(qPrintable(name)) << name;
    }

    void sequences()
    {
        QFETCH(QString, name);
        const TerminalCase c = terminalCases().value(name);
        Fixture f;
        FakeSoapTerminalScript script;
        // The setup runs before setScript and makeDialer because both read what it edits.
        if (c.setup)
            c.setup(script, f.profile);
        f.terminal.setScript(script);
        f.makeDialer();
        switch (c.run) {
        case Run::Dial:
        case Run::DialThenHangUp:
        case Run::CancelDuringPoll:
        case Run::HangUpDuringDial:
            f.logon();
            break;
        case Run::Status:
            f.dialer->getStatus(QStringLiteral("127.0.0.1"), 80);
            break;
        case Run::ShutdownLogon:
            f.dialer->setShutdownConnection(true);
            f.logon();
            break;
        }
        // The hang-up waits for "established" first, so it acts on a connection that is up, and
        // the first ending is checked on its own.
        if (c.run == Run::DialThenHangUp) {
            QVERIFY(f.waitForEndings(1));
            QCOMPARE(f.commander->endings(), QStringList{"established"});
            f.dialer->HangUp();
        }
        if (c.run == Run::CancelDuringPoll || c.run == Run::HangUpDuringDial) {
            // At least three status polls must have happened before the cancel or hang-up, so it
            // lands inside the poll loop rather than before it.
            QTRY_VERIFY_WITH_TIMEOUT(f.terminal.actions().count("getStatus") >= 3, 30000);
            if (c.run == Run::CancelDuringPoll)
                f.commander->setCancelled(true);
            else
                f.dialer->HangUp();
        }
        // On failure the message lists the endings that did arrive.
        QVERIFY2(f.waitForEndings(int(c.endings.size())), qPrintable(f.commander->endings().join('|')));
        QCOMPARE(f.commander->endings(), c.endings);
        QVERIFY2(actionsMatch(f.terminal.actions(), c.actions), qPrintable(f.terminal.actions().join(' ')));
        QCOMPARE(f.terminal.violations(), QStringList());
        const QString password = script.password;
        for (const FakeSoapRequest &r : f.terminal.requests()) {
            QCOMPARE(r.user, QStringLiteral("guest"));
            // Every request must carry DevicePassword when the case set one, and kPassword
            // otherwise.
            QCOMPARE(r.password, f.profile.value("DevicePassword", kPassword).toString());
            if (r.action == QLatin1String("performTask"))
                QCOMPARE(r.firewall, kRelay);
            if (r.action == QLatin1String("setSettings"))
                QCOMPARE(r.number, QStringLiteral("008816"));
        }
        if (!c.line.isEmpty())
            QVERIFY2(f.commander->hasLineStartingWith(c.line), qPrintable(f.commander->lines().join('|')));
        // The password the terminal expects must never appear in any status line.
        for (const QString &line : f.commander->lines())
            QVERIFY2(!line.contains(password), qPrintable(line));
        QCOMPARE(f.commander->onMainThread.load(), 0);
        // Every dialer of this kind reports the same fixed queue name.
        QCOMPARE(f.dialer->queueName(), QStringLiteral("com.harbrookline.controlQueueKestrel"));
    }

    // The whole request, byte for byte, with the values escaped.
    void theRequestBytes()
    {
        Fixture f;
        FakeSoapTerminalScript script;
        // The ampersand and less-than must appear escaped in each body. The overridden number
        // makes setSettings the first request, ahead of performTask and getStatus.
        script.password = "p&<w";
        f.profile["DevicePassword"] = script.password;
        f.profile["dialNumberOverridden"] = true;
        f.terminal.setScript(script);
        f.makeDialer();
        f.logon();
        QVERIFY(f.waitForEndings(1));
        const QList<FakeSoapRequest> requests = f.terminal.requests();
        // By the time of the first ending, at least setSettings, performTask and one status poll
        // have been sent.
        QVERIFY(requests.size() >= 3);
        QCOMPARE(requests[0].body, FakeSoapTerminal::expectedRequest("setSettings", {"guest", "p&amp;&lt;w", "008816"}));
        QCOMPARE(requests[1].body, FakeSoapTerminal::expectedRequest("performTask", {"guest", "p&amp;&lt;w", "1", kRelay}));
        QCOMPARE(requests[2].body, FakeSoapTerminal::expectedRequest("getStatus", {"guest", "p&amp;&lt;w"}));
        QCOMPARE(requests[2].headers.value("soapaction"), QByteArray("http://192.168.128.100/sdk/getStatus"));
        QCOMPARE(requests[2].headers.value("content-type"), QByteArray("text/xml"));
        QCOMPARE(requests[2].headers.value("content-language"), QByteArray("en-US"));
        // The closing of the body is pinned, whitespace included, because the comparison is byte
        // for byte.
        QVERIFY(requests[2].body.endsWith("</sdk:getStatus>\n\n   </soapenv:Body>\n</soapenv:Envelope>"));
    }

    // The status is the value paired with the "Internet connection status" name. The parser must
    // see through namespace prefixes, blanks, character references and CDATA. If no such name is
    // present the result is 0. A non-empty error element, a SOAP fault or bytes that are not XML
    // give -2, while an empty error element is ignored.
    void statusReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        const QByteArray head = "<E xmlns:x=\"urn:x\"><B>";
        const QByteArray tail = "</B></E>";
        QTest::newRow("plain") << head + "<name>Internet connection status</name><value>4</value>" + tail << 4;
        QTest::newRow("prefixed") << head + "<x:name>Internet connection status</x:name><x:value>2</x:value>" + tail << 2;
        QTest::newRow("blanks around the value") << head + "<name>Internet connection status</name><value> 4 </value>" + tail << 4;
        QTest::newRow("value as a character reference") << head + "<name>Internet connection status</name><value>&#52;</value>" + tail << 4;
        QTest::newRow("name split by an entity") << head + "<name>Internet connection&#32;status</name><value>5</value>" + tail << 5;
        QTest::newRow("CDATA value") << head + "<name>Internet connection status</name><value><![CDATA[6]]></value>" + tail << 6;
        QTest::newRow("other values only") << head + "<name>active call</name><value>4</value>" + tail << 0;
        QTest::newRow("error element") << head + "<error>denied</error>" + tail << -2;
        QTest::newRow("empty error element") << head + "<error/><name>Internet connection status</name><value>4</value>" + tail << 4;
        QTest::newRow("SOAP fault") << QByteArray("<s:Envelope xmlns:s=\"urn:s\"><s:Body><s:Fault><faultstring>x</faultstring></s:Fault></s:Body></s:Envelope>") << -2;
        QTest::newRow("not XML") << QByteArray("<html><body>oops") << -2;
    }

    void statusReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        QCOMPARE(StatusParser::response(reply), status);
    }

    // The result is the trimmed text of each non-empty error element. A reply with no error
    // elements gives an empty list.
    void settingsReplyErrors()
    {
        QCOMPARE(SettingsParser::response("<r><error> bad number </error><error/></r>"), QStringList{"bad number"});
        QCOMPARE(SettingsParser::response("<r><result>ok</result></r>"), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestKestrelDialer)
#include "tst_kestreldialer.moc"
