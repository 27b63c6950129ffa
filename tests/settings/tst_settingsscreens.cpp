/*
 * Tests the settings root and the account sub-screens (size limits, SMS notice, focus return)
 * through a LaunchedApp. LaunchedApp sets up earlier state (an account, stored defaults), launches
 * the app as phone or tablet, and drives it with a probe. Results are checked in three places: the
 * stored defaults, the control messages queued as files under the outbound directory, and the log
 * lines counted by LogCapture. Every test launches its own app, and init and cleanup give each
 * test a new LogCapture, so log counts belong to one test. The routes and focus tests are
 * data-driven.
 */
#include "common/UserDefaultKeys.h"
#include "mail/SizeLimitTable.h"
#include "platform/Bundle.h"
#include "formats/MimeLibrary.h"
#include "screens/settings/Settings.h"
#include "screens/settings/SizeLimitVC.h"
#include "screens/settings/textSettingsVC.h"
#include "support/LaunchedApp.h"
#include "support/Screenshots.h"
#include "support/SettingsScreens.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/PickerView.h"
#include "ui/Popover.h"
#include "ui/Switch.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include <memory>

// IndexPath is used as a QTest data column and as a QFETCH type, which needs its metatype
// declared.
Q_DECLARE_METATYPE(IndexPath)

namespace {

// A screen standing in for one that another part of the program makes.
ViewController *standIn(const QString &title)
{
    // The object name is set to the title, so the routes test can recognise the opened screen by
    // comparing objectName() with its expected screen column.
    auto *screen = new ViewController;
    screen->setObjectName(title);
    screen->setTitle(title);
    return screen;
}

// The item is scrolled into view first so that its visual rect lies inside the viewport. The click
// then lands on the row the way a user's tap would, and the picker's own selection handling runs.
void pickRow(PickerView *picker, int row)
{
    QListWidgetItem *item = picker->item(row);
    picker->scrollToItem(item);
    QTest::mouseClick(picker->viewport(), Qt::LeftButton, {}, picker->visualItemRect(item).center());
}

} // namespace

class SettingsScreensTest : public QObject
{
    Q_OBJECT

    MimeLibrary m_mime;
    // Recreated in init and dropped in cleanup, so LogCapture::linesWith counts only the current
    // test's lines.
    std::unique_ptr<LogCapture> m_log;

    // Null is returned when the home table is missing, when its row {1, 0} does not read
    // "Settings", or when the tap fails. qobject_cast also gives null if the top screen is not a
    // Settings.
    static Settings *openSettingsFromHome(LaunchedApp &app)
    {
        TableView *home = app.probe().tableView(QStringLiteral("homeTable"));
        const int section = 1;
        if (!home || app.probe().cellText(home, {section, 0}) != QStringLiteral("Settings")
            || !app.probe().tapRow(home, {section, 0}))
            return nullptr;
        return qobject_cast<Settings *>(app.delegate->navigationController()->topViewController());
    }

    // The settings root with every route filled, pushed on the home screen.
    static Settings *pushSettingsWithEveryRoute(LaunchedApp &app)
    {
        // Four route factories are replaced with plain named screens. Images keeps the app's own
        // screen, which is why its data rows expect "ImageSettingsVC".
        SettingsServices services = app.delegate->settingsServices();
        services.connectionTypeScreen = [] { return standIn(QStringLiteral("connectionTypeVC")); };
        services.serverSettingsScreen = [] { return standIn(QStringLiteral("serverSettingsVC")); };
        services.socialMediaSettingsScreen = [] { return standIn(QStringLiteral("SocialMediaSettingsVC")); };
        services.weatherSettingsScreen = [] { return standIn(QStringLiteral("WeatherSettingsVC")); };
        auto *settings = new Settings(services);
        return app.delegate->navigationController()->pushViewController(settings, false) ? settings : nullptr;
    }

    // Null is returned when the account screen does not open or the tap fails. Callers pass the
    // result straight to presentedOver.
    static accountConfigView *accountWithRowTapped(LaunchedApp &app, const IndexPath &row)
    {
        accountConfigView *account = app.openAccountScreen();
        if (account && app.probe().tapRow(account->table(), row))
            return account;
        return nullptr;
    }

private Q_SLOTS:
    void init() { m_log = std::make_unique<LogCapture>(); }
    void cleanup() { m_log.reset(); }

