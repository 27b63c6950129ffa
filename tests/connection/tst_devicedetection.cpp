/*
 * Qt Test suite for device detection, run two ways: DeviceScan is driven directly with a Recorder
 * delegate, and the detection screens are driven through a navigation stack. Peers opens loopback
 * fakes (a plain listener, a name server, a chat device with canned AT replies, and a silent one)
 * plus a port with no listener behind it. It then turns EntrySpec lists into the profile maps and
 * DeviceScan settings that a scan reads. Each test builds its own Peers, starts a scan, and waits
 * with QTest::qWaitFor for the finished flag or for the report to end with "done with scan.".
 * Screen tests also check how the parent or the connection type screen reacts to removals, Done
 * and Cancel.
 */
#include "connection/ConnectionFixture.h"
#include "fakes/FakeAtDevice.h"
#include "fakes/FakeDetectionTarget.h"
#include "link/DeviceScan.h"
#include "screens/connection/autoConfigViewController.h"
#include "screens/connection/connectionTypeVC.h"
#include "support/Screenshots.h"
#include "support/ShownInLayout.h"
#include "support/UiProbe.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationController.h"
#include "ui/TableView.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTest>

namespace {

// Probe timeouts of 2 s become 100 ms, the pauses between profiles 5 ms.
constexpr double kScale = 0.05;
// Upper bound in milliseconds for every qWaitFor here; a scan that never finishes fails its
// QVERIFY instead of hanging the run.
constexpr int kWaitMs = 10000;

// Where a profile built by Peers::entry points: one of the loopback fakes, the refused port, the
// name server (ipproto network, no dial address), or an at profile with no address.
enum class Target { Listener, Refused, ChatDevice, Silent, NameServer, NoAddress };

// One profile to build; an empty chat leaves ipdetectchat out of the map.
struct EntrySpec
{
    QString name;
    Target target = Target::Listener;
    QString chat;
};

// The loopback peers a scan meets.
struct Peers
{
    // Every Listener profile dials this one port, so two such profiles share an address and port.
    FakeProbeListener listener;
    // Default name server that settings hands to the scan.
    FakeProbeListener nameServer;
    FakeDetectionTarget chatDevice;
    // Accepts and never replies; settings also hands out its port as the name server when
    // silentNameServer is set.
    FakeDetectionTarget silent;
    // Port of a listener that is already gone by the end of the constructor; Refused profiles dial
    // it.
    quint16 refusedPort = 0;

    Peers()
    {
        // A failing QVERIFY records the failure and leaves only this constructor; the test
        // function goes on running.
        QVERIFY(listener.listen());
        QVERIFY(nameServer.listen());
        QVERIFY(chatDevice.listen());
        QVERIFY(silent.listen());
        // Replies come with line ends around them, as AT devices send them.
        chatDevice.setReplies({{"AT", "\r\nOK\r\n"}, {"ATI", "\r\nQM9\r\n"}, {"ATE0", "\r\nERROR\r\n"}});
        // Exists only inside this constructor, to learn a free loopback port; the port number is
        // kept after the listener is destroyed.
        FakeProbeListener closed;
        QVERIFY(closed.listen());
        refusedPort = closed.port();
    }

    QVariantMap entry(const EntrySpec &spec) const
    {
        QVariantMap entries{{"ipproto", "at"}};
        const auto device = [&](quint16 port) {
            entries.insert("ipdialno", "127.0.0.1");
            entries.insert("ipdialport", QString::number(port));
        };
        switch (spec.target) {
        case Target::Listener: device(listener.port()); break;
        case Target::Refused: device(refusedPort); break;
        case Target::ChatDevice: device(chatDevice.port()); break;
        case Target::Silent: device(silent.port()); break;
        // Replaces the at default and adds no dial number or port.
        case Target::NameServer: entries.insert("ipproto", "network"); break;
        // Keeps ipproto at with neither ipdialno nor ipdialport.
        case Target::NoAddress: break;
        }
        if (!spec.chat.isEmpty())
            entries.insert("ipdetectchat", spec.chat);
        return {{"index", 1}, {"name", spec.name}, {"entries", entries}};
    }

    // Profiles stay in the order of specs; rows such as a silent A before B depend on that order.
    QVariantList entries(const QList<EntrySpec> &specs) const
    {
        QVariantList list;
        for (const EntrySpec &spec : specs)
            list << entry(spec);
        return list;
    }

