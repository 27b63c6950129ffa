/*
 * Tests, with Qt Test, how a dial profile is read from stored connection settings, how
 * DialerFactory turns a profile into a direct link, a protocol dialer or an unavailable choice,
 * how a dialer finds its local IPv4 address, and the shape of the status report. Each test builds
 * its own settings map or a defaults file in a temporary directory, so rows share no state.
 * Dialers get a FakeDialerCommander that records the status lines they write.
 */
#include "fakes/FakeDialerCommander.h"
#include "link/DialerFactory.h"
#include "link/ipDialAPX.h"
#include "link/ipDialJVX.h"
#include "link/ipDialKestrel.h"
#include "platform/UserDefaults.h"

#include <QTemporaryDir>
#include <QTest>

// Registers the enum with the meta-type system so a QTest data column and QFETCH can carry it
// inside a QVariant.
Q_DECLARE_METATYPE(DialerChoice::Kind)

class TestDialBase : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every value is stored as it would be saved, numbers as strings, so the test checks that
    // fromDefaults converts them: "3" becomes the int 3, "8080" becomes 8080, and "ipconto" lands
    // in connect_timeout. The raw map must also be kept whole in settings.
    void profileIsReadFromTheActiveConnectionSettings()
    {
        // The defaults file lives in the temporary directory and goes away with it when the test
        // returns.
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("defaults.plist")));
        const QVariantMap settings{{"index", "3"},           {"ipproto", "apx"},     {"ipdialno", "192.168.1.1"},
                                   {"ipdialport", "8080"},   {"ipconto", "45"},      {"dialno", "0088"},
                                   {"ipdialchat", "AT OK"},  {"ipdischat", "ATH0 OK"}, {"dialNumberOverridden", true}};
        defaults.set(QStringLiteral("connectionSettings"), QVariantMap{{"settings", settings}});
        const DialerProfile p = DialerProfile::fromDefaults(defaults);
        QCOMPARE(p.index, 3);
        QCOMPARE(p.ipproto, QStringLiteral("apx"));
        QCOMPARE(p.ipdialno, QStringLiteral("192.168.1.1"));
        QCOMPARE(p.ipdialport, 8080);
        QCOMPARE(p.connect_timeout, 45);
        QCOMPARE(p.dialno, QStringLiteral("0088"));
        QCOMPARE(p.ipdialchat, QStringLiteral("AT OK"));
        QCOMPARE(p.ipdischat, QStringLiteral("ATH0 OK"));
        QVERIFY(p.dialNumberOverridden);
        QCOMPARE(p.settings, settings);
        // An empty settings map must leave dialNumberOverridden false.
        QVERIFY(!DialerProfile::fromSettings({}).dialNumberOverridden);
    }

    // A dialer keeps the profile it was made with; an edit reaches only
    // dialers made afterwards.
    void aDialerKeepsItsProfileCopy()
    {
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("defaults.plist")));
        // Rewrites the whole stored settings with only the address changed, so any difference
        // between the two dialers can come only from the edit.
        auto store = [&](const QString &address) {
            defaults.set(QStringLiteral("connectionSettings"),
                         QVariantMap{{"settings", QVariantMap{{"index", 2}, {"ipproto", "apx"}, {"ipdialno", address}}}});
        };
        store(QStringLiteral("10.0.0.1"));
        const auto before = DialerFactory::make(DialerProfile::fromDefaults(defaults), {});
        store(QStringLiteral("10.0.0.2"));
        const auto after = DialerFactory::make(DialerProfile::fromDefaults(defaults), {});
        QCOMPARE(before.dialer->profile().ipdialno, QStringLiteral("10.0.0.1"));
        QCOMPARE(after.dialer->profile().ipdialno, QStringLiteral("10.0.0.2"));
    }

    // Index 0 gives Direct even with a protocol set. "apx", "at", "jvx" and "kestrel" give a
    // dialer, while "network" and an unknown name do not. A supported protocol without "ipdialno"
    // is also Unavailable.
    void dialerChoice_data()
    {
        QTest::addColumn<QVariantMap>("settings");
        QTest::addColumn<DialerChoice::Kind>("kind");
        const QVariantMap device{{"index", 1}, {"ipdialno", "192.168.1.1"}, {"ipdialport", "23"}};
        auto with = [&](const char *proto) {
            QVariantMap s = device;
            s["ipproto"] = proto;
            return s;
        };
        QTest::newRow("index 0: direct") << QVariantMap{{"index", 0}, {"ipproto", "apx"}} << DialerChoice::Kind::Direct;
        QTest::newRow("apx") << with("apx") << DialerChoice::Kind::Dialer;
        QTest::newRow("at") << with("at") << DialerChoice::Kind::Dialer;
        QTest::newRow("jvx") << with("jvx") << DialerChoice::Kind::Dialer;
        QTest::newRow("kestrel") << with("kestrel") << DialerChoice::Kind::Dialer;
        QTest::newRow("network") << with("network") << DialerChoice::Kind::Unavailable;
        QTest::newRow("unknown") << with("carrier-pigeon") << DialerChoice::Kind::Unavailable;
        QVariantMap noAddress = with("apx");
        noAddress.remove("ipdialno");
        QTest::newRow("apx without an address") << noAddress << DialerChoice::Kind::Unavailable;
    }

    // A dialer exists only for the Dialer kind, and the reason is empty exactly for Direct and
    // Dialer, so every Unavailable choice must say why. The class checks also require the "jvx"
    // dialer to be an ipDialHayes.
    void dialerChoice()
    {
        QFETCH(QVariantMap, settings);
        QFETCH(DialerChoice::Kind, kind);
        const DialerChoice choice = DialerFactory::make(DialerProfile::fromSettings(settings), {});
        QCOMPARE(choice.kind, kind);
        QCOMPARE(bool(choice.dialer), kind == DialerChoice::Kind::Dialer);
        QCOMPARE(choice.reason.isEmpty(), kind == DialerChoice::Kind::Direct || kind == DialerChoice::Kind::Dialer);
        if (choice.dialer)
        {
            const QString proto = settings.value("ipproto").toString();
            QCOMPARE(bool(std::dynamic_pointer_cast<ipDialAPX>(choice.dialer)), proto == "apx");
            QCOMPARE(bool(std::dynamic_pointer_cast<ipDialHayes>(choice.dialer)), proto == "at" || proto == "jvx");
            QCOMPARE(bool(std::dynamic_pointer_cast<ipDialJVX>(choice.dialer)), proto == "jvx");
            QCOMPARE(bool(std::dynamic_pointer_cast<ipDialKestrel>(choice.dialer)), proto == "kestrel");
        }
    }

    void getIPAddress_data()
    {
        QTest::addColumn<QString>("interfaceName");
        QTest::addColumn<QString>("deviceAddress");
        QTest::addColumn<QString>("address");
        QTest::newRow("named interface") << "lo" << "192.0.2.1" << "127.0.0.1";
        QTest::newRow("the route to the device") << QString() << "127.0.0.1" << "127.0.0.1";
        QTest::newRow("no such interface") << "en0-not-here" << "127.0.0.1" << QString();
        QTest::newRow("device address not IPv4") << QString() << "device.local" << QString();
    }

    void getIPAddress()
    {
        QFETCH(QString, interfaceName);
        QFETCH(QString, deviceAddress);
        QFETCH(QString, address);
        DialerEnvironment env;
        env.interfaceName = interfaceName;
        // Diagnostics are on so that the dialer writes the progress lines checked below.
        env.showDiagnostics = true;
        const auto choice = DialerFactory::make(
            DialerProfile::fromSettings({{"index", 1}, {"ipproto", "apx"}, {"ipdialno", deviceAddress}}), env);
        auto commander = std::make_shared<FakeDialerCommander>();
        choice.dialer->setCommander(commander);
        // value_or maps an empty optional to an empty string, so the failure rows compare against
        // QString().
        QCOMPARE(choice.dialer->getIPAddress().value_or(QString()), address);
        QCOMPARE(commander->lines().value(0), QStringLiteral("getting device IP address"));
        // On success the second line must name the interface found. On failure the first line must
        // be the only one.
        if (!address.isEmpty())
            QCOMPARE(commander->lines().value(1), QStringLiteral("IP address for lo is 127.0.0.1"));
        else
            QCOMPARE(commander->lines().size(), 1);
    }

    void statusReportHoldsExactlyTheTwoNumbers()
    {
        const QVariantMap report = connectionStatusReport{-2, 0}.toVariantMap();
        // QVariantMap keys come back sorted, so this pins both the set and the count of keys. The
        // state must also be held as an int, not as a string or a double.
        QCOMPARE(report.keys(), (QStringList{"connectionState", "deviceState"}));
        QCOMPARE(report.value("connectionState").typeId(), QMetaType::Int);
        QCOMPARE(report.value("connectionState").toInt(), -2);
    }
};

QTEST_GUILESS_MAIN(TestDialBase)
#include "tst_dialbase.moc"
