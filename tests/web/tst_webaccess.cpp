// The web access screen: the proxy test and its help text, an attempt over a
// direct link and through a dialer against the fake relay, the hand-off
// warning and the browser, cancel while dialing and while checking, and the
// link kept (or hung up to the end) as each outcome needs.

#include "fakes/FakeAtDevice.h"
#include "fakes/FakeDialer.h"
#include "fakes/FakeRelay.h"
#include "fakes/FakeSystemProxySource.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "screens/web/webCommanderiPhone.h"
#include "link/DialerFactory.h"
#include "session/LinkKeeper.h"
#include "support/FakeReachability.h"
#include "support/FakeUrlOpener.h"
#include "support/Screenshots.h"
#include "support/UiProbe.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/MainWindow.h"
#include "ui/NavigationController.h"
#include "ui/Popover.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The one account the relay knows; the login line checked in grantHandsOverToTheBrowser shows both
// sent as typed.
const QString kUser = QStringLiteral("sailor");
const QString kPassword = QStringLiteral("pw0rd");
// The address the dialer profile dials, and a host the reachability fake answers for.
const QString kDevice = QStringLiteral("192.168.0.1");
// Passed as Timing{kFast} both to the screen and to the dialer environment in services().
constexpr double kFast = 0.01;
// How long a test waits for what the screen and the relay do. A wait ends as
// soon as its event comes; on two cores that other work keeps busy, a dial
// and a scaled read time-out together have taken over 30 s.
constexpr int kEventDeadlineMs = 120000;
// The hang-up length in milliseconds, handed to the dialer factory.
constexpr int kHangUpMs = 150;

// Direct uses profile index 0 with no dialer; Dialer uses index 2 with an AT link to kDevice on
// port 23.
enum class Link { Direct, Dialer };

// Every test builds its own instance, so settings, relay accounts and the dialer record start
// fresh.
struct Fixture
{
    explicit Fixture(Link link = Link::Direct, Idiom idiom = Idiom::Phone,
                     FakeDialer::Script script = FakeDialer::Script::LinkUp)
        : defaults(dir.filePath(QStringLiteral("defaults.plist")))
        , bundle({QStringLiteral(QUILLON_RESOURCE_DIR)},
                 {{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("2.1")}})
        , urlOpener({QStringLiteral("http")})
        , proxySource(std::make_shared<FakeSystemProxySource>(
              SystemProxySettings{true, QStringLiteral("proxy1.example"), 3119}))
        , reachability(std::make_shared<FakeReachability>())
        , keeper(std::make_shared<LinkKeeper>())
        , dialerRecord(std::make_shared<FakeDialer::Record>())
        , window(idiom)
        , idiom(idiom)
    {
        // The relay listens first, so its port is known when serverSettings is written below.
        relay.listen();
        relay.addAccount(kUser, kPassword);
        QVariantMap settings{{QStringLiteral("ipxferto"), 30}, {QStringLiteral("ipconto"), 20}};
        // The index picks the connection type the screen reads; the dialer type also needs
        // protocol, number and port.
        if (link == Link::Direct) {
            settings.insert(QStringLiteral("index"), 0);
        } else {
            settings.insert(QStringLiteral("index"), 2);
            settings.insert(QStringLiteral("ipproto"), QStringLiteral("at"));
            settings.insert(QStringLiteral("ipdialno"), kDevice);
            settings.insert(QStringLiteral("ipdialport"), 23);
        }
        setProfile(QStringLiteral("Satellite phone"), settings);
        // The screen finds the relay through these settings. The port is written as a string here,
        // and as an int in everyWayAnAttemptEnds.
        defaults.set(QStringLiteral("serverSettings"),
                     QVariantMap{{QStringLiteral("ipaddress"), QStringLiteral("127.0.0.1")},
                                 {QStringLiteral("port"), QString::number(relay.port())}});
        // Both hosts are reachable by default; everyWayAnAttemptEnds turns one off for its "no
        // internet" and "no device" rows.
        reachability->set(QStringLiteral("127.0.0.1"), true);
        reachability->set(kDevice, true);
        // The relay's proxy list. The check accepts a key of QWEB as well as a value (rows "key,
        // 3121" and "value, 3119"), and the help text names the values.
        PropertyList::write(netPlist(), QVariantMap{{QStringLiteral("QWEB"),
                                                      QVariantMap{{QStringLiteral("Europe"), QStringLiteral("proxy1.example")},
                                                                  {QStringLiteral("Americas"),
                                                                   QStringLiteral("proxy2.example")}}}});
        // Built once here; refusalOverADeviceThatKeepsTheCallUp replaces it with the real factory
        // before calling open().
        dialerFactory = FakeDialer::factory(script, 30, kHangUpMs, dialerRecord);
    }

