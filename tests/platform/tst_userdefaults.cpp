/*
 * Tests UserDefaults, a property-list file of settings with registered fallbacks, and
 * PropertyList, which turns values into XML and back. The tests cover how a stored value reads as
 * string, integer and boolean, what survives reopening the file, the thread the changed signal
 * comes on, concurrent writers, and damaged files, which are moved to path.unreadable and never
 * written over. Failed writes are forced with FileSizeLimit; the tests expect the file to keep its
 * old bytes, the value to stay in memory, and writeFailed to be emitted once per run of failures
 * for each writer.
 */
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "support/FileSizeLimit.h"

#include <QDateTime>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimeZone>

#include <cmath>
#include <limits>

namespace {

// Files the defaults cannot use. A NUL inside a key or string used to stop
// the program inside the property-list library, on every start.
template <qsizetype N>
QByteArray bytes(const char (&text)[N])
{
    // N counts the literal's closing NUL; dropping only that keeps the NULs inside, where building
    // from a plain pointer would stop at the first.
    return QByteArray(text, N - 1); // NULs included
}

// Shared rows for the defaults test and the property-list test, so both refuse the same damaged
// input.
void unreadableFiles()
{
    QTest::addColumn<QByteArray>("damaged");
    QTest::newRow("cut off") << QByteArray("<?xml version=\"1.0\"?><plist><dict><key>domain</key><str");
    QTest::newRow("not a list") << QByteArray("<html>not a plist</html>");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("NUL in a lone key") << bytes("<key>\0</key>");
    QTest::newRow("NUL in a key")
        << bytes("<plist><dict><key>dom\0ain</key><string>x</string></dict></plist>");
    QTest::newRow("NUL in a string")
        << bytes("<plist><dict><key>domain</key><string>a\0b</string></dict></plist>");
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    // A marker rather than an empty array, so a missing file never compares equal to an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class UserDefaultsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void conversions_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("asString");
        QTest::addColumn<qlonglong>("asInteger");
        QTest::addColumn<bool>("asBool");

        QTest::newRow("string 1") << QVariant(QStringLiteral("1")) << "1" << 1LL << true;
        // Only a leading number counts for the integer, so YES and true read as 0 while still
        // counting as true.
        QTest::newRow("string YES") << QVariant(QStringLiteral("YES")) << "YES" << 0LL << true;
        QTest::newRow("string true") << QVariant(QStringLiteral("true")) << "true" << 0LL << true;
        QTest::newRow("string 0") << QVariant(QStringLiteral("0")) << "0" << 0LL << false;
        QTest::newRow("string NO") << QVariant(QStringLiteral("NO")) << "NO" << 0LL << false;
        QTest::newRow("numeric string") << QVariant(QStringLiteral("42")) << "42" << 42LL << true;
        // Leading blanks are skipped and trailing text ignored: " 7 days" reads as 7.
        QTest::newRow("leading number") << QVariant(QStringLiteral(" 7 days")) << " 7 days" << 7LL << true;
        QTest::newRow("negative string") << QVariant(QStringLiteral("-3")) << "-3" << -3LL << true;
        QTest::newRow("integer") << QVariant(5) << "5" << 5LL << true;
        // A real is cut toward zero: 2.75 reads as 2.
        QTest::newRow("real") << QVariant(2.75) << "2.75" << 2LL << true;
        QTest::newRow("bool true") << QVariant(true) << "1" << 1LL << true;
        QTest::newRow("missing") << QVariant() << "" << 0LL << false;
        // A dictionary has no string, number or truth value.
        QTest::newRow("dictionary") << QVariant(QVariantMap{{"a", 1}}) << "" << 0LL << false;
        // Numbers too big for qlonglong are held at its largest or smallest value rather than
        // wrapping.
        QTest::newRow("number beyond the range") << QVariant(QStringLiteral("99999999999999999999 kB")) << "99999999999999999999 kB"
                                                 << std::numeric_limits<qlonglong>::max() << true;
        QTest::newRow("negative beyond the range") << QVariant(QStringLiteral("-99999999999999999999")) << "-99999999999999999999"
                                                   << std::numeric_limits<qlonglong>::min() << true;
        QTest::newRow("real beyond the range") << QVariant(1e30) << "1e+30" << std::numeric_limits<qlonglong>::max() << true;
        // NaN reads as integer 0 but as true.
        QTest::newRow("not a number") << QVariant(std::nan("")) << "nan" << 0LL << true;
    }