    void theHomeSettingsRowOpensTheSettings()
    {
        LaunchedApp app;
        // The account is registered before launch, so the app starts with it and the first
        // settings row shows its name.
        app.earlierAccount("Ann Sailor", "ann", "secret");
        AppDelegate_iPhone &delegate = app.launch();
        Settings *settings = openSettingsFromHome(app);
        QVERIFY(settings);
        QCOMPARE(settings->title(), QStringLiteral("Settings"));
        TableView *table = app.probe().tableView(QStringLiteral("settingsTable"));
        QCOMPARE(app.probe().cellText(table, {0, 0}), QStringLiteral("Ann Sailor"));
        QCOMPARE(app.probe().cell(table, {0, 0})->accessoryType(), TableViewCell::AccessoryType::DisclosureIndicator);
        // Every settings screen of the program is offered, and each row
        // leads to its screen.
        const QList<Settings::Route> routes{Settings::Connection, Settings::Server, Settings::Images,
                                            Settings::SocialMedia, Settings::Weather};
        QCOMPARE(settings->routes(), routes);
        for (int row = 0; row < routes.size(); ++row) {
            QCOMPARE(app.probe().cellText(table, {1, row}), Settings::routeTitle(routes[row]));
            QVERIFY(app.probe().tapRow(table, {1, row}));
            // The screen may be pushed after the tap returns, so the test waits up to 30 seconds
            // for the top to change. After the pop it waits again until the settings are back on
            // top.
            QTRY_VERIFY_WITH_TIMEOUT(delegate.navigationController()->topViewController() != settings, 30000);
            QVERIFY(delegate.navigationController()->popViewController(false));
            QTRY_COMPARE_WITH_TIMEOUT(delegate.navigationController()->topViewController(), settings, 30000);
        }
        // Only the routes section has a footer.
        QVERIFY(!table->footerView(0));
        auto *footer = table->footerView(1) ? table->footerView(1)->findChild<QLabel *>("footerLabel") : nullptr;
        QVERIFY(footer);
        const Bundle &bundle = delegate.bundle();
        QCOMPARE(footer->text(), QStringLiteral("Version %1 build %2")
                                     .arg(bundle.info("CFBundleShortVersionString").toString(),
                                          bundle.info("CFBundleVersion").toString()));
        // Right-aligned with the rows, across the table's width.
        QCOMPARE(table->footerView(1)->width(), table->viewport()->width());
        // QRect::right() is left + width - 1, so this is the gap to the table's right edge. For
        // example, a 375-pixel footer with the label's right at 359 gives 375 - 359 - 1 = 15.
        QCOMPARE(table->footerView(1)->width() - footer->geometry().right() - 1, 15);
        // The whole version text fits in the label, so it is not cut.
        QVERIFY(footer->fontMetrics().horizontalAdvance(footer->text()) <= footer->width());
        QVERIFY(Screenshots::save(delegate.window(), QStringLiteral("settings-root"), Idiom::Phone));

        // The account row presents the account screen.
        QVERIFY(app.probe().tapRow(table, {0, 0}));
        QVERIFY(app.accountScreen());
        QCOMPARE(app.accountScreen()->title(), QStringLiteral("Registration"));
    }

    // The account is looked up again whenever the settings appear.
    void withoutAnAccountTheFirstRowSaysSo()
    {
        // Launched with no account, so the account screen opens by itself with an alert. That
        // alert and the screen are dismissed before the settings are opened.
        LaunchedApp app;
        AppDelegate_iPhone &delegate = app.launch();
        QVERIFY(app.waitForAccountScreen());
        QVERIFY(app.probe().pressAlertButton("Ok"));
        QVERIFY(app.probe().pressButton("Cancel"));
        QVERIFY(!delegate.navigationController()->presentedViewController());
        Settings *settings = openSettingsFromHome(app);
        QVERIFY(settings);
        TableView *table = app.probe().tableView(QStringLiteral("settingsTable"));
        QCOMPARE(app.probe().cellText(table, {0, 0}), QStringLiteral("No account configured"));

        QVERIFY(app.probe().tapRow(table, {0, 0}));
        QVERIFY(app.accountScreen());
        QVERIFY(app.probe().pressAlertButton("Ok"));
        app.fillAccount("Ann Sailor", "ann", "secret");
        QVERIFY(app.probe().pressButton("Save"));
        // An alert may or may not follow Save. Its button is "OK", unlike the "Ok" of the earlier
        // alert.
        if (app.probe().alert())
            QVERIFY(app.probe().pressAlertButton("OK"));
        // The row changes only after the settings reappear, so the test polls for up to 30
        // seconds.
        QTRY_COMPARE_WITH_TIMEOUT(app.probe().cellText(table, {0, 0}), QStringLiteral("Ann Sailor"), 30000);
    }

