/*
 * Tests SecretStore, which keeps named secrets either in a system keychain reached through a
 * SecretVault or, when none is given or usable, in an owner-only JSON file. FakeKeychain answers
 * as a vault from a State the test owns, so the test can set what the keychain returns and inspect
 * what was written after handing the fake to the store. LogCapture records logged messages so
 * tests can check what was said and that no secret value appears. Each test works in its own
 * temporary folder, seeds the file or keychain, builds a store and checks backend, values, files
 * and errors.
 */
#include "platform/SecretStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A keychain that answers as told and remembers what was written to it.
class FakeKeychain : public SecretVault
{
public:
    // Shared between the test and the fake: the test sets what read returns and whether writes
    // fail, then reads back what was written.
    struct State
    {
        Status status = Status::NotFound;
        QByteArray data;
        bool refusesWrites = false;
        // Counts every write attempt, refused ones included, so a zero proves the store never
        // tried the keychain.
        int writes = 0;
    };

    // Holds the state by reference, so the State must outlive the store that owns the fake.
    explicit FakeKeychain(State &state) : m_state(state) {}

    Contents read() override
    {
        Contents contents;
        contents.status = m_state.status;
        contents.data = m_state.data;
        if (m_state.status == Status::Unavailable)
            contents.error = QStringLiteral("no service");
        return contents;
    }

    bool write(const QByteArray &data, QString *error) override
    {
        ++m_state.writes;
        // A refused write leaves status and data as they were, so the previous contents stay
        // readable.
        if (m_state.refusesWrites) {
            *error = QStringLiteral("the keychain is locked");
            return false;
        }
        m_state.status = Status::Found;
        m_state.data = data;
        return true;
    }

private:
    State &m_state;
};

// Empty when the file cannot be opened, so a missing file compares like an empty one.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The User bits are listed with the Owner bits because QFileInfo reports the current user's rights
// too, and the test runs as the file's owner.
const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;

// Everything the program logs while it lives.
class LogCapture
{
public:
    // Clears lines left by any earlier capture and routes every message to handle until
    // destruction restores the previous handler.
    LogCapture() { s_lines.clear(); m_previous = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    QString all() const { return s_lines.join(u'\n'); }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message) { s_lines << message; }
    // Static because a Qt message handler is a plain function with no object to reach.
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

class SecretStoreTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fileKeepsSecretsForTheOwnerOnly()
    {
        QTemporaryDir dir;
        // The folders on the way do not exist yet; the test expects the store to create them.
        const QString path = dir.filePath(QStringLiteral("Library/Preferences/secrets.json"));
        {
            SecretStore secrets(nullptr, path);
            QCOMPARE(secrets.backend(), SecretStore::Backend::OwnerOnlyFile);
            // A key never set reads as a null string, not just an empty one.
            QVERIFY(secrets.secret(QStringLiteral("relay")).isNull());
            // The value holds a blank, a quote and a non-ASCII letter to prove they survive the
            // file's encoding.
            QVERIFY(secrets.setSecret(QStringLiteral("relay"), QStringLiteral("pa ss\"wörd")));
            QVERIFY(secrets.setSecret(QStringLiteral("token"), QStringLiteral("t1")));
            QVERIFY(secrets.removeSecret(QStringLiteral("token")));
        }
        // Checked after the block has ended the first store, before a second opens the same file.
        QCOMPARE(QFileInfo(path).permissions(), ownerOnly);
        SecretStore again(nullptr, path);
        QCOMPARE(again.secret(QStringLiteral("relay")), QStringLiteral("pa ss\"wörd"));
        QVERIFY(!again.contains(QStringLiteral("token")));
        // No temporary file is left beside it.
        QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    void widenedPermissionsAreNarrowedAgain()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("secrets.json"));
        QVERIFY(writeAll(path, R"({"relay":"old"})"));
        // Group and others get read rights; opening the store must take them away again.
        QFile::setPermissions(path, ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        SecretStore secrets(nullptr, path);
        QCOMPARE(secrets.secret(QStringLiteral("relay")), QStringLiteral("old"));
        QCOMPARE(QFileInfo(path).permissions(), ownerOnly);
    }

    void keychainOrFile_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<SecretStore::Backend>("backend");
        QTest::addColumn<QString>("relay");