    // Writes the active profile under connectionSettings; proxyTest calls it again to swap in its
    // own profile.
    void setProfile(const QString &name, const QVariantMap &settings)
    {
        defaults.set(QStringLiteral("connectionSettings"),
                     QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("settings"), settings}});
    }

    QString netPlist() const { return dir.filePath(QStringLiteral("Net.plist")); }

    // The account's password as the screen reads it; empty when none is saved.
    QString password = kPassword;

    // Built anew each time open() runs, so fields changed before open, such as dialerFactory, take
    // effect. The lambdas read password and netPlist through this at call time.
    WebScreenServices services()
    {
        WebScreenServices s{defaults,
                            bundle,
                            Timing{kFast},
                            notifications,
                            urlOpener,
                            proxySource,
                            {{defaults, bundle, Timing{kFast}, std::make_shared<FirewallFlag>()},
                             reachability,
                             dialerFactory,
                             [this] { return !password.isEmpty(); }},
                            keeper};
        s.netPlistPath = [this] { return netPlist(); };
        s.accountEmail = [] { return kUser; };
        s.password = [this] { return password; };
        // Counts closes and dismisses the tablet popover when one is shown.
        s.closePopover = [this] {
            ++popoverClosed;
            if (popover)
                popover->dismiss(false);
        };
        s.isTablet = idiom == Idiom::Tablet;
        return s;
    }

    // Opens the screen as the home screen does and waits for its proxy test.
    webCommanderiPhone *open() { return open(true); }

    // On a tablet, a plain view controller becomes the root and the screen is shown in a popover
    // anchored in the window. On a phone, the screen's navigation controller becomes the root. A
    // proxy test still unanswered at the deadline only logs a warning, so callers check
    // proxyTestDone themselves.
    webCommanderiPhone *open(bool waitForProxyTest)
    {
        screen = new webCommanderiPhone(services());
        auto *navigation = new NavigationController(screen);
        if (idiom == Idiom::Tablet) {
            window.setRootViewController(new NavigationController(new ViewController));
            window.show();
            popover = new Popover(navigation);
            popover->setContentSize(QSize(500, 600));
            popover->presentFromRect(QRect(400, 300, 100, 40), &window, false);
        } else {
            window.setRootViewController(navigation);
            window.show();
        }
        screen->loadViewIfNeeded();
        // screen is a QPointer, so the predicate yields false instead of dereferencing a deleted
        // screen.
        if (waitForProxyTest && !QTest::qWaitFor([&] { return screen && screen->proxyTestDone(); }, kEventDeadlineMs))
            qWarning("the proxy test did not answer");
        return screen;
    }

    // Waits both for the state and for the relay's last conversation to end, so checks on
    // transcripts see the whole exchange.
    bool connectAndWait(int verdictState)
    {
        screen->connectButton()->trigger();
        return QTest::qWaitFor([&] { return screen && screen->state() == verdictState && !relayBusy(); }, kEventDeadlineMs);
    }

    bool relayBusy() const
    {
        const QList<FakeRelayTranscript> transcripts = relay.transcripts();
        // No transcript yet also counts as busy, so a wait on this needs the relay to have been
        // contacted.
        return transcripts.isEmpty() || !transcripts.last().finished;
    }

    QStringList dialerEvents() const { return FakeDialer::events(dialerRecord); }

    // statusText() keeps the log even while this view shows the help text in its place, as
    // proxyTest checks.
    QString viewText() const { return screen->statusTextView()->toPlainText(); }

    // Declared before defaults, which takes its file path from it; members are built in
    // declaration order.
    QTemporaryDir dir;
    UserDefaults defaults;
    Bundle bundle;
    NotificationCenter notifications;
    // The desktop has a browser for web addresses.
    FakeUrlOpener urlOpener{{QStringLiteral("http")}};
    std::shared_ptr<FakeSystemProxySource> proxySource;
    std::shared_ptr<FakeReachability> reachability;
    std::shared_ptr<LinkKeeper> keeper;
    std::shared_ptr<FakeDialer::Record> dialerRecord;
    // Chooses the dialer for a profile; services() passes it on when the screen is built.
    std::function<DialerChoice(const DialerProfile &, const DialerEnvironment &)> dialerFactory;
    FakeRelay relay;
    MainWindow window;
    QPointer<Popover> popover;
    QPointer<webCommanderiPhone> screen;
    Idiom idiom;
    // Incremented by the closePopover service.
    int popoverClosed = 0;
};

// Each wanted event must be found after the previous match. For events logon, link up, disconnect,
// released and wanted logon, disconnect, the search finds index 0, then searches from 1, finds 2,
// and returns true. Other events may lie between the matches, and a repeated wanted event needs a
// second occurrence.
bool inOrder(const QStringList &events, const QStringList &wanted)
{
    qsizetype from = 0;
    for (const QString &event : wanted) {
        from = events.indexOf(event, from);
        if (from < 0)
            return false;
        ++from;
    }
    return true;
}

// Between the start of the hang-up and its completion nothing cut the
// device connection.
bool hungUpToTheEnd(const QStringList &events)
{
    // Only the first occurrences count. For hangup started, disconnect, hangup completed, mid(0,
    // 2) holds disconnect, so the result is false. A missing completion gives -1, which is less
    // than started, so the result is also false.
    const qsizetype started = events.indexOf(QStringLiteral("hangup started"));
    const qsizetype completed = events.indexOf(QStringLiteral("hangup completed"));
    if (started < 0 || completed < started)
        return false;
    return !events.contains(QStringLiteral("hangup aborted"))
           && !events.mid(started, completed - started).contains(QStringLiteral("disconnect"));
}

} // namespace

// Lets addColumn and QFETCH carry SystemProxySettings in the data tables.
Q_DECLARE_METATYPE(SystemProxySettings)