    void routes_data()
    {
        QTest::addColumn<Idiom>("idiom");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QSize>("popover"); // empty: pushed
        // An empty size means the screen is pushed. On a tablet, every route but Weather opens in
        // a popover of the given content size.
        const QSize none;
        QTest::newRow("phone Connection") << Idiom::Phone << "Connection" << "connectionTypeVC" << none;
        QTest::newRow("phone Server") << Idiom::Phone << "Server" << "serverSettingsVC" << none;
        QTest::newRow("phone Images") << Idiom::Phone << "Images" << "ImageSettingsVC" << none;
        QTest::newRow("phone Social Media") << Idiom::Phone << "Social Media" << "SocialMediaSettingsVC" << none;
        QTest::newRow("phone Weather") << Idiom::Phone << "Weather" << "WeatherSettingsVC" << none;
        QTest::newRow("tablet Connection") << Idiom::Tablet << "Connection" << "connectionTypeVC" << QSize(320, 480);
        QTest::newRow("tablet Server") << Idiom::Tablet << "Server" << "serverSettingsVC" << QSize(400, 680);
        QTest::newRow("tablet Images") << Idiom::Tablet << "Images" << "ImageSettingsVC" << QSize(320, 480);
        QTest::newRow("tablet Social Media") << Idiom::Tablet << "Social Media" << "SocialMediaSettingsVC"
                                             << QSize(320, 480);
        QTest::newRow("tablet Weather") << Idiom::Tablet << "Weather" << "WeatherSettingsVC" << none;
    }

    void routes()
    {
        QFETCH(Idiom, idiom);
        QFETCH(QString, row);
        QFETCH(QString, screen);
        QFETCH(QSize, popover);
        LaunchedApp app;
        app.earlierAccount("Ann Sailor", "ann", "secret");
        AppDelegate_iPhone &delegate = app.launch(idiom);
        Settings *settings = pushSettingsWithEveryRoute(app);
        QVERIFY(settings);
        TableView *table = app.probe().tableView(QStringLiteral("settingsTable"));
        QCOMPARE(table->numberOfRows(1), 5);
        // The row title with its spaces removed is the enum key, so "Social Media" becomes
        // "SocialMedia", that is Settings::SocialMedia. Its position in routes() gives the table
        // row.
        const int index = int(settings->routes().indexOf(Settings::Route(
            QMetaEnum::fromType<Settings::Route>().keyToValue(QString(row).remove(u' ').toLatin1()))));
        QCOMPARE(app.probe().cellText(table, {1, index}), row);
        // The tablet screenshot of the root is taken once, in the Connection row only.
        if (idiom == Idiom::Tablet && row == "Connection")
            QVERIFY(Screenshots::save(delegate.window(), QStringLiteral("settings-root"), Idiom::Tablet));
        QVERIFY(app.probe().tapRow(table, {1, index}));

        NavigationController *navigation = delegate.navigationController();
        // A pushed screen must be on top, with no popover shown.
        if (popover.isEmpty()) {
            QCOMPARE(navigation->topViewController()->objectName(), screen);
            QVERIFY(!app.probe().popover());
            return;
        }
        // For a popover the settings stay on top. The popover is the one Settings holds, and it
        // wraps the screen in a navigation controller.
        QCOMPARE(navigation->topViewController(), settings);
        Popover *shown = app.probe().popover();
        QVERIFY(shown);
        QCOMPARE(settings->popover(), shown);
        QCOMPARE(shown->contentSize(), popover);
        auto *content = qobject_cast<NavigationController *>(shown->contentViewController());
        QVERIFY(content);
        QCOMPARE(content->topViewController()->objectName(), screen);
    }