    DeviceScan::Settings settings(bool diagnostics = false, bool silentNameServer = false) const
    {
        return {QStringLiteral("127.0.0.1"), silentNameServer ? silent.port() : nameServer.port(), diagnostics,
                Timing{kScale}};
    }
};

// Records what a scan reports.
struct Recorder : DeviceScanDelegate
{
    // Every displayed line, in order; scan() checks the first and last lines and looks for the
    // wanted lines as a subsequence.
    QStringList lines;
    QStringList removed;
    // Every progress value; scan() wants them non-decreasing and ending at exactly 1.0.
    QList<double> progress;
    bool finished = false;

    void scanDisplayText(const QString &line) override { lines << line; }
    void scanProgress(double value) override { progress << value; }
    void scanRemoveSetting(const QString &name) override { removed << name; }
    void scanFinished() override { finished = true; }
};

// One row of scan_data: the profiles to scan and what the recorded report must and must not
// contain.
struct ScanCase
{
    QList<EntrySpec> entries;
    QStringList lines;   // in this order among the report's lines
    QStringList removed; // in this order
    QStringList absent;  // lines that must not be there
    // The name server the profile without a device asks accepts but never replies.
    bool silentNameServer = false;
};

// True when wanted appears in all as a subsequence of exact lines. With all [a,b,c], wanted [a,c]
// passes (a at 0, c at 2), while [c,a] fails because the search for a starts at 3. An empty wanted
// list passes.
bool inOrder(const QStringList &all, const QStringList &wanted)
{
    qsizetype at = 0;
    for (const QString &line : wanted) {
        // Searching from just past the previous match means a line wanted twice must occur twice.
        at = all.indexOf(line, at);
        if (at < 0)
            return false;
        ++at;
    }
    return true;
}

} // namespace

// Registers ScanCase with the meta-type system so that addColumn<ScanCase> and QFETCH can carry
// it.
Q_DECLARE_METATYPE(ScanCase)

// The screen that opens detection, as far as detection sees it.
class FakeParent : public QObject, public AutoConfigParent
{
public:
    // Names passed to autoConfigDidRemoveSetting, in call order.
    QStringList removed;
    int cancels = 0;
    // What the parent says it changed beyond its list, for each removal.
    QString change;
    // Records the name and returns change with %1 replaced by that name; the screen puts that text
    // into its report, as waitsForDone checks.
    QString autoConfigDidRemoveSetting(const QString &name) override
    {
        removed << name;
        return change.arg(name);
    }
    void autoConfigDidCancel() override { ++cancels; }
};