class tst_WebAccess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void proxyTest_data();
    void proxyTest();
    void saysWhatItWaitsForBeforeTheProxyTestAnswers_data();
    void saysWhatItWaitsForBeforeTheProxyTestAnswers();
    void grantHandsOverToTheBrowser_data();
    void grantHandsOverToTheBrowser();
    void browserThatCannotOpenIsReported_data();
    void browserThatCannotOpenIsReported();
    void grantWithWarningHiddenOpensAtOnce();
    void enteringBackgroundDismissesTheWarning();
    void grantThroughDialerLeavesTheLinkUp();
    void refusalsHangUpToTheEnd_data();
    void refusalsHangUpToTheEnd();
    void everyWayAnAttemptEnds_data();
    void everyWayAnAttemptEnds();
    void refusalOverADeviceThatKeepsTheCallUp();
    void cancelWhileDialingHandsTheLinkToTheKeeper();
    void cancelWhileChecking();
    void closingThePopoverHangsUp();
    void connectTwiceStartsOneAttempt();
    void screenshots_data();
    void screenshots();
};

// Each row gives the profile, whether review mode is on, whether an Opera scheme is registered,
// the system proxy, whether the check passes, and a text the log must contain.
void tst_WebAccess::proxyTest_data()
{
    QTest::addColumn<QString>("profileName");
    QTest::addColumn<bool>("reviewMode");
    QTest::addColumn<bool>("operaInstalled");
    QTest::addColumn<SystemProxySettings>("proxy");
    QTest::addColumn<bool>("passes");
    QTest::addColumn<QString>("logged");

    const QString sat = QStringLiteral("Satellite phone");
    const QString luma = QStringLiteral("Terminal LUMA! 2");
    // Builds SystemProxySettings from the enabled flag, the host and the port.
    auto proxy = [](bool on, const char *host, qint64 port) { return SystemProxySettings{on, host, port}; };
    QTest::newRow("disabled") << sat << false << false << proxy(false, "proxy1.example", 3119) << false
                              << "proxy check failed, HTTP proxies are not turned on.";
    QTest::newRow("value, 3119") << sat << false << false << proxy(true, "proxy1.example", 3119) << true
                                 << "proxy check succeeded";
    // Blanks around the host are ignored, and port 3120 is accepted.
    QTest::newRow("value with blanks") << sat << false << false << proxy(true, "  proxy2.example ", 3120) << true
                                       << "proxy check succeeded";
    QTest::newRow("key, 3121") << sat << false << false << proxy(true, "Europe", 3121) << true
                               << "proxy check succeeded";
    // Host matching is case-sensitive: the upper-case host fails with a message naming both known
    // hosts.
    QTest::newRow("other case") << sat << false << false << proxy(true, "PROXY1.example", 3119) << false
                                << "The proxy server is currently set to PROXY1.example, it should be "
                                   "proxy2.example or proxy1.example";
    QTest::newRow("unknown host") << sat << false << false << proxy(true, "proxy.elsewhere", 3119) << false
                                  << "The Proxy Server is not set correctly in the Settings application";
    // Ports 3118 and 8080 get a message naming the port that is set, while 3122 gets the general
    // one; only 3119 to 3121 pass.
    QTest::newRow("3118") << sat << false << false << proxy(true, "proxy1.example", 3118) << false
                          << "The port is currently set to 3118, it should be either 3119, 3120, or 3121";
    QTest::newRow("3122") << sat << false << false << proxy(true, "proxy1.example", 3122) << false
                          << "The Proxy Port is not set correctly in the Settings application";
    QTest::newRow("8080") << sat << false << false << proxy(true, "proxy1.example", 8080) << false
                          << "The port is currently set to 8080, it should be either 3119, 3120, or 3121";
    // Review mode passes even with proxies off.
    QTest::newRow("review mode") << sat << true << false << proxy(false, "", 0) << true
                                 << "Review account: the web proxy settings are not checked.";
    QTest::newRow("terminal, browser there") << luma << false << true << proxy(false, "", 0) << true
                                             << "Tap 'Connect' to begin the web configuration process";
    // An empty expected text is contained in any log, so this row checks only that the check
    // fails.
    QTest::newRow("terminal, no browser") << luma << false << false << proxy(true, "proxy1.example", 3119) << false
                                          << "";
}

void tst_WebAccess::proxyTest()
{
    QFETCH(QString, profileName);
    QFETCH(bool, reviewMode);
    QFETCH(bool, operaInstalled);
    QFETCH(SystemProxySettings, proxy);
    QFETCH(bool, passes);
    QFETCH(QString, logged);

    Fixture f;
    // Replaces the profile with one that has only index 0 and the row's name.
    f.setProfile(profileName, {{QStringLiteral("index"), 0}});
    if (reviewMode)
        f.defaults.set(QStringLiteral("AppleTestUser"), true);
    if (operaInstalled)
        f.urlOpener = FakeUrlOpener({QStringLiteral("http"), QStringLiteral("opera-http")});
    f.proxySource->set(proxy);
    webCommanderiPhone *screen = f.open();
    QVERIFY(screen->proxyTestDone());

    QCOMPARE(screen->connectButton()->isEnabled(), passes);
    QCOMPARE(screen->showingConfigText(), !passes);
    QVERIFY2(screen->statusText().contains(logged), qPrintable(screen->statusText()));
    // Only what was done is told: no check is called a success unless it ran.
    if (reviewMode || profileName.contains("LUMA!"))
        QVERIFY2(!screen->statusText().contains("proxy check"), qPrintable(screen->statusText()));
    // The waiting placeholder is gone once the test has answered.
    QVERIFY(screen->statusTextView()->placeholderText().isEmpty());
    if (passes) {
        QVERIFY(f.viewText().contains("Tap 'Connect' to begin the web configuration process"));
        return;
    }
    // The help text with the relay's proxies replaces the log.
    const bool luma = profileName.contains("LUMA!");
    QVERIFY(!f.viewText().contains("proxy check"));
    QVERIFY(f.viewText().contains(luma ? "Opera Mini" : "proxy2.example or proxy1.example"));
    // No unfilled %@ is left in the help text.
    QVERIFY(!f.viewText().contains("%@"));
    // Connect stays off for the life of the screen.
    screen->connectButton()->trigger();
    QCOMPARE(screen->state(), int(webCommanderiPhone::Idle));
    QVERIFY(f.relay.transcripts().isEmpty());
}