    // Closing a screen the account screen opened gives the keyboard back to
    // the row that opened it, so Tab and the arrows go on from there.
    void closingAScreenFocusesTheRowThatOpenedIt_data()
    {
        QTest::addColumn<IndexPath>("row");
        QTest::addColumn<QString>("close");
        QTest::newRow("remote servers, Done") << IndexPath{1, 0} << "Done";
        QTest::newRow("Remote Fetch, Done") << IndexPath{1, 1} << "Done";
        QTest::newRow("Inbound Size, Done") << IndexPath{2, 0} << "Done";
        QTest::newRow("Inbound Size, Cancel") << IndexPath{2, 0} << "Cancel";
        QTest::newRow("Outbound Size, Done") << IndexPath{2, 1} << "Done";
        QTest::newRow("text notice, Cancel") << IndexPath{3, 0} << "Cancel";
    }

    void closingAScreenFocusesTheRowThatOpenedIt()
    {
        QFETCH(IndexPath, row);
        QFETCH(QString, close);
        LaunchedApp app;
        app.earlierAccount("Ann Sailor", "ann", "secret");
        app.launch();
        QVERIFY(QTest::qWaitForWindowActive(app.delegate->window()));
        accountConfigView *account = app.openAccountScreen();
        QVERIFY(account);
        TableViewCell *opener = app.probe().cell(account->table(), row);
        QVERIFY(opener);
        // The row gets keyboard focus and is opened with Return, as a keyboard user would open it.
        opener->setFocus(Qt::TabFocusReason);
        QTest::keyClick(opener, Qt::Key_Return);
        QVERIFY(account->presentedViewController());
        QVERIFY(app.probe().pressButton(close));
        QVERIFY(!account->presentedViewController());

        QWidget *focus = QApplication::focusWidget();
        auto *cell = qobject_cast<TableViewCell *>(focus);
        // On failure, the message names the class of the widget that holds focus instead, or says
        // that none does.
        QVERIFY2(cell, focus ? focus->metaObject()->className() : "no focus");
        QCOMPARE(account->table()->indexPathForCell(cell), std::optional<IndexPath>(row));
    }

    void inboundSizeDoneQueuesOneMessage()
    {
        LaunchedApp app;
        app.earlierAccount("Ann Sailor", "ann", "secret");
        AppDelegate_iPhone &delegate = app.launch();
        accountConfigView *account = accountWithRowTapped(app, {2, 0});
        auto *screen = presentedOver<inboundSizeVC>(account);
        QVERIFY(screen);
        PickerView *picker = screen->pickerView();
        // Eleven rows, the last being 1000 kB. In this and the next tests, row 0 is 10 kB, row 2
        // is 40, row 3 is 50, row 5 is 100 and row 9 is 500.
        QCOMPARE(picker->numberOfRows(), 11);
        QCOMPARE(picker->item(10)->text(), QStringLiteral("1000 kB"));
        // The registered 50 kB.
        QCOMPARE(picker->selectedRow(), 3);
        // Rows as tall as a table's, a finger's width.
        for (int row = 0; row < picker->numberOfRows(); ++row)
            QCOMPARE(picker->visualItemRect(picker->item(row)).height(), 44);
        // Picking a row updates the screen's value at once, before Done.
        pickRow(picker, 5);
        QCOMPARE(screen->value(), 100);
        QVERIFY(Screenshots::save(delegate.window(), QStringLiteral("size-limit"), Idiom::Phone));
        QVERIFY(app.probe().pressButton("Done"));

        QVERIFY(!account->presentedViewController());
        QCOMPARE(delegate.defaults().integer(UserDefaultKeys::inboundSizeLimit), 100);
        // Exactly one log line, so Done sends the size message once.
        QCOMPARE(LogCapture::linesWith(QStringLiteral("IN SEND COMMAND MESSAGE -->size 100<--")), 1);
        const auto queued = queuedControlMessage(app, QStringLiteral("inboundControlMessage"));
        QVERIFY(queued);
        QCOMPARE(queued->subject, QStringLiteral("size 100"));
        QCOMPARE(queued->body.trimmed(), QStringLiteral("size 100"));
        QCOMPARE(queued->to, QStringLiteral("mailbot@quillon.example.net"));
        QCOMPARE(queued->forwardPath, QStringLiteral("<mailbot@quillon.example.net>,"));
        // The account row shows the new limit as soon as the screen closes.
        QCOMPARE(app.probe().cellText(account->table(), {2, 0}), QStringLiteral("Limit inbound message size to 100 kB"));
    }

