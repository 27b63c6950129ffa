/*
 * Tests the Net.Ini handling end to end. NetIniParser turns ini text into a property list with
 * HOSTS, PORTS and QWEB maps, an ISPS list of qualifying profiles and line-numbered errors.
 * ConnectionProfileSelector picks one of those profiles against the stored connectionSettings.
 * NetworkConfiguration writes Net.plist, stores the choice in user defaults, checks the bundled
 * resource by SHA-1 and installs or refuses a downloaded Net.Ini. Fixture builds these over fresh
 * temporary folders, and results are compared as JSON so that a number and a string holding the
 * same digits do not count as equal.
 */
#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "relay/ConnectionProfileSelector.h"
#include "relay/NetIniParser.h"
#include "relay/NetworkConfiguration.h"
#include "support/FileSizeLimit.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

// The index is put both on the profile and into its entries, as the parser's output has it; that
// is the second value the bound test counts.
QVariantMap profile(int index, const QString &name, QVariantMap entries)
{
    entries.insert(QStringLiteral("index"), index);
    return {{QStringLiteral("index"), index}, {QStringLiteral("name"), name}, {QStringLiteral("entries"), entries}};
}

// The parser always adds version "2.0", so even empty text gives a map holding only that key.
QVariantMap plist(const QVariantMap &sections)
{
    QVariantMap result = sections;
    result.insert(QStringLiteral("version"), QStringLiteral("2.0"));
    return result;
}

// JSON keeps the difference between numbers and strings and prints readably
// when a comparison fails.
QString json(const QVariant &value)
{
    return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Indented));
}

// The sample holds one of each case. "Odd" keeps only the text between its first two '=',
// "5=Modem" is dropped because ipproto "modem" does not qualify, "7=Missing" is dropped because
// its section is absent, the "; device section" comment inside a section is skipped silently, and
// "novalue" is the one error.
const QStringList sampleLines = {
    QStringLiteral("; sample"),
    QStringLiteral("[HOSTS]"),
    QStringLiteral("Primary=relay1.example.net"),
    QStringLiteral("Odd=relay2.example.net=ignored"),
    QString(),
    QStringLiteral("[PORTS]"),
    QStringLiteral("Standard=6000"),
    QString(),
    QStringLiteral("[QWEB]"),
    QStringLiteral("Proxy1=proxy1.example.net"),
    QString(),
    QStringLiteral("[ISPS]"),
    QStringLiteral("0=Internet"),
    QStringLiteral("3=Router APX"),
    QStringLiteral("5=Modem"),
    QStringLiteral("7=Missing"),
    QString(),
    QStringLiteral("[Internet]"),
    QStringLiteral("ipproto=network"),
    QStringLiteral("ipconto=30"),
    QStringLiteral("ipxferto=60"),
    QString(),
    QStringLiteral("[Router APX]"),
    QStringLiteral("; device section"),
    QStringLiteral("ipproto=apx"),
    QStringLiteral("ipdialno=192.168.0.1"),
    QStringLiteral("ipdialport=2000"),
    QStringLiteral("ipdialchat=AT=OK"),
    QStringLiteral("novalue"),
    QString(),
    QStringLiteral("[Modem]"),
    QStringLiteral("ipproto=modem"),
    QString(),
};

// The entries expected for "Internet" and "Router APX"; profile() adds the index.
const QVariantMap sampleInternet{{"ipproto", "network"}, {"ipconto", "30"}, {"ipxferto", "60"}};
const QVariantMap sampleRouter{{"ipproto", "apx"},
                               {"ipdialno", "192.168.0.1"},
                               {"ipdialport", "2000"},
                               {"ipdialchat", "AT=OK"}};

QVariantMap sampleResult()
{
    return plist({{"HOSTS", QVariantMap{{"Primary", "relay1.example.net"}, {"Odd", "relay2.example.net"}}},
                  {"PORTS", QVariantMap{{"Standard", "6000"}}},
                  {"QWEB", QVariantMap{{"Proxy1", "proxy1.example.net"}}},
                  {"ISPS", QVariantList{profile(0, "Internet", sampleInternet), profile(3, "Router APX", sampleRouter)}}});
}

QString crlf(const QStringList &lines)
{
    return lines.join(QStringLiteral("\r\n"));
}

