#include "app/AppDelegate_iPhone.h"
#include "common/Notifications.h"
#include "mail/AccountSetup.h"
#include "store/Context.h"
#include "support/FakeUrlOpener.h"
#include "support/TestEnvironment.h"
#include "ui/MainWindow.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

class StartupTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstRunSettlesTheDomainAndHasNoAccount()
    {
        TestEnvironment env;
        AppDelegate_iPhone delegate(env.environment(), Idiom::Phone);
        QVERIFY(delegate.didFinishLaunching());

        QCOMPARE(delegate.appName(), QStringLiteral("Quillon"));
        QCOMPARE(delegate.homeViewController()->title(), QStringLiteral("Quillon"));
        QVERIFY(delegate.window()->isVisible());
        // The registered domain becomes the user's own.
        QCOMPARE(delegate.defaults().string("USERDOMAIN"), QStringLiteral("quillon.example.net"));
        QCOMPARE(delegate.defaults().string("domain"), QStringLiteral("quillon.example.net"));
        QCOMPARE(delegate.theDomain(), QStringLiteral("quillon.example.net"));
        QVERIFY(!delegate.activeAccount());
        QCOMPARE(delegate.defaults().string("SMSPhoneType"), QStringLiteral("Talvora"));
        // The shipped network configuration was parsed once.
        QVERIFY(QFileInfo::exists(env.applicationSupport() + "/Net.plist"));
        QCOMPARE(delegate.defaults().data("netIniChecksum").size(), 20);
        QCOMPARE(delegate.defaults().dictionary("connectionSettings").value("name").toString(),
                 QStringLiteral("Internet"));
        QVERIFY(!delegate.hasSettings());
        QVERIFY(!delegate.hasVoice());
        QVERIFY(!delegate.firewallIsSet());
    }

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
        env.urlOpener = std::make_shared<FakeUrlOpener>(QSet<QString>{"com.varovidudodovur.orvanephone"});
        AppDelegate_iPhone later(env.environment(), Idiom::Phone);
        later.didFinishLaunching();
        QVERIFY(later.activeAccount());
        QCOMPARE(later.defaults().string("domain"), QStringLiteral("quillon.example.net"));
        QCOMPARE(later.theDomain(), QStringLiteral("quillon.example.net"));
        QCOMPARE(later.defaults().string("SMSPhoneType"), QStringLiteral("Other"));
        QCOMPARE(later.accountEmail(), QStringLiteral("ann"));
        QVERIFY(later.hasVoice());
        QVERIFY(later.hasSettings());
    }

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
        const QDateTime firstWrite = QFileInfo(plist).lastModified();
        {
            AppDelegate_iPhone same(env.environment(), Idiom::Phone);
            same.didFinishLaunching();
            QCOMPARE(QFileInfo(plist).lastModified(), firstWrite);
        }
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
        QVERIFY(delegate.managedObjectContext().hasChanges());

        int accountsSeenOnDisk = -1;
        QObject observer;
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
        QSqlDatabase::removeDatabase("reader");
        QCOMPARE(accountsSeenOnDisk, 1);
        QVERIFY(!delegate.managedObjectContext().hasChanges());
    }

    void orientations()
    {
        TestEnvironment env;
        AppDelegate_iPhone phone(env.environment(), Idiom::Phone);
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
        QVERIFY(!(permissions & (QFileDevice::ReadGroup | QFileDevice::ReadOther)));
        QVERIFY(!(QFileInfo(folder + "/qPort.sqlite").permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther)));
        QVERIFY(QDir(folder + "/outbound").removeRecursively());
        delegate.applicationSupportDirectory();
        QVERIFY(QFileInfo(folder + "/outbound").isDir());
        QVERIFY(QFileInfo(folder + "/inbound").isDir());
    }

    void uuidDirectoryNamesStayInside_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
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
        const QString path = delegate.createUUIDDirectory(name);
        QCOMPARE(!path.isEmpty(), accepted);
        if (accepted) {
            QCOMPARE(QFileInfo(path).absolutePath(), env.applicationSupport());
            QVERIFY(!QFileInfo::exists(path));
        }
    }
};

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
