/*
 * Drives the launched application along the routes that lead to the connection screens and checks
 * where each route ends. Each test makes a LaunchedApp and calls start. start seeds an earlier run
 * with an account and a stored connection profile, then launches in the phone or tablet idiom. The
 * tests then act through the UI probe, the home controller or the navigation controller. On phones
 * the screens are pushed onto the navigation stack; on tablets they open in a popover, so the
 * tests look for them as children of the probe's popover. The last test follows a device password
 * from the connection type services into the secret store and into every screen's dialer setup.
 */
#include "app/AppDelegate_iPhone.h"
#include "app/homeViewController.h"
#include "common/DevicePassword.h"
#include "screens/connection/connectionControlVC.h"
#include "screens/connection/connectionTypeVC.h"
#include "support/LaunchedApp.h"
#include "ui/NavigationBar.h"
#include "ui/Popover.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QTest>

// Registers Idiom with the meta-type system so QTest data rows can carry it as a column;
// QFETCH(Idiom, ...) in configurationAlertOpensTheConnectionType depends on this.
Q_DECLARE_METATYPE(Idiom)

namespace {

// Name of the profile stored as active. Tests also look it up in the connection type screen's keys
// and use it to derive the device password's secret key.
const QString kProfile = QStringLiteral("Wi-Fi Access Point");

// The program started with an account and the given profile active.
AppDelegate_iPhone &start(LaunchedApp &app, Idiom idiom, int profileIndex, bool review = false)
{
    // Seeding runs as an earlier run, so the account and defaults are already persisted when the
    // launch at the end of start reads them.
    app.earlierRun([&](AppDelegate_iPhone &earlier) {
        AccountSetup::createAccount(earlier.mailStore(), QStringLiteral("Ann Sailor"), QStringLiteral("ann"),
                                    QStringLiteral("secret"));
        earlier.mocSave();
        // The profile index decides what the tests expect: the data rows call index 0 the direct
        // connection, which gets no home entry, while index 1 is a device profile.
        earlier.defaults().set(
            QStringLiteral("connectionSettings"),
            QVariantMap{{"name", kProfile},
                        {"settings", QVariantMap{{"index", profileIndex}, {"ipproto", "apx"},
                                                 {"ipdialno", "127.0.0.1"}, {"ipdialport", "1"}}}});
        // Review mode is a defaults flag; with it set, the home entry must stay hidden even for
        // the index 1 device profile.
        if (review)
            earlier.defaults().set(QStringLiteral("AppleTestUser"), QStringLiteral("1"));
    });
    // The launch comes after the seeding closure is registered, so the new run starts from that
    // state.
    return app.launch(idiom);
}

// Scans section 0 of the home table and returns the first row whose text equals text. It returns
// -1 when the table is missing or no row matches, which tests use to assert that an entry is
// hidden.
int rowOf(LaunchedApp &app, const QString &text)
{
    const UiProbe probe = app.probe();
    TableView *table = probe.tableView(QStringLiteral("homeTable"));
    // The null test in the loop condition ends the loop at once when the table is absent.
    for (int row = 0; table && row < table->numberOfRows(0); ++row)
        if (probe.cellText(table, {0, row}) == text)
            return row;
    return -1;
}

} // namespace