    // Leaving the screen in any way keeps a changed choice.
    void inboundSizeCancelKeepsTheChange()
    {
        LaunchedApp app;
        app.earlierAccount("Ann Sailor", "ann", "secret");
        AppDelegate_iPhone &delegate = app.launch();
        accountConfigView *account = accountWithRowTapped(app, {2, 0});
        auto *screen = presentedOver<inboundSizeVC>(account);
        QVERIFY(screen);
        // Row 9 is 500 kB. Cancel still stores it and sends it, just as Done does.
        pickRow(screen->pickerView(), 9);
        QVERIFY(app.probe().pressButton("Cancel"));
        QVERIFY(!account->presentedViewController());
        QCOMPARE(delegate.defaults().integer(UserDefaultKeys::inboundSizeLimit), 500);
        QCOMPARE(LogCapture::linesWith(QStringLiteral("IN SEND COMMAND MESSAGE -->size 500<--")), 1);
        QCOMPARE(queuedControlMessage(app, QStringLiteral("inboundControlMessage"))->body.trimmed(), QStringLiteral("size 500"));
    }

    void outboundSizeNeverTellsTheRelay_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("shownRow");
        // Each row gives the stored limit, the row shown for it, the row picked (or -1), the
        // closing button, and the limit stored afterwards.
        QTest::addColumn<int>("picked"); // -1: untouched
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("kept");
        QTest::newRow("untouched, Cancel") << 40 << 2 << -1 << "Cancel" << 40;
        QTest::newRow("untouched, Done keeps the shown row") << 40 << 2 << -1 << "Done" << 40;
        // 2000 kB is past the last row, so row 10 is shown. Closing without a pick must keep 2000
        // rather than the 1000 of the shown row.
        QTest::newRow("beyond the picker shows the last row") << 2000 << 10 << -1 << "Cancel" << 2000;
        QTest::newRow("changed, Done") << 100 << 5 << 0 << "Done" << 10;
        QTest::newRow("changed, Cancel") << 100 << 5 << 10 << "Cancel" << 1000;
    }

    void outboundSizeNeverTellsTheRelay()
    {
        QFETCH(int, stored);
        QFETCH(int, shownRow);
        QFETCH(int, picked);
        QFETCH(QString, button);
        QFETCH(int, kept);
        LaunchedApp app;
        app.earlierAccount("Ann Sailor", "ann", "secret");
        // The outbound limit is stored before launch, so the screen opens on it.
        app.earlierRun([&](AppDelegate_iPhone &earlier) { earlier.defaults().set(UserDefaultKeys::outboundSizeLimit, stored); });
        AppDelegate_iPhone &delegate = app.launch();
        accountConfigView *account = accountWithRowTapped(app, {2, 1});
        auto *screen = presentedOver<outboundSizeVC>(account);
        QVERIFY(screen);
        QCOMPARE(screen->pickerView()->selectedRow(), shownRow);
        if (picked >= 0)
            pickRow(screen->pickerView(), picked);
        QVERIFY(app.probe().pressButton(button));
        QVERIFY(!account->presentedViewController());
        QCOMPARE(delegate.defaults().integer(UserDefaultKeys::outboundSizeLimit), kept);
        // No send-command line is logged and no file is queued under the outbound directory,
        // whichever way the screen closes.
        QCOMPARE(LogCapture::linesWith(QStringLiteral("IN SEND COMMAND MESSAGE")), 0);
        QVERIFY(QDir(app.env.applicationSupport() + "/outbound").entryList(QDir::Files).isEmpty());
    }

    void smsNoticeOnThenOff()
    {
        LaunchedApp app;
        app.earlierAccount("John Smith", "jsmith", "secret");
        AppDelegate_iPhone &delegate = app.launch();
        accountConfigView *account = accountWithRowTapped(app, {3, 0});
        auto *sms = presentedOver<textSettingsVC>(account);
        QVERIFY(sms);
        QVERIFY(!sms->smsSwitch()->isOn());
        // Nothing typed yet: the switch cannot be turned on.
        QVERIFY(!sms->smsSwitch()->isEnabled());
        // A valid number enables the switch, and only then can it be turned on.
        LaunchedApp::type(sms->number(), "8816 1234 5678");
        QVERIFY(sms->smsSwitch()->isEnabled());
        QTest::mouseClick(sms->smsSwitch(), Qt::LeftButton);
        QVERIFY(sms->smsSwitch()->isOn());
        QVERIFY(sms->saveButton()->isEnabled());
        QVERIFY(Screenshots::save(delegate.window(), QStringLiteral("sms-notice"), Idiom::Phone));
        QVERIFY(app.probe().pressButton("Save"));

        QVERIFY(!account->presentedViewController());
        UserDefaults &defaults = delegate.defaults();
        QVERIFY(defaults.boolean(UserDefaultKeys::SMSSwitchSetting));
        QCOMPARE(defaults.string(UserDefaultKeys::SMSPhoneNumber), QStringLiteral("8816 1234 5678"));
        // The phone type stored with the number is checked along with it.
        QCOMPARE(defaults.string(UserDefaultKeys::SMSPhoneType), QStringLiteral("Talvora"));
        auto queued = queuedControlMessage(app, QStringLiteral("SMSControlMessage"));
        QVERIFY(queued);
        QCOMPARE(queued->subject, QStringLiteral("SMS"));
        // The body carries the account's user name, jsmith here, ahead of the typed number.
        QCOMPARE(queued->body.trimmed(), QStringLiteral("sms jsmith:TL%8816 1234 5678"));
        QCOMPARE(app.probe().cellText(account->table(), {3, 0}), QStringLiteral("Text when mail is available is ON"));
        // The number is personal: it never reaches the log.
        QCOMPARE(LogCapture::linesWith(QStringLiteral("1234")), 0);
        // Exactly one send-command line is logged for the SMS message.
        QCOMPARE(LogCapture::linesWith(QStringLiteral("IN SEND COMMAND MESSAGE -->SMS<--")), 1);

        // Off again.
        QVERIFY(app.probe().tapRow(account->table(), {3, 0}));
        sms = presentedOver<textSettingsVC>(account);
        QVERIFY(sms);
        QVERIFY(sms->smsSwitch()->isOn());
        // Reopening shows the stored state: the switch on and the saved number.
        QCOMPARE(sms->number()->text(), QStringLiteral("8816 1234 5678"));
        QTest::mouseClick(sms->smsSwitch(), Qt::LeftButton);
        // Turning the switch off disables the number field.
        QVERIFY(!sms->number()->isEnabled());
        QVERIFY(app.probe().pressButton("Save"));
        QVERIFY(!defaults.boolean(UserDefaultKeys::SMSSwitchSetting));
        queued = queuedControlMessage(app, QStringLiteral("SMSControlMessage"));
        QCOMPARE(queued->body.trimmed(), QStringLiteral("sms off"));

        // Off and still off: nothing is sent.
        QVERIFY(QFile::remove(app.env.applicationSupport() + "/outbound/SMSControlMessage.eml"));
        QVERIFY(app.probe().tapRow(account->table(), {3, 0}));
        QVERIFY(presentedOver<textSettingsVC>(account));
        QVERIFY(app.probe().pressButton("Save"));
        QVERIFY(!account->presentedViewController());
        QVERIFY(!queuedControlMessage(app, QStringLiteral("SMSControlMessage")));
        QCOMPARE(LogCapture::linesWith(QStringLiteral("1234")), 0);
    }

    void tabletPictures()
    {
        LaunchedApp app;
        app.earlierAccount("Ann Sailor", "ann", "secret");
        AppDelegate_iPhone &delegate = app.launch(Idiom::Tablet);
        accountConfigView *account = accountWithRowTapped(app, {2, 0});
        QVERIFY(presentedOver<inboundSizeVC>(account));
        // Screenshots of both sub-screens on a tablet. Cancel closes the size screen so that the
        // SMS row can be tapped.
        QVERIFY(Screenshots::save(delegate.window(), QStringLiteral("size-limit"), Idiom::Tablet));
        QVERIFY(app.probe().pressButton("Cancel"));
        QVERIFY(app.probe().tapRow(account->table(), {3, 0}));
        QVERIFY(presentedOver<textSettingsVC>(account));
        QVERIFY(Screenshots::save(delegate.window(), QStringLiteral("sms-notice"), Idiom::Tablet));
    }

    void smsCancelKeepsNothing()
    {
        LaunchedApp app;
        app.earlierAccount("John Smith", "jsmith", "secret");
        AppDelegate_iPhone &delegate = app.launch();
        accountConfigView *account = accountWithRowTapped(app, {3, 0});
        auto *sms = presentedOver<textSettingsVC>(account);
        QVERIFY(sms);
        // A number without spaces is typed and the switch turned on before Cancel. The empty
        // results below show that even a valid, switched-on entry is dropped.
        LaunchedApp::type(sms->number(), "881612345678");
        QTest::mouseClick(sms->smsSwitch(), Qt::LeftButton);
        QVERIFY(app.probe().pressButton("Cancel"));
        QVERIFY(!account->presentedViewController());
        // Unlike the size screens, Cancel here stores neither the switch nor the number and queues
        // nothing.
        QVERIFY(!delegate.defaults().boolean(UserDefaultKeys::SMSSwitchSetting));
        QVERIFY(delegate.defaults().string(UserDefaultKeys::SMSPhoneNumber).isEmpty());
        QVERIFY(!queuedControlMessage(app, QStringLiteral("SMSControlMessage")));
    }

    void smsInvalidNumbersCannotBeSwitchedOn_data()
    {
        QTest::addColumn<QString>("number");
        // Each number must fail validation, according to its row name.
        QTest::newRow("begins 8826") << "8826 1234 5678";
        QTest::newRow("11 digits") << "8816 1234 567";
        QTest::newRow("letters") << "8816 abcd 5678";
    }

    void smsInvalidNumbersCannotBeSwitchedOn()
    {
        QFETCH(QString, number);
        LaunchedApp app;
        app.earlierAccount("John Smith", "jsmith", "secret");
        app.launch();
        accountConfigView *account = accountWithRowTapped(app, {3, 0});
        auto *sms = presentedOver<textSettingsVC>(account);
        QVERIFY(sms);
        // The test starts from a valid number with the switch on. This shows that a later invalid
        // number also turns the switch off, not only that it stops the switch from being turned
        // on.
        LaunchedApp::type(sms->number(), "8816 1234 5678");
        QTest::mouseClick(sms->smsSwitch(), Qt::LeftButton);
        QVERIFY(sms->smsSwitch()->isOn());
        LaunchedApp::erase(sms->number());
        LaunchedApp::type(sms->number(), number);
        QVERIFY(!sms->saveButton()->isEnabled());
        QVERIFY(!sms->smsSwitch()->isOn());
        QVERIFY(!sms->smsSwitch()->isEnabled());
        QVERIFY(!sms->phoneNumberErrorText().isEmpty());
        // The reason is on the screen, not only behind the disabled switch.
        QVERIFY(sms->numberProblem()->isVisible());
        // The label text begins with the error text, so the label may add more after it.
        QVERIFY(sms->numberProblem()->text().startsWith(sms->phoneNumberErrorText()));
        // ... and a screen reader hears it on the field itself.
        QAccessibleInterface *field = QAccessible::queryAccessibleInterface(sms->number());
        // The field's accessible description is the label text, and the label is the field's
        // buddy.
        QCOMPARE(field->text(QAccessible::Description), sms->numberProblem()->text());
        QCOMPARE(sms->numberProblem()->buddy(), sms->number());
        // Return, with Save off, says why rather than doing nothing.
        QTest::keyClick(sms->number(), Qt::Key_Return);
        AlertView *alert = app.probe().alert();
        QVERIFY(alert);
        QCOMPARE(alert->title(), QStringLiteral("Invalid SMS Number"));
        QCOMPARE(alert->message(), sms->phoneNumberErrorText());
        QVERIFY(app.probe().pressAlertButton(QStringLiteral("Ok")));
        // The alert queues nothing, because the invalid number was never saved.
        QVERIFY(!queuedControlMessage(app, QStringLiteral("SMSControlMessage")));
        LaunchedApp::erase(sms->number());
        // A leading plus is accepted. The error label hides and the accessible description is
        // cleared.
        LaunchedApp::type(sms->number(), "+8816 1234 5678");
        QVERIFY(sms->smsSwitch()->isEnabled());
        QVERIFY(!sms->numberProblem()->isVisible());
        QVERIFY(field->text(QAccessible::Description).isEmpty());
    }
};

// QTEST_MAIN creates the QApplication and runs the slots, with init and cleanup around each one.
// The moc include is needed because Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(SettingsScreensTest)
#include "tst_settingsscreens.moc"