    void conversions()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, asString);
        QFETCH(qlonglong, asInteger);
        QFETCH(bool, asBool);
        QTemporaryDir dir;
        // Each row writes to a fresh file of its own.
        UserDefaults defaults(dir.filePath("defaults.plist"));
        defaults.set("key", value);
        QCOMPARE(defaults.string("key"), asString);
        QCOMPARE(defaults.integer("key"), asInteger);
        QCOMPARE(defaults.boolean("key"), asBool);
    }

    void registrationIsTheFallbackAndNotStored()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("defaults.plist");
        {
            UserDefaults defaults(path);
            // Registered values serve when nothing is stored and are never written to the file.
            defaults.registerDefaults({{"domain", "example.net"}, {"inboundSizeLimit", 50}});
            QCOMPARE(defaults.string("domain"), QStringLiteral("example.net"));
            QVERIFY(!defaults.hasStoredValue("domain"));
            defaults.set("domain", "other.example.net");
            QCOMPARE(defaults.string("domain"), QStringLiteral("other.example.net"));
            defaults.remove("domain");
            // Removing the stored value brings the registered one back.
            QCOMPARE(defaults.string("domain"), QStringLiteral("example.net"));
            defaults.set("USERDOMAIN", "mine.example.net");
        }
        UserDefaults reopened(path);
        QCOMPARE(reopened.string("USERDOMAIN"), QStringLiteral("mine.example.net"));
        // Reopened without registration, the registered keys are gone: domain is invalid and the
        // size limit reads 0.
        QVERIFY(!reopened.object("domain").isValid());
        QCOMPARE(reopened.integer("inboundSizeLimit"), 0);
    }

    void nestedMapsAndDataSurviveTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("defaults.plist");
        const QVariantMap settings{{"name", "Internet"},
                                   {"settings", QVariantMap{{"index", 0}, {"ipproto", "network"}, {"ipconto", "30"}}}};
        const QByteArray digest = QByteArray::fromHex("00ff10203040506070809a0b0c0d0e0f10111213");
        {
            UserDefaults defaults(path);
            defaults.set("connectionSettings", settings);
            defaults.set("netIniChecksum", digest);
            defaults.set("lastKnownLatitude", -33.5);
        }
        UserDefaults reopened(path);
        const QVariantMap read = reopened.dictionary("connectionSettings");
        QCOMPARE(read.value("name").toString(), QStringLiteral("Internet"));
        QCOMPARE(UserDefaults::toInteger(read.value("settings").toMap().value("index")), 0);
        // ipconto is stored as the string "30"; toInteger still reads it as 30.
        QCOMPARE(UserDefaults::toInteger(read.value("settings").toMap().value("ipconto")), 30);
        // The binary digest comes back byte for byte.
        QCOMPARE(reopened.data("netIniChecksum"), digest);
        QCOMPARE(reopened.real("lastKnownLatitude"), -33.5);
    }

    void changedIsEmittedOnTheWritingThread()
    {
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath("defaults.plist"));
        QThread *emittedOn = nullptr;
        // A direct connection runs the lambda on the emitting thread; a queued one would run it on
        // the thread defaults lives in.
        connect(&defaults, &UserDefaults::changed, &defaults, [&] { emittedOn = QThread::currentThread(); },
                Qt::DirectConnection);
        std::unique_ptr<QThread> worker(QThread::create([&] { defaults.set("showDiagnosticMessages", true); }));
        worker->start();
        worker->wait();
        // changed comes on the thread that called set.
        QCOMPARE(emittedOn, worker.get());
        QVERIFY(defaults.boolean("showDiagnosticMessages"));
    }

    void concurrentWritersLoseNothing()
    {
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath("defaults.plist"));
        std::vector<std::unique_ptr<QThread>> threads;
        for (int t = 0; t < 4; ++t) {
            // Four threads each write 50 keys of their own; the last key of each must reach the
            // file.
            threads.emplace_back(QThread::create([&defaults, t] {
                for (int i = 0; i < 50; ++i)
                    defaults.set(QStringLiteral("k%1_%2").arg(t).arg(i), i);
            }));
            threads.back()->start();
        }
        for (auto &thread : threads)
            thread->wait();
        UserDefaults reopened(dir.filePath("defaults.plist"));
        for (int t = 0; t < 4; ++t)
            QCOMPARE(reopened.integer(QStringLiteral("k%1_49").arg(t)), 49);
    }

    void unreadableFileIsKeptAside_data() { unreadableFiles(); }

    void unreadableFileIsKeptAside()
    {
        QFETCH(QByteArray, damaged);
        QTemporaryDir dir;
        const QString path = dir.filePath("defaults.plist");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write(damaged) == damaged.size());
        }
        UserDefaults defaults(path);
        QVERIFY(!defaults.hasStoredValue("domain"));
        // The start problem names where the damaged file went.
        QVERIFY2(defaults.startProblem().contains(path + ".unreadable"), qPrintable(defaults.startProblem()));
        // The first write after the damage must leave the old bytes aside and start a new file.
        defaults.set("index", 1);
        QFile aside(path + ".unreadable");
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), damaged);
        QCOMPARE(UserDefaults(path).integer("index"), 1);
    }

    // A full disk: the write fails, the file keeps every byte it had, the
    // value lasts for the run, and the failure is told once until a write
    // works again. Small settings stay in the file buffer until the end, big
    // ones are written straight through: both fail the same way.
    void aFailedWriteKeepsTheFileAndSaysSo_data()
    {
        QTest::addColumn<int>("newTextSize");
        QTest::newRow("cut short when flushed") << 4000;
        QTest::newRow("cut short while written") << 100000;
    }

    void aFailedWriteKeepsTheFileAndSaysSo()
    {
        QFETCH(int, newTextSize);
        QTemporaryDir dir;
        const QString path = dir.filePath("defaults.plist");
        {
            UserDefaults earlier(path);
            earlier.set("relayServer", "relay.example.net");
            earlier.set("relayPort", 2525);
            earlier.set("SMSPhoneType", "Talvora");
        }
        const QByteArray before = contents(path);
        QVERIFY(before.contains("relay.example.net"));

        UserDefaults defaults(path);
        QVERIFY(defaults.startProblem().isEmpty());
        QSignalSpy failed(&defaults, &UserDefaults::writeFailed);
        const QString newText(newTextSize, u'n');
        {
            // Room for only 100 bytes more than the file now holds, which the rewritten file with
            // the new signature does not fit in.
            const FileSizeLimit full(rlim_t(before.size()) + 100);
            QVERIFY(full.isArmed());
            defaults.set("signature", newText);
            defaults.set("relayPort", 2626);
        }
        QCOMPARE(contents(path), before);
        // Two sets failed, but the failure is told once.
        QCOMPARE(failed.size(), 1);
        QVERIFY(failed.first().first().toString().contains(path));
        QVERIFY(!defaults.lastWriteError().isEmpty());
        // The value lasts in memory for the run.
        QCOMPARE(defaults.string("signature"), newText);
        // No half-written temporary file is left beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"defaults.plist"});

        // With room again the next write keeps it all; a later failure is told again.
        QVERIFY(defaults.synchronize());
        // A working write clears the last error, and the file then holds both values set during
        // the failure.
        QVERIFY(defaults.lastWriteError().isEmpty());
        QCOMPARE(UserDefaults(path).string("signature"), newText);
        QCOMPARE(UserDefaults(path).integer("relayPort"), 2626);
        {
            const FileSizeLimit full(100);
            QVERIFY(full.isArmed());
            defaults.set("relayPort", 2727);
        }
        // The working write ended the run of failures, so this new one is told again, and the file
        // keeps 2626.
        QCOMPARE(failed.size(), 2);
        QCOMPARE(UserDefaults(path).integer("relayPort"), 2626);
    }

    // A note the program keeps for itself that cannot be saved is not told as
    // a change of the user's, nor does it hide one that fails after it.
    void aFailedWriteIsToldAsItsWritersOwn()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("defaults.plist");
        UserDefaults defaults(path);
        defaults.set("relayServer", "relay.example.net");
        QSignalSpy failed(&defaults, &UserDefaults::writeFailed);
        {
            const FileSizeLimit full(10);
            QVERIFY(full.isArmed());
            // A Program write fails first; the user's sets that follow must still be told, once,
            // as the user's.
            defaults.set("lastDownload", 4096, UserDefaults::Writer::Program);
            QVERIFY(!defaults.synchronize(UserDefaults::Writer::Program));
            defaults.set("signature", "Ann");
            defaults.set("relayPort", 2626);
        }
        QCOMPARE(failed.size(), 2);
        // The second argument of writeFailed tells whose write failed.
        QCOMPARE(failed.at(0).at(1).value<UserDefaults::Writer>(), UserDefaults::Writer::Program);
        QCOMPARE(failed.at(1).at(1).value<UserDefaults::Writer>(), UserDefaults::Writer::User);
    }

    // When an unreadable file cannot be moved aside, nothing writes over it.
    void anUnreadableFileThatStaysIsNotWrittenOver()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("defaults.plist");
        const QByteArray damaged("<?xml version=\"1.0\"?><plist><dict><key>relayServer</key><str");
        QVERIFY(writeFile(path, damaged));
        // A folder in the place of the aside copy stops the move.
        QVERIFY(QDir().mkpath(path + ".unreadable/older"));

        UserDefaults defaults(path);
        QVERIFY(!defaults.startProblem().isEmpty());
        QSignalSpy failed(&defaults, &UserDefaults::writeFailed);
        defaults.set("domain", "quillon.example.net");
        // With the damaged file still in place, synchronize refuses to write.
        QVERIFY(!defaults.synchronize());
        // Not a byte of the damaged file changes, while the new value stays readable in memory.
        QCOMPARE(contents(path), damaged);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(defaults.string("domain"), QStringLiteral("quillon.example.net"));
    }

    void propertyListRoundTrip()
    {
        // Given in UTC so the time comes back equal whatever the machine's zone.
        const QDateTime when(QDate(2026, 12, 13), QTime(10, 30, 15), QTimeZone::utc());
        const QVariantMap value{{"version", "2.0"},
                                {"list", QVariantList{1, "two", 3.5, false}},
                                {"when", when},
                                {"bytes", QByteArray("\x00\x01\xff", 3)},
                                {"nested", QVariantMap{{"ünïcode", "текст"}}}};
        // A round trip through XML text only, with no file.
        const auto back = PropertyList::fromXml(PropertyList::toXml(value));
        QVERIFY(back.has_value());
        const QVariantMap map = back->toMap();
        QCOMPARE(map.value("version").toString(), QStringLiteral("2.0"));
        QCOMPARE(map.value("list").toList().size(), 4);
        QCOMPARE(map.value("list").toList().at(1).toString(), QStringLiteral("two"));
        QCOMPARE(map.value("list").toList().at(2).toDouble(), 3.5);
        QCOMPARE(map.value("list").toList().at(3).toBool(), false);
        QCOMPARE(map.value("when").toDateTime(), when);
        // Bytes that are not text come back exact.
        QCOMPARE(map.value("bytes").toByteArray(), QByteArray("\x00\x01\xff", 3));
        QCOMPARE(map.value("nested").toMap().value("ünïcode").toString(), QStringLiteral("текст"));
    }

    void propertyListRefusesGarbage_data() { unreadableFiles(); }

    void propertyListRefusesGarbage()
    {
        QFETCH(QByteArray, damaged);
        QVERIFY(!PropertyList::fromXml(damaged).has_value());
    }

    void missingPropertyListIsNone()
    {
        // A missing file yields no value instead of an empty one.
        QVERIFY(!PropertyList::read("/nonexistent/file.plist").has_value());
    }
};

QTEST_GUILESS_MAIN(UserDefaultsTest)
#include "tst_userdefaults.moc"
