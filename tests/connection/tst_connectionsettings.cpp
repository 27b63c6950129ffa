/*
 * Tests the connection settings screens on their own, without the launched application: the
 * connection type list, its device editor, the firewall picker, and the relay server and web proxy
 * screens. Each test makes a ConfiguredFixture, which holds defaults, a bundle, secrets and
 * counters for the callbacks the screens make. The screen is built from its services and shown
 * through Shown inside a navigation controller. Tests act through the UI probe, key clicks or the
 * screens' own methods, then check what reached the defaults, the secrets and a freshly built
 * DialerSetup. The device editor is presented by the type screen, so modifySettings must come
 * before presentedEditor can find it.
 */
#include "connection/ConnectionFixture.h"
#include "screens/connection/configureFirewallVC.h"
#include "screens/connection/connectionDetailVC.h"
#include "screens/connection/connectionTypeVC.h"
#include "screens/connection/serverSettingsVC.h"
#include "screens/connection/webSettingsVC.h"
#include "session/DialerSetup.h"
#include "support/AccessibilityAudit.h"
#include "support/Screenshots.h"
#include "support/ShownInLayout.h"
#include "support/UiProbe.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationController.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/TextField.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// The device profile most tests choose; it is looked up in the type screen's keys and also used as
// the key of the device password in the fixture's secrets.
const QString kAccessPoint = QStringLiteral("Wi-Fi Access Point");

// A screen shown as the application shows it: in a navigation controller,
// filling the phone's window or in a popover over the tablet's.
struct Shown : ShownInLayout
{
    // Wraps the screen in a new NavigationController and hands that to ShownInLayout, which lays
    // it out for the idiom; the idiom defaults to phone.
    explicit Shown(ViewController *screen, Idiom idiom = Idiom::Phone)
        : ShownInLayout(new NavigationController(screen), idiom)
        , navigation(qobject_cast<NavigationController *>(content()))
    {
    }

    // Guarded pointer to the wrapper, recovered from content(), so tests can reach the navigation
    // the screen lives in; it is null if content() is not a NavigationController.
    QPointer<NavigationController> navigation;
};

// Replaces a field's whole text as a user would: click to focus, select all and erase, then type
// character by character. Each key passes the field's own filtering, so typing 256 into an address
// part keeps 25, as the data rows expect.
void type(TextField *field, const QString &text)
{
    QTest::mouseClick(field, Qt::LeftButton);
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

// The editor presented by the connection type screen, on top of it.
connectionDetailVC *presentedEditor(connectionTypeVC *screen)
{
    // The editor is presented on the type screen's navigation controller inside its own navigation
    // controller. The result is null when nothing is presented or another controller is on top.
    auto *navigation = qobject_cast<NavigationController *>(screen->navigationController()->presentedViewController());
    return navigation ? qobject_cast<connectionDetailVC *>(navigation->topViewController()) : nullptr;
}

bool checked(TableViewCell *cell)
{
    // A cell counts as chosen only when it shows the checkmark accessory; a null cell is not
    // chosen, so a missing row fails a comparison instead of crashing.
    return cell && cell->accessoryType() == TableViewCell::AccessoryType::Checkmark;
}

} // namespace