        QTest::newRow("keychain holds the item") << int(SecretVault::Status::Found) << QByteArray(R"({"relay":"kc"})")
                                                 << SecretStore::Backend::Keychain << "kc";
        QTest::newRow("keychain without the item") << int(SecretVault::Status::NotFound) << QByteArray()
                                                   << SecretStore::Backend::Keychain << QString();
        // No keychain service and an item that cannot be parsed both fall back to the file, whose
        // value is then read.
        QTest::newRow("no keychain service") << int(SecretVault::Status::Unavailable) << QByteArray()
                                             << SecretStore::Backend::OwnerOnlyFile << "file";
        QTest::newRow("unreadable keychain item") << int(SecretVault::Status::Found) << QByteArray("garbage")
                                                  << SecretStore::Backend::OwnerOnlyFile << "file";
    }

    void keychainOrFile()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, item);
        QFETCH(SecretStore::Backend, backend);
        QFETCH(QString, relay);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("secrets.json"));
        // Only file rows get a file, so in keychain rows a file found later could only be the
        // store's own.
        if (backend == SecretStore::Backend::OwnerOnlyFile)
            QVERIFY(writeAll(path, R"({"relay":"file"})"));
        FakeKeychain::State state;
        state.status = SecretVault::Status(status);
        state.data = item;
        LogCapture log;
        // The store owns the fake; state stays here and is read after each step.
        SecretStore secrets(std::make_unique<FakeKeychain>(state), path);
        QCOMPARE(secrets.backend(), backend);
        QCOMPARE(secrets.secret(QStringLiteral("relay")), relay);
        QVERIFY(secrets.setSecret(QStringLiteral("relay"), QStringLiteral("new")));
        QVERIFY(secrets.setSecret(QStringLiteral("other"), QStringLiteral("x")));
        // In keychain rows both writes reach the fake, the file is never created and no fallback
        // warning is logged.
        if (backend == SecretStore::Backend::Keychain) {
            QVERIFY(state.data.contains("new"));
            QVERIFY(!QFileInfo::exists(path));
            QVERIFY(!log.all().contains(QStringLiteral("no system keychain")));
        } else {
            // Having fallen back, the store never calls the keychain's write.
            QCOMPARE(state.writes, 0);
            QVERIFY(readAll(path).contains("new"));
            // Said once, however many secrets are kept afterwards.
            QCOMPARE(log.all().count(QStringLiteral("no system keychain")), 1);
            // The warning names the file that now holds the secrets.
            QVERIFY(log.all().contains(path));
        }
    }

    // Secrets kept before that cannot be read are not used, and the store
    // says why, so that the user can be asked for them again.
    void unreadableSecretsAreNamed_data()
    {
        QTest::addColumn<bool>("keychain");
        QTest::addColumn<QByteArray>("kept");
        QTest::addColumn<QString>("why");
        // why is a piece of the expected unreadable() text; empty means the secret reads normally
        // and nothing is reported.
        QTest::newRow("file read") << false << QByteArray(R"({"relay":"file"})") << "";
        QTest::newRow("file cut short") << false << QByteArray("{\"relay\":\"fi") << "is damaged";
        QTest::newRow("keychain item read") << true << QByteArray(R"({"relay":"kc"})") << "";
        QTest::newRow("keychain item damaged") << true << QByteArray("garbage") << "keychain's item";
    }

    void unreadableSecretsAreNamed()
    {
        QFETCH(bool, keychain);
        QFETCH(QByteArray, kept);
        QFETCH(QString, why);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("secrets.json"));
        FakeKeychain::State state;
        state.status = SecretVault::Status::Found;
        state.data = kept;
        if (!keychain)
            QVERIFY(writeAll(path, kept));
        LogCapture log;
        SecretStore secrets(keychain ? std::make_unique<FakeKeychain>(state) : nullptr, path);
        // A damaged source leaves the secret empty; a readable one yields its value.
        QCOMPARE(secrets.secret(QStringLiteral("relay")).isEmpty(), !why.isEmpty());
        if (why.isEmpty())
            QVERIFY(secrets.unreadable().isEmpty());
        else
            QVERIFY2(secrets.unreadable().contains(why), qPrintable(secrets.unreadable()));
        // For a damaged file the report also names its path.
        if (!why.isEmpty() && !keychain)
            QVERIFY(secrets.unreadable().contains(path));
    }

    // The first secret written after a damaged file was found must not
    // replace the file: the secrets it still holds are kept beside it.
    void aDamagedFileIsKeptAsideNeverWrittenOver_data()
    {
        QTest::addColumn<bool>("asideBlocked");
        QTest::newRow("moved aside") << false;
        QTest::newRow("cannot be moved") << true;
    }

    void aDamagedFileIsKeptAsideNeverWrittenOver()
    {
        QFETCH(bool, asideBlocked);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("secrets.json"));
        const QString aside = path + QStringLiteral(".unreadable");
        // Cut short inside a key, as a write on a full disk leaves it.
        const QByteArray damaged = "{\"qPortServer/1/password\":\"mail\",\"DevicePassword/Sat\":\"dev\",\"twitter_oa";
        QVERIFY(writeAll(path, damaged));
        // A folder with something inside sits where the aside copy would go, so the move cannot
        // happen.
        if (asideBlocked)
            QVERIFY(QDir().mkpath(aside + QStringLiteral("/older")));

        SecretStore secrets(nullptr, path);
        QVERIFY(!secrets.unreadable().isEmpty());
        const bool written = secrets.setSecret(QStringLiteral("qPortServer/1/password"), QStringLiteral("new"));

        // The write succeeds only when the damaged file could be moved aside.
        QCOMPARE(written, !asideBlocked);
        if (asideBlocked) {
            // Blocked: nothing is kept aside, the damaged bytes stay in place and the error says
            // the file was not written over.
            QVERIFY(secrets.keptAside().isEmpty());
            QCOMPARE(readAll(path), damaged);
            QVERIFY2(secrets.lastError().contains(QStringLiteral("not written over")), qPrintable(secrets.lastError()));
            return;
        }
        QCOMPARE(secrets.keptAside(), aside);
        QCOMPARE(readAll(aside), damaged);
        // The new file holds only the key just set; secrets from the damaged copy are not carried
        // into it.
        QCOMPARE(readAll(path), QByteArray(R"({"qPortServer/1/password":"new"})"));
        QCOMPARE(QFileInfo(path).permissions(), ownerOnly);
    }

    // Damaged a second time, the file is kept beside the first kept copy,
    // which may hold secrets the user never entered again.
    void aSecondDamagedFileKeepsTheFirstKeptCopy()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("secrets.json"));
        const QString first = path + QStringLiteral(".unreadable");
        const QByteArray older = "{\"DevicePassword/Sat\":\"dev\",\"twit";
        const QByteArray newer = "{\"qPortServer/1/password\":\"ma";
        QVERIFY(writeAll(first, older));
        QVERIFY(writeAll(path, newer));

        SecretStore secrets(nullptr, path);
        QVERIFY(secrets.setSecret(QStringLiteral("qPortServer/1/password"), QStringLiteral("new")));
        // The earlier aside copy is left alone and the new one gets the -2 suffix.
        QCOMPARE(secrets.keptAside(), first + QStringLiteral("-2"));
        QCOMPARE(readAll(first), older);
        QCOMPARE(readAll(first + QStringLiteral("-2")), newer);
    }

    void fileSecretsMoveIntoTheKeychainOnceOneRuns()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("secrets.json"));
        QVERIFY(writeAll(path, R"({"relay":"from file","token":"t"})"));
        FakeKeychain::State state;
        state.status = SecretVault::Status::Found;
        state.data = R"({"relay":"in keychain"})";
        SecretStore secrets(std::make_unique<FakeKeychain>(state), path);
        QCOMPARE(secrets.backend(), SecretStore::Backend::Keychain);
        // The keychain's own value wins over an older copy in the file.
        QCOMPARE(secrets.secret(QStringLiteral("relay")), QStringLiteral("in keychain"));
        QCOMPARE(secrets.secret(QStringLiteral("token")), QStringLiteral("t"));
        // The token found only in the file is written into the keychain, and the file is then
        // deleted.
        QVERIFY(state.data.contains("\"token\""));
        QVERIFY(!QFileInfo::exists(path));
    }

    void refusedWriteChangesNothingAndLogsNoSecret()
    {
        QTemporaryDir dir;
        FakeKeychain::State state;
        state.status = SecretVault::Status::Found;
        state.data = R"({"relay":"old-secret"})";
        LogCapture log;
        SecretStore secrets(std::make_unique<FakeKeychain>(state), dir.filePath(QStringLiteral("secrets.json")));
        // Writes are refused only after the store has been built, so nothing its constructor does
        // is refused.
        state.refusesWrites = true;
        QVERIFY(!secrets.setSecret(QStringLiteral("relay"), QStringLiteral("new-secret")));
        // Removing is refused as well, and neither call changes the value in memory.
        QVERIFY(!secrets.removeSecret(QStringLiteral("relay")));
        QCOMPARE(secrets.secret(QStringLiteral("relay")), QStringLiteral("old-secret"));
        QVERIFY(secrets.lastError().contains(QStringLiteral("locked")));
        // Both secret values contain the word secret, so this proves neither appears in the error;
        // the log is checked for each value directly.
        QVERIFY(!secrets.lastError().contains(QStringLiteral("secret")));
        QVERIFY(!log.all().contains(QStringLiteral("old-secret")));
        QVERIFY(!log.all().contains(QStringLiteral("new-secret")));
    }

    // Writes that do not wait: the secret serves at once, the report comes
    // after the call, writes keep their order, and a refused one stays in
    // memory until a later write takes it along.
    void laterWritesReportAfterwardsAndKeepEveryChange()
    {
        QTemporaryDir dir;
        FakeKeychain::State state;
        SecretStore secrets(std::make_unique<FakeKeychain>(state), dir.filePath(QStringLiteral("secrets.json")));
        QStringList reports;
        // Builds a report callback per key: reports is captured by reference, the key by value,
        // and a refusal is recorded with its error text.
        const auto report = [&reports](const QString &key) {
            return [&reports, key](bool written, const QString &error) {
                reports << (written ? key : key + QStringLiteral(" refused: ") + error);
            };
        };
        secrets.setSecretLater(QStringLiteral("relay"), QStringLiteral("one"), report(QStringLiteral("relay")));
        QCOMPARE(secrets.secret(QStringLiteral("relay")), QStringLiteral("one"));
        secrets.setSecretLater(QStringLiteral("token"), QStringLiteral("two"), report(QStringLiteral("token")));
        // Neither callback has run yet: setSecretLater returns before reporting, while the value
        // already reads back.
        QVERIFY(reports.isEmpty());
        // Waits up to 30 seconds, spinning events, for both reports in the order the writes were
        // made.
        QTRY_COMPARE_WITH_TIMEOUT(reports, (QStringList{QStringLiteral("relay"), QStringLiteral("token")}), 30000);
        QCOMPARE(state.data, QByteArray(R"({"relay":"one","token":"two"})"));

        state.refusesWrites = true;
        secrets.setSecretLater(QStringLiteral("relay"), QStringLiteral("three"), report(QStringLiteral("relay")));
        QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 3, 30000);
        // The store puts its own prefix before the keychain's error text.
        QCOMPARE(reports.last(), QStringLiteral("relay refused: the keychain refused the change: the keychain is locked"));
        // The refused value is kept in memory but not in the keychain.
        QCOMPARE(secrets.secret(QStringLiteral("relay")), QStringLiteral("three"));
        QVERIFY(!state.data.contains("three"));

        state.refusesWrites = false;
        QVERIFY(secrets.setSecret(QStringLiteral("other"), QStringLiteral("x")));
        // The next accepted write carries the refused change with it.
        QVERIFY(state.data.contains(R"("relay":"three")"));
    }

    void unwritableFileIsReported()
    {
        QTemporaryDir dir;
        const QString blocker = dir.filePath(QStringLiteral("blocker"));
        // A plain file is where the store's folder would have to be, so the folder cannot be made.
        QVERIFY(writeAll(blocker, "a file where a folder should be"));
        SecretStore secrets(nullptr, blocker + QStringLiteral("/secrets.json"));
        QVERIFY(!secrets.setSecret(QStringLiteral("relay"), QStringLiteral("x")));
        QVERIFY(!secrets.lastError().isEmpty());
        // A failed setSecret keeps no value in memory, so the key still reads as null.
        QVERIFY(secrets.secret(QStringLiteral("relay")).isNull());
    }
};

QTEST_GUILESS_MAIN(SecretStoreTest)
#include "tst_secretstore.moc"