// The smallest text that is usable: one host, one port and two profiles that qualify, Internet
// with number 0 and Dock with number 3.
const QString usableIni = crlf({"[HOSTS]", "Relay=relay.example.net", "", "[PORTS]", "7000=standard", "", "[ISPS]",
                                "0=Internet", "3=Dock", "", "[Internet]", "ipproto=network", "", "[Dock]",
                                "ipproto=jvx", "ipdialno=192.168.2.1", ""});

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // An unreadable file reads as empty, which the tests treat as "not there".
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A fresh Application Support folder, user defaults file and resource folder.
struct Fixture
{
    // Members are built in declaration order, so root exists before the paths built from it and
    // the configuration gets all three.
    QTemporaryDir root;
    QString applicationSupport = root.path() + QStringLiteral("/Application Support");
    QString resources = root.path() + QStringLiteral("/resources");
    UserDefaults defaults{root.path() + QStringLiteral("/defaults.plist")};
    Bundle bundle{{resources}, {}};
    NetworkConfiguration configuration{applicationSupport, defaults, bundle};

    // The folders are created after the members are built; the configuration only keeps their
    // paths until it is used.
    Fixture()
    {
        QDir().mkpath(applicationSupport);
        QDir().mkpath(resources);
    }

    // checkSumTheEmbeddedNetIniFile reads Net.Ini from this resource folder.
    bool setResource(const QByteArray &bytes) { return writeAll(resources + QStringLiteral("/Net.Ini"), bytes); }
    // A missing or unreadable Net.plist gives an empty map.
    QVariantMap netPlist() const { return PropertyList::read(configuration.netPlistPath()).value_or(QVariant()).toMap(); }
    QVariantMap connectionSettings() const { return defaults.dictionary(QStringLiteral("connectionSettings")); }
};

} // namespace

class NetIniTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariantMap>("expected");
        QTest::addColumn<QStringList>("errors");

        const QStringList sampleErrors{QStringLiteral("error, no '=' separator in ini file at line 28")};
        QTest::newRow("sample, CR LF") << crlf(sampleLines) << sampleResult() << sampleErrors;
        QTest::newRow("sample, LF only") << sampleLines.join(u'\n') << sampleResult() << sampleErrors;
        QTest::newRow("sample, CR only") << sampleLines.join(u'\r') << sampleResult() << sampleErrors;
        // Dropping the final empty element leaves the text ending right after "ipproto=modem".
        QTest::newRow("sample without a final line end") << crlf(sampleLines.mid(0, sampleLines.size() - 1))
                                                         << sampleResult() << sampleErrors;

        QTest::newRow("empty text") << QString() << plist({}) << QStringList();
        // The HTML lines belong to no section, so even the one holding '=' is neither kept nor
        // reported.
        QTest::newRow("HTML error page")
            << crlf({"<html><head><title>502 Bad Gateway</title></head>", "<body><h1>Bad Gateway</h1>",
                     "<p>The proxy server received an invalid response=</p></body></html>"})
            << plist({}) << QStringList();

        // Without the list no profile section is read, and the ISPS key is left out altogether
        // instead of holding an empty list.
        QTest::newRow("no ISPS section")
            << crlf({"[HOSTS]", "Relay=relay.example.net", "", "[PORTS]", "7000=standard", "", "[Internet]",
                     "ipproto=network"})
            << plist({{"HOSTS", QVariantMap{{"Relay", "relay.example.net"}}}, {"PORTS", QVariantMap{{"7000", "standard"}}}})
            << QStringList();

        // Profiles keep the list's order, not their numbers' order.
        QTest::newRow("two profiles keep list order")
            << crlf({"[ISPS]", "3=Dock", "0=Internet", "", "[Internet]", "ipproto=network", "", "[Dock]",
                     "ipproto=jvx"})
            << plist({{"ISPS", QVariantList{profile(3, "Dock", {{"ipproto", "jvx"}}),
                                            profile(0, "Internet", {{"ipproto", "network"}})}}})
            << QStringList();

        // A profile whose section never appears is dropped without an error.
        QTest::newRow("a profile's section is missing")
            << crlf({"[ISPS]", "0=Internet", "3=Dock", "", "[Internet]", "ipproto=network"})
            << plist({{"ISPS", QVariantList{profile(0, "Internet", {{"ipproto", "network"}})}}}) << QStringList();

        // "ipproto = at" has the key "ipproto " with its space, and "modem" does not qualify, so
        // ISPS is present but empty.
        QTest::newRow("no profile qualifies: empty list")
            << crlf({"[ISPS]", "1=Modem", "2=Spaced", "", "[Modem]", "ipproto=modem", "", "[Spaced]", "ipproto = at"})
            << plist({{"ISPS", QVariantList()}}) << QStringList();

        // A profile's section is looked for only after its list line.
        QTest::newRow("a section before the list is not the profile's")
            << crlf({"[Internet]", "ipproto=network", "", "[ISPS]", "0=Internet", ""})
            << plist({{"ISPS", QVariantList()}}) << QStringList();

        // The commented line holding "[Modem]" does not start the section, so "old=1" is not
        // taken.
        QTest::newRow("a commented header does not start the section")
            << crlf({"[ISPS]", "2=Modem", "", "; [Modem] is the one below", "old=1", "[Modem]", "ipproto=at", ""})
            << plist({{"ISPS", QVariantList{profile(2, "Modem", {{"ipproto", "at"}})}}}) << QStringList();

        // "[modem]" does not match because case counts, while "# [Modem] #" does, because the
        // header may stand anywhere in the line.
        QTest::newRow("the header is found anywhere in a line, case counts")
            << crlf({"[ISPS]", "2=Modem", "", "[modem]", "ipproto=apx", "", "# [Modem] #", "ipproto=at", ""})
            << plist({{"ISPS", QVariantList{profile(2, "Modem", {{"ipproto", "at"}})}}}) << QStringList();

        // The "[B]" line ends A's section, so "ipdialno" is not A's.
        QTest::newRow("profile section ends at the next bracket line")
            << crlf({"[ISPS]", "1=A", "", "[A]", "ipproto=at", "[B]", "ipdialno=1.2.3.4", ""})
            << plist({{"ISPS", QVariantList{profile(1, "A", {{"ipproto", "at"}})}}}) << QStringList();

        // Host and list lines keep only the text between the first and second '=', while profile
        // values keep everything after the first, so "x==" gives the value "=".
        QTest::newRow("profile values keep further '=', hosts drop them")
            << crlf({"[HOSTS]", "Relay=relay.example.net=x=y", "", "[ISPS]", "1=Modem=old", "", "[Modem]",
                     "ipproto=at", "ipdialchat=AT OK ATD=1 CONNECT", "x=="})
            << plist({{"HOSTS", QVariantMap{{"Relay", "relay.example.net"}}},
                      {"ISPS", QVariantList{profile(1, "Modem",
                                                    {{"ipproto", "at"}, {"ipdialchat", "AT OK ATD=1 CONNECT"}, {"x", "="}})}}})
            << QStringList();

        // Spaces stay in keys, values and names; the profile "Modem " finds its header only
        // because "[Modem ]" holds the same space.
        QTest::newRow("nothing is trimmed")
            << crlf({"[HOSTS]", " Relay = relay.example.net ", "", "[ISPS]", "1 =Modem ", "", "[Modem ]",
                     "ipproto=at ", " ipdialno= 1.2.3.4"})
            << plist({{"HOSTS", QVariantMap{{" Relay ", " relay.example.net "}}},
                      {"ISPS", QVariantList{profile(1, "Modem ", {{"ipproto", "at "}, {" ipdialno", " 1.2.3.4"}})}}})
            << QStringList();

        // Top-level headers must match whole lines exactly: "[hosts]" and "[HOSTS] " start
        // nothing, and their lines are dropped without errors.
        QTest::newRow("misspelled headers are not sections")
            << crlf({"[hosts]", "Relay=relay.example.net", "", "[HOSTS] ", "Relay=relay2.example.net", "", "[PORTS]",
                     "7000=standard"})
            << plist({{"PORTS", QVariantMap{{"7000", "standard"}}}}) << QStringList();

        QTest::newRow("lines without '=' are skipped with their line number")
            << crlf({"[HOSTS]", "relay.example.net", "Relay=relay.example.net", "", "[ISPS]", "broken", "1=Modem", "",
                     "[Modem]", "ipproto=at", "ipdialno"})
            << plist({{"HOSTS", QVariantMap{{"Relay", "relay.example.net"}}},
                      {"ISPS", QVariantList{profile(1, "Modem", {{"ipproto", "at"}})}}})
            << QStringList{"error, no '=' separator in ini file at line 1",
                           "error, no '=' separator in ini file at line 5",
                           "error, no '=' separator in ini file at line 10"};

        QTest::newRow("a section runs to its empty line only")
            << crlf({"[HOSTS]", "Relay=relay.example.net", "[PORTS]", "7000=standard"})
            << plist({{"HOSTS", QVariantMap{{"Relay", "relay.example.net"}, {"7000", "standard"}}}})
            << QStringList{"error, no '=' separator in ini file at line 2"};

        // Once the profile list is read, top-level sections after it are no longer taken, so the
        // later HOSTS is missing.
        QTest::newRow("the scan ends with the profile list")
            << crlf({"[PORTS]", "7000=standard", "", "[ISPS]", "0=Internet", "", "[HOSTS]", "Relay=relay.example.net",
                     "", "[Internet]", "ipproto=network"})
            << plist({{"PORTS", QVariantMap{{"7000", "standard"}}},
                      {"ISPS", QVariantList{profile(0, "Internet", {{"ipproto", "network"}})}}})
            << QStringList();

        // "[A[B]" holds both "[B]" and "[A[B]", so profiles B and A[B both take the same section.
        QTest::newRow("one header line can start two profiles' sections")
            << crlf({"[ISPS]", "1=B", "2=A[B", "", "[A[B]", "ipproto=at", ""})
            << plist({{"ISPS", QVariantList{profile(1, "B", {{"ipproto", "at"}}), profile(2, "A[B", {{"ipproto", "at"}})}}})
            << QStringList();

        // The list line "2=[A]" itself holds "[A]", so profile 1's section starts there; profile
        // 2, named "[A]", finds no "[[A]]" and is dropped.
        QTest::newRow("a later line of the list can start a section")
            << crlf({"[ISPS]", "1=A", "2=[A]", "ipproto=at", ""})
            << plist({{"ISPS", QVariantList{profile(1, "A", {{"ipproto", "at"}})}}})
            << QStringList();

        // Only the first matching header after the list line counts; the second "[A]" with "jvx"
        // is ignored.
        QTest::newRow("the first header after each list line counts")
            << crlf({"[ISPS]", "1=A", "", "[A]", "ipproto=at", "", "[A]", "ipproto=jvx", ""})
            << plist({{"ISPS", QVariantList{profile(1, "A", {{"ipproto", "at"}})}}})
            << QStringList();

        QTest::newRow("a shared section logs its refused lines once")
            << crlf({"[ISPS]", "1=Modem", "2=Modem", "", "[Modem]", "ipproto=at", "broken", ""})
            << plist({{"ISPS", QVariantList{profile(1, "Modem", {{"ipproto", "at"}}),
                                            profile(2, "Modem", {{"ipproto", "at"}})}}})
            << QStringList{"error, no '=' separator in ini file at line 6"};

        // The number is the integer the key starts with: "Modem" gives 0, " 12abc" gives 12 and
        // "-2" gives -2.
        QTest::newRow("profile numbers are leading integers")
            << crlf({"[ISPS]", "Modem=Modem", " 12abc=Dock", "-2=Terminal", "", "[Modem]", "ipproto=at", "",
                     "[Dock]", "ipproto=jvx", "", "[Terminal]", "ipproto=kestrel"})
            << plist({{"ISPS", QVariantList{profile(0, "Modem", {{"ipproto", "at"}}),
                                            profile(12, "Dock", {{"ipproto", "jvx"}}),
                                            profile(-2, "Terminal", {{"ipproto", "kestrel"}})}}})
            << QStringList();
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QVariantMap, expected);
        QFETCH(QStringList, errors);

        const NetIniParseResult result = NetIniParser::parse(text);
        QCOMPARE(json(result.propertyList), json(expected));
        QCOMPARE(result.errors, errors);
    }

    // A profile list of 100,000 lines, almost all of them naming a section
    // that is not there, parses to the few profiles that are: each list line
    // once, not each one with a search through the rest of the file.
    void largeProfileListParses()
    {
        // Only profiles 0, 4711 and 99999 have sections, so the other 99,997 list lines find
        // nothing and are dropped.
        QStringList lines{"[HOSTS]", "Relay=relay.example.net", "", "[PORTS]", "7000=standard", "", "[ISPS]"};
        constexpr int kProfiles = 100000;
        for (int i = 0; i < kProfiles; ++i)
            lines.append(QStringLiteral("%1=Profile %1").arg(i));
        lines.append(QString());
        for (int i : {0, 4711, kProfiles - 1})
            lines << QStringLiteral("[Profile %1]").arg(i) << QStringLiteral("ipproto=network")
                  << QStringLiteral("ipconto=%1").arg(i) << QString();

        const NetIniParseResult result = NetIniParser::parse(crlf(lines));
        QVERIFY(result.isUsable());
        QVERIFY(result.errors.isEmpty());
        QVariantList expected;
        for (int i : {0, 4711, kProfiles - 1})
            expected.append(profile(i, QStringLiteral("Profile %1").arg(i),
                                    {{"ipproto", "network"}, {"ipconto", QString::number(i)}}));
        QCOMPARE(json(result.profiles()), json(expected));
    }

    // Many list lines that all name one section multiply its values; past a
    // bound the file is refused instead of filling memory.
    void profileValuesAreBounded()
    {
        QStringList lines{"[HOSTS]", "Relay=relay.example.net", "", "[PORTS]", "7000=standard", "", "[ISPS]"};
        const qsizetype perProfile = 2; // "ipproto" and "index"
        // Each profile adds two values, so fitting is the most profiles within maxProfileValues.
        const qsizetype fitting = NetIniParser::maxProfileValues / perProfile;
        // The loop runs fitting + 1 times, giving 2 * (fitting + 1) values, one profile past the
        // bound.
        for (qsizetype i = 0; i <= fitting; ++i)
            lines.append(QStringLiteral("%1=Same").arg(i));
        lines << QString() << "[Same]" << "ipproto=at" << QString();

        const NetIniParseResult result = NetIniParser::parse(crlf(lines));
        QVERIFY(result.tooLarge);
        QVERIFY(!result.isUsable());
        // Refused, but the profiles that fit the bound are still reported.
        QCOMPARE(result.profiles().size(), fitting);
        QCOMPARE(result.errors,
                 QStringList{QStringLiteral("error, more than %1 profile values in ini file").arg(NetIniParser::maxProfileValues)});

        // Index 7 is the first list line, "0=Same", after the seven lines before it; what is left
        // is exactly 2 * fitting values.
        lines.removeAt(7); // one profile fewer: just within the bound
        const NetIniParseResult within = NetIniParser::parse(crlf(lines));
        QVERIFY(within.isUsable());
        QCOMPARE(within.profiles().size(), fitting);
    }

    void usableNeedsHostsPortsAndProfiles_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("usable");

        // Each row takes one part away from usableIni: the only host, the PORTS header, or both
        // qualifying profiles.
        QTest::newRow("complete") << usableIni << true;
        QTest::newRow("no hosts") << QString(usableIni).replace("Relay=relay.example.net", "") << false;
        QTest::newRow("no ports") << QString(usableIni).replace("[PORTS]", "[PORTZ]") << false;
        QTest::newRow("no profile qualifies")
            << QString(usableIni).replace("ipproto=network", "ipproto=modem").replace("ipproto=jvx", "ipproto=x")
            << false;
        // The sample is usable although it has an error line.
        QTest::newRow("sample") << crlf(sampleLines) << true;
    }

    void usableNeedsHostsPortsAndProfiles()
    {
        QFETCH(QString, text);
        QFETCH(bool, usable);
        QCOMPARE(NetIniParser::parse(text).isUsable(), usable);
    }

    void select_data()
    {
        QTest::addColumn<QVariantMap>("current");
        QTest::addColumn<QVariantList>("profiles");
        QTest::addColumn<QVariant>("expected"); // invalid: nothing changes

        const QVariantMap internet = profile(0, "Internet", {{"ipproto", "network"}});
        const QVariantMap dock = profile(3, "Dock", {{"ipproto", "jvx"}, {"dialno", "123"}});
        const QVariantMap modem = profile(1, "Modem", {{"ipproto", "at"}});
        const QVariantMap terminal = profile(2, "Terminal", {{"ipproto", "kestrel"}});
        // The expected result keeps every other key of base and sets name and settings from the
        // profile, the settings being the profile's entries including its index.
        auto chosen = [](const QVariantMap &p, QVariantMap base = {}) {
            base.insert("name", p.value("name"));
            base.insert("settings", p.value("entries"));
            return QVariant(base);
        };

        // Without stored settings, profile number 0 wins even from second place.
        QTest::newRow("first start takes profile 0 wherever it is listed")
            << QVariantMap() << QVariantList{dock, internet} << chosen(internet);
        QTest::newRow("first start without profile 0 takes the first")
            << QVariantMap() << QVariantList{modem, terminal} << chosen(modem);
        // A stored number that matches wins, and the whole stored settings map is replaced, so
        // "DevicePassword" is gone.
        QTest::newRow("stored number wins and the user's edits are dropped")
            << QVariantMap{{"name", "Dock"}, {"settings", QVariantMap{{"index", 3}, {"DevicePassword", "secret"}}}}
            << QVariantList{internet, dock} << chosen(dock);
        // A stored index given as text "3" still matches profile 3.
        QTest::newRow("stored number as text")
            << QVariantMap{{"name", "Old"}, {"settings", QVariantMap{{"index", "3"}}}} << QVariantList{internet, dock}
            << chosen(dock);
        // With no number matching, the name matches regardless of case.
        QTest::newRow("number gone, name matches in any case")
            << QVariantMap{{"name", "dOCK"}, {"settings", QVariantMap{{"index", 9}}}}
            << QVariantList{internet, modem, dock} << chosen(dock);
        // Modem matches by number and Terminal by name; Modem is earlier in the list, so it wins.
        QTest::newRow("the first entry matching by number or name wins")
            << QVariantMap{{"name", "Terminal"}, {"settings", QVariantMap{{"index", 1}}}}
            << QVariantList{internet, modem, terminal} << chosen(modem);
        QTest::newRow("neither number nor name: the first entry")
            << QVariantMap{{"name", "Gone"}, {"settings", QVariantMap{{"index", 9}}}} << QVariantList{dock, modem}
            << chosen(dock);
        QTest::newRow("other keys of the dictionary stay")
            << QVariantMap{{"name", "Modem"}, {"extra", 5}, {"settings", QVariantMap{{"index", 1}}}}
            << QVariantList{internet, modem} << chosen(modem, {{"extra", 5}});
        // An empty list gives nullopt, so the stored settings stay as they are.
        QTest::newRow("empty list changes nothing")
            << QVariantMap{{"name", "Modem"}, {"settings", QVariantMap{{"index", 1}}}} << QVariantList() << QVariant();
    }

    void select()
    {
        QFETCH(QVariantMap, current);
        QFETCH(QVariantList, profiles);
        QFETCH(QVariant, expected);

        const std::optional<QVariantMap> selected = ConnectionProfileSelector::select(current, profiles);
        QCOMPARE(selected.has_value(), expected.isValid());
        if (selected)
            QCOMPARE(json(*selected), json(expected));
    }

    void processINIFileWritesNetPlistAndSelectsProfile()
    {
        Fixture f;
        // The stored choice is Router APX with number 3 and a user-entered device password.
        f.defaults.set("connectionSettings",
                       QVariantMap{{"name", "Router APX"},
                                   {"settings", QVariantMap{{"index", 3}, {"DevicePassword", "mine"}}}});

        QVERIFY(f.configuration.processINIFile(crlf(sampleLines)));

        QCOMPARE(json(f.netPlist()), json(sampleResult()));
        QCOMPARE(json(f.connectionSettings()),
                 json(QVariantMap{{"name", "Router APX"}, {"settings", profile(3, "x", sampleRouter).value("entries")}}));
        // The stored defaults file holds the same, not only the in-memory copy.
        UserDefaults reread(f.defaults.filePath());
        QCOMPARE(json(reread.dictionary("connectionSettings")), json(f.connectionSettings()));
    }

    void processINIFileWithoutSectionsWritesVersionOnly()
    {
        Fixture f;
        const QVariantMap before{{"name", "Modem"}, {"settings", QVariantMap{{"index", 1}}}};
        f.defaults.set("connectionSettings", before);

        // No section and no profile: Net.plist holds only the version, yet processing reports
        // success.
        QVERIFY(f.configuration.processINIFile(QStringLiteral("nothing here")));

        QCOMPARE(json(f.netPlist()), json(plist({})));
        // With no profile to choose from, the stored settings are left as they were.
        QCOMPARE(json(f.connectionSettings()), json(before));
    }

    void processINIFileReportsAnUnwritableNetPlist()
    {
        QTemporaryDir root;
        UserDefaults defaults(root.path() + "/defaults.plist");
        Bundle bundle({root.path()}, {});
        // The folder for Net.plist does not exist, so writing it must fail.
        NetworkConfiguration configuration(root.path() + "/missing folder", defaults, bundle);

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not write .*Net.plist"));
        QVERIFY(!configuration.processINIFile(usableIni));
        // When the plist cannot be written, no profile is stored either.
        QVERIFY(!defaults.hasStoredValue("connectionSettings"));
    }

    // A full disk: the new Net.plist cannot be written whole, so the one in
    // use stays, byte for byte, with the profile chosen from it.
    void aNetPlistThatCannotBeWrittenWholeIsKept()
    {
        Fixture f;
        QVERIFY(f.configuration.processINIFile(usableIni));
        const QByteArray before = readAll(f.configuration.netPlistPath());
        const QVariantMap selected = f.connectionSettings();
        QVERIFY(!before.isEmpty());
        {
            // The file size limit equals the current Net.plist, and the sample's plist holds more
            // than usableIni's, so it cannot be written in full while the limit is in scope.
            const FileSizeLimit full(rlim_t(before.size()));
            QVERIFY(full.isArmed());
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not write .*Net.plist"));
            QVERIFY(!f.configuration.processINIFile(crlf(sampleLines)));
        }
        QCOMPARE(readAll(f.configuration.netPlistPath()), before);
        QCOMPARE(json(f.connectionSettings()), json(selected));
    }

    void checksumParsesOnlyChangedResource()
    {
        Fixture f;
        const QByteArray first = crlf(sampleLines).toUtf8();
        QVERIFY(f.setResource(first));

        // The first check parses the resource, stores the SHA-1 of its raw bytes (20 bytes) and
        // chooses Internet, profile 0.
        QCOMPARE(f.configuration.checkSumTheEmbeddedNetIniFile(), NetworkConfiguration::EmbeddedFileCheck::Parsed);
        QCOMPARE(f.defaults.data("netIniChecksum"), QCryptographicHash::hash(first, QCryptographicHash::Sha1));
        QCOMPARE(f.defaults.data("netIniChecksum").size(), 20);
        QCOMPARE(f.connectionSettings().value("name").toString(), QStringLiteral("Internet"));

        // Same bytes: no parse, so a removed Net.plist is not written again.
        QVERIFY(QFile::remove(f.configuration.netPlistPath()));
        QCOMPARE(f.configuration.checkSumTheEmbeddedNetIniFile(), NetworkConfiguration::EmbeddedFileCheck::Unchanged);
        QVERIFY(!QFile::exists(f.configuration.netPlistPath()));

        // Changed bytes (a new version of the application): parsed again.
        const QByteArray second = usableIni.toUtf8();
        QVERIFY(f.setResource(second));
        QCOMPARE(f.configuration.checkSumTheEmbeddedNetIniFile(), NetworkConfiguration::EmbeddedFileCheck::Parsed);
        QCOMPARE(f.netPlist().value("HOSTS").toMap().value("Relay").toString(), QStringLiteral("relay.example.net"));
        QCOMPARE(f.defaults.data("netIniChecksum"), QCryptographicHash::hash(second, QCryptographicHash::Sha1));
    }

    void checksumIsKeptUntilTheResourceIsInstalled()
    {
        QTemporaryDir root;
        UserDefaults defaults(root.path() + "/defaults.plist");
        Bundle bundle({root.path()}, {});
        QVERIFY(writeAll(root.path() + "/Net.Ini", usableIni.toUtf8()));
        NetworkConfiguration unwritable(root.path() + "/missing folder", defaults, bundle);

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not write .*Net.plist"));
        // A failed install leaves no checksum behind, so the next check does not treat the file as
        // done.
        QCOMPARE(unwritable.checkSumTheEmbeddedNetIniFile(), NetworkConfiguration::EmbeddedFileCheck::Failed);
        QVERIFY(!defaults.hasStoredValue("netIniChecksum"));

        // The next start, with a writable folder, parses it after all.
        NetworkConfiguration writable(root.path(), defaults, bundle);
        QCOMPARE(writable.checkSumTheEmbeddedNetIniFile(), NetworkConfiguration::EmbeddedFileCheck::Parsed);
    }

    void checksumWithoutResourceFails()
    {
        Fixture f;
        // Without a resource the check fails with a warning and writes no Net.plist.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Net.Ini cannot be read"));
        QCOMPARE(f.configuration.checkSumTheEmbeddedNetIniFile(), NetworkConfiguration::EmbeddedFileCheck::Failed);
        QVERIFY(!QFile::exists(f.configuration.netPlistPath()));
    }

    void incomingFileIsInstalled()
    {
        Fixture f;
        QVERIFY(f.configuration.processINIFile(crlf(sampleLines)));
        QCOMPARE(f.connectionSettings().value("name").toString(), QStringLiteral("Internet"));

        // UTF-8 beyond ASCII is accepted; a byte-order mark does not hide the first header.
        const QString incoming = QString(usableIni).replace("Dock", QStringLiteral("Dock Süd"));
        // The three bytes before the text are the UTF-8 byte-order mark.
        QVERIFY(writeAll(f.configuration.netIniPath(), "\xEF\xBB\xBF" + incoming.toUtf8()));
        QVERIFY(f.configuration.processIncomingIniFile());

        QCOMPARE(json(f.netPlist()), json(NetIniParser::parse(incoming).propertyList));
        QCOMPARE(f.netPlist().value("ISPS").toList().value(1).toMap().value("name").toString(), QStringLiteral("Dock Süd"));
        // The stored choice stays on Internet, so its ipproto is still "network".
        QCOMPARE(f.connectionSettings().value("settings").toMap().value("ipproto").toString(), QStringLiteral("network"));
    }

    void incomingFileIsRefused_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("bytes"); // nullopt: no file

        QTest::newRow("no file") << std::optional<QByteArray>();
        QTest::newRow("empty file") << std::optional<QByteArray>(QByteArray());
        // 0xF6 on its own is not valid UTF-8; 'c' is written as \x63 because a hex escape would
        // take a following 'c' into itself.
        QTest::newRow("not UTF-8") << std::optional<QByteArray>(usableIni.toLatin1().replace("Dock", "D\xF6\x63k"));
        QTest::newRow("cut inside a character")
            << std::optional<QByteArray>(usableIni.toUtf8() + "; S\xC3\xBC\xE2\x82");
        QTest::newRow("HTML error page")
            << std::optional<QByteArray>("<html><body><h1>503 Service Unavailable</h1></body></html>\r\n");
        // Everything from "[ISPS]" on is cut, so no profile is left.
        QTest::newRow("truncated before the profiles")
            << std::optional<QByteArray>(usableIni.left(usableIni.indexOf("[ISPS]")).toUtf8());
        // "[HOST]" is not the HOSTS header, so no host is read.
        QTest::newRow("no hosts")
            << std::optional<QByteArray>(QString(usableIni).replace("[HOSTS]", "[HOST]").toUtf8());
        QTest::newRow("no ports")
            << std::optional<QByteArray>(QString(usableIni).replace("7000=standard", "").toUtf8());
        QTest::newRow("no qualifying profile")
            << std::optional<QByteArray>(
                   QString(usableIni).replace("ipproto=network", "").replace("ipproto=jvx", "ipproto=modem").toUtf8());
    }

    void incomingFileIsRefused()
    {
        QFETCH(std::optional<QByteArray>, bytes);

        Fixture f;
        f.defaults.set("connectionSettings", QVariantMap{{"name", "Router APX"},
                                                         {"settings", QVariantMap{{"index", 3}, {"DevicePassword", "x"}}}});
        QVERIFY(f.configuration.processINIFile(crlf(sampleLines)));
        const QByteArray oldPlist = readAll(f.configuration.netPlistPath());
        const QVariantMap oldSettings = f.connectionSettings();
        if (bytes)
            QVERIFY(writeAll(f.configuration.netIniPath(), *bytes));

        // The refusal warning names the Net.Ini path exactly, ending with "?".
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("invalid ini file at %1?").arg(f.configuration.netIniPath())));
        QVERIFY(!f.configuration.processIncomingIniFile());

        // A refused file changes neither Net.plist nor the stored choice.
        QCOMPARE(readAll(f.configuration.netPlistPath()), oldPlist);
        QCOMPARE(json(f.connectionSettings()), json(oldSettings));
    }

    void shippedResourceHasFiveProfiles()
    {
        const QString path = Bundle({Bundle::defaultResourceDirectory()}, {}).pathForResource("Net", "Ini");
        QVERIFY2(!path.isEmpty(), "resources/Net.Ini is missing");
        const QByteArray bytes = readAll(path);
        // Every LF in the shipped file belongs to a CRLF.
        QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));

        const NetIniParseResult parsed = NetIniParser::parse(QString::fromUtf8(bytes));
        QCOMPARE(parsed.errors, QStringList());
        QVERIFY(parsed.isUsable());
        QVERIFY(!parsed.webProxies().isEmpty());
        // Every host and web proxy must end in ".example.net", and every port key must be a number
        // from 1 to 65535.
        for (const QVariantMap &section : {parsed.hosts(), parsed.webProxies()})
            for (const QVariant &host : section)
                QVERIFY2(host.toString().endsWith(".example.net"), qPrintable(host.toString()));
        for (const QString &port : parsed.ports().keys())
            QVERIFY2(port.toInt() > 0 && port.toInt() < 65536, qPrintable(port));

        const QVariantList profiles = parsed.profiles();
        QCOMPARE(profiles.size(), 5);
        QSet<QString> kinds;
        QSet<int> numbers;
        for (const QVariant &item : profiles) {
            const QVariantMap entries = item.toMap().value("entries").toMap();
            kinds.insert(entries.value("ipproto").toString());
            numbers.insert(item.toMap().value("index").toInt());
            QVERIFY(entries.value("ipconto").toInt() > 0);
            QVERIFY(entries.value("ipxferto").toInt() > 0);
            // Profiles other than "network" must also give a dial number and a positive dial port.
            if (entries.value("ipproto") != "network") {
                QVERIFY(!entries.value("ipdialno").toString().isEmpty());
                QVERIFY(entries.value("ipdialport").toInt() > 0);
            }
        }
        QCOMPARE(kinds, (QSet<QString>{"network", "apx", "at", "jvx", "kestrel"}));
        QCOMPARE(numbers.size(), 5);
        // The first listed profile must be number 0 with ipproto "network".
        const QVariantMap first = profiles.first().toMap();
        QCOMPARE(first.value("index").toInt(), 0);
        QCOMPARE(first.value("entries").toMap().value("ipproto").toString(), QStringLiteral("network"));

        // The first start with the shipped file chooses direct internet.
        Fixture f;
        QVERIFY(f.setResource(bytes));
        QCOMPARE(f.configuration.checkSumTheEmbeddedNetIniFile(), NetworkConfiguration::EmbeddedFileCheck::Parsed);
        QCOMPARE(f.connectionSettings().value("settings").toMap().value("index").toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(NetIniTest)
#include "tst_netini.moc"