// A proxy query can take a while; until it answers, the screen says what
// it waits for rather than showing an empty page, on either layout.
void tst_WebAccess::saysWhatItWaitsForBeforeTheProxyTestAnswers_data()
{
    // proxyRight picks between a setting the check accepts and one it refuses.
    QTest::addColumn<Idiom>("idiom");
    QTest::addColumn<bool>("proxyRight");
    QTest::newRow("phone, help follows") << Idiom::Phone << false;
    QTest::newRow("phone, Connect follows") << Idiom::Phone << true;
    QTest::newRow("tablet, help follows") << Idiom::Tablet << false;
}

void tst_WebAccess::saysWhatItWaitsForBeforeTheProxyTestAnswers()
{
    QFETCH(Idiom, idiom);
    QFETCH(bool, proxyRight);
    Fixture f(Link::Direct, idiom);
    // Both host and port are wrong, so the help text follows.
    if (!proxyRight)
        f.proxySource->set({true, QStringLiteral("proxy.elsewhere"), 8080});
    // Keeps the proxy query unanswered until release().
    f.proxySource->hold();
    // A failed check must not leave the worker waiting.
    const auto releaseAtEnd = qScopeGuard([&f] { f.proxySource->release(); });
    webCommanderiPhone *screen = f.open(false);
    // Waits until the query has reached the source, so the screen is in its waiting state.
    QTRY_VERIFY_WITH_TIMEOUT(!f.proxySource->asked().isEmpty(), kEventDeadlineMs);
    QVERIFY(!screen->proxyTestDone());
    QVERIFY(screen->statusTextView()->isVisible());
    QCOMPARE(screen->statusTextView()->placeholderText(), QStringLiteral("Checking the web proxy settings…"));
    QVERIFY(!screen->connectButton()->isEnabled());

    // After the release, the placeholder goes and the view shows either Connect's prompt or the
    // help.
    f.proxySource->release();
    QTRY_VERIFY_WITH_TIMEOUT(screen->proxyTestDone(), kEventDeadlineMs);
    QVERIFY(screen->statusTextView()->placeholderText().isEmpty());
    QCOMPARE(screen->connectButton()->isEnabled(), proxyRight);
    QVERIFY(f.viewText().contains(proxyRight ? "Tap 'Connect'" : "proxy2.example or proxy1.example"));
}

void tst_WebAccess::grantHandsOverToTheBrowser_data()
{
    // Both warning buttons open the start page; only Hide Warning remembers the choice.
    QTest::addColumn<QString>("button");
    QTest::newRow("Ok") << "Ok";
    QTest::newRow("Hide Warning") << "Hide Warning";
}

void tst_WebAccess::grantHandsOverToTheBrowser()
{
    QFETCH(QString, button);
    Fixture f;
    webCommanderiPhone *screen = f.open();
    QVERIFY(f.connectAndWait(webCommanderiPhone::Granted));

    const FakeRelayTranscript transcript = f.relay.transcripts().value(0);
    // The login line carries the user, the password, and "i" followed by the bundle's short
    // version 2.1 set in the constructor; BYE follows it.
    QCOMPARE(transcript.fromClient, QByteArray("login sailor pw0rd i2.1 99 0\r\nBYE\r\n"));
    QVERIFY(screen->statusText().contains("Successfully verified web access, switching to the web"));

    UiProbe probe(&f.window);
    QVERIFY(probe.alert());
    // Nothing was dialled, so there is no link to end afterwards.
    QCOMPARE(probe.alert()->title(), QStringLiteral("Switching to your web browser"));
    QCOMPARE(probe.alert()->message(), QStringLiteral("The web opens in your web browser now."));
    QCOMPARE(probe.alertButtonTitles(), (QStringList{"Ok", "Hide Warning"}));
    // Return only acknowledges: the warning is hidden for good on purpose.
    QCOMPARE(probe.alert()->buttonTitle(probe.alert()->defaultButtonIndex()), QStringLiteral("Ok"));
    // The browser is not opened until the warning is answered.
    QVERIFY(f.urlOpener.opened.isEmpty());
    QVERIFY(probe.pressAlertButton(button));
    QTRY_COMPARE_WITH_TIMEOUT(f.urlOpener.opened, QList<QUrl>{webCommanderiPhone::startPage}, kEventDeadlineMs);
    // Only Hide Warning sets webAlertShown; grantWithWarningHiddenOpensAtOnce shows what that flag
    // does.
    QCOMPARE(f.defaults.boolean("webAlertShown"), button == "Hide Warning");
    QVERIFY(!probe.alert());
}

