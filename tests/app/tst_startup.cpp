/*
 * Exercises the app delegate's start against throwaway environments. It covers how first and later
 * runs settle the domain, the network configuration, the relay server and the account. It covers
 * how a store that cannot be used, or passwords that cannot be read, are explained without being
 * mistaken for a first run. It also covers the Registration screen's alerts, focus and Return key,
 * the hand-over to an already running copy, and the rules for the support folder. Most tests run
 * an earlier delegate in an inner scope, so that run has ended before a later delegate starts on
 * the same folders. LaunchedApp and UiProbe drive the same pattern through the window.
 */
#include "app/AppDelegate_iPhone.h"
#include "common/Notifications.h"
#include "mail/AccountSetup.h"
#include "app/SecondStart.h"
#include "platform/UrlIntake.h"
#include "screens/settings/accountConfigView.h"
#include "store/Context.h"
#include "store/Store.h"
#include "support/FakeUrlOpener.h"
#include "support/LaunchedApp.h"
#include "support/StoreLog.h"
#include "support/TestEnvironment.h"
#include "support/UiProbe.h"
#include "ui/AlertView.h"
#include "ui/MainWindow.h"
#include "ui/TextField.h"

#include <QApplication>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <future>

namespace {

// Returns an empty array when the file cannot be opened, so a missing store compares equal to an
// empty one in the before/after checks.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The store files set aside in the folder.
QStringList setAside(const QString &folder)
{
    // Sorted by name: for a store set aside with its log, "qPort.sqlite.unreadable-X" sorts before
    // "qPort.sqlite.unreadable-X-wal", so the log is always last.
    return QDir(folder).entryList({QStringLiteral("qPort.sqlite.unreadable-*")}, QDir::Files, QDir::Name);
}

// Whether a Registration screen exists, shown or about to be.
bool registrationMade()
{
    // Counts every widget, hidden or not yet shown, so a Registration screen that has been built
    // but is still waiting behind an alert counts as made.
    for (QWidget *widget : QApplication::allWidgets())
        if (qobject_cast<accountConfigView *>(widget))
            return true;
    return false;
}

} // namespace

class StartupTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstRunSettlesTheDomainAndHasNoAccount()
    {
        TestEnvironment env;
        AppDelegate_iPhone delegate(env.environment(), Idiom::Phone);
        // didFinishLaunching reports success even on a first run with no account.
        QVERIFY(delegate.didFinishLaunching());

        QCOMPARE(delegate.appName(), QStringLiteral("Quillon"));
        QCOMPARE(delegate.homeViewController()->title(), QStringLiteral("Quillon"));
        QVERIFY(delegate.window()->isVisible());
        // The registered domain becomes the user's own.
        QCOMPARE(delegate.defaults().string("USERDOMAIN"), QStringLiteral("quillon.example.net"));
        QCOMPARE(delegate.defaults().string("domain"), QStringLiteral("quillon.example.net"));
        QCOMPARE(delegate.theDomain(), QStringLiteral("quillon.example.net"));
        QVERIFY(!delegate.activeAccount());
        // The first run writes this default; laterRunResetsTheDomainAndFindsTheAccount shows that
        // a user's later value is kept, not reset.
        QCOMPARE(delegate.defaults().string("SMSPhoneType"), QStringLiteral("Talvora"));
        // The shipped network configuration was parsed once.
        QVERIFY(QFileInfo::exists(env.applicationSupport() + "/Net.plist"));
        // The parse leaves a 20-byte checksum in the defaults; changedNetIniIsParsedAgain shows
        // that an unchanged Net.Ini is not parsed again.
        QCOMPARE(delegate.defaults().data("netIniChecksum").size(), 20);
        QCOMPARE(delegate.defaults().dictionary("connectionSettings").value("name").toString(),
                 QStringLiteral("Internet"));
        // With no account, none of these features is on.
        QVERIFY(!delegate.hasSettings());
        QVERIFY(!delegate.hasVoice());
        QVERIFY(!delegate.firewallIsSet());
    }

    // A later run finds the saved account. It sets "domain" back to the registered domain even
    // though the user changed it, while the user's SMSPhoneType stays.
    void laterRunResetsTheDomainAndFindsTheAccount()
    {
        TestEnvironment env;
        {
            AppDelegate_iPhone first(env.environment(), Idiom::Phone);
            first.didFinishLaunching();
            QVERIFY(AccountSetup::createAccount(first.mailStore(), "Ann", "Ann", "secret").isValid());
            QVERIFY(first.mocSave());
            first.defaults().set("domain", "somewhere.example.net");
            first.defaults().set("SMSPhoneType", "Other");
            first.defaults().set("connectionSettings",
                                 QVariantMap{{"name", "Modem"}, {"settings", QVariantMap{{"index", "2"}}}});
        }
        // The fake opener accepts only the one listed target; with it hasVoice reads true on the
        // later run.
        env.urlOpener = std::make_shared<FakeUrlOpener>(QSet<QString>{"com.varovidudodovur.orvanephone"});
        AppDelegate_iPhone later(env.environment(), Idiom::Phone);
        later.didFinishLaunching();
        QVERIFY(later.activeAccount());
        QCOMPARE(later.defaults().string("domain"), QStringLiteral("quillon.example.net"));
        QCOMPARE(later.theDomain(), QStringLiteral("quillon.example.net"));
        QCOMPARE(later.defaults().string("SMSPhoneType"), QStringLiteral("Other"));
        // The account was created with the user name "Ann", and the email reads back lowercased as
        // "ann".
        QCOMPARE(later.accountEmail(), QStringLiteral("ann"));
        QVERIFY(later.hasVoice());
        QVERIFY(later.hasSettings());
    }

    // With the test-user flag set, the domain in use is not the user's own, "domain" follows the
    // domain in use, USERDOMAIN keeps the user's value untouched, and settings stay off.
    void reviewModeKeepsTheUsersDomainAside()
    {
        TestEnvironment env;
        {
            AppDelegate_iPhone first(env.environment(), Idiom::Phone);
            first.didFinishLaunching();
            first.defaults().set("USERDOMAIN", "mine.example.net");
            first.defaults().set("AppleTestUser", "1");
            first.defaults().set("connectionSettings",
                                 QVariantMap{{"name", "Modem"}, {"settings", QVariantMap{{"index", 2}}}});
        }
        AppDelegate_iPhone later(env.environment(), Idiom::Phone);
        later.didFinishLaunching();
        QVERIFY(later.theDomain() != QStringLiteral("mine.example.net"));
        QCOMPARE(later.defaults().string("domain"), later.theDomain());
        QCOMPARE(later.defaults().string("USERDOMAIN"), QStringLiteral("mine.example.net"));
        QVERIFY(!later.hasSettings());
    }

    void missingRegistrationLeavesTheDomainEmpty()
    {
        TestEnvironment env;
        // The registration resource is replaced with text that is not a property list. The domain
        // stays empty and USERDOMAIN is never written: it reads as an invalid value, not as an
        // empty string.
        QVERIFY(env.putResource("registration.plist", "not a property list"));
        AppDelegate_iPhone delegate(env.environment(), Idiom::Phone);
        delegate.didFinishLaunching();
        QVERIFY(delegate.theDomain().isEmpty());
        QVERIFY(!delegate.defaults().object("USERDOMAIN").isValid());
    }

    void changedNetIniIsParsedAgain()
    {
        TestEnvironment env;
        {
            AppDelegate_iPhone first(env.environment(), Idiom::Phone);
            first.didFinishLaunching();
        }
        const QString plist = env.applicationSupport() + "/Net.plist";
        // The modification time of Net.plist from the first run; a run with the same Net.Ini must
        // not rewrite the file.
        const QDateTime firstWrite = QFileInfo(plist).lastModified();
        {
            AppDelegate_iPhone same(env.environment(), Idiom::Phone);
            same.didFinishLaunching();
            QCOMPARE(QFileInfo(plist).lastModified(), firstWrite);
        }
        // A Net.Ini whose only ISP is "Direct", with CRLF line ends. The connection settings
        // follow it, although the earlier runs had stored "Internet".
        QVERIFY(env.putResource("Net.Ini", "[HOSTS]\r\nOne=relay.example.net\r\n\r\n[PORTS]\r\nMain=7000\r\n\r\n"
                                           "[ISPS]\r\n0=Direct\r\n\r\n[Direct]\r\nipproto=network\r\n"));
        AppDelegate_iPhone changed(env.environment(), Idiom::Phone);
        changed.didFinishLaunching();
        QCOMPARE(changed.defaults().dictionary("connectionSettings").value("name").toString(),
                 QStringLiteral("Direct"));
    }

    // What entering the background saves is on disk before anyone hears of it.
    void enteringBackgroundSavesFirst()
    {
        TestEnvironment env;
        AppDelegate_iPhone delegate(env.environment(), Idiom::Phone);
        delegate.didFinishLaunching();
        AccountSetup::createAccount(delegate.mailStore(), "Ann", "ann", "secret");
        // Confirms there is unsaved work; without it, a save before the notification could not be
        // told apart from having nothing to save.
        QVERIFY(delegate.managedObjectContext().hasChanges());

        // -1 means the observer never ran, as distinct from an empty table.
        int accountsSeenOnDisk = -1;
        QObject observer;
        // The observer opens its own read-only connection while the notification is delivered, so
        // a count of 1 proves the account was on disk before anyone was told.
        delegate.notificationCenter().addObserver(&observer, Notifications::enteringBackground, [&](const Notification &) {
            auto db = QSqlDatabase::addDatabase("QSQLITE", "reader");
            db.setDatabaseName(env.applicationSupport() + "/qPort.sqlite");
            db.setConnectOptions("QSQLITE_OPEN_READONLY");
            if (db.open()) {
                QSqlQuery query("SELECT COUNT(*) FROM mail", db);
                if (query.next())
                    accountsSeenOnDisk = query.value(0).toInt();
            }
        });
        delegate.lifecycle().enterBackground();
        // The handler's database handle has gone out of scope by now, so the "reader" connection
        // can be removed.
        QSqlDatabase::removeDatabase("reader");
        QCOMPARE(accountsSeenOnDisk, 1);
        QVERIFY(!delegate.managedObjectContext().hasChanges());
    }

    // A store that cannot be used is never taken for a first run: the user
    // is told what happened, where their mail is and what to do, and a store
    // that is not damaged stays exactly as it was.
    void storeThatCannotBeUsedIsExplained_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("words");
        // Each row lists the title the alert must have and words its message must contain.
        QTest::newRow("damaged") << "damaged" << "Mail Store Set Aside"
                                 << QStringList{"could not be read", "qPort.sqlite.unreadable-", "Keep that file"};
        QTest::newRow("newer version") << "newer" << "Mail Store of a Newer Version"
                                       << QStringList{"qPort.sqlite", "newer version", "nothing was changed"};
        QTest::newRow("in use") << "in use" << "Mail Store in Use"
                                << QStringList{"Another copy of Quillon", "Close the other copy", "nothing was deleted"};
        QTest::newRow("disk full") << "full" << "Mail Store Unavailable"
                                   << QStringList{"is full", "Make room", "start Quillon again",
                                                  "There was no mail store before"};
        QTest::newRow("found empty") << "empty" << "Mail Store Found Empty"
                                     << QStringList{"qPort.sqlite was found empty", "Set up your account again"};
        QTest::newRow("empty beside its log") << "only the log" << "Mail Store Set Aside"
                                              << QStringList{"could not be read", "was empty beside the log",
                                                             "qPort.sqlite.unreadable-", "-wal", "Keep those files"};
    }

    void storeThatCannotBeUsedIsExplained()
    {
        QFETCH(QString, situation);
        QFETCH(QString, title);
        QFETCH(QStringList, words);
        TestEnvironment env;
        // A copy of the environment, so the disk-full case can lower storeSizeLimit for this start
        // only.
        AppDelegate_Shared::Environment environment = env.environment();
        const QString storePath = Store::pathIn(env.applicationSupport());
        QVERIFY(QDir().mkpath(env.applicationSupport()));
        std::unique_ptr<Store> holder;
        if (situation == "damaged") {
            QFile file(storePath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // 8192 bytes of 'x' cannot be read as an SQLite database, so this start meets a
            // damaged store.
            file.write(QByteArray(8192, 'x'));
        } else if (situation == "newer") {
            {
                AppDelegate_iPhone earlier(env.environment(), Idiom::Phone);
                earlier.didFinishLaunching();
                QVERIFY(AccountSetup::createAccount(earlier.mailStore(), "Ann", "ann", "secret").isValid());
                QVERIFY(earlier.mocSave());
            }
            auto db = QSqlDatabase::addDatabase("QSQLITE", "newer");
            db.setDatabaseName(storePath);
            QVERIFY(db.open());
            // Stamps the store with a user_version above what the app writes, standing for a store
            // made by a newer release.
            QVERIFY(QSqlQuery(db).exec("PRAGMA user_version = 999"));
            db.close();
            // The handle is reset before removeDatabase so no live copy of the connection remains.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase("newer");
        } else if (situation == "empty") {
            // The settings hold an account; its store was emptied before this start.
            {
                AppDelegate_iPhone earlier(env.environment(), Idiom::Phone);
                earlier.didFinishLaunching();
                QVERIFY(AccountSetup::createAccount(earlier.mailStore(), "Ann", "ann", "secret").isValid());
                QVERIFY(earlier.mocSave());
            }
            // The journals go too, so the empty file is not paired with a log that holds the
            // account; that pairing is the separate "only the log" case.
            for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
                QFile::remove(storePath + suffix);
            QFile empty(storePath);
            // Opening for writing creates a zero-byte file, which is closed when the QFile leaves
            // scope.
            QVERIFY(empty.open(QIODevice::WriteOnly));
        } else if (situation == "only the log") {
            {
                AppDelegate_iPhone earlier(env.environment(), Idiom::Phone);
                earlier.didFinishLaunching();
                QVERIFY(AccountSetup::createAccount(earlier.mailStore(), "Ann", "ann", "secret").isValid());
                QVERIFY(earlier.mocSave());
            }
            // A non-empty result is taken to mean the log was left and the main file emptied.
            QVERIFY(!StoreLog::leaveOnlyTheLog(storePath).isEmpty());
        } else if (situation == "in use") {
            // The holder keeps the store open for the rest of the test, so the delegate's start
            // finds it in use.
            holder = std::make_unique<Store>(env.applicationSupport());
            QCOMPARE(holder->status(), Store::Status::Open);
        } else {
            // The remaining case is "full": no store on disk and a 1024-byte limit for the one the
            // start would create.
            environment.storeSizeLimit = 1024;
        }
        // Empty when there is no store file, as in the "full" case.
        const QByteArray before = readFile(storePath);

        AppDelegate_iPhone delegate(environment, Idiom::Phone);
        // The start still reports success: the problem is told in an alert, not as a failed
        // launch.
        QVERIFY(delegate.didFinishLaunching());
        const UiProbe probe(delegate.window());
        AlertView *alert = probe.alert();
        QVERIFY(alert);
        QCOMPARE(alert->title(), title);
        for (const QString &word : words)
            QVERIFY2(alert->message().contains(word), qPrintable(alert->message()));
        // Nobody is asked to register until they know what became of their mail.
        QVERIFY(!registrationMade());

        // In these three cases the old store is set aside or found empty, and a new store takes
        // its place.
        if (situation == "damaged" || situation == "empty" || situation == "only the log") {
            if (situation == "damaged") {
                const QStringList moved = setAside(env.applicationSupport());
                QCOMPARE(moved.size(), 1);
                QVERIFY(alert->message().contains(moved.first()));
                // The file set aside holds exactly the bytes that were there before the start.
                QCOMPARE(readFile(env.applicationSupport() + '/' + moved.first()), before);
            }
            if (situation == "only the log") {
                // The log that holds the account is kept with the empty file.
                const QStringList moved = setAside(env.applicationSupport());
                QCOMPARE(moved.size(), 2);
                QVERIFY(moved.last().endsWith("-wal"));
                QVERIFY(alert->message().contains(moved.last()));
                // The log set aside still holds one account when read back through StoreLog.
                QCOMPARE(StoreLog::readFromLog(readFile(env.applicationSupport() + '/' + moved.last()),
                                               "SELECT count(*) FROM mail"),
                         1);
            }
            // A new store took its place: this is a new start, once read.
            QVERIFY(probe.pressAlertButton("Ok"));
            QVERIFY(QTest::qWaitFor(registrationMade, 30000));
        } else {
            // In the other cases the start has no store to use and sets nothing aside.
            QVERIFY(!delegate.managedObjectContext().isAvailable());
            QVERIFY(setAside(env.applicationSupport()).isEmpty());
            if (situation == "full") {
                // No store was there: the start leaves no empty one behind.
                QVERIFY(!alert->message().contains("kept as it is"));
                // Either no store was created or the one there has content; a zero-byte file would
                // look like an empty store on the next start.
                QVERIFY(!QFileInfo::exists(storePath) || QFileInfo(storePath).size() > 0);
            } else {
                QCOMPARE(readFile(storePath), before);
                // The message names the folder in the platform's own separators.
                QVERIFY(alert->message().contains(QDir::toNativeSeparators(env.applicationSupport())));
            }
            QVERIFY(probe.pressAlertButton("Ok"));
            // Even after the alert is answered, no Registration comes, because there is no store
            // to keep an account in.
            QVERIFY(!registrationMade());
        }
    }

    // Passwords that cannot be read are not used: the user hears at start that
    // the account's password must be entered again, and the account screen
    // asks for it rather than showing dots that stand for nothing.
    void unreadablePasswordsAreToldAndAskedFor()
    {
        LaunchedApp app;
        app.earlierAccount(QStringLiteral("Ann Lee"), QStringLiteral("annl"), QStringLiteral("secret"));
        const QString secrets = QFileInfo(app.env.environment().location.preferencesFile()).absolutePath()
                                + QStringLiteral("/secrets.json");
        // Confirms the secrets file held the account's entry before it is cut short.
        QVERIFY(readFile(secrets).contains("qPortServer/"));
        {
            // Cut short, as a write on a full disk leaves it.
            QFile file(secrets);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // Leaves an unterminated JSON fragment that cannot be parsed.
            QVERIFY(file.write("{\"qPortServer/") > 0);
        }
        AppDelegate_iPhone &delegate = app.launch();
        QVERIFY(delegate.activeAccount());
        // The account is found, but its password is empty rather than made up from the damaged
        // file.
        QVERIFY(delegate.password().isEmpty());
        AlertView *alert = app.probe().alert();
        QVERIFY(alert);
        QCOMPARE(alert->title(), QStringLiteral("Settings Problem"));
        for (const QString &word : {QStringLiteral("Your saved passwords could not be read"),
                                    QDir::toNativeSeparators(secrets), QStringLiteral("Enter the password of your "
                                                                                      "account again: Settings, then Ann Lee")})
            QVERIFY2(alert->message().contains(word), qPrintable(alert->message()));
        QVERIFY(app.probe().pressAlertButton(QStringLiteral("Ok")));

        QVERIFY(app.openAccountScreen());
        QVERIFY(QTest::qWaitFor([&] { return app.accountScreen() && app.accountScreen()->isVisible(); }, 30000));
        // The field is empty and Save stays disabled until a password is typed.
        QVERIFY(app.field(QStringLiteral("passwordField"))->text().isEmpty());
        QVERIFY(!app.accountScreen()->saveButton()->isEnabled());
        LaunchedApp::type(app.field(QStringLiteral("passwordField")), QStringLiteral("secret again"));
        QVERIFY(app.accountScreen()->saveButton()->isEnabled());
    }

    // A first start from a mail link: the answer to the link is read first,
    // over the Registration screen's help, and then the typing starts in
    // "Your Name", never on Cancel.
    void firstStartWithAMailLinkTellsItThenStartsTheTyping()
    {
        LaunchedApp app;
        AppDelegate_iPhone &delegate = app.launch();
        // With no account, the link cannot be queued, and the result says so at once.
        QVERIFY(!delegate.openMailUrl(QStringLiteral("mailto:bob@example.net?subject=Hello")).queued);
        QVERIFY(app.waitForAccountScreen());
        const UiProbe probe = app.probe();
        // The link's alert comes first, then the screen's "Account Config" help. Only after both
        // are answered does focus land in the name field.
        QVERIFY(QTest::qWaitFor([&] { return probe.alert() && probe.alert()->title() == "Mail Not Queued"; }, 30000));
        QVERIFY(probe.alert()->isVisible());
        QVERIFY(probe.pressAlertButton(QStringLiteral("Ok")));
        QVERIFY(QTest::qWaitFor([&] { return probe.alert() && probe.alert()->title() == "Account Config"; }, 30000));
        QVERIFY(probe.pressAlertButton(QStringLiteral("Ok")));
        QVERIFY(QTest::qWaitFor([&] { return !probe.alert(); }, 30000));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(app.field(QStringLiteral("nameField"))));
    }

    // Once Registration has come, a link is answered at once, also while
    // another screen covers Registration.
    void mailLinkWhileRegistrationIsCoveredIsTold()
    {
        LaunchedApp app;
        AppDelegate_iPhone &delegate = app.launch();
        QVERIFY(app.waitForAccountScreen());
        const UiProbe probe = app.probe();
        // Dismisses the Registration screen's help alert.
        QVERIFY(probe.pressAlertButton(QStringLiteral("Ok")));
        QVERIFY(QTest::qWaitFor([&] { return !probe.alert(); }, 30000));
        // With Registration hidden, a link must still be answered straight away.
        app.accountScreen()->hide();
        QVERIFY(!delegate.openMailUrl(QStringLiteral("mailto:bob@example.net")).queued);
        QVERIFY(QTest::qWaitFor([&] { return probe.alert() && probe.alert()->title() == "Mail Not Queued"; }, 30000));
    }

    // Return in a Registration field goes to the next field, and in the last
    // one presses Save once it can be pressed: what was typed is kept.
    void returnMovesThroughRegistrationAndSaves()
    {
        LaunchedApp app;
        AppDelegate_iPhone &delegate = app.launch();
        QVERIFY(app.waitForAccountScreen());
        QVERIFY(app.probe().pressAlertButton(QStringLiteral("Ok")));
        QVERIFY(QTest::qWaitFor([&] { return !app.probe().alert(); }, 30000));
        TextField *name = app.field(QStringLiteral("nameField"));
        TextField *userName = app.field(QStringLiteral("userNameField"));
        TextField *password = app.field(QStringLiteral("passwordField"));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(name));

        QTest::keyClicks(name, QStringLiteral("Ann Lee"));
        QTest::keyClick(name, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(userName));
        QTest::keyClicks(userName, QStringLiteral("annl"));
        // Keypad Enter moves on just as Return does.
        QTest::keyClick(userName, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(password));
        // Save cannot be pressed yet: the typing stays where it is.
        QTest::keyClick(password, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(password));
        QVERIFY(app.accountScreen());
        QTest::keyClicks(password, QStringLiteral("secret"));
        QTest::keyClick(password, Qt::Key_Return);
        // Return in the last field with text typed presses Save, and the typed name and password
        // become the account.
        QVERIFY(QTest::qWaitFor([&] { return delegate.activeAccount(); }, 30000));
        QCOMPARE(delegate.mailAccount().name(), QStringLiteral("Ann Lee"));
        QCOMPARE(delegate.password(), QStringLiteral("secret"));
    }

    // The account screen reached from the settings says why a store that
    // is not there cannot keep the account.
    void savingWithoutAStoreSaysWhy()
    {
        LaunchedApp app;
        QVERIFY(QDir().mkpath(app.env.applicationSupport()));
        // Holding the store open makes the delegate's start meet "in use"; the first Ok answers
        // that alert.
        Store holder(app.env.applicationSupport());
        AppDelegate_iPhone &delegate = app.launch();
        QVERIFY(app.probe().pressAlertButton("Ok"));
        QVERIFY(QTest::qWaitFor([&] { return !app.probe().alert(); }, 30000));
        QVERIFY(app.openAccountScreen());
        QVERIFY(QTest::qWaitFor([&] { return app.accountScreen() && app.accountScreen()->isVisible(); }, 30000));
        // The screen's own help for a new account comes first.
        QVERIFY(app.probe().pressAlertButton("Ok"));
        QVERIFY(QTest::qWaitFor([&] { return !app.probe().alert(); }, 30000));
        app.fillAccount("Ann", "ann", "secret");
        QVERIFY(app.accountScreen()->saveButton()->isEnabled());
        QVERIFY(app.probe().pressButton("Save"));
        QVERIFY(QTest::qWaitFor([&] { return app.probe().alert() != nullptr; }, 30000));
        // Saving fails with a reason that names the other running copy, and no account becomes
        // active.
        QCOMPARE(app.probe().alert()->title(), QStringLiteral("Can't save"));
        QVERIFY2(app.probe().alert()->message().contains("Another copy of Quillon"),
                 qPrintable(app.probe().alert()->message()));
        QVERIFY(!delegate.activeAccount());
    }

    // A fresh install reaches the relay without a visit to the Server
    // screen: the first server and port of the network configuration.
    void freshInstallTakesTheFirstRelayOfTheConfiguration()
    {
        TestEnvironment env;
        // Zulu is listed before Alpha and port 8000 before 7000, yet the first start chose Alpha,
        // relay1 and 7000, so "first" does not mean first in the file.
        QVERIFY(env.putResource("Net.Ini", "[HOSTS]\r\nZulu=relay9.example.net\r\nAlpha=relay1.example.net\r\n\r\n"
                                           "[PORTS]\r\n8000=other\r\n7000=standard\r\n\r\n"
                                           "[ISPS]\r\n0=Internet\r\n\r\n[Internet]\r\nipproto=network\r\n"));
        {
            AppDelegate_iPhone first(env.environment(), Idiom::Phone);
            first.didFinishLaunching();
            QCOMPARE(first.defaults().dictionary("serverSettings"),
                     (QVariantMap{{"name", "Alpha"}, {"ipaddress", "relay1.example.net"}, {"port", "7000"}}));
            // A choice the user made stays.
            first.defaults().set("serverSettings",
                                 QVariantMap{{"name", "Zulu"}, {"ipaddress", "relay9.example.net"}, {"port", "8000"}});
        }
        AppDelegate_iPhone later(env.environment(), Idiom::Phone);
        later.didFinishLaunching();
        // The later start keeps the server the user chose instead of picking the default again.
        QCOMPARE(later.defaults().dictionary("serverSettings").value("ipaddress").toString(),
                 QStringLiteral("relay9.example.net"));
    }

    // A second start on the same data folder brings the running copy's
    // window to the front; when that copy does not answer, the user is told.
    void secondStartRaisesTheRunningCopy()
    {
        TestEnvironment env;
        AppDelegate_iPhone delegate(env.environment(), Idiom::Phone);
        delegate.didFinishLaunching();
        UrlIntake running(env.dataRoot());
        // The running copy holds the intake for this data folder, so the second one cannot listen
        // at 976.
        QVERIFY(running.listen());
        SecondStart::serve(running, delegate);
        delegate.window()->showMinimized();
        QVERIFY(delegate.window()->isMinimized());

        UrlIntake second(env.dataRoot());
        QVERIFY(!second.listen());
        QStringList told;
        // The hand-over blocks until the running copy answers, from the event loop below.
        std::future<bool> taken = std::async(std::launch::async, [&] {
            return SecondStart::handOver(second, QString(), env.dataRoot(),
                                         [&](const QString &title, const QString &message) { told << title << message; });
        });
        // wait_for with zero seconds only polls, so the event loop keeps running between checks.
        QVERIFY(QTest::qWaitFor([&] { return taken.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                60000));
        QVERIFY(taken.get());
        QVERIFY(told.isEmpty());
        // A successful hand-over brings the minimized window back and tells the user nothing.
        QVERIFY(!delegate.window()->isMinimized());
        QVERIFY(delegate.window()->isVisible());
    }

    void secondStartThatIsNotAnsweredTellsTheUser()
    {
        TestEnvironment env;
        // This intake never listens, so nothing answers the hand-over.
        UrlIntake nobody(env.dataRoot());
        QStringList told;
        QVERIFY(!SecondStart::handOver(nobody, "mailto:bob@example.net", env.dataRoot(),
                                       [&](const QString &title, const QString &message) { told << title << message; }));
        // The tell callback ran once, with a title and a message; the message names the data
        // folder, the advice and the link that was not handed over.
        QCOMPARE(told.size(), 2);
        QCOMPARE(told.first(), QStringLiteral("Quillon Is Already Running"));
        QVERIFY(told.last().contains(QDir::toNativeSeparators(env.dataRoot())));
        QVERIFY(told.last().contains("start Quillon again"));
        QVERIFY(told.last().contains("mailto:bob@example.net"));
    }

    void orientations()
    {
        TestEnvironment env;
        AppDelegate_iPhone phone(env.environment(), Idiom::Phone);
        // The phone supports portrait only; the tablet also supports both landscape orientations.
        QCOMPARE(phone.supportedInterfaceOrientations(), Qt::ScreenOrientations(Qt::PortraitOrientation));
        TestEnvironment other;
        AppDelegate_iPhone tablet(other.environment(), Idiom::Tablet);
        QVERIFY(tablet.supportedInterfaceOrientations().testFlag(Qt::LandscapeOrientation));
        QVERIFY(tablet.supportedInterfaceOrientations().testFlag(Qt::InvertedLandscapeOrientation));
    }

    void applicationSupportIsOwnerOnlyAndRemade()
    {
        TestEnvironment env;
        AppDelegate_iPhone delegate(env.environment(), Idiom::Phone);
        delegate.didFinishLaunching();
        const QString folder = delegate.applicationSupportDirectory();
        const auto permissions = QFileInfo(folder).permissions();
        // The support folder and the store file are unreadable to group and others.
        QVERIFY(!(permissions & (QFileDevice::ReadGroup | QFileDevice::ReadOther)));
        QVERIFY(!(QFileInfo(folder + "/qPort.sqlite").permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther)));
        QVERIFY(QDir(folder + "/outbound").removeRecursively());
        // Calling the accessor again makes the removed "outbound" folder afresh, and "inbound" is
        // still there.
        delegate.applicationSupportDirectory();
        QVERIFY(QFileInfo(folder + "/outbound").isDir());
        QVERIFY(QFileInfo(folder + "/inbound").isDir());
    }

    void uuidDirectoryNamesStayInside_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        // An empty name is accepted; names that step up a level, contain a slash or start with a
        // dot are refused.
        QTest::newRow("none") << QString() << true;
        QTest::newRow("message id") << "A1B2C3.4567" << true;
        QTest::newRow("parent") << ".." << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("hidden") << ".hidden" << false;
    }

    void uuidDirectoryNamesStayInside()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        TestEnvironment env;
        AppDelegate_iPhone delegate(env.environment(), Idiom::Phone);
        // Refused names return an empty path; this call needs no didFinishLaunching first.
        const QString path = delegate.createUUIDDirectory(name);
        QCOMPARE(!path.isEmpty(), accepted);
        if (accepted) {
            // An accepted path lies directly inside the support folder, and the call does not
            // create it.
            QCOMPARE(QFileInfo(path).absolutePath(), env.applicationSupport());
            QVERIFY(!QFileInfo::exists(path));
        }
    }
};

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