// Each private slot is a test; a slot ending in _data supplies the rows for the slot of the same
// name without the suffix.
class DeviceDetectionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scan_data()
    {
        QTest::addColumn<ScanCase>("c");
        // The listener accepts the connection, so A counts as found and nothing is removed.
        QTest::newRow("found")
            << ScanCase{{{"A", Target::Listener}},
                        {"looking for A", "may have found A\n", "\nFound: A", "Removed from the list: none"}, {}, {}};
        // A refused connection is not taken as silence: A is not found but stays in the list.
        QTest::newRow("refused is kept")
            << ScanCase{{{"A", Target::Refused}},
                        {"looking for A", "connection refused by A", "\nFound: none", "Kept without an answer: A"}, {}, {}};
        // The silent fake never answers AT, so A is removed.
        QTest::newRow("silent device is removed")
            << ScanCase{{{"A", Target::Silent, "AT OK"}},
                        {"looking for A", "did not find A\n", "Removed from the list: A"}, {"A"}, {}};
        // AT gets OK from the chat device, so A is reported as a found device and the scan goes on
        // to B.
        QTest::newRow("chat that matches")
            << ScanCase{{{"A", Target::ChatDevice, "AT OK"}, {"B", Target::Listener}},
                        {"** found device A", "looking for B", "may have found B\n", "\nFound: A, B"}, {}, {}};
        // The fake answers ATI with QM9, not OTHER, so the second pair fails and A is removed
        // although AT matched.
        QTest::newRow("four-item chat whose second reply differs")
            << ScanCase{{{"A", Target::ChatDevice, "AT OK ATI OTHER"}, {"B", Target::Listener}},
                        {"looking for A", "looking for B", "\nFound: B", "Removed from the list: A"}, {"A"},
                        {"** found device A"}};
        QTest::newRow("four-item chat that matches")
            << ScanCase{{{"A", Target::ChatDevice, "AT OK ATI QM9"}}, {"** found device A"}, {}, {}};
        // ATE0 is answered with ERROR, never the expected OK, so A is removed.
        QTest::newRow("chat reply that is an error")
            << ScanCase{{{"A", Target::ChatDevice, "ATE0 OK"}}, {"looking for A"}, {"A"}, {"** found device A"}};
        QTest::newRow("profile without a device asks the name server")
            << ScanCase{{{"Internet", Target::NameServer}}, {"looking for Internet", "may have found Internet\n"}, {}, {}};
        // The name server is the silent fake, so Internet gets no answer, yet it stays because it
        // needs no device, while A is removed.
        QTest::newRow("profile without a device stays when the name server is silent")
            << ScanCase{{{"Internet", Target::NameServer, "AT OK"}, {"A", Target::Silent, "AT OK"}},
                        {"did not find Internet\n", "Internet stays in the list: it needs no device\n",
                         "did not find A\n", "Removed from the list: A", "Kept without an answer: Internet"},
                        {"A"}, {}, true};
        // The silent fake is both A's device and the name server, so Internet's lookup goes to an
        // address that has already gone silent.
        QTest::newRow("profile without a device stays behind an address already silent")
            << ScanCase{{{"A", Target::Silent, "AT OK"}, {"Internet", Target::NameServer}},
                        {"did not find A\n", "We did not find Internet\n",
                         "Internet stays in the list: it needs no device\n", "Kept without an answer: Internet"},
                        {"A"}, {}, true};
        // A and B dial the same listener port; B is reported found from A's result.
        QTest::newRow("same address twice: probed once")
            << ScanCase{{{"A", Target::Listener}, {"B", Target::Listener}},
                        {"may have found A\n", "looking for B", "We may have found B\n", "\nFound: A, B"}, {}, {}};
        // B has no chat but shares A's silent address, so it is removed too.
        QTest::newRow("same address after a silence: not probed again")
            << ScanCase{{{"A", Target::Silent, "AT OK"}, {"B", Target::Silent}},
                        {"did not find A\n", "looking for B", "We did not find B\n", "Removed from the list: A, B"},
                        {"A", "B"}, {}};
        // Each refused profile gets its own refused line, so a refusal is not reused for the next
        // profile.
        QTest::newRow("refused address is not remembered")
            << ScanCase{{{"A", Target::Refused}, {"B", Target::Refused}},
                        {"connection refused by A", "connection refused by B"}, {}, {}};
        // A has no ipdialno, so it gets no found line and is kept.
        QTest::newRow("profile without an address stays")
            << ScanCase{{{"A", Target::NoAddress}, {"B", Target::Listener}},
                        {"looking for A", "looking for B", "may have found B\n", "Kept without an answer: A"}, {},
                        {"may have found A\n"}};
        // An empty list still prints the opening line, "Found: none" and the closing line.
        QTest::newRow("empty list")
            << ScanCase{{}, {"Starting scan for connected devices...", "\nFound: none", "\ndone with scan."}, {}, {}};
    }

    // Each row gets fresh peers and a fresh recorder; the test waits for scanFinished, then checks
    // the report's framing, its order, removals and progress.
    void scan()
    {
        QFETCH(ScanCase, c);
        Peers peers;
        auto recorder = std::make_shared<Recorder>();
        auto scan = DeviceScan::create(peers.entries(c.entries), peers.settings(false, c.silentNameServer), recorder);
        scan->start();
        QVERIFY(QTest::qWaitFor([&] { return recorder->finished; }, kWaitMs));
        QCOMPARE(recorder->lines.first(), QStringLiteral("Starting scan for connected devices..."));
        QCOMPARE(recorder->lines.last(), QStringLiteral("\ndone with scan."));
        // On failure, the message shows every recorded line joined by |.
        QVERIFY2(inOrder(recorder->lines, c.lines), qPrintable(recorder->lines.join(u'|')));
        QCOMPARE(recorder->removed, c.removed);
        for (const QString &line : c.absent)
            QVERIFY2(!recorder->lines.contains(line), qPrintable(line));
        // Progress must end at 1.0 and never step back.
        QCOMPARE(recorder->progress.last(), 1.0);
        QVERIFY(std::is_sorted(recorder->progress.begin(), recorder->progress.end()));
    }

    // Two profiles on one device: one connection; a chat is sent with "\n".
    void probesOnceAndChatsInLines()
    {
        // Diagnostics are on, so the per-address line with the port is written.
        Peers peers;
        auto recorder = std::make_shared<Recorder>();
        auto scan = DeviceScan::create(
            peers.entries({{"A", Target::Listener}, {"B", Target::Listener}, {"C", Target::ChatDevice, "AT OK"}}),
            peers.settings(true), recorder);
        scan->start();
        QVERIFY(QTest::qWaitFor([&] { return recorder->finished; }, kWaitMs));
        // A and B dial the same listener port, yet the listener saw one connection.
        QCOMPARE(peers.listener.transcripts().size(), 1);
        // The first transcript's client bytes are the chat's AT followed by a bare \n.
        QCOMPARE(peers.chatDevice.transcripts().value(0).fromClient, QByteArray("AT\n"));
        QVERIFY(recorder->lines.contains(
            QStringLiteral("looking for address 127.0.0.1 and port %1").arg(peers.listener.port())));
    }

    // With or without diagnostics the report waits for Done: it says what
    // left the list.
    void waitsForDone_data()
    {
        QTest::addColumn<bool>("diagnostics");
        QTest::newRow("without diagnostics") << false;
        QTest::newRow("with diagnostics") << true;
    }

    // A is found and B, silent with a chat, is removed; the screen reports to a FakeParent whose
    // change text names the removed profile.
    void waitsForDone()
    {
        QFETCH(bool, diagnostics);
        Peers peers;
        FakeParent parent;
        parent.change = QStringLiteral("%1 did not answer, so the connection type is now A.");
        auto *root = new ViewController;
        NavigationController navigation(root);
        navigation.resize(320, 480);
        navigation.show();
        const QList<EntrySpec> specs{{"A", Target::Listener}, {"B", Target::Silent, "AT OK"}};
        // The screen gets the FakeParent as its parent and is presented in its own
        // NavigationController without animation.
        auto *screen = new autoConfigViewController(peers.entries(specs), peers.settings(diagnostics), &parent);
        // Becomes null if the screen is deleted, so the wait lambda stops dereferencing it.
        QPointer<autoConfigViewController> alive(screen);
        QVERIFY(root->presentViewController(new NavigationController(screen), false));
        QVERIFY(QTest::qWaitFor([&] { return alive && alive->resultsView()->toPlainText().endsWith("done with scan."); },
                                kWaitMs));
        // Only B reached the parent; A was found and kept.
        QCOMPARE(parent.removed, QStringList{"B"});
        QCOMPARE(screen->progressView()->value(), screen->progressView()->maximum());
        QVERIFY(screen->resultsView()->toPlainText().contains("Removed from the list: B"));
        // What the removal changed is told where it happened.
        QVERIFY(screen->resultsView()->toPlainText().contains("B did not answer, so the connection type is now A."));
        // The "looking for address" line appears exactly when diagnostics are on.
        QCOMPARE(screen->resultsView()->toPlainText().contains("looking for address"), diagnostics);
        // 200 ms after the scan ends the screen is still presented: finishing does not dismiss it,
        // only Done does.
        QTest::qWait(200);
        QVERIFY(root->presentedViewController());
        QCOMPARE(screen->leftBarButtonItem()->title(), QStringLiteral("Done"));
        screen->leftBarButtonItem()->trigger();
        QVERIFY(QTest::qWaitFor([&] { return !root->presentedViewController(); }, kWaitMs));
    }

    // Cancel during a probe: nothing more is shown or removed, and the list
    // of the connection type screen comes back whole.
    void cancelEndsTheScanAndUndoesRemovals()
    {
        Peers peers;
        // Quiet and Modem both dial the silent fake, each with an AT OK chat; Internet has no
        // device.
        ConfiguredFixture f(QStringLiteral(
                                "[HOSTS]\nRelay=relay.example.net\n\n[PORTS]\n7000=standard\n\n"
                                "[ISPS]\n0=Internet\n1=Quiet\n2=Modem\n\n[Internet]\nipproto=network\n\n"
                                "[Quiet]\nipproto=at\nipdialno=127.0.0.1\nipdialport=%1\nipdetectchat=AT OK\n\n"
                                "[Modem]\nipproto=at\nipdialno=127.0.0.1\nipdialport=%2\nipdetectchat=AT OK\n\n")
                                .arg(peers.silent.port())
                                .arg(peers.silent.port()));
        // The detection name server comes from user defaults here, pointed at the plain name
        // server.
        f.defaults.set(UserDefaultKeys::deviceDetectionNameServer, "127.0.0.1");
        f.defaults.set(UserDefaultKeys::deviceDetectionNameServerPort, peers.nameServer.port());
        // Probes wait long enough here for the cancel to fall inside one.
        auto *type = new connectionTypeVC(f.typeServices(Timing{1.0}));
        NavigationController navigation(type);
        navigation.resize(320, 480);
        navigation.show();
        type->showAutoConfig();
        auto *shown = qobject_cast<NavigationController *>(type->presentedViewController());
        QVERIFY(shown);
        auto *screen = qobject_cast<autoConfigViewController *>(shown->topViewController());
        QVERIFY(screen);
        // The silent fake has received a line, so a probe is open and waiting for a reply when
        // Cancel comes.
        QVERIFY(QTest::qWaitFor([&] { return !peers.silent.lines().isEmpty(); }, kWaitMs));
        // Nothing has been removed yet at this point.
        QCOMPARE(type->keys().size(), 3);
        screen->doCancel();
        QVERIFY(QTest::qWaitFor([&] { return !type->presentedViewController(); }, kWaitMs));
        // All three profiles are back in their original order.
        QCOMPARE(type->keys(), (QStringList{"Internet", "Quiet", "Modem"}));
        // After 300 ms more the silent fake still has one transcript, so no probe starts after
        // Cancel.
        QTest::qWait(300);
        QCOMPARE(peers.silent.transcripts().size(), 1);
        // Cancel writes no connection settings update.
        QCOMPARE(f.typeUpdates, 0);
    }

    // Nothing answers: the direct profile stays, the report and the list's
    // footer say what was taken out, and one row brings the whole list back.
    void nothingReachableKeepsTheDirectProfile_data()
    {
        // The same flow runs once as a phone layout and once as a tablet popover.
        QTest::addColumn<Idiom>("idiom");
        QTest::newRow("phone") << Idiom::Phone;
        QTest::newRow("tablet popover") << Idiom::Tablet;
    }

    void nothingReachableKeepsTheDirectProfile()
    {
        QFETCH(Idiom, idiom);
        Peers peers;
        // The name server here accepts and says nothing, as a link that
        // carries no traffic does.
        ConfiguredFixture f(QStringLiteral(
                                "[HOSTS]\nRelay=relay.example.net\n\n[PORTS]\n7000=standard\n\n"
                                "[ISPS]\n0=Internet\n1=Quiet\n2=Modem\n\n"
                                "[Internet]\nipproto=network\nipdetectchat=AT OK\n\n"
                                "[Quiet]\nipproto=at\nipdialno=127.0.0.1\nipdialport=%1\nipdetectchat=AT OK\n\n"
                                "[Modem]\nipproto=at\nipdialno=127.0.0.1\nipdialport=%1\n\n")
                                .arg(peers.silent.port()));
        f.defaults.set(UserDefaultKeys::deviceDetectionNameServer, "127.0.0.1");
        f.defaults.set(UserDefaultKeys::deviceDetectionNameServerPort, peers.silent.port());
        auto *type = new connectionTypeVC(f.typeServices(Timing{kScale}));
        const ShownInLayout shownType(new NavigationController(type), idiom);
        const UiProbe probe(shownType.window());
        TableView *table = type->table();
        // Quiet is selected, so removing it forces the connection type to change.
        type->selectRow(1);
        QCOMPARE(type->keys().value(type->selectedRow()), QStringLiteral("Quiet"));
        const int updates = f.typeUpdates;
        // Detect devices is the last row of the settings section.
        const int detectRow = type->numberOfRowsInSection(table, connectionTypeVC::SettingsSection) - 1;
        QCOMPARE(probe.cellText(table, {connectionTypeVC::SettingsSection, detectRow}), QStringLiteral("Detect devices"));
        QVERIFY(probe.tapRow(table, {connectionTypeVC::SettingsSection, detectRow}));

        auto *shown = qobject_cast<NavigationController *>(type->presentedViewController());
        QVERIFY(shown);
        QPointer<autoConfigViewController> screen = qobject_cast<autoConfigViewController *>(shown->topViewController());
        QVERIFY(screen);
        // The keyboard is in the report while the scan runs.
        QCOMPARE(QApplication::focusWidget(), screen->resultsView());
        QVERIFY(QTest::qWaitFor([&] { return screen && screen->resultsView()->toPlainText().endsWith("done with scan."); },
                                kWaitMs));
        const QString report = screen->resultsView()->toPlainText();
        QVERIFY2(report.contains("Removed from the list: Quiet, Modem"), qPrintable(report));
        QVERIFY2(report.contains("Kept without an answer: Internet"), qPrintable(report));
        // The connection type screen, acting as parent, words the change, and the report carries
        // that text.
        QVERIFY2(report.contains("Quiet did not answer, so the connection type is now Internet."), qPrintable(report));
        QVERIFY(Screenshots::save(shown->window(), "autoConfigViewController-nothing-found", idiom));
        // Then on Done, so that Return closes the report.
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        QCOMPARE(focus->accessibleName(), QStringLiteral("Done"));
        // Return on the focused Done closes the report.
        QTest::keyClick(focus, Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return !type->presentedViewController(); }, kWaitMs));

        // Only Internet is left; it is selected, saved as the connection settings name, and
        // written with one update.
        QCOMPARE(type->keys(), QStringList{"Internet"});
        QCOMPARE(type->selectedRow(), 0);
        QCOMPARE(f.defaults.dictionary(UserDefaultKeys::connectionSettings).value("name").toString(),
                 QStringLiteral("Internet"));
        QCOMPARE(f.typeUpdates, updates + 1);
        // The footer lists what detection took out and how the connection type changed.
        QCOMPARE(type->titleForFooterInSection(table, connectionTypeVC::ProfilesSection),
                 QStringLiteral("Not found by device detection: Quiet, Modem. "
                                "The connection type was Quiet and is now Internet."));
        // After detection the last settings row offers to show all connection types instead of
        // detecting.
        const int showAllRow = type->numberOfRowsInSection(table, connectionTypeVC::SettingsSection) - 1;
        QCOMPARE(probe.cellText(table, {connectionTypeVC::SettingsSection, showAllRow}),
                 QStringLiteral("Show all connection types"));
        QVERIFY(Screenshots::save(shownType.window(), "connectionTypeVC-after-detection", idiom));
        // Tapping that row restores all three profiles, clears the footer and brings back Detect
        // devices.
        QVERIFY(probe.tapRow(table, {connectionTypeVC::SettingsSection, showAllRow}));
        QCOMPARE(type->keys(), (QStringList{"Internet", "Quiet", "Modem"}));
        QVERIFY(type->titleForFooterInSection(table, connectionTypeVC::ProfilesSection).isEmpty());
        QCOMPARE(probe.cellText(table, {connectionTypeVC::SettingsSection,
                                        type->numberOfRowsInSection(table, connectionTypeVC::SettingsSection) - 1}),
                 QStringLiteral("Detect devices"));
    }

    // Saves the diagnostics report on phone and tablet for profiles that reach the name server,
    // the refused port, the chat device and the silent device; each idiom gets its own peers and
    // parent.
    void screenshots()
    {
        for (const Idiom idiom : {Idiom::Phone, Idiom::Tablet}) {
            Peers peers;
            FakeParent parent;
            auto *root = new ViewController;
            const ShownInLayout shown(new NavigationController(root), idiom);
            const QList<EntrySpec> specs{{"Internet", Target::NameServer},
                                         {"Wi-Fi Access Point", Target::Refused},
                                         {"Satellite Modem", Target::ChatDevice, "AT OK"},
                                         {"Satellite Phone Dock", Target::Silent, "AT OK"}};
            auto *screen = new autoConfigViewController(peers.entries(specs), peers.settings(true), &parent);
            QPointer<autoConfigViewController> alive(screen);
            QVERIFY(root->presentViewController(new NavigationController(screen), false));
            QVERIFY(QTest::qWaitFor([&] { return alive->resultsView()->toPlainText().endsWith("done with scan."); },
                                    kWaitMs));
            QVERIFY(Screenshots::save(shown.window(), "autoConfigViewController", idiom));
        }
    }
};

// QTEST_MAIN supplies main() with a QApplication; the moc include is needed because a Q_OBJECT
// class is declared in this .cpp.
QTEST_MAIN(DeviceDetectionTest)
#include "tst_devicedetection.moc"