// QTest runs each private slot in declaration order, feeding each _data slot's rows to the slot of
// the same name; every test makes its own fixture.
class ConnectionSettingsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A choice stores the profile as the network configuration gives it, is
    // announced once, and the next dialer made reads it.
    void profileChoiceIsStoredAndAnnounced()
    {
        ConfiguredFixture f;
        auto *screen = new connectionTypeVC(f.typeServices());
        Shown shown(screen);
        UiProbe probe(shown.navigation.get());
        // Requires the profile to be present and past the first row.
        const int row = int(screen->keys().indexOf(kAccessPoint));
        QVERIFY(row > 0);
        QVERIFY(probe.tapRow(screen->table(), {0, row}));
        // One tap on a new row gives exactly one update callback.
        QCOMPARE(f.typeUpdates, 1);
        QCOMPARE(f.defaults.dictionary("connectionSettings").value("name").toString(), kAccessPoint);
        // A DialerSetup built straight from the defaults and bundle shows what the next dialer
        // would read; the empty braces leave its other inputs empty, so the dial number here is
        // the one the network configuration gives.
        const DialerProfile next = DialerSetup{f.defaults, f.bundle, {}, {}, {}}.profile();
        QCOMPARE(next.ipproto, QStringLiteral("apx"));
        QCOMPARE(next.ipdialno, QStringLiteral("192.168.0.1"));
        QVERIFY(checked(probe.cell(screen->table(), {0, row})));
        QVERIFY(screen->hasConfigButton());

        // The row already chosen is no new choice.
        QVERIFY(probe.tapRow(screen->table(), {0, row}));
        QCOMPARE(f.typeUpdates, 1);

        // The direct connection has nothing to edit.
        QVERIFY(probe.tapRow(screen->table(), {0, int(screen->keys().indexOf("Internet"))}));
        QCOMPARE(f.typeUpdates, 2);
        QVERIFY(!screen->hasConfigButton());
        // With the direct connection chosen, the settings section keeps only two rows.
        QCOMPARE(screen->table()->numberOfRows(connectionTypeVC::SettingsSection), 2);
    }

    void singleProfileOffersNoChoice()
    {
        // The configuration text lists a single profile, so the list has one row and nothing to
        // choose between.
        ConfiguredFixture f(QStringLiteral("[HOSTS]\nRelay=relay.example.net\n\n[PORTS]\n7000=standard\n\n"
                                           "[ISPS]\n0=Internet\n\n[Internet]\nipproto=network\n\n"));
        auto *screen = new connectionTypeVC(f.typeServices());
        Shown shown(screen);
        // Snapshot of the stored setting, used to show that selecting row 0 writes nothing.
        const QVariant before = f.defaults.object("connectionSettings");
        screen->selectRow(0);
        QCOMPARE(f.typeUpdates, 0);
        QCOMPARE(f.defaults.object("connectionSettings"), before);
    }

    // Net.plist is made again from the network configuration when it is gone.
    void missingConfigurationIsRebuilt()
    {
        ConfiguredFixture f;
        // Deletes the file the fixture made; building the screen must write it again and still
        // list the access point.
        QVERIFY(QFile::remove(f.applicationSupport + "/Net.plist"));
        auto *screen = new connectionTypeVC(f.typeServices());
        Shown shown(screen);
        QVERIFY(screen->keys().contains(kAccessPoint));
        QVERIFY(QFile::exists(f.applicationSupport + "/Net.plist"));
    }

    // The fields take digits only and never a value out of range.
    void fieldsTakeOnlyNumbersInRange_data()
    {
        // Each row names a field's objectName, the keys typed and the text that must remain.
        // Non-digits are dropped, and a digit that would pass the limit is refused: 256 stops at
        // 25 in an address part, 65536 stops at 6553 in the port, and a fourth address digit is
        // refused.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("address 255") << "IPAddress1" << "255" << "255";
        QTest::newRow("address 256") << "IPAddress2" << "256" << "25";
        QTest::newRow("address 0") << "IPAddress3" << "0" << "0";
        QTest::newRow("address letters") << "IPAddress4" << "a1b2" << "12";
        QTest::newRow("address four digits") << "IPAddress1" << "1234" << "123";
        QTest::newRow("address negative") << "IPAddress1" << "-7" << "7";
        QTest::newRow("port 65535") << "IPPort" << "65535" << "65535";
        QTest::newRow("port 65536") << "IPPort" << "65536" << "6553";
        QTest::newRow("port with blank") << "IPPort" << "20 00" << "2000";
    }

    void fieldsTakeOnlyNumbersInRange()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        ConfiguredFixture f;
        auto *screen = new connectionTypeVC(f.typeServices());
        Shown shown(screen);
        // The editor edits the chosen profile, so the access point is chosen first.
        screen->selectRow(int(screen->keys().indexOf(kAccessPoint)));
        screen->modifySettings();
        connectionDetailVC *editor = presentedEditor(screen);
        QVERIFY(editor);
        auto *textField = editor->findChild<TextField *>(field);
        QVERIFY(textField);
        type(textField, typed);
        QCOMPARE(textField->text(), kept);
    }

    // Save writes numbers as numbers and the password to the secrets only.
    void saveStoresTheEdits()
    {
        ConfiguredFixture f;
        auto *screen = new connectionTypeVC(f.typeServices());
        Shown shown(screen);
        screen->selectRow(int(screen->keys().indexOf(kAccessPoint)));
        // Counts the updates so far, so the end can show that editing adds none.
        const int updates = f.typeUpdates;
        screen->modifySettings();
        connectionDetailVC *editor = presentedEditor(screen);
        QVERIFY(editor);
        // The label joins the profile's index and its ipproto.
        QCOMPARE(editor->idLabel()->text(), QStringLiteral("ID: 1 (apx)"));
        QVERIFY(editor->firewallButton()->isVisibleTo(editor));
        // Only parts 0 and 3 are replaced, so the middle parts keep the profile's values; 010 is
        // stored as 10, dropping the leading zero.
        type(editor->addressField(0), "010");
        type(editor->addressField(3), "7");
        // 02001 is stored as 2001.
        type(editor->portField(), "02001");
        // The password's characters are matched as raw bytes in the defaults file below, to show
        // it is not written there.
        type(editor->passwordField(), "s3cret&<");
        // One press saves, with the password field still being edited.
        QVERIFY(editor->passwordField()->isEditing());
        QCOMPARE(editor->saveButton()->title(), QStringLiteral("Save"));
        editor->saveButton()->trigger();
        // Saving may finish later; waits up to 30 seconds for the editor to be dismissed.
        QVERIFY(QTest::qWaitFor([&] { return !presentedEditor(screen); }, 30000));

        const QVariantMap settings = f.activeSettings();
        QCOMPARE(settings.value("ipdialno").toString(), QStringLiteral("10.168.0.7"));
        QCOMPARE(settings.value("ipdialport").toString(), QStringLiteral("2001"));
        // Saving from the editor must not add the dialNumberOverridden key.
        QVERIFY(!settings.contains("dialNumberOverridden"));
        QVERIFY(!settings.contains("DevicePassword"));
        QCOMPARE(f.secrets.value(kAccessPoint), QStringLiteral("s3cret&<"));
        // Reads the defaults file as raw bytes: the address must be on disk and the password must
        // not.
        QFile stored(f.defaults.filePath());
        QVERIFY(stored.open(QIODevice::ReadOnly));
        const QByteArray storedBytes = stored.readAll();
        QVERIFY(storedBytes.contains("10.168.0.7"));
        QVERIFY(!storedBytes.contains("s3cret"));
        QCOMPARE(f.typeUpdates, updates); // an edit is not a new choice
        // The next dialer gets the password from the secrets.
        const DialerProfile next =
            DialerSetup{f.defaults, f.bundle, {}, {}, [&] { return f.secrets.value(kAccessPoint); }}.profile();
        QCOMPARE(next.devicePassword(), QStringLiteral("s3cret&<"));
    }

    // The editor reads well to a screen reader and Tab follows its rows.
    void editorReadsAndTabsWell()
    {
        ConfiguredFixture f;
        auto *screen = new connectionTypeVC(f.typeServices());
        Shown shown(screen);
        screen->selectRow(int(screen->keys().indexOf(kAccessPoint)));
        screen->modifySettings();
        connectionDetailVC *editor = presentedEditor(screen);
        QVERIFY(editor);
        // Waits for the window to be exposed so the audit sees laid-out widgets.
        QVERIFY(QTest::qWaitForWindowExposed(shown.navigation.get()));
        // The editor's own navigation, presented over the type screen.
        const QStringList found = AccessibilityAudit::findings(editor->navigationController());
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
        // Address parts are named by position, counting from 1 of 4.
        QCOMPARE(editor->addressField(0)->accessibleName(), QStringLiteral("Address, part 1 of 4"));
        QCOMPARE(editor->portField()->accessibleName(), QStringLiteral("Port"));
    }

    // The editor opens with the keyboard in its first field that can be
    // changed, so that typing starts there and Escape cancels.
    void editorOpensInItsFirstField_data()
    {
        // Each row gives stored settings and the objectName expected to hold focus. The address
        // gets focus when ipdialno is present, otherwise the port when ipdialport is, otherwise
        // the password.
        QTest::addColumn<QVariantMap>("settings");
        QTest::addColumn<QString>("focused");
        QTest::newRow("address and port") << QVariantMap{{"index", 1}, {"ipproto", "apx"}, {"ipdialno", "192.168.0.1"},
                                                         {"ipdialport", "80"}}
                                          << "IPAddress1";
        QTest::newRow("port alone") << QVariantMap{{"index", 1}, {"ipproto", "at"}, {"ipdialport", "23"}} << "IPPort";
        QTest::newRow("neither") << QVariantMap{{"index", 1}, {"ipproto", "kestrel"}} << "DevicePassword";
    }

    void editorOpensInItsFirstField()
    {
        QFETCH(QVariantMap, settings);
        QFETCH(QString, focused);
        ConfiguredFixture f;
        auto *screen = new connectionTypeVC(f.typeServices());
        Shown shown(screen);
        screen->selectRow(int(screen->keys().indexOf(kAccessPoint)));
        // Replaces the stored settings after the choice, so the editor opens on them.
        f.setProfile(kAccessPoint, settings);
        screen->modifySettings();
        connectionDetailVC *editor = presentedEditor(screen);
        QVERIFY(editor);
        QVERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->objectName(), focused);
        QVERIFY(editor->isAncestorOf(QApplication::focusWidget()));
        // Escape in the focused field cancels, which must dismiss the editor.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!presentedEditor(screen));
    }

    void emptyPasswordRemovesIt()
    {
        ConfiguredFixture f;
        auto *screen = new connectionTypeVC(f.typeServices());
        Shown shown(screen);
        screen->selectRow(int(screen->keys().indexOf(kAccessPoint)));
        // A password already in the secrets shows in the editor, masked.
        f.secrets.insert(kAccessPoint, "old");
        screen->modifySettings();
        connectionDetailVC *editor = presentedEditor(screen);
        QCOMPARE(editor->passwordField()->text(), QStringLiteral("old"));
        QVERIFY(editor->passwordField()->isSecureTextEntry());
        QCOMPARE(editor->passwordField()->placeholderText(), QStringLiteral("<device default password>"));
        // Clearing the field and saving must remove the entry from the secrets, not leave an empty
        // one.
        type(editor->passwordField(), "");
        // Ends editing before save is called directly.
        editor->passwordField()->clearFocus();
        editor->save();
        QVERIFY(!f.secrets.contains(kAccessPoint));
    }

    // Fields the profile has no value for stay locked and are not written.
    void lockedFieldsAreNotWritten()
    {
        // The editor is built from an Opener with only the two callbacks the test needs, with no
        // type screen.
        connectionDetailVC::Opener opener;
        QVariantMap saved;
        // The stored dial number has three parts and there is no port, so the address and port
        // fields stay read-only and empty.
        opener.storedSettings = [] { return QVariantMap{{"index", 5}, {"ipproto", "kestrel"}, {"ipdialno", "10.1.2"}}; };
        opener.updateSettings = [&](const QVariantMap &settings, const QString &) { saved = settings; };
        auto *editor = new connectionDetailVC(opener);
        Shown shown(editor);
        for (int part = 0; part < 4; ++part) {
            QVERIFY(editor->addressField(part)->isReadOnly());
            QVERIFY(editor->addressField(part)->text().isEmpty());
        }
        QVERIFY(editor->portField()->isReadOnly());
        QVERIFY(!editor->firewallButton()->isVisibleTo(editor));
        // Save keeps the stored three-part dial number as it was and adds no port.
        editor->save();
        QCOMPARE(saved.value("ipdialno").toString(), QStringLiteral("10.1.2"));
        QVERIFY(!saved.contains("ipdialport"));
    }

    // What the user configured for a device stays with its connection type:
    // choosing another type and coming back brings the address, port and
    // password back, for the screen, the dialers and a new start alike.
    void deviceSettingsSurviveSwitchingTypeAndBack()
    {
        ConfiguredFixture f;
        auto *screen = new connectionTypeVC(f.typeServices());
        Shown shown(screen);
        UiProbe probe(shown.navigation.get());
        const int accessPoint = int(screen->keys().indexOf(kAccessPoint));
        const int internet = int(screen->keys().indexOf("Internet"));
        QVERIFY(probe.tapRow(screen->table(), {0, accessPoint}));
        screen->modifySettings();
        connectionDetailVC *editor = presentedEditor(screen);
        QVERIFY(editor);
        for (int part = 0; part < 4; ++part)
            type(editor->addressField(part), QString::number(QList<int>{127, 0, 0, 1}[part]));
        type(editor->portField(), "5000");
        type(editor->passwordField(), "deck");
        editor->saveButton()->trigger();
        QVERIFY(QTest::qWaitFor([&] { return !presentedEditor(screen); }, 30000));

        // Choosing the direct connection replaces the active settings with that profile's, whose
        // ipproto is network.
        QVERIFY(probe.tapRow(screen->table(), {0, internet}));
        QCOMPARE(f.activeSettings().value("ipproto").toString(), QStringLiteral("network"));
        // Coming back must restore the saved edits and password, not the network configuration's
        // defaults.
        QVERIFY(probe.tapRow(screen->table(), {0, accessPoint}));

        QCOMPARE(f.activeSettings().value("ipdialno").toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(f.activeSettings().value("ipdialport").toString(), QStringLiteral("5000"));
        QCOMPARE(f.secrets.value(kAccessPoint), QStringLiteral("deck"));
        const DialerProfile next =
            DialerSetup{f.defaults, f.bundle, {}, {}, [&] { return f.secrets.value(kAccessPoint); }}.profile();
        QCOMPARE(next.ipdialno, QStringLiteral("127.0.0.1"));
        QCOMPARE(next.devicePassword(), QStringLiteral("deck"));
        // Reopening the editor must show the restored values.
        screen->modifySettings();
        editor = presentedEditor(screen);
        QVERIFY(editor);
        QCOMPARE(editor->addressField(0)->text(), QStringLiteral("127"));
        QCOMPARE(editor->portField()->text(), QStringLiteral("5000"));
        editor->cancel();

        // A new start on the same defaults lists it the same way.
        auto *again = new connectionTypeVC(f.typeServices());
        Shown reopened(again);
        // Choosing the direct connection and then the access point on a new screen over the same
        // defaults must restore the saved address again.
        QVERIFY(UiProbe(reopened.navigation.get()).tapRow(again->table(), {0, internet}));
        again->selectRow(accessPoint);
        QCOMPARE(f.activeSettings().value("ipdialno").toString(), QStringLiteral("127.0.0.1"));
    }

    // Default loads the network configuration's values, Reset the stored
    // ones; neither stores anything.
    void defaultAndReset()
    {
        ConfiguredFixture f;
        auto *screen = new connectionTypeVC(f.typeServices());
        Shown shown(screen);
        screen->selectRow(int(screen->keys().indexOf(kAccessPoint)));
        QVariantMap edited = f.activeSettings();
        edited.insert("ipdialno", "10.9.9.9");
        edited.insert("ipdialport", "99");
        // Stores edited values and a password directly, as a save would, before the editor opens
        // on them.
        screen->updateSettings(edited, "pw");
        screen->modifySettings();
        connectionDetailVC *editor = presentedEditor(screen);
        QCOMPARE(editor->addressField(0)->text(), QStringLiteral("10"));
        // Default fills the fields from the network configuration, giving 192 in the first part,
        // port 2000 and an empty password. The stored dial number stays unchanged.
        QTest::mouseClick(editor->findChild<QPushButton *>("defaultButton"), Qt::LeftButton);
        QCOMPARE(editor->addressField(0)->text(), QStringLiteral("192"));
        QCOMPARE(editor->portField()->text(), QStringLiteral("2000"));
        QVERIFY(editor->passwordField()->text().isEmpty());
        QCOMPARE(f.activeSettings().value("ipdialno").toString(), QStringLiteral("10.9.9.9"));
        // Reset brings back the stored values: 9 in the last part, port 99 and the password pw.
        QTest::mouseClick(editor->findChild<QPushButton *>("resetButton"), Qt::LeftButton);
        QCOMPARE(editor->addressField(3)->text(), QStringLiteral("9"));
        QCOMPARE(editor->portField()->text(), QStringLiteral("99"));
        QCOMPARE(editor->passwordField()->text(), QStringLiteral("pw"));
        // Cancelling after both buttons leaves the stored secret as it was.
        editor->cancel();
        QCOMPARE(f.secrets.value(kAccessPoint), QStringLiteral("pw"));
    }

    // The firewall rows, their default, and that a choice reaches the
    // defaults only through the editor's Save.
    void firewallSetting()
    {
        ConfiguredFixture f;
        auto *screen = new connectionTypeVC(f.typeServices());
        Shown shown(screen);
        screen->selectRow(int(screen->keys().indexOf(kAccessPoint)));
        QVariantMap settings = f.activeSettings();
        // With no firewall setting stored, the picker must show its default. The added md5checksum
        // key must be dropped once a choice is saved.
        settings.remove("firewallSetting");
        settings.insert("md5checksum", "abc");
        screen->updateSettings(settings, {});
        screen->modifySettings();
        connectionDetailVC *editor = presentedEditor(screen);
        // The picker is presented on the editor's navigation controller, inside its own navigation
        // controller.
        editor->configureFirewall();
        auto *navigation = qobject_cast<NavigationController *>(editor->navigationController()->presentedViewController());
        auto *firewall = qobject_cast<configureFirewallVC *>(navigation->topViewController());
        QVERIFY(firewall);
        UiProbe probe(shown.navigation.get());
        const QStringList titles{"Don't modify firewall rules", "Use default firewall rules",
                                 "Block all but mail and web", "Allow all outbound traffic"};
        // Row 2 carries the checkmark when nothing is stored.
        for (int row = 0; row < 4; ++row) {
            QCOMPARE(probe.cellText(firewall->table(), {0, row}), titles[row]);
            QCOMPARE(checked(probe.cell(firewall->table(), {0, row})), row == 2);
        }
        QVERIFY(probe.tapRow(firewall->table(), {0, 3}));
        QVERIFY(checked(probe.cell(firewall->table(), {0, 3})));
        // The picker's save counts one firewall clear and writes choice 3 into the editor's
        // settings without md5checksum, but not yet into the active settings.
        firewall->save();
        QCOMPARE(f.firewallClears, 1);
        QCOMPARE(editor->connectionSettings().value("firewallSetting").toInt(), 3);
        QVERIFY(!editor->connectionSettings().contains("md5checksum"));
        QVERIFY(!f.activeSettings().contains("firewallSetting"));
        // A short wait lets pending events run before the editor saves.
        QTest::qWait(10);
        // Only the editor's save writes the choice to the active settings.
        editor->save();
        QCOMPARE(f.activeSettings().value("firewallSetting").toInt(), 3);
        QVERIFY(!f.activeSettings().contains("md5checksum"));
    }

    void relayServerChoices()
    {
        ConfiguredFixture f;
        // Relay 2 and port 7000 are stored beforehand, so row 1 of the servers and row 0 of the
        // ports start checked.
        f.defaults.set("serverSettings", QVariantMap{{"name", "Relay 2"}, {"ipaddress", "relay2.example.net"}, {"port", "7000"}});
        int clears = 0;
        // The third member is the clear callback; the counter shows which taps call it.
        auto *screen = new serverSettingsVC({f.defaults, f.access(), [&] { ++clears; }});
        Shown shown(screen);
        UiProbe probe(shown.navigation.get());
        TableView *table = screen->table();
        QCOMPARE(table->numberOfRows(0), 2);
        QCOMPARE(probe.cellText(table, {0, 0}), QStringLiteral("Relay 1"));
        QCOMPARE(probe.cellDetailText(table, {0, 0}), QStringLiteral("relay1.example.net"));
        QVERIFY(checked(probe.cell(table, {0, 1})));
        QVERIFY(checked(probe.cell(table, {1, 0})));
        // Changing the server stores its address without a clear; changing the port to 7443 below
        // calls the clear once.
        QVERIFY(probe.tapRow(table, {0, 0}));
        QCOMPARE(f.defaults.dictionary("serverSettings").value("ipaddress").toString(), QStringLiteral("relay1.example.net"));
        QCOMPARE(clears, 0);
        QVERIFY(probe.tapRow(table, {1, 1}));
        QCOMPARE(f.defaults.dictionary("serverSettings").value("port").toString(), QStringLiteral("7443"));
        QCOMPARE(clears, 1);
        QVERIFY(checked(probe.cell(table, {1, 1})));
    }

    // A fresh install has chosen no relay: the first server and port are
    // taken, marked and stored, so the sessions use what the screen shows.
    // A choice made before is kept.
    void relayServerOnAFreshInstall_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("clears");
        // With nothing stored, the first server and port are stored and cleared once. A stored
        // port alone keeps that port and gets the first server with no clear. When both are stored
        // they stay as they are.
        QTest::newRow("nothing chosen") << QVariantMap() << "Relay 1" << "relay1.example.net" << "7000" << 1;
        QTest::newRow("a port only")
            << QVariantMap{{"port", "7443"}} << "Relay 1" << "relay1.example.net" << "7443" << 0;
        QTest::newRow("both chosen")
            << QVariantMap{{"name", "Relay 2"}, {"ipaddress", "relay2.example.net"}, {"port", "7443"}} << "Relay 2"
            << "relay2.example.net" << "7443" << 0;
    }

    void relayServerOnAFreshInstall()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(QString, server);
        QFETCH(QString, address);
        QFETCH(QString, port);
        QFETCH(int, clears);
        ConfiguredFixture f;
        // An empty map leaves serverSettings unset, as on a fresh install.
        if (!stored.isEmpty())
            f.defaults.set("serverSettings", stored);
        int cleared = 0;
        auto *screen = new serverSettingsVC({f.defaults, f.access(), [&] { ++cleared; }});
        Shown shown(screen);
        UiProbe probe(shown.navigation.get());
        TableView *table = screen->table();
        // Read right after the screen is built and shown, since it stores its choice while
        // opening.
        const QVariantMap settings = f.defaults.dictionary("serverSettings");
        QCOMPARE(settings.value("name").toString(), server);
        QCOMPARE(settings.value("ipaddress").toString(), address);
        QCOMPARE(settings.value("port").toString(), port);
        QCOMPARE(cleared, clears);
        // Exactly the rows whose text matches the stored name and port must carry a checkmark.
        for (int row = 0; row < table->numberOfRows(0); ++row)
            QCOMPARE(checked(probe.cell(table, {0, row})), probe.cellText(table, {0, row}) == server);
        for (int row = 0; row < table->numberOfRows(1); ++row)
            QCOMPARE(checked(probe.cell(table, {1, row})), probe.cellText(table, {1, row}) == port);
    }

    void webSettingsAreStoredOnLeaving()
    {
        ConfiguredFixture f;
        // With port 3120 and a search engine stored, row 1 of sections 1 and 2 starts checked.
        f.defaults.set("webSettings", QVariantMap{{"port", "3120"}, {"searchengine", "Bing"}});
        // The web screen is pushed over a plain root so it can be popped, which is when it stores.
        auto *root = new ViewController;
        Shown shown(root);
        auto *screen = new webSettingsVC({f.defaults, f.access()});
        shown.navigation->pushViewController(screen, false);
        UiProbe probe(shown.navigation.get());
        TableView *table = screen->table();
        QVERIFY(checked(probe.cell(table, {1, 1})));
        QVERIFY(checked(probe.cell(table, {2, 1})));
        // Taps in sections 0, 1 and 2 change the three choices, but the defaults still hold the
        // old port until the screen is left.
        QVERIFY(probe.tapRow(table, {0, 1}));
        QVERIFY(probe.tapRow(table, {1, 3}));
        QVERIFY(probe.tapRow(table, {2, 2}));
        QCOMPARE(f.defaults.dictionary("webSettings").value("port").toString(), QStringLiteral("3120"));
        // Popping without animation stores all three choices at once.
        QVERIFY(shown.navigation->popViewController(false));
        const QVariantMap stored = f.defaults.dictionary("webSettings");
        QCOMPARE(stored.value("port").toString(), QStringLiteral("80"));
        QCOMPARE(stored.value("searchengine").toString(), QStringLiteral("Yahoo"));
        QCOMPARE(stored.value("ipaddress").toString(), QStringLiteral("webproxy2.example.net"));
    }

    // After detection drops profiles the list shows the active one, or the
    // first one left becomes active the ordinary way.
    void removalsKeepTheActiveProfileShown()
    {
        ConfiguredFixture f;
        auto *screen = new connectionTypeVC(f.typeServices());
        Shown shown(screen);
        screen->selectRow(int(screen->keys().indexOf(kAccessPoint)));
        const int updates = f.typeUpdates;
        // Removing an unchosen profile returns no message; the access point then heads the list
        // and the selection follows it to row 0.
        QVERIFY(screen->autoConfigDidRemoveSetting("Internet").isEmpty());
        QCOMPARE(screen->keys().first(), kAccessPoint);
        QCOMPARE(screen->selectedRow(), 0);
        // A second unchosen removal still makes no update, and the choice stays on the access
        // point.
        QVERIFY(screen->autoConfigDidRemoveSetting("Satellite Modem").isEmpty());
        QCOMPARE(screen->keys().value(screen->selectedRow()), kAccessPoint);
        QCOMPARE(f.typeUpdates, updates);
        TableView *table = screen->table();
        // The footer lists the removed names in the order they were removed.
        QCOMPARE(screen->titleForFooterInSection(table, connectionTypeVC::ProfilesSection),
                 QStringLiteral("Not found by device detection: Internet, Satellite Modem."));

        // Taking out the chosen type chooses another, and says which and why.
        const QString change = screen->autoConfigDidRemoveSetting(kAccessPoint);
        // Removing the chosen profile chooses the first one left, stores it and counts one update;
        // the returned message names both profiles.
        QCOMPARE(f.typeUpdates, updates + 1);
        const QString now = screen->keys().first();
        QCOMPARE(f.defaults.dictionary("connectionSettings").value("name").toString(), now);
        QCOMPARE(screen->selectedRow(), 0);
        QCOMPARE(change, QStringLiteral("%1 did not answer, so the connection type is now %2.").arg(kAccessPoint, now));
        QCOMPARE(screen->titleForFooterInSection(table, connectionTypeVC::ProfilesSection),
                 QStringLiteral("Not found by device detection: Internet, Satellite Modem, %1. "
                                "The connection type was %1 and is now %2.")
                     .arg(kAccessPoint, now));

        // Cancelling the detection undoes the choice it made, too.
        screen->autoConfigDidCancel();
        // Cancelling brings the removed profiles back and restores the access point as a second
        // update, and the footer becomes empty.
        QVERIFY(screen->keys().contains("Internet"));
        QCOMPARE(f.defaults.dictionary("connectionSettings").value("name").toString(), kAccessPoint);
        QCOMPARE(screen->keys().value(screen->selectedRow()), kAccessPoint);
        QCOMPARE(f.typeUpdates, updates + 2);
        QVERIFY(screen->titleForFooterInSection(table, connectionTypeVC::ProfilesSection).isEmpty());
    }

    void screenshots()
    {
        // Each idiom gets a fresh fixture, so the two runs share nothing.
        for (const Idiom idiom : {Idiom::Phone, Idiom::Tablet}) {
            ConfiguredFixture f;
            // Relay and web settings are stored first, so their screens show checked rows.
            f.defaults.set("serverSettings", QVariantMap{{"name", "Relay 1"}, {"port", "7000"}});
            f.defaults.set("webSettings", QVariantMap{{"name", "Web proxy 1"}, {"port", "3119"}, {"searchengine", "Google"}});
            auto *type = new connectionTypeVC(f.typeServices());
            Shown shown(type, idiom);
            type->selectRow(int(type->keys().indexOf(kAccessPoint)));
            QVERIFY(Screenshots::save(shown.window(), "connectionTypeVC", idiom));
            type->modifySettings();
            connectionDetailVC *editor = presentedEditor(type);
            QVERIFY(Screenshots::save(editor->window(), "connectionDetailVC", idiom));
            // The picker opens over the editor, whose window is captured again.
            editor->configureFirewall();
            QVERIFY(Screenshots::save(editor->window(), "configureFirewallVC", idiom));

            // The server screen's clear callback does nothing here.
            Shown server(new serverSettingsVC({f.defaults, f.access(), [] {}}), idiom);
            QVERIFY(Screenshots::save(server.window(), "serverSettingsVC", idiom));
            Shown web(new webSettingsVC({f.defaults, f.access()}), idiom);
            QVERIFY(Screenshots::save(web.window(), "webSettingsVC", idiom));
        }
    }
};

// QTEST_MAIN supplies main, creating the application object and running every private slot.
QTEST_MAIN(ConnectionSettingsTest)
#include "tst_connectionsettings.moc"
