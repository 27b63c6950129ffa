// The files the user keeps their settings in: a write that fails keeps the
// file as it was and the user is told; a file that cannot be read at start is
// kept as it is, never written over by the start's own defaults, and the user
// is told that too.

#include "app/AppDelegate_iPhone.h"
#include "common/DevicePassword.h"
#include "mail/AccountSetup.h"
#include "platform/SecretStore.h"
#include "screens/web/SocialAccount.h"
#include "store/Mail.h"
#include "store/MailStore.h"
#include "store/qPortServer.h"
#include "support/FileSizeLimit.h"
#include "support/TestEnvironment.h"
#include "support/UiProbe.h"
#include "ui/AlertView.h"
#include "ui/MainWindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <memory>
#include <optional>

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The settings alert once it shows; nullptr when none came.
AlertView *settingsAlert(const AppDelegate_iPhone &delegate)
{
    const UiProbe probe(delegate.window());
    if (!QTest::qWaitFor([&] { return probe.alert() != nullptr; }, 30000))
        return nullptr;
    AlertView *alert = probe.alert();
    return alert->title() == QStringLiteral("Settings Problem") ? alert : nullptr;
}

} // namespace

class SettingsFilesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A change the user made is told as theirs; what the program keeps for
    // itself (a session's bookkeeping) is never told as a change of the user's.
    void aSettingsWriteOnAFullDiskKeepsTheFileAndIsTold_data()
    {
        QTest::addColumn<UserDefaults::Writer>("writer");
        QTest::addColumn<QString>("told");
        QTest::addColumn<QString>("notTold");
        QTest::newRow("the user's change") << UserDefaults::Writer::User << "A change to your settings could not be saved"
                                           << "what it keeps for itself";
        QTest::newRow("the program's own") << UserDefaults::Writer::Program
                                           << "Quillon could not save what it keeps for itself"
                                           << "A change to your settings";
    }

    void aSettingsWriteOnAFullDiskKeepsTheFileAndIsTold()
    {
        QFETCH(UserDefaults::Writer, writer);
        QFETCH(QString, told);
        QFETCH(QString, notTold);
        TestEnvironment env;
        const QString path = env.environment().location.preferencesFile();
        {
            AppDelegate_iPhone earlier(env.environment(), Idiom::Phone);
            earlier.didFinishLaunching();
            // With an account, so no first-run screen comes over the alert.
            QVERIFY(AccountSetup::createAccount(earlier.mailStore(), "Ann Lee", "AnnL", "secret").isValid());
            QVERIFY(earlier.mocSave());
            earlier.defaults().set(QStringLiteral("relayServer"), QStringLiteral("relay.example.net"));
        }
        AppDelegate_iPhone delegate(env.environment(), Idiom::Phone);
        delegate.didFinishLaunching();
        const QByteArray before = contents(path);
        QVERIFY(before.contains("relay.example.net"));
        {
            const FileSizeLimit full(rlim_t(before.size()) + 100);
            QVERIFY(full.isArmed());
            delegate.defaults().set(QStringLiteral("signature"), QString(4000, u's'), writer);
        }
        QCOMPARE(contents(path), before);

        AlertView *alert = settingsAlert(delegate);
        QVERIFY(alert);
        QVERIFY2(alert->message().contains(told), qPrintable(alert->message()));
        QVERIFY2(!alert->message().contains(notTold), qPrintable(alert->message()));
        if (writer == UserDefaults::Writer::User)
            QVERIFY2(alert->message().contains(QStringLiteral("settings saved before are kept")),
                     qPrintable(alert->message()));
    }

    // A first start on a full disk: the settings the start writes itself
    // cannot be saved, and the user hears it in those words, not as a change
    // of theirs; nor is a mail store they never had said to be kept.
    void aStartOnAFullDiskSaysItsOwnSettingsWereNotSaved()
    {
        TestEnvironment env;
        std::unique_ptr<AppDelegate_iPhone> delegate;
        {
            const FileSizeLimit full(0);
            QVERIFY(full.isArmed());
            delegate = std::make_unique<AppDelegate_iPhone>(env.environment(), Idiom::Phone);
            delegate->didFinishLaunching();
        }
        QVERIFY(!QFileInfo::exists(env.environment().location.preferencesFile()));
        QStringList told;
        QVERIFY(QTest::qWaitFor([&] {
            told.clear();
            for (const AlertView *alert : delegate->window()->findChildren<AlertView *>())
                if (alert->isShowing())
                    told << alert->title() + QStringLiteral(": ") + alert->message();
            return told.filter(QStringLiteral("Settings Problem")).filter(QStringLiteral("could not be saved")).size() == 1;
        }, 30000));
        // Joined to what else the start could not keep (the network configuration).
        const QString settings = told.filter(QStringLiteral("Settings Problem")).first();
        QVERIFY2(settings.contains(QStringLiteral("The settings Quillon sets up as it starts could not be saved")),
                 qPrintable(settings));
        QVERIFY2(!settings.contains(QStringLiteral("A change to your settings")), qPrintable(settings));
        QVERIFY2(told.filter(QStringLiteral("kept as it is")).isEmpty(), qPrintable(told.join(u'\n')));
    }

    // A secrets file cut short loses every secret in it: the file is kept
    // aside, never written over by the password entered again, and the alert
    // names each secret the settings show the user had.
    void aDamagedSecretsFileIsKeptAndEverySecretLostIsNamed()
    {
        TestEnvironment env;
        const QString secretsFile =
            QFileInfo(env.environment().location.preferencesFile()).absolutePath() + QStringLiteral("/secrets.json");
        {
            AppDelegate_iPhone earlier(env.environment(), Idiom::Phone);
            earlier.didFinishLaunching();
            QVERIFY(AccountSetup::createAccount(earlier.mailStore(), "Ann Lee", "AnnL", "mail-secret").isValid());
            QVERIFY(earlier.mocSave());
            earlier.defaults().set(QStringLiteral("connectionSettings"),
                                   QVariantMap{{"name", "Sat Phone"}, {"settings", QVariantMap{{"index", 2}}}});
            QVERIFY(earlier.secretStore().setSecret(DevicePassword::secretKey(QStringLiteral("Sat Phone")),
                                                    QStringLiteral("device-secret")));
            QVERIFY(SocialAccount::connectTwitter(earlier.defaults(), earlier.secretStore(), QStringLiteral("token"),
                                                  QStringLiteral("token-secret")));
        }
        const QByteArray whole = contents(secretsFile);
        QVERIFY(whole.contains("device-secret") && whole.contains("token-secret"));
        const QByteArray damaged = whole.left(whole.size() / 2);
        QVERIFY(writeFile(secretsFile, damaged));

        AppDelegate_iPhone delegate(env.environment(), Idiom::Phone);
        delegate.didFinishLaunching();
        AlertView *alert = settingsAlert(delegate);
        QVERIFY(alert);
        const QString aside = secretsFile + QStringLiteral(".unreadable");
        for (const QString &named :
             {QStringLiteral("kept as ") + aside, QStringLiteral("Enter the password of your account again"),
              QStringLiteral("the device of your connection Sat Phone again"), QStringLiteral("Sign in to Twitter again")})
            QVERIFY2(alert->message().contains(named), qPrintable(alert->message()));

        // The user enters the mail password again.
        std::optional<bool> kept;
        delegate.mailStore().keepPassword(delegate.mailAccount().qportAccount(), QStringLiteral("new-secret"),
                                          [&](bool written, const QString &) { kept = written; });
        QVERIFY(QTest::qWaitFor([&] { return kept.has_value(); }, 30000));
        QVERIFY(*kept);
        QVERIFY(contents(secretsFile).contains("new-secret"));
        QCOMPARE(contents(aside), damaged);
    }

    void anUnreadableSettingsFileIsKeptAndTold_data()
    {
        QTest::addColumn<bool>("asideBlocked");
        QTest::addColumn<QString>("told");
        QTest::newRow("moved aside") << false << "It was kept as";
        QTest::newRow("cannot be moved") << true << "It is left as it is";
    }

    void anUnreadableSettingsFileIsKeptAndTold()
    {
        QFETCH(bool, asideBlocked);
        QFETCH(QString, told);
        TestEnvironment env;
        const QString path = env.environment().location.preferencesFile();
        const QString aside = path + QStringLiteral(".unreadable");
        // Settings cut off in the middle, as a short write leaves them.
        const QByteArray damaged = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>relayServer</key>"
                                   "<string>relay.example.net</string><key>relayPort</key><str";
        QVERIFY(writeFile(path, damaged));
        if (asideBlocked)
            QVERIFY(QDir().mkpath(aside + QStringLiteral("/older")));

        AppDelegate_iPhone delegate(env.environment(), Idiom::Phone);
        delegate.didFinishLaunching();

        // The start writes its own defaults ("SMSPhoneType" on a first run),
        // never over the settings it could not read.
        QCOMPARE(contents(asideBlocked ? path : aside), damaged);
        AlertView *alert = settingsAlert(delegate);
        QVERIFY(alert);
        QVERIFY2(alert->message().contains(QStringLiteral("could not be read")), qPrintable(alert->message()));
        QVERIFY2(alert->message().contains(told), qPrintable(alert->message()));
    }
};

QTEST_MAIN(SettingsFilesTest)
#include "tst_settingsfiles.moc"