// QTest runs each private slot in declaration order, and a _data slot supplies the rows for the
// slot of the same name; each test builds its own LaunchedApp, so no state passes between tests.
class ConnectionRoutesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Phones: the home menu's entry pushes the control screen; leaving it
    // ends its work.
    void homeEntryPushesTheControlScreen()
    {
        LaunchedApp app;
        AppDelegate_iPhone &delegate = start(app, Idiom::Phone, 1);
        // The index 1 device profile set by start must make the entry appear.
        const int row = rowOf(app, QStringLiteral("Connection control"));
        QVERIFY(row >= 0);
        // The tap goes through the probe as a user's would, so the table's selection handling is
        // exercised, not just the controller.
        QVERIFY(app.probe().tapRow(app.probe().tableView(QStringLiteral("homeTable")), {0, row}));
        // The pushed screen must be the stack's top; qobject_cast gives null for any other
        // controller, and the next check then fails.
        auto *screen = qobject_cast<connectionControlVC *>(delegate.navigationController()->topViewController());
        QVERIFY(screen);
        QVERIFY(screen->isVisible());
        QVERIFY(app.probe().button(QStringLiteral("Press here for connection state")));
        // Pops without animation; the check that follows expects the screen to report itself
        // cancelled as soon as the pop returns.
        QVERIFY(delegate.navigationController()->popViewController(false));
        QVERIFY(screen->isCancelled());
    }

    void noEntryWithoutADeviceOrInReviewMode_data()
    {
        // Two ways to hide the entry: a direct connection at index 0 with review off, and a device
        // profile at index 1 with the review flag set.
        QTest::addColumn<int>("profileIndex");
        QTest::addColumn<bool>("review");
        QTest::newRow("direct connection") << 0 << false;
        QTest::newRow("review mode") << 1 << true;
    }

    void noEntryWithoutADeviceOrInReviewMode()
    {
        QFETCH(int, profileIndex);
        QFETCH(bool, review);
        LaunchedApp app;
        AppDelegate_iPhone &delegate = start(app, Idiom::Phone, profileIndex, review);
        QCOMPARE(rowOf(app, QStringLiteral("Connection control")), -1);
        auto *home = qobject_cast<homeViewController *>(delegate.homeViewController());
        // Calling the handler directly checks that the route is closed in code and not only
        // hidden: the stack's top must still be the home controller.
        home->buttonWasPressed(homeViewController::ConnectionControl);
        QCOMPARE(delegate.navigationController()->topViewController(), delegate.homeViewController());
    }

    // Tablets: the control screen opens in the popover, 400 x 500, and the
    // user's dismissal ends its work.
    void tabletOpensThePopover()
    {
        LaunchedApp app;
        AppDelegate_iPhone &delegate = start(app, Idiom::Tablet, 1);
        auto *home = qobject_cast<homeViewController *>(delegate.homeViewController());
        // On tablets the entry is a button on the home controller, not a row of the home table.
        QAbstractButton *entry = home->button(homeViewController::ConnectionControl);
        QVERIFY(entry && entry->isVisible());
        QTest::mouseClick(entry, Qt::LeftButton);
        QVERIFY(app.probe().popover());
        // The screen is found under the popover, not on the navigation stack. QPointer lets the
        // later checks tell whether it was deleted.
        QPointer<connectionControlVC> screen = app.probe().popover()->findChild<connectionControlVC *>();
        QVERIFY(screen);
        QVERIFY(!screen->isCancelled());
        // The picture, label, button and log show in the popover's box.
        const QRect box(screen->mapTo(delegate.window(), QPoint(0, 0)), screen->size());
        // Each name is an objectName; QVERIFY2 reports the name that fails.
        for (const char *part : {"image", "label", "controlButton", "statusTextView"}) {
            const QWidget *widget = screen->findChild<QWidget *>(QLatin1String(part));
            QVERIFY2(widget && widget->isVisible() && !widget->size().isEmpty(), part);
            QVERIFY2(box.contains(QRect(widget->mapTo(delegate.window(), QPoint(0, 0)), widget->size())), part);
        }
        QVERIFY(app.probe().button(QStringLiteral("Press here for connection state")));
        // A tap outside dismisses the popover as the user would; the screen must outlive the
        // dismissal and then report itself cancelled.
        QVERIFY(app.probe().tapOutsidePopover());
        QVERIFY(screen);
        QVERIFY(screen->isCancelled());
    }

    // A popover goes with the screen that opened it: leaving the settings
    // by the bar's back button takes the connection popover along.
    void settingsPopoverClosesWithTheSettings()
    {
        LaunchedApp app;
        AppDelegate_iPhone &delegate = start(app, Idiom::Tablet, 1);
        // Row 0 of section 1 of the settings table is expected to open the connection type
        // popover.
        QVERIFY(app.probe().pressButton(QStringLiteral("Settings")));
        TableView *table = app.probe().tableView(QStringLiteral("settingsTable"));
        QVERIFY(table);
        QVERIFY(app.probe().tapRow(table, {1, 0}));
        QVERIFY(app.probe().popover());
        QPointer<connectionTypeVC> screen = app.probe().popover()->findChild<connectionTypeVC *>();
        QVERIFY(screen && screen->isVisible());
        // The box keeps clear of the bar, whose back button stays in sight.
        NavigationBar *bar = delegate.navigationController()->navigationBar();
        const QWidget *box = app.probe().popover()->findChild<QWidget *>(QStringLiteral("popoverPanel"));
        // The panel's top must sit at or below the bar's bottom edge, both measured in window
        // coordinates.
        QVERIFY(box->y() >= bar->mapTo(delegate.window(), QPoint(0, bar->height())).y());

        // Pressed from the keyboard or a screen reader: the popover's backdrop
        // takes every tap.
        bar->backButton()->click();
        // Going back must return to home and remove the popover with it.
        QCOMPARE(delegate.navigationController()->topViewController(), delegate.homeViewController());
        QVERIFY(!app.probe().popover());
        // Either a deleted screen or a hidden one passes.
        QVERIFY(!screen || !screen->isVisible());
    }

    // The keyboard stays in the connection popover: on the row a profile was
    // chosen by, through the list's reload; and back on the row that opened
    // the device screen laid over the whole window, once it is left.
    void theKeyboardStaysInTheConnectionPopover()
    {
        LaunchedApp app;
        AppDelegate_iPhone &delegate = start(app, Idiom::Tablet, 1);
        // Keyboard focus and the key clicks below need an active window.
        QVERIFY(QTest::qWaitForWindowActive(delegate.window()));
        QVERIFY(app.probe().pressButton(QStringLiteral("Settings")));
        QVERIFY(app.probe().tapRow(app.probe().tableView(QStringLiteral("settingsTable")), {1, 0}));
        QPointer<Popover> popover = app.probe().popover();
        QVERIFY(popover);
        auto *screen = popover->findChild<connectionTypeVC *>();
        // At least two profiles are needed so that there is a row other than the device's to
        // choose.
        QVERIFY(screen && screen->keys().size() > 1);
        // Returns the index path of the focused cell only if the popover still exists and contains
        // that cell; otherwise nullopt, which never equals a real row.
        auto focusedRow = [&]() -> std::optional<IndexPath> {
            auto *cell = qobject_cast<TableViewCell *>(QApplication::focusWidget());
            return cell && popover && popover->isAncestorOf(cell) ? screen->table()->indexPathForCell(cell)
                                                                   : std::nullopt;
        };

        const int device = int(screen->keys().indexOf(kProfile));
        QVERIFY(device >= 0);
        // Picks row 1 when the device is row 0 and row 0 otherwise, so the choice always changes
        // the selection; for example, a device at row 2 gives other 0.
        const int other = device == 0 ? 1 : 0;
        TableViewCell *row = app.probe().cell(screen->table(), {0, other});
        QVERIFY(row);
        row->setFocus(Qt::TabFocusReason);
        // Return on the focused cell chooses it and the list reloads; focus must end on the same
        // index path.
        QTest::keyClick(row, Qt::Key_Return);
        QCOMPARE(screen->selectedRow(), other);
        QCOMPARE(focusedRow(), std::optional<IndexPath>(IndexPath{0, other}));

        // Back to a device profile, then its editor, and out with Escape.
        row = app.probe().cell(screen->table(), {0, device});
        row->setFocus(Qt::TabFocusReason);
        QTest::keyClick(row, Qt::Key_Return);
        std::optional<IndexPath> configure;
        // Section 1 holds the settings rows; the loop has no break, so the last row titled
        // Configure device wins.
        for (int i = 0; i < screen->table()->numberOfRows(1); ++i) {
            if (app.probe().cellText(screen->table(), {1, i}) == QStringLiteral("Configure device"))
                configure = IndexPath{1, i};
        }
        QVERIFY(configure);
        row = app.probe().cell(screen->table(), *configure);
        row->setFocus(Qt::TabFocusReason);
        // Opens the device editor over the whole window; focus must move inside it.
        QTest::keyClick(row, Qt::Key_Return);
        QVERIFY(screen->presentedViewController());
        QVERIFY(screen->presentedViewController()->isAncestorOf(QApplication::focusWidget()));
        // Escape closes the editor, and focus must come back to the row that opened it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!screen->presentedViewController());
        QCOMPARE(focusedRow(), configure);
    }

    // After the first account the alert leads to the connection type screen.
    void configurationAlertOpensTheConnectionType_data()
    {
        QTest::addColumn<Idiom>("idiom");
        QTest::newRow("phone") << Idiom::Phone;
        QTest::newRow("tablet") << Idiom::Tablet;
    }

    void configurationAlertOpensTheConnectionType()
    {
        QFETCH(Idiom, idiom);
        LaunchedApp app;
        // Index 0 here, and the alert's OK must still reach the type screen.
        AppDelegate_iPhone &delegate = start(app, idiom, 0);
        delegate.showConfigurationAlert();
        QVERIFY(app.probe().pressAlertButton(QStringLiteral("OK")));
        // Phones push the screen onto the stack, while tablets show it in a popover. If no popover
        // is open the result is null and the next check fails.
        connectionTypeVC *screen = idiom == Idiom::Phone
                                       ? qobject_cast<connectionTypeVC *>(delegate.navigationController()->topViewController())
                                       : (app.probe().popover() ? app.probe().popover()->findChild<connectionTypeVC *>()
                                                                : nullptr);
        QVERIFY(screen);
        QVERIFY(screen->isVisible());
        QVERIFY(screen->keys().contains(kProfile));
    }

    // The device password set on the connection screens is a secret, and
    // every dialer maker of the application reads it from there.
    void devicePasswordIsASecret()
    {
        LaunchedApp app;
        AppDelegate_iPhone &delegate = start(app, Idiom::Phone, 1);
        // The services must report success for the set.
        QVERIFY(delegate.connectionTypeServices().setDevicePassword(kProfile, QStringLiteral("p4ss")));
        // The password must be readable from the secret store under the key derived from the
        // profile name.
        QCOMPARE(delegate.secretStore().secret(DevicePassword::secretKey(kProfile)), QStringLiteral("p4ss"));
        // Every screen's services must read the same value.
        QCOMPARE(delegate.connectionControlServices().dialerSetup.devicePassword(), QStringLiteral("p4ss"));
        QCOMPARE(delegate.mailScreenServices().devicePassword(), QStringLiteral("p4ss"));
        QCOMPARE(delegate.weatherScreenServices().sessionDriver.dialerSetup.devicePassword(), QStringLiteral("p4ss"));
        QCOMPARE(delegate.webScreenServices().sessionDriver.dialerSetup.devicePassword(), QStringLiteral("p4ss"));
        // The stored settings map must not carry the password.
        QVERIFY(!delegate.defaults().dictionary("connectionSettings").value("settings").toMap().contains("DevicePassword"));
        // An empty password is accepted and clears the value, so the dialer setup then reads
        // empty.
        QVERIFY(delegate.connectionTypeServices().setDevicePassword(kProfile, QString()));
        QVERIFY(delegate.connectionControlServices().dialerSetup.devicePassword().isEmpty());
    }
};

// QTEST_MAIN supplies main, creating the application object and running every private slot.
QTEST_MAIN(ConnectionRoutesTest)
#include "tst_connectionroutes.moc"