void tst_WebAccess::browserThatCannotOpenIsReported_data()
{
    // Whether the attempt goes through the dialer.
    QTest::addColumn<bool>("dialled");
    QTest::newRow("direct") << false;
    QTest::newRow("dialled") << true;
}

// No handler for web addresses: the screen stays and says what to do by hand,
// and where to end a dialled link.
void tst_WebAccess::browserThatCannotOpenIsReported()
{
    QFETCH(bool, dialled);
    Fixture f(dialled ? Link::Dialer : Link::Direct);
    // An opener with no schemes cannot open the start page, but the attempt is still recorded in
    // opened.
    f.urlOpener = FakeUrlOpener();
    webCommanderiPhone *screen = f.open();
    QVERIFY(f.connectAndWait(webCommanderiPhone::Granted));
    UiProbe probe(&f.window);
    QVERIFY(probe.alert());
    // Only a dialled link's warning points to the home screen control.
    QCOMPARE(probe.alert()->message().contains("Connection control on the home screen"), dialled);
    QVERIFY(probe.pressAlertButton("Ok"));
    // After Ok, the failed open raises a second alert; the retrying wait covers the time until it
    // appears.
    QTRY_VERIFY_WITH_TIMEOUT(probe.alert() && probe.alert()->title() == QStringLiteral("Browser not opened"), kEventDeadlineMs);
    QCOMPARE(f.urlOpener.opened, QList<QUrl>{webCommanderiPhone::startPage});
    const QString told = QStringLiteral("Quillon could not open your web browser. Open %1 in it yourself.")
                             .arg(webCommanderiPhone::startPage.toString());
    QVERIFY2(probe.alert()->message().startsWith(told), qPrintable(probe.alert()->message()));
    QCOMPARE(probe.alert()->message().contains("Connection control on the home screen"), dialled);
    // The same text is also written to the status log.
    QVERIFY(screen->statusText().contains(told));
    QVERIFY(probe.pressAlertButton("Ok"));
    // The QPointer is still set, so the screen was neither closed nor deleted.
    QVERIFY(screen && screen->isVisible());
}

void tst_WebAccess::grantWithWarningHiddenOpensAtOnce()
{
    Fixture f;
    // Preset as if Hide Warning had been pressed earlier, so no warning is shown.
    f.defaults.set(QStringLiteral("webAlertShown"), true);
    f.open();
    QVERIFY(f.connectAndWait(webCommanderiPhone::Granted));
    QTRY_COMPARE_WITH_TIMEOUT(f.urlOpener.opened, QList<QUrl>{webCommanderiPhone::startPage}, kEventDeadlineMs);
    QVERIFY(!UiProbe(&f.window).alert());
}

void tst_WebAccess::enteringBackgroundDismissesTheWarning()
{
    Fixture f;
    f.open();
    QVERIFY(f.connectAndWait(webCommanderiPhone::Granted));
    QVERIFY(UiProbe(&f.window).alert());
    // Posts the notification the screen listens for when the app goes to the background.
    f.notifications.post(QStringLiteral("enteringBackground"));
    QTRY_VERIFY_WITH_TIMEOUT(!UiProbe(&f.window).alert(), kEventDeadlineMs);
    // 50 ms for a late open to show up; none must, and the warning is not marked as hidden.
    QTest::qWait(50);
    QVERIFY(f.urlOpener.opened.isEmpty());
    QVERIFY(!f.defaults.boolean("webAlertShown"));
}

void tst_WebAccess::grantThroughDialerLeavesTheLinkUp()
{
    Fixture f(Link::Dialer);
    webCommanderiPhone *screen = f.open();
    QVERIFY(f.connectAndWait(webCommanderiPhone::Granted));
    // "released" marks the end of the dialer's work, so the events are read only after it.
    QTRY_VERIFY_WITH_TIMEOUT(f.dialerEvents().contains("released"), kEventDeadlineMs);
    const QStringList events = f.dialerEvents();
    // The device connection is dropped; the call is not hung up.
    QVERIFY2(inOrder(events, {"logon", "link up", "disconnect", "released"}), qPrintable(events.join(u',')));
    QVERIFY(!events.contains("hangup started"));
    QVERIFY(screen->statusText().contains("The satellite link stays up while you browse."));
    // The keeper holds nothing, because no hang-up is pending.
    QCOMPARE(f.keeper->count(), 0u);
}

void tst_WebAccess::refusalsHangUpToTheEnd_data()
{
    // fault picks how the relay misbehaves; line is a text the log must contain for that fault.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("line");
    QTest::newRow("refused") << "refused" << "failed to authenticate with the server, web proxy access is denied.";
    QTest::newRow("chk alone") << "chk" << "Failed to log on to the server: the server's answer could not be read (\"chk\")";
    QTest::newRow("silence") << "silence" << "socket error (Read Operation Timed Out), disconnecting";
    // Only the start of the socket error text is fixed for a closed connection.
    QTest::newRow("closed") << "closed" << "socket error (";
}

