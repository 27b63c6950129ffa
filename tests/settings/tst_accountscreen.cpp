/*
 * Drives the account configuration screen of a launched app through its fields, buttons and
 * alerts. It then checks the result in three places: the store file, read through a separate
 * read-only SQLite connection; the app delegate's accessors; and the user defaults. Each test
 * builds its own LaunchedApp, can seed an earlier run or account before launch, and must call
 * launch before it touches any screen. On a first run the screen appears only after the window
 * shows, with a help alert that has to be dismissed before typing. AccountCreatedSpy collects
 * accountCreated notifications so a test can count who announced a new account.
 */
#include "app/homeViewController.h"
#include "common/Notifications.h"
#include "common/ReviewMode.h"
#include "fakes/FakeKeychain.h"
#include "screens/settings/accountConfigView.h"
#include "store/MailModel.h"
#include "support/LaunchedApp.h"
#include "support/Screenshots.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QApplication>
#include <QTest>

#include <optional>

namespace {

// Reads the store file as another program would, so only what was saved counts.
QVariantList column(const QString &applicationSupport, const QString &sql)
{
    // The list is declared outside the inner scope so it can be returned after the connection has
    // been torn down.
    QVariantList values;
    {
        // The inner braces make db and query go out of scope before removeDatabase runs; Qt warns
        // that the connection is still in use if a handle outlives that call.
        auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("outside"));
        db.setDatabaseName(applicationSupport + QStringLiteral("/qPort.sqlite"));
        // Read-only, so a check can neither change the store nor take a write lock that the app
        // then trips over.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        // If the file cannot be opened, the list stays empty, so a missing store reads the same as
        // a table with no rows.
        if (db.open()) {
            QSqlQuery query(sql, db);
            while (query.next())
                values << query.value(0);
        }
    }
    // The same connection name is reused on every call, so it has to be removed each time or the
    // next addDatabase would replace a live connection.
    QSqlDatabase::removeDatabase(QStringLiteral("outside"));
    return values;
}

// Each mailbox comes back as its name, a space and its index, in id order (for example "Inbox 0"),
// so one comparison checks names, indexes and creation order together.
QStringList folders(const QString &applicationSupport)
{
    QStringList names;
    for (const QVariant &name : column(applicationSupport, QStringLiteral("SELECT name || ' ' || idx FROM mailbox ORDER BY id")))
        names << name.toString();
    return names;
}

// Every "accountCreated" with its sender.
struct AccountCreatedSpy
{
    QObject receiver;
    QList<const QObject *> senders;

    // The lambda captures this, so the spy must stay where it was built and must exist before the
    // action it watches; anything posted earlier is not seen.
    explicit AccountCreatedSpy(NotificationCenter &center)
    {
        center.addObserver(&receiver, Notifications::accountCreated, [this](const Notification &n) { senders << n.object; });
    }
};

// Six mailboxes at indexes 0 to 5, in creation order; the repair test counts the same six rows.
const QStringList standardFolders{QStringLiteral("Inbox 0"), QStringLiteral("Drafts 1"), QStringLiteral("Outbox 2"),
                                  QStringLiteral("Sent Mail 3"), QStringLiteral("Trash 4"), QStringLiteral("Big Mail 5")};

} // namespace

class AccountScreenTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // First launch with an empty store: the help alert, then the three fields, then Save, then the
    // follow-up alert that leads to the connection type screen.
    void firstRunMakesTheAccountThenAsksForTheConnection()
    {
        LaunchedApp app;
        AppDelegate_iPhone &delegate = app.launch();
        AccountCreatedSpy created(delegate.notificationCenter());
        // This default is checked straight after launch, before the account screen exists.
        QCOMPARE(delegate.defaults().string("SMSPhoneType"), QStringLiteral("Talvora"));
        // Not at once: a moment after the window shows.
        QVERIFY(!app.accountScreen());
        QVERIFY(app.waitForAccountScreen());
        accountConfigView *screen = app.accountScreen();
        QCOMPARE(screen->title(), QStringLiteral("Registration"));

        QCOMPARE(app.probe().alert()->title(), QStringLiteral("Account Config"));
        QVERIFY(app.probe().alert()->message().contains(QLatin1String("password")));
        // The help alert has to go before the fields take typing.
        QVERIFY(app.probe().pressAlertButton("Ok"));
        // The keys typed next go into the name, not onto Cancel.
        QCOMPARE(QApplication::focusWidget(), app.field("nameField"));
        QCOMPARE(screen->table()->numberOfSections(), 1);
        // A new account gets one section with three rows; an existing account shows four sections
        // (see the editing test).
        QCOMPARE(screen->table()->numberOfRows(0), 3);

        QVERIFY(!screen->saveButton()->isEnabled());
        LaunchedApp::type(app.field("nameField"), "John Smith");
        LaunchedApp::type(app.field("userNameField"), "JSmith");
        // The user name is lowercased as it is typed: "JSmith" ends up as "jsmith".
        QCOMPARE(app.field("userNameField")->text(), QStringLiteral("jsmith"));
        // Save stays disabled until all three fields hold text; name and user name alone are not
        // enough.
        QVERIFY(!screen->saveButton()->isEnabled());
        LaunchedApp::type(app.field("passwordField"), "pass word");
        QVERIFY(screen->saveButton()->isEnabled());
        QVERIFY(app.probe().pressButton("Save"));

        // Exactly one notification, and it is posted by the screen itself.
        QCOMPARE(created.senders, (QList<const QObject *>{screen}));
        // The screen is dismissed before the follow-up alert is shown.
        QVERIFY(!delegate.navigationController()->presentedViewController());
        QCOMPARE(app.probe().alert()->title(), QStringLiteral("Additional Configuration Needed"));
        QCOMPARE(app.probe().alert()->message(), QStringLiteral("You need to select your connection type next."));
        QVERIFY(app.probe().pressAlertButton("OK"));
        QVERIFY(!app.probe().alert());

        const QString support = app.env.applicationSupport();
        QCOMPARE(folders(support), standardFolders);
        QCOMPARE(column(support, "SELECT name FROM mail"), QVariantList{"John Smith"});
        QCOMPARE(column(support, "SELECT account_name FROM qport_server"), QVariantList{"jsmith"});
        // The password column stays empty; the password is reached through the delegate instead.
        QVERIFY(column(support, "SELECT password FROM qport_server").value(0).toString().isEmpty());
        QCOMPARE(delegate.password(), QStringLiteral("pass word"));
        QVERIFY(delegate.activeAccount());
        QCOMPARE(delegate.theDomain(), QStringLiteral("quillon.example.net"));
        // An ordinary user name leaves the review-mode key unset.
        QVERIFY(!delegate.defaults().object(ReviewMode::defaultsKey).isValid());

        // The alert led to the connection type screen; back from it, the
        // home screen offers the mail functions from now on.
        QCOMPARE(delegate.navigationController()->topViewController()->objectName(), QStringLiteral("connectionTypeVC"));
        // Popping without animation returns to home at once; the five rows can appear later, hence
        // the wait of up to 30 seconds.
        QVERIFY(delegate.navigationController()->popViewController(false));
        TableView *home = app.probe().tableView("homeTable");
        QTRY_COMPARE_WITH_TIMEOUT(home->numberOfRows(0), 5, 30000);
    }

    // Cancel on the first run has to undo everything that typing prepared.
    void cancellingTheFirstRunLeavesNoAccount()
    {
        LaunchedApp app;
        AppDelegate_iPhone &delegate = app.launch();
        QVERIFY(app.waitForAccountScreen());
        QVERIFY(app.probe().pressAlertButton("Ok"));
        app.fillAccount("Ann", "ann", "secret");
        QVERIFY(app.probe().pressButton("Cancel"));
        QVERIFY(!delegate.navigationController()->presentedViewController());
        QVERIFY(!app.probe().alert());
        // No mail row was written, so nothing half-made is left in the store.
        QVERIFY(column(app.env.applicationSupport(), "SELECT id FROM mail").isEmpty());
        QVERIFY(!delegate.mailAccount().isValid());
        // Nor a password kept anywhere.
        QVERIFY(!QFile::exists(delegate.secretStore().fallbackFile()));
    }

    // Each row names the one field that gets emptied.
    void saveFollowsTheThreeFields_data()
    {
        QTest::addColumn<QString>("emptied");
        QTest::newRow("name") << "nameField";
        QTest::newRow("user name") << "userNameField";
        QTest::newRow("password") << "passwordField";
    }

    void saveFollowsTheThreeFields()
    {
        QFETCH(QString, emptied);
        LaunchedApp app;
        app.launch();
        QVERIFY(app.waitForAccountScreen());
        QVERIFY(app.probe().pressAlertButton("Ok"));
        app.fillAccount("Ann", "ann", "secret");
        QVERIFY(app.accountScreen()->saveButton()->isEnabled());
        // Emptying any one of the three fields disables Save, so pressing it does nothing; a
        // single typed character enables it again.
        LaunchedApp::erase(app.field(emptied));
        QVERIFY(!app.accountScreen()->saveButton()->isEnabled());
        QVERIFY(!app.probe().pressButton("Save"));
        LaunchedApp::type(app.field(emptied), "x");
        QVERIFY(app.accountScreen()->saveButton()->isEnabled());
    }

    // Here the account exists before launch, so the screen opens only on request: there is no
    // alert, it shows four sections, and Save is enabled at once.
    void editingWithoutTouchingThePasswordKeepsIt()
    {
        LaunchedApp app;
        app.earlierAccount("Ann Sailor", "ann", "secret");
        AppDelegate_iPhone &delegate = app.launch();
        QVERIFY(!app.accountScreen());
        accountConfigView *screen = app.openAccountScreen();
        QVERIFY(!app.probe().alert());
        QCOMPARE(screen->table()->numberOfSections(), 4);
        QVERIFY(screen->saveButton()->isEnabled());
        // The stored password is never shown, only a stand-in of dots.
        QVERIFY(app.field("passwordField")->isSecureTextEntry());
        QVERIFY(app.field("passwordField")->text() != QLatin1String("secret"));

        // The spy is made after launch, so only this edit's save is counted; editing also posts
        // accountCreated once.
        AccountCreatedSpy created(delegate.notificationCenter());
        LaunchedApp::erase(app.field("nameField"));
        LaunchedApp::type(app.field("nameField"), "Ann Lee");
        // Typing appends to what is there: "ann" plus "X", lowercased, gives the "annx" checked
        // below.
        LaunchedApp::type(app.field("userNameField"), "X");
        QVERIFY(app.probe().pressButton("Save"));
        QCOMPARE(created.senders.size(), 1);
        QVERIFY(!app.probe().alert());
        QCOMPARE(column(app.env.applicationSupport(), "SELECT name FROM mail"), QVariantList{"Ann Lee"});
        QCOMPARE(delegate.accountEmail(), QStringLiteral("annx"));
        QCOMPARE(delegate.password(), QStringLiteral("secret"));
        // Editing keeps the existing mailboxes rather than building a new set.
        QCOMPARE(folders(app.env.applicationSupport()), standardFolders);
    }

    // Tapping the password field and then Save must not erase the password.
    void touchedPasswordIsKeptUntilANewOneIsTyped()
    {
        LaunchedApp app;
        app.earlierAccount("Ann Sailor", "ann", "secret");
        AppDelegate_iPhone &delegate = app.launch();
        accountConfigView *screen = app.openAccountScreen();
        // Tapping into the password field clears it, which leaves Save disabled.
        LaunchedApp::tapInto(app.field("passwordField"));
        QVERIFY(app.field("passwordField")->text().isEmpty());
        QVERIFY(!screen->saveButton()->isEnabled());
        QVERIFY(!app.probe().pressButton("Save"));
        // Calling save() directly goes past the disabled button; the stored password survives and
        // the screen stays presented.
        screen->save();
        QCOMPARE(delegate.password(), QStringLiteral("secret"));
        QVERIFY(delegate.navigationController()->presentedViewController());

        LaunchedApp::type(app.field("passwordField"), "fresh");
        QVERIFY(app.probe().pressButton("Save"));
        QCOMPARE(delegate.password(), QStringLiteral("fresh"));
        // The next session reads it from the secret store, not from the store file.
        QVERIFY(column(app.env.applicationSupport(), "SELECT password FROM qport_server").value(0).toString().isEmpty());
    }

    void cancelDropsTheEdits()
    {
        LaunchedApp app;
        app.earlierAccount("Ann Sailor", "ann", "secret");
        AppDelegate_iPhone &delegate = app.launch();
        app.openAccountScreen();
        // " Jr" is appended to the name and then thrown away by Cancel, together with the typed
        // password.
        LaunchedApp::type(app.field("nameField"), " Jr");
        LaunchedApp::tapInto(app.field("passwordField"));
        LaunchedApp::type(app.field("passwordField"), "other");
        QVERIFY(app.probe().pressButton("Cancel"));
        QVERIFY(!delegate.navigationController()->presentedViewController());
        QCOMPARE(delegate.accountName(), QStringLiteral("Ann Sailor"));
        QCOMPARE(delegate.password(), QStringLiteral("secret"));
    }

    // Opening the screen on a broken account keeps it; Save completes it.
    void brokenAccountIsRepairedWithItsFolders_data()
    {
        // withName false blanks the account name; withRelayAccount false deletes the relay
        // account; reason is the text the warning must contain.
        QTest::addColumn<bool>("withName");
        QTest::addColumn<bool>("withRelayAccount");
        QTest::addColumn<QString>("reason");
        QTest::newRow("name is blank") << false << true << "name is blank";
        QTest::newRow("no relay account") << true << false << "qportAccount is nil";
    }

    void brokenAccountIsRepairedWithItsFolders()
    {
        QFETCH(bool, withName);
        QFETCH(bool, withRelayAccount);
        QFETCH(QString, reason);

        LaunchedApp app;
        // The earlier run saves an account broken as the data row says, blanks the Trash folder's
        // name and files one message in the Inbox.
        app.earlierRun([&](AppDelegate_iPhone &earlier) {
            const Mail account = AccountSetup::createAccount(earlier.mailStore(), "Ann", "ann", "secret");
            if (!withName)
                account.setName(QString());
            if (!withRelayAccount)
                earlier.managedObjectContext().deleteObject(account.qportAccount());
            account.mailboxAtIndex(Mailbox::Trash).setName(QString());
            Context &context = earlier.managedObjectContext();
            const auto kept = context.insert<Message_qPort>();
            kept.setSubjectLine("keep me");
            kept.setMailbox(account.mailboxAtIndex(Mailbox::Inbox));
            QVERIFY(earlier.mocSave());
        });
        // The expected warning is registered before launch so that it is matched when the app logs
        // it; a registered message that never appears fails the test.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("reason is " + reason));
        AppDelegate_iPhone &delegate = app.launch();
        accountConfigView *screen = app.openAccountScreen();
        // The broken account is not treated as one that exists, so the first-run help alert
        // appears.
        QVERIFY(!screen->existsInContext());
        QVERIFY(app.probe().pressAlertButton("Ok"));
        // Nothing is taken away by looking: another save keeps everything.
        QVERIFY(delegate.mocSave());
        // Opening the screen deleted nothing: the one message is still there after a further save.
        QCOMPARE(column(app.env.applicationSupport(), "SELECT COUNT(*) FROM message").value(0).toInt(), 1);

        app.fillAccount("Ann Lee", "annl", "new");
        QVERIFY(app.probe().pressButton("Save"));
        const QString support = app.env.applicationSupport();
        QCOMPARE(column(support, "SELECT name FROM mail"), QVariantList{"Ann Lee"});
        QCOMPARE(column(support, "SELECT account_name FROM qport_server"), QVariantList{"annl"});
        // After Save the account has six mailboxes again, and the Inbox still holds the earlier
        // message, so the repair kept the existing Inbox.
        QCOMPARE(column(support, "SELECT COUNT(*) FROM mailbox").value(0).toInt(), 6);
        QCOMPARE(delegate.fetchMailboxAtIndex(Mailbox::Inbox).messages().first().subjectLine(), QStringLiteral("keep me"));
        QCOMPARE(delegate.password(), QStringLiteral("new"));
    }

    // Review mode follows the reserved user name; leaving it gives the user's
    // own domain back, and the review domain never becomes the user's.
    void reviewModeComesAndGoesWithTheReservedName()
    {
        LaunchedApp app;
        // The user's own domain is stored by an earlier run, before review mode is ever entered.
        app.earlierRun([](AppDelegate_iPhone &earlier) { earlier.defaults().set("USERDOMAIN", "mine.example.net"); });
        AppDelegate_iPhone &delegate = app.launch();
        UserDefaults &defaults = delegate.defaults();
        QVERIFY(app.waitForAccountScreen());
        QVERIFY(app.probe().pressAlertButton("Ok"));
        // The reserved user name switches review mode on: the key becomes "1", "domain" and
        // theDomain become the review domain, and USERDOMAIN is left alone.
        app.fillAccount("Reviewer", "Brask6MOLE", "pw");
        QVERIFY(app.probe().pressButton("Save"));
        QCOMPARE(defaults.string(ReviewMode::defaultsKey), QStringLiteral("1"));
        QCOMPARE(defaults.string("domain"), ReviewMode::domain);
        QCOMPARE(delegate.theDomain(), ReviewMode::domain);
        QCOMPARE(defaults.string("USERDOMAIN"), QStringLiteral("mine.example.net"));
        // This dismisses the connection-type alert that follows a first save.
        QVERIFY(app.probe().pressAlertButton("OK"));

        // Editing in review mode with the reserved name keeps it on.
        app.openAccountScreen();
        // Only the name changes, so the reserved user name keeps review mode on.
        LaunchedApp::type(app.field("nameField"), " Two");
        QVERIFY(app.probe().pressButton("Save"));
        QCOMPARE(defaults.string("domain"), ReviewMode::domain);
        QCOMPARE(defaults.string("USERDOMAIN"), QStringLiteral("mine.example.net"));

        app.openAccountScreen();
        // A different user name leaves review mode: the key is removed and "domain" is set back
        // from USERDOMAIN.
        LaunchedApp::erase(app.field("userNameField"));
        LaunchedApp::type(app.field("userNameField"), "ann");
        QVERIFY(app.probe().pressButton("Save"));
        QVERIFY(!defaults.object(ReviewMode::defaultsKey).isValid());
        QCOMPARE(defaults.string("domain"), QStringLiteral("mine.example.net"));
        QCOMPARE(defaults.string("USERDOMAIN"), QStringLiteral("mine.example.net"));
        QCOMPARE(delegate.theDomain(), QStringLiteral("mine.example.net"));
    }

    void settingsRowsShowTheirValues()
    {
        LaunchedApp app;
        app.earlierAccount("Ann Sailor", "ann", "secret");
        AppDelegate_iPhone &delegate = app.launch();
        accountConfigView *screen = app.openAccountScreen();
        const UiProbe probe = app.probe();
        TableView *table = screen->table();
        // Cells are addressed as {section, row}; sections 1 to 3 hold the settings rows below the
        // account fields.
        QCOMPARE(probe.cellText(table, {1, 0}), QStringLiteral("Remote servers configuration"));
        QCOMPARE(probe.cellText(table, {1, 1}), QStringLiteral("Remote Fetch Settings"));
        QCOMPARE(probe.cellText(table, {2, 0}), QStringLiteral("Limit inbound message size to 50 kB"));
        QCOMPARE(probe.cellText(table, {2, 1}), QStringLiteral("Warn on outbound message of 100 kB"));
        QCOMPARE(probe.cellText(table, {3, 0}), QStringLiteral("Text when mail is available is OFF"));
        QCOMPARE(probe.cell(table, {3, 0})->accessoryType(), TableViewCell::AccessoryType::DisclosureIndicator);

        // updateTable reads the defaults again, so the new values show: 25 becomes "25 kB" and the
        // switch reads ON.
        delegate.defaults().set("SMSSwitchSetting", true);
        delegate.defaults().set("inboundSizeLimit", 25);
        screen->updateTable();
        QCOMPARE(probe.cellText(table, {3, 0}), QStringLiteral("Text when mail is available is ON"));
        QCOMPARE(probe.cellText(table, {2, 0}), QStringLiteral("Limit inbound message size to 25 kB"));

        // Each row opens its screen over the account screen (see tst_settingsscreens).
        QVERIFY(probe.tapRow(table, {2, 0}));
        QCOMPARE(app.accountScreen(), screen);
        QVERIFY(screen->presentedViewController());
        QVERIFY(!table->indexPathForSelectedRow());
    }

    void failedSaveIsShownAndLeavesNothingHalfMade()
    {
        LaunchedApp app;
        AppDelegate_iPhone &delegate = app.launch();
        QVERIFY(app.waitForAccountScreen());
        QVERIFY(app.probe().pressAlertButton("Ok"));
        app.fillAccount("Ann", "ann", "secret");
        // Another program holds the store's write lock: the account cannot be saved.
        auto outside = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("outside-writer"));
        outside.setDatabaseName(app.env.applicationSupport() + QStringLiteral("/qPort.sqlite"));
        QVERIFY(outside.open());
        QVERIFY(QSqlQuery(QStringLiteral("BEGIN IMMEDIATE"), outside).isActive());
        // Registered before the press, because the warning is logged during Save.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^account save error"));
        QVERIFY(app.probe().pressButton("Save"));
        // The lock is released and every handle dropped before removeDatabase; assigning an empty
        // QSqlDatabase drops the last one, which avoids the still-in-use warning.
        QSqlQuery(QStringLiteral("ROLLBACK"), outside);
        outside.close();
        outside = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("outside-writer"));
        // The failure is shown as an alert instead of being dropped silently.
        QCOMPARE(app.probe().alert()->title(), QStringLiteral("Can't save"));
        QCOMPARE(app.probe().alert()->message(), QStringLiteral("Operation could not be completed"));
        QVERIFY(app.probe().pressAlertButton("Ok"));
        // No connection question for an account that was not made.
        QVERIFY(!app.probe().alert());
        QVERIFY(!delegate.navigationController()->presentedViewController());
        // No pending changes and no account: the failed save was undone as a whole.
        QVERIFY(!delegate.managedObjectContext().hasChanges());
        QVERIFY(!delegate.mailAccount().isValid());
    }

    // The keychain is written after the account is saved. A keychain answers
    // through the event loop; a block queued meanwhile must never find the
    // account half made.
    void saveRunsNoQueuedBlockMidway()
    {
        // The state is shared through a shared_ptr, so every FakeKeychain the factory makes
        // records into the one object the test inspects.
        LaunchedApp app;
        auto keychain = std::make_shared<FakeKeychain::State>();
        app.env.keychain = [keychain] { return std::make_unique<FakeKeychain>(keychain); };
        AppDelegate_iPhone &delegate = app.launch();
        QVERIFY(app.waitForAccountScreen());
        QVERIFY(app.probe().pressAlertButton("Ok"));
        app.fillAccount("Ann", "ann", "secret");

        std::optional<qsizetype> foldersSeen;
        QString nameSeen;
        // The block is queued before Save; it reads the account as soon as the main queue runs it.
        MainQueue::async([&] {
            const Mail account = delegate.mailAccount();
            foldersSeen = account.mailboxes().size();
            nameSeen = account.name();
        });
        QVERIFY(app.probe().pressButton("Save"));
        // Right after the press the block has not run yet; when it does, it sees all six folders
        // and the name, never a partly built account.
        QVERIFY(!foldersSeen.has_value());
        QTRY_VERIFY_WITH_TIMEOUT(foldersSeen.has_value(), 30000);
        QCOMPARE(*foldersSeen, qsizetype(6));
        QCOMPARE(nameSeen, QStringLiteral("Ann"));
        QCOMPARE(delegate.password(), QStringLiteral("secret"));
        // The keychain write finishes later through the event loop and happens exactly once.
        QTRY_COMPARE_WITH_TIMEOUT(keychain->writes, 1, 30000);
        QVERIFY(keychain->data.contains("secret"));
        QCOMPARE(app.probe().alert()->title(), QStringLiteral("Additional Configuration Needed"));
    }

    // A keychain that refuses the password: the account is saved and works
    // for this run, and the user hears that the password was not kept.
    void refusedPasswordIsShownAndTheAccountStays()
    {
        LaunchedApp app;
        auto keychain = std::make_shared<FakeKeychain::State>();
        // With writes refused, the save still completes and only the keychain step fails.
        keychain->refusesWrites = true;
        app.env.keychain = [keychain] { return std::make_unique<FakeKeychain>(keychain); };
        AppDelegate_iPhone &delegate = app.launch();
        QVERIFY(app.waitForAccountScreen());
        QVERIFY(app.probe().pressAlertButton("Ok"));
        app.fillAccount("Ann", "ann", "secret");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("relay password could not be kept"));
        QVERIFY(app.probe().pressButton("Save"));
        // The alert comes after the asynchronous keychain answer; its message names the cause but
        // not the password.
        QTRY_COMPARE_WITH_TIMEOUT(app.probe().alert()->title(), QStringLiteral("Password not kept"), 30000);
        QVERIFY(app.probe().alert()->message().contains(QLatin1String("the keychain is locked")));
        QVERIFY(!app.probe().alert()->message().contains(QLatin1String("secret")));
        QVERIFY(app.probe().pressAlertButton("Ok"));
        // Once the keychain alert is dismissed, the usual connection-type alert still follows.
        QCOMPARE(app.probe().alert()->title(), QStringLiteral("Additional Configuration Needed"));
        QCOMPARE(folders(app.env.applicationSupport()), standardFolders);
        QCOMPARE(delegate.password(), QStringLiteral("secret"));
        // The refused write left nothing behind in the keychain.
        QVERIFY(!keychain->found);
    }

    void helpTextComesFromTheStringsTable()
    {
        LaunchedApp app;
        // The strings resource is put in place before launch; the help alert takes its message
        // from it and has a single Ok button.
        QVERIFY(app.env.putResource("help.strings", "\"accountConfigHelpText\" = \"Type your details.\";\n"));
        app.launch();
        QVERIFY(app.waitForAccountScreen());
        QCOMPARE(app.probe().alert()->message(), QStringLiteral("Type your details."));
        QCOMPARE(app.probe().alertButtonTitles(), QStringList{"Ok"});
    }

    // Saved values read in the text colour of every other field; only the
    // "Required" placeholder of an empty field is grey.
    void savedValuesReadAsTextPlaceholdersGrey()
    {
        LaunchedApp app;
        app.earlierAccount("Ann Sailor", "ann", "secret");
        app.launch();
        app.openAccountScreen();
        // A fresh QLineEdit provides the default text colour to compare against.
        const QLineEdit plain;
        const QColor text = plain.palette().color(QPalette::Text);
        for (const char *name : {"nameField", "userNameField", "passwordField"}) {
            TextField *field = app.field(name);
            QVERIFY(field && !field->text().isEmpty());
            QCOMPARE(field->palette().color(QPalette::Text), text);
        }
        LaunchedApp::erase(app.field("nameField"));
        TextField *emptied = app.field("nameField");
        QVERIFY(emptied->text().isEmpty());
        QCOMPARE(emptied->placeholderText(), QStringLiteral("Required"));
        // An emptied field shows "Required" in a placeholder colour that differs from the text
        // colour.
        QVERIFY(emptied->palette().color(QPalette::PlaceholderText) != text);
    }

    void screenshot()
    {
        LaunchedApp app;
        app.earlierAccount("Ann Sailor", "ann", "secret");
        AppDelegate_iPhone &delegate = app.launch();
        app.openAccountScreen();
        // The screenshot shows an existing account's screen on the phone layout.
        QVERIFY(Screenshots::save(delegate.window(), QStringLiteral("account"), Idiom::Phone));
    }
};

QTEST_MAIN(AccountScreenTest)
#include "tst_accountscreen.moc"