void tst_WebAccess::refusalsHangUpToTheEnd()
{
    QFETCH(QString, fault);
    QFETCH(QString, line);
    Fixture f(Link::Dialer);
    FakeRelayFaults faults;
    // refused: the relay denies web access; chk: the log-on is answered with "chk"; silence: login
    // is never answered; closed: the connection is closed on login.
    if (fault == "refused")
        f.relay.updateAccount(kUser, [](FakeRelayAccount &a) { a.webAccess = false; });
    else if (fault == "chk")
        faults.logonReplyOverride = "chk\r\n";
    else if (fault == "silence")
        faults.unanswered = {"login"};
    else
        faults.closedOn = {"login"};
    f.relay.setFaults(faults);
    webCommanderiPhone *screen = f.open();
    screen->connectButton()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(screen->statusText().contains(
        "cannot connect to server to verify credentials, canceling connection..."), kEventDeadlineMs);
    // The screen is Idle again and Connect is offered once the cancel line appears.
    QCOMPARE(screen->state(), int(webCommanderiPhone::Idle));
    QVERIFY(screen->connectButton()->isEnabled());
    QVERIFY2(screen->statusText().contains(line), qPrintable(screen->statusText()));

    QTRY_VERIFY_WITH_TIMEOUT(f.dialerEvents().contains("released"), kEventDeadlineMs);
    const QStringList events = f.dialerEvents();
    // The hang-up ran to completion with nothing cutting the device connection in between, and
    // "released" came after it.
    QVERIFY2(hungUpToTheEnd(events), qPrintable(events.join(u',')));
    QVERIFY(inOrder(events, {"hangup completed", "released"}));
    // The log's closing line about the phone comes once the dialer is done.
    QTRY_VERIFY_WITH_TIMEOUT(screen->statusText().contains("We are finished with the phone"), kEventDeadlineMs);
    QVERIFY(f.urlOpener.opened.isEmpty());
}

// Every way an attempt can end, with its last line in plain words (after
// the link is down where one was dialled), and Connect offered again unless
// access was granted.
void tst_WebAccess::everyWayAnAttemptEnds_data()
{
    // scenario picks the fault to set up, link is the connection type stored as an int, and ending
    // is the expected last log line.
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<int>("link");
    QTest::addColumn<QString>("ending");
    QTest::newRow("granted") << "granted" << int(Link::Direct) << "Web access granted.";
    QTest::newRow("granted over the dialled link") << "granted" << int(Link::Dialer) << "Web access granted.";
    QTest::newRow("no internet") << "no internet" << int(Link::Direct)
                                 << "Web access not granted: there is no internet connection to the relay.";
    QTest::newRow("no device") << "no device" << int(Link::Dialer)
                               << "Web access not granted: the satellite device cannot be reached.";
    QTest::newRow("link did not come up") << "no link" << int(Link::Dialer)
                                          << "Web access not granted: the satellite link did not come up.";
    QTest::newRow("no relay answered") << "no relay" << int(Link::Dialer) << "Web access not granted: no relay answered.";
    QTest::newRow("refused") << "refused" << int(Link::Dialer)
                             << "Web access not granted: the relay refused the user name or password.";
    QTest::newRow("refused, direct") << "refused" << int(Link::Direct)
                                     << "Web access not granted: the relay refused the user name or password.";
    QTest::newRow("password refused") << "bad password" << int(Link::Dialer)
                                      << "Web access not granted: the relay refused the user name or password.";
    QTest::newRow("no password saved") << "no password" << int(Link::Dialer)
                                       << "Web access not granted: no password is saved for the account.";
    QTest::newRow("password that cannot be sent") << "unsendable password" << int(Link::Dialer)
                                                  << "Web access not granted: the transfer failed.";
    QTest::newRow("link went down") << "closed" << int(Link::Dialer) << "Web access not granted: the link went down.";
    QTest::newRow("timed out") << "silence" << int(Link::Dialer) << "Web access not granted: the relay stopped answering.";
    QTest::newRow("timed out, direct") << "silence" << int(Link::Direct)
                                       << "Web access not granted: the relay stopped answering.";
}

void tst_WebAccess::everyWayAnAttemptEnds()
{
    QFETCH(QString, scenario);
    QFETCH(int, link);
    QFETCH(QString, ending);
    // Only "no link" uses the failing dialer script; every other row brings the link up.
    Fixture f(Link(link), Idiom::Phone, scenario == "no link" ? FakeDialer::Script::Fails : FakeDialer::Script::LinkUp);
    FakeRelayFaults faults;
    if (scenario == "no internet") {
        f.reachability->set(QStringLiteral("127.0.0.1"), false);
    } else if (scenario == "no device") {
        f.reachability->set(kDevice, false);
    } else if (scenario == "no relay") {
        // Listening and then closing yields a local port that nothing listens on, so no relay
        // answers there.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        f.defaults.set(QStringLiteral("serverSettings"), QVariantMap{{"ipaddress", "127.0.0.1"}, {"port", int(port)}});
    } else if (scenario == "refused") {
        f.relay.updateAccount(kUser, [](FakeRelayAccount &a) { a.webAccess = false; });
    } else if (scenario == "bad password") {
        f.relay.updateAccount(kUser, [](FakeRelayAccount &a) { a.password = QStringLiteral("another"); });
    } else if (scenario == "no password") {
        // An empty password makes the services' "password saved" check return false.
        f.password.clear();
    } else if (scenario == "unsendable password") {
        // A blank inside the password; the login line separates its fields with blanks, as
        // grantHandsOverToTheBrowser shows.
        f.password = QStringLiteral("two words");
    } else if (scenario == "closed") {
        faults.closedOn = {"login"};
    } else if (scenario == "silence") {
        faults.unanswered = {"login"};
    }
    f.relay.setFaults(faults);
    webCommanderiPhone *screen = f.open();
    screen->connectButton()->trigger();
    // Each status line ends with a newline, and the ending must be the last line.
    QTRY_VERIFY_WITH_TIMEOUT(screen->statusText().endsWith(ending + u'\n'), kEventDeadlineMs);
    // The network is blamed only where no link could be had; not for the
    // relay's answer, nor for a log-on that was not even tried.
    const bool noLink = scenario == "no internet" || scenario == "no device" || scenario == "no link";
    QVERIFY2(screen->statusText().contains(QStringLiteral("we're not connected to the network")) == noLink,
             qPrintable(screen->statusText()));
    // Without a password the relay could only refuse: no call is placed.
    if (scenario == "no password")
        QVERIFY2(f.dialerRecord->events.isEmpty() && f.relay.transcripts().isEmpty(),
                 qPrintable(f.dialerRecord->events.join(u',')));
    const bool granted = scenario == "granted";
    // Connect, offered again, says why to a screen reader.
    if (!granted) {
        QCOMPARE(screen->connectButton()->accessibleDescription(), ending);
        // ... and has the keyboard again, which Cancel beside it held meanwhile.
        QCOMPARE(QApplication::focusWidget(), screen->connectButton()->widget());
    }
    QCOMPARE(screen->state(), int(granted ? webCommanderiPhone::Granted : webCommanderiPhone::Idle));
    // After a grant, Connect stays disabled.
    QCOMPARE(screen->connectButton()->isEnabled(), !granted);
    QVERIFY(f.viewText().trimmed().endsWith(ending));
    if (!granted) {
        // Nothing comes after it once the attempt is over.
        QTRY_VERIFY_WITH_TIMEOUT(!f.relayBusy() || f.relay.transcripts().isEmpty(), kEventDeadlineMs);
        // Waits 200 ms so anything logged late shows; the ending must still be last and appear
        // only once.
        QTest::qWait(200);
        QVERIFY2(screen->statusText().endsWith(ending + u'\n'), qPrintable(screen->statusText()));
        QCOMPARE(screen->statusText().count(QStringLiteral("Web access not granted")), 1);
    }
}

// The relay refuses the check and the device, dialled through for it, does
// not confirm the hang-up: the last line and an alert say the call may still
// be up.
void tst_WebAccess::refusalOverADeviceThatKeepsTheCallUp()
{
    Fixture f(Link::Dialer);
    // An AT device on a local port, driven by the real DialerFactory, so actual AT commands go
    // over the socket.
    FakeAtDevice device;
    QVERIFY(device.listen());
    FakeAtDeviceScript script;
    // The device answers the hang-up command with ERROR, so its call stays up.
    script.replies["ATH"] = {"ERROR"};
    device.setScript(script);
    // Replaced before open(), because services() passes dialerFactory on when the screen is built.
    f.dialerFactory = DialerFactory::make;
    // A dialer profile pointed at the device's port, with the chat script and number the real
    // dialer uses.
    f.setProfile(QStringLiteral("Satellite phone"),
                 {{"index", 2}, {"ipproto", "at"}, {"ipdialno", "127.0.0.1"},
                  {"ipdialport", QString::number(device.port())}, {"ipdialchat", "ATZ OK ATD$dialno CONNECT"},
                  {"dialno", "00881612345678"}, {"ipxferto", 30}, {"ipconto", 20}});
    f.relay.updateAccount(kUser, [](FakeRelayAccount &a) { a.webAccess = false; });
    webCommanderiPhone *screen = f.open();
    const UiProbe probe(&f.window);
    screen->connectButton()->trigger();
    const QString ending = QStringLiteral(
        "Web access not granted: the relay refused the user name or password. The device did not confirm that the "
        "call ended; it may still be up and billed. Turn the device off to end it.");
    QTRY_VERIFY_WITH_TIMEOUT(screen->statusText().endsWith(ending + u'\n'), kEventDeadlineMs);
    // The hang-up command was sent and refused, so callUp is still true.
    QVERIFY(device.commands().contains("ATH0"));
    QVERIFY(device.callUp());
    QVERIFY(probe.alert());
    QCOMPARE(probe.alert()->title(), QStringLiteral("Hang-up not confirmed"));
    QVERIFY2(probe.alert()->message().contains(QStringLiteral("--> Error during disconnect; turn off the phone manually!")),
             qPrintable(probe.alert()->message()));
    QVERIFY(probe.pressAlertButton(QStringLiteral("Ok")));
    // After the alert is dismissed, the screen is Idle with Connect available.
    QCOMPARE(screen->state(), int(webCommanderiPhone::Idle));
    QVERIFY(screen->connectButton()->isEnabled());
}

void tst_WebAccess::cancelWhileDialingHandsTheLinkToTheKeeper()
{
    // NeverAnswers keeps the dial pending, so the cancel lands mid-dial.
    Fixture f(Link::Dialer, Idiom::Phone, FakeDialer::Script::NeverAnswers);
    webCommanderiPhone *screen = f.open();
    screen->connectButton()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(f.dialerEvents().contains("logon"), kEventDeadlineMs);
    QVERIFY(screen->statusText().contains("waiting for the wi-fi device to activate"));

    screen->cancel();
    QVERIFY(screen->isCancelled());
    // The screen is gone before the device has hung up.
    delete screen;
    // The keeper holds one entry while the hang-up runs, and none after it ends.
    QCOMPARE(f.keeper->count(), 1u);
    QVERIFY(!f.dialerEvents().contains("hangup completed"));

    QTRY_COMPARE_WITH_TIMEOUT(f.keeper->count(), 0u, kEventDeadlineMs);
    QTRY_VERIFY_WITH_TIMEOUT(f.dialerEvents().contains("released"), kEventDeadlineMs);
    QVERIFY2(hungUpToTheEnd(f.dialerEvents()), qPrintable(f.dialerEvents().join(u',')));
    // Cancelled before the link came up, so the relay was never contacted.
    QVERIFY(f.relay.transcripts().isEmpty());
}

void tst_WebAccess::cancelWhileChecking()
{
    Fixture f(Link::Dialer);
    FakeRelayFaults faults;
    // The relay takes the login but never answers, which keeps the screen in its check.
    faults.unanswered = {"login"};
    f.relay.setFaults(faults);
    webCommanderiPhone *screen = f.open();
    screen->connectButton()->trigger();
    // Cancels only once the login line has reached the relay.
    QTRY_VERIFY_WITH_TIMEOUT(!f.relay.transcripts().value(0).fromClient.isEmpty(), kEventDeadlineMs);

    screen->cancel();
    delete screen;
    // The check's connection is closed at once, the link hung up to its end.
    QTRY_VERIFY_WITH_TIMEOUT(f.relay.transcripts().value(0).finished, kEventDeadlineMs);
    QTRY_COMPARE_WITH_TIMEOUT(f.keeper->count(), 0u, kEventDeadlineMs);
    QTRY_VERIFY_WITH_TIMEOUT(f.dialerEvents().contains("released"), kEventDeadlineMs);
    QVERIFY2(hungUpToTheEnd(f.dialerEvents()), qPrintable(f.dialerEvents().join(u',')));
    QVERIFY(f.urlOpener.opened.isEmpty());
}

void tst_WebAccess::closingThePopoverHangsUp()
{
    Fixture f(Link::Dialer, Idiom::Tablet, FakeDialer::Script::NeverAnswers);
    webCommanderiPhone *screen = f.open();
    QVERIFY(!screen->leftBarButtonItem()); // the popover is closed by tapping outside it
    screen->connectButton()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(f.dialerEvents().contains("logon"), kEventDeadlineMs);
    // Dismissing the popover ends the attempt as cancel does; the keeper's count then returns to
    // zero after a complete hang-up.
    screen->didDismissPopover();
    delete screen;
    QTRY_COMPARE_WITH_TIMEOUT(f.keeper->count(), 0u, kEventDeadlineMs);
    QTRY_VERIFY_WITH_TIMEOUT(f.dialerEvents().contains("released"), kEventDeadlineMs);
    QVERIFY2(hungUpToTheEnd(f.dialerEvents()), qPrintable(f.dialerEvents().join(u',')));
}

void tst_WebAccess::connectTwiceStartsOneAttempt()
{
    Fixture f;
    FakeRelayFaults faults;
    faults.unanswered = {"login"};
    f.relay.setFaults(faults);
    webCommanderiPhone *screen = f.open();
    screen->connectButton()->trigger();
    // A second start while the first attempt runs keeps the state at Attempt and starts no second
    // relay conversation.
    screen->connectToWeb();
    QCOMPARE(screen->state(), int(webCommanderiPhone::Attempt));
    // The unanswered login ends the attempt, and the screen goes back to Idle.
    QTRY_VERIFY_WITH_TIMEOUT(screen->state() == webCommanderiPhone::Idle, kEventDeadlineMs);
    QCOMPARE(f.relay.transcripts().size(), 1);
}

void tst_WebAccess::screenshots_data()
{
    QTest::addColumn<Idiom>("idiom");
    QTest::newRow("phone") << Idiom::Phone;
    QTest::newRow("tablet") << Idiom::Tablet;
}

void tst_WebAccess::screenshots()
{
    // Three scenes, each in its own block, so its relay, window and settings are gone before the
    // next scene begins.
    QFETCH(Idiom, idiom);
    {
        Fixture f(Link::Direct, idiom);
        // Diagnostic messages are on for the "before" and "refused" captures.
        f.defaults.set(QStringLiteral("showDiagnosticMessages"), true);
        f.open();
        QTest::qWait(50);
        QVERIFY(Screenshots::save(&f.window, QStringLiteral("web-access-before"), idiom));
        f.relay.updateAccount(kUser, [](FakeRelayAccount &a) { a.webAccess = false; });
        f.screen->connectButton()->trigger();
        // Captures the screen once the refusal's cancel line shows.
        QTRY_VERIFY_WITH_TIMEOUT(f.screen->statusText().contains("canceling connection..."), kEventDeadlineMs);
        QTest::qWait(50);
        QVERIFY(Screenshots::save(&f.window, QStringLiteral("web-access-refused"), idiom));
    }
    {
        Fixture f(Link::Direct, idiom);
        f.open();
        QVERIFY(f.connectAndWait(webCommanderiPhone::Granted));
        QTest::qWait(50);
        QVERIFY(Screenshots::save(&f.window, QStringLiteral("web-access-granted"), idiom));
    }
    {
        Fixture f(Link::Direct, idiom);
        // A wrong proxy setting, so the help page is what gets captured.
        f.proxySource->set({true, QStringLiteral("proxy.elsewhere"), 8080});
        f.open();
        QTest::qWait(50);
        QVERIFY(Screenshots::save(&f.window, QStringLiteral("web-access-help"), idiom));
    }
}

QTEST_MAIN(tst_WebAccess)
#include "tst_webaccess.moc"
