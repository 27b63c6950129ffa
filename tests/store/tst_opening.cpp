/*
 * Tests how opening a mail store reacts to what it finds in its folder: a new or readable store,
 * unreadable bytes, an empty store file, a store file without pages beside its write-ahead log, a
 * full disk, a newer schema version, a foreign schema, a second opener, a stale lock, a file
 * locked by another SQLite connection, and a folder in the file's place. Each test prepares the
 * folder's files by hand, opens them through `Folder::open()` or a `Store` built directly, then
 * checks the status, the problem kind and message, which files were set aside, and whether the
 * store works after a reopen. `makeStoreWithMail` leaves a closed store holding one message.
 * `verifyUnavailable` checks that an unavailable store refuses reads and writes.
 */
#include "StoreTestKit.h"

#include "platform/SecretStore.h"
#include "store/MailStore.h"
#include "store/StoreSchema.h"
#include "support/FileSizeLimit.h"
#include "support/StoreLog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QRandomGenerator>
#include <QTest>

using namespace StoreTestKit;

namespace {

// A store with an account and one message, closed again.
void makeStoreWithMail(const Folder &folder)
{
    // The store goes out of scope when this helper returns, which closes it, so callers see only
    // what was saved to disk.
    auto store = folder.open();
    Context &context = store->context();
    const Mail account = makeAccount(context);
    const Message_qPort message = context.insert<Message_qPort>();
    message.setSubjectLine(QStringLiteral("keep me"));
    message.setMailbox(account.mailboxAtIndex(Mailbox::Inbox));
    // A failing QVERIFY here returns only from this helper; the calling test is still marked
    // failed but runs on.
    QVERIFY(context.save());
}

// An unavailable store must refuse every operation rather than fail quietly: reads give null
// objects, inserts give null handles, save and rollback return false, and the last error starts
// with "no store".
void verifyUnavailable(Store &store)
{
    QCOMPARE(store.status(), Store::Status::Unavailable);
    QVERIFY(!store.errorText().isEmpty());
    Context &context = store.context();
    QVERIFY(!context.isAvailable());
    QVERIFY(Mail::first(context).isNull());
    QVERIFY(context.lastError().startsWith(QLatin1String("no store")));
    QVERIFY(context.insert<Message_qPort>().isNull());
    QVERIFY(!context.save());
    QVERIFY(!context.rollback());
    SecretStore noSecrets(nullptr, QString());
    // The save one level up, through `MailStore`, must fail as well, so the refusal holds above
    // the context too.
    QVERIFY(!MailStore(context, noSecrets).mocSave());
}

} // namespace

// Each test function builds its own Folder, so no test sees files left by another.
class OpeningTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newStoreIsOwnerOnly()
    {
        Folder folder;
        auto store = folder.open();
        QCOMPARE(store->status(), Store::Status::Open);
        makeAccount(store->context());
        QVERIFY(store->context().save());
        // Only owner read and write are allowed; the User bits are reported too when the test runs
        // as the file's owner, and any group or other bit makes the comparison fail.
        const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
        // The `-wal` and `-shm` companions must exist after a save and carry the same restricted
        // permissions as the store file itself.
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
            const QString path = folder.storePath() + suffix;
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
            QCOMPARE(QFileInfo(path).permissions(), ownerOnly);
        }
        RawSqlite reader(folder.storePath());
        // A newly made store records the current schema version in SQLite's `user_version`.
        QCOMPARE(reader.integer("PRAGMA user_version"), StoreSchema::currentVersion());
    }

    // A clean close and reopen keeps the saved message and sets nothing aside.
    void reopeningKeepsTheMail()
    {
        Folder folder;
        makeStoreWithMail(folder);
        auto store = folder.open();
        QCOMPARE(store->status(), Store::Status::Open);
        SecretStore noSecrets(nullptr, QString());
        const Mailbox inbox = MailStore(store->context(), noSecrets).fetchMailboxAtIndex(Mailbox::Inbox);
        QCOMPARE(inbox.messages().size(), 1);
        QCOMPARE(inbox.messages().first().subjectLine(), QStringLiteral("keep me"));
        // An empty list means a readable store was left where it was.
        QVERIFY(folder.setAside().isEmpty());
    }

    void unreadableStoreIsMovedAsideWithItsCompanions_data()
    {
        QTest::addColumn<QByteArray>("prefix");
        QTest::addColumn<bool>("damageARealStore");
        QTest::newRow("random bytes") << QByteArray() << false;
        // The length 16 is needed: built from the literal alone, the array would stop at the
        // embedded NUL and lose it from SQLite's 16-byte header string.
        QTest::newRow("database header, then noise") << QByteArray("SQLite format 3\0", 16) << false;
        QTest::newRow("real store, schema page damaged") << QByteArray() << true;
    }

    void unreadableStoreIsMovedAsideWithItsCompanions()
    {
        QFETCH(QByteArray, prefix);
        QFETCH(bool, damageARealStore);
        Folder folder;
        QByteArray noise(8192, '\0');
        // A fixed seed makes the noise the same on every run, so a failure can be reproduced.
        QRandomGenerator generator(1234);
        for (char &byte : noise)
            byte = char(generator.bounded(256));
        // For the first row this is 8192 bytes of noise; for the second, 16 + 8192 = 8208 bytes.
        QByteArray bytes = prefix + noise;
        if (damageARealStore) {
            makeStoreWithMail(folder);
            bytes = readFile(folder.storePath());
            // Keep the 100-byte file header, ruin the rest of the first page.
            bytes.replace(100, 3000, noise.left(3000));
        }
        // The support folder may not exist yet when no store was made first, and writing the files
        // needs it.
        QVERIFY(QDir().mkpath(folder.support()));
        QVERIFY(writeFile(folder.storePath(), bytes));
        // Stale companions are written so the test can check they are moved under the set-aside
        // name plus their suffix.
        QVERIFY(writeFile(folder.storePath() + QStringLiteral("-wal"), QByteArray("old wal")));
        QVERIFY(writeFile(folder.storePath() + QStringLiteral("-shm"), QByteArray("old shm")));

        auto store = folder.open();
        QCOMPARE(store->status(), Store::Status::Recreated);
        QVERIFY(!store->errorText().isEmpty());
        const QString moved = store->movedAsidePath();
        // The expected order is the plain name, then `-shm`, then `-wal`.
        QCOMPARE(folder.setAside(), (QStringList{QFileInfo(moved).fileName(), QFileInfo(moved).fileName() + QStringLiteral("-shm"),
                                                 QFileInfo(moved).fileName() + QStringLiteral("-wal")}));
        // The set-aside store must be byte for byte what was found, so nothing in it is lost.
        QCOMPARE(readFile(moved), bytes);
        QCOMPARE(readFile(moved + QStringLiteral("-wal")), QByteArray("old wal"));
        // The -shm is only SQLite's index of the -wal, rebuilt on every open.
        QVERIFY(QFileInfo::exists(moved + QStringLiteral("-shm")));

        // The new store is empty and works.
        Context &context = store->context();
        QVERIFY(Mail::first(context).isNull());
        makeAccount(context);
        QVERIFY(context.save());
        // The first store must be closed before reopening; a second open of the same folder is
        // refused as in use.
        store.reset();
        store = folder.open();
        QCOMPARE(store->status(), Store::Status::Open);
        QVERIFY(!Mail::first(store->context()).isNull());
    }

    // A store file found empty held nothing to set aside: the new store is
    // made in it, and the user is told that what it held was lost before.
    // A log with pages in it is a store, not an empty one.
    void emptyStoreFileIsToldAsFoundEmpty()
    {
        Folder folder;
        makeStoreWithMail(folder);
        // All three files are removed so that only an empty store file remains; a log holding
        // pages would make this a different case.
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(folder.storePath() + suffix);
        QVERIFY(writeFile(folder.storePath(), QByteArray()));

        auto store = folder.open();
        QCOMPARE(store->status(), Store::Status::Recreated);
        QCOMPARE(store->problem().kind(), StoreProblem::Kind::FoundEmpty);
        QVERIFY(store->problem().message().contains(QStringLiteral("was found empty")));
        // An empty file held nothing, so nothing is moved aside.
        QVERIFY(folder.setAside().isEmpty());
        makeAccount(store->context());
        QVERIFY(store->context().save());
        store.reset();

        store = folder.open();
        QCOMPARE(store->status(), Store::Status::Open);
        // Once the new store is saved in the same file, the next open reports no problem.
        QVERIFY(store->problem().isNone());
        QVERIFY(!Mail::first(store->context()).isNull());
    }

    // A store file cut to nothing (or gone) while its log still holds every
    // page: SQLite would delete the log on opening, so the pair is set aside
    // as it was found, and the user is told where it lies. A log of no more
    // than its header holds nothing: the store is then told as found empty.
    void storeFileWithoutPagesBesideItsLog_data()
    {
        QTest::addColumn<bool>("removeStoreFile");
        QTest::addColumn<bool>("onlyTheHeader");
        QTest::newRow("store file empty") << false << false;
        QTest::newRow("store file missing") << true << false;
        QTest::newRow("empty, the log only its header") << false << true;
    }

    void storeFileWithoutPagesBesideItsLog()
    {
        QFETCH(bool, removeStoreFile);
        QFETCH(bool, onlyTheHeader);
        Folder folder;
        {
            auto store = folder.open();
            Context &context = store->context();
            const Mailbox inbox = makeAccount(context).mailboxAtIndex(Mailbox::Inbox);
            // Forty messages are saved so the log holds real pages, which the readFromLog checks
            // below confirm.
            for (int i = 0; i < 40; ++i) {
                const Message_qPort message = context.insert<Message_qPort>();
                message.setSubjectLine(QStringLiteral("message %1").arg(i));
                message.setMailbox(inbox);
            }
            QVERIFY(context.save());
        }
        // The log's bytes are returned so the set-aside copy can be compared with them later.
        QByteArray log = StoreLog::leaveOnlyTheLog(folder.storePath(), removeStoreFile);
        QVERIFY(!log.isEmpty());
        // The log alone must hold all 40 messages and the one account, so the pair that is set
        // aside really carries the mail.
        QCOMPARE(StoreLog::readFromLog(log, "SELECT count(*) FROM message WHERE subject_line LIKE 'message %'"), 40);
        QCOMPARE(StoreLog::readFromLog(log, "SELECT count(*) FROM mail"), 1);
        if (onlyTheHeader) {
            // 32 bytes is the size of a SQLite WAL header, so this log holds no frames and counts
            // as empty.
            log = log.left(32);
            QVERIFY(writeFile(folder.storePath() + QStringLiteral("-wal"), log));
        }

        auto store = folder.open();
        QCOMPARE(store->status(), Store::Status::Recreated);
        if (onlyTheHeader) {
            QCOMPARE(store->problem().kind(), StoreProblem::Kind::FoundEmpty);
            QVERIFY(folder.setAside().isEmpty());
            return;
        }
        QCOMPARE(store->problem().kind(), StoreProblem::Kind::SetAside);
        const QString moved = store->movedAsidePath();
        const QString movedLog = moved + QStringLiteral("-wal");
        // When the store file was missing, only the log is set aside; an emptied store file comes
        // first in the list.
        QStringList expected{QFileInfo(movedLog).fileName()};
        if (!removeStoreFile)
            expected.prepend(QFileInfo(moved).fileName());
        QCOMPARE(folder.setAside(), expected);
        QCOMPARE(readFile(movedLog), log);
        if (!removeStoreFile)
            QCOMPARE(QFileInfo(moved).size(), 0);
        const QString told = store->problem().message();
        QVERIFY2(told.contains(QDir::toNativeSeparators(movedLog)), qPrintable(told));
        QVERIFY2(told.contains(QStringLiteral("beside the log of %1 bytes").arg(log.size())), qPrintable(told));
        // The advice to keep the files appears only when an emptied store file was set aside
        // together with its log.
        QCOMPARE(told.contains(QStringLiteral("Keep those files")), !removeStoreFile);

        // The new store works, and the next start finds it as it was left.
        QVERIFY(Mail::first(store->context()).isNull());
        makeAccount(store->context());
        QVERIFY(store->context().save());
        store.reset();
        store = folder.open();
        QCOMPARE(store->status(), Store::Status::Open);
        // Reopening must leave the set-aside log untouched.
        QCOMPARE(readFile(movedLog), log);
    }

    // A first start that cannot make the store (the disk is full): there was
    // no mail to keep, the words say so, and no empty file is left behind to
    // be taken for an emptied store at the next start.
    void storeThatCannotBeMadeLeavesNoEmptyFile()
    {
        Folder folder;
        QVERIFY(QDir().mkpath(folder.support()));
        // The pointer is declared outside the block so the store outlives the size limit, which
        // holds only inside that block.
        std::unique_ptr<Store> store;
        {
            // Room for the lock file, none for the store's first page.
            const FileSizeLimit full(1024);
            // If the limit could not be applied, the open would not meet a full disk and the test
            // would prove nothing.
            QVERIFY(full.isArmed());
            // The Store is built directly while the limit holds, so making its first page fails.
            store = std::make_unique<Store>(folder.support(), fastTiming());
        }
        verifyUnavailable(*store);
        const QString told = store->problem().message();
        QVERIFY2(told.contains(QStringLiteral("There was no mail store before")), qPrintable(told));
        QVERIFY2(!told.contains(QStringLiteral("kept as it is")), qPrintable(told));
        store.reset();
        // No empty store file is left behind; one would be told as found empty at the next start.
        QVERIFY(!QFileInfo::exists(folder.storePath()));

        store = folder.open();
        QCOMPARE(store->status(), Store::Status::Open);
        // With room on the disk again, the next open makes the store cleanly and reports no
        // problem.
        QVERIFY(store->problem().isNone());
    }

    // Not damaged: the newer version must find it where it left it.
    void storeOfANewerVersionIsLeftAlone()
    {
        Folder folder;
        makeStoreWithMail(folder);
        {
            RawSqlite writer(folder.storePath());
            // The version is set above what this build knows, so the open must refuse the store
            // rather than migrate or replace it.
            QCOMPARE(writer.exec("PRAGMA user_version = 99"), SQLITE_OK);
        }
        const QByteArray before = readFile(folder.storePath());
        auto store = folder.open();
        verifyUnavailable(*store);
        QCOMPARE(store->problem().kind(), StoreProblem::Kind::NewerVersion);
        QVERIFY(store->problem().message().contains(folder.storePath()));
        QVERIFY(folder.setAside().isEmpty());
        store.reset();
        // After the refusal and close, the file is byte for byte as it was found.
        QCOMPARE(readFile(folder.storePath()), before);
        RawSqlite same(folder.storePath());
        QCOMPARE(same.integer("SELECT count(*) FROM message WHERE subject_line = 'keep me'"), 1);
    }

    // A store whose tables don't match and can't be migrated is moved aside, still readable, and a
    // working new store is made in its place.
    void foreignSchemaThatCannotBeMigratedIsMovedAside()
    {
        Folder folder;
        QVERIFY(QDir().mkpath(folder.support()));
        {
            sqlite3 *db = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(folder.storePath()).constData(), &db), SQLITE_OK);
            // A message table of a different shape, written through plain SQLite and holding one
            // row.
            QCOMPARE(sqlite3_exec(db, "CREATE TABLE message (text TEXT); INSERT INTO message VALUES ('theirs')", nullptr, nullptr, nullptr),
                     SQLITE_OK);
            sqlite3_close(db);
        }
        auto store = folder.open();
        QCOMPARE(store->status(), Store::Status::Recreated);
        // The moved file is still a readable database with the foreign row in it.
        RawSqlite old(store->movedAsidePath());
        QCOMPARE(old.integer("SELECT count(*) FROM message"), 1);
        QVERIFY(store->context().insert<Message_qPort>().isValid());
    }

    void secondStoreOnTheSameFolderIsRefused()
    {
        Folder folder;
        makeStoreWithMail(folder);
        auto first = folder.open();
        QCOMPARE(first->status(), Store::Status::Open);
        const QByteArray before = readFile(folder.storePath());

        // A second Store on the same folder while the first is open must be refused, with "in use"
        // in its error text.
        Store second(folder.support(), fastTiming());
        verifyUnavailable(second);
        QVERIFY(second.errorText().contains(QLatin1String("in use")));
        QVERIFY(folder.setAside().isEmpty());

        // The first keeps working.
        QVERIFY(!Mail::first(first->context()).isNull());
        // The refused open must not have written to the store file.
        QCOMPARE(readFile(folder.storePath()), before);
    }

    void lockLeftByACrashedRunIsTakenOver()
    {
        Folder folder;
        makeStoreWithMail(folder);
        // The lock of a process that no longer runs.
        QProcess finished;
        // The command exits at once, so its pid then names a process that no longer runs.
        finished.start(QStringLiteral("true"), {});
        QVERIFY(finished.waitForStarted());
        const qint64 pid = finished.processId();
        QVERIFY(finished.waitForFinished());
        // The lock holds a pid, the application name and the host name, each ending in a newline;
        // the name and host match this run, leaving the dead pid as the only difference from a
        // live lock.
        const QByteArray lock = QByteArray::number(pid) + '\n'
                                + QCoreApplication::applicationName().toUtf8() + '\n'
                                + QSysInfo::machineHostName().toUtf8() + '\n';
        QVERIFY(writeFile(folder.support() + QStringLiteral("/qPort.lock"), lock));
        auto store = folder.open();
        QCOMPARE(store->status(), Store::Status::Open);
        QCOMPARE(Mail::first(store->context()).name(), QStringLiteral("Ann Sailor"));
    }

    void fileLockedByAnotherConnectionIsNotRecreated()
    {
        Folder folder;
        makeStoreWithMail(folder);
        {
            RawSqlite holder(folder.storePath());
            // EXCLUSIVE locking mode plus an exclusive transaction with a write keep every other
            // connection out, so the store must report Unavailable instead of taking the file for
            // damaged and recreating it.
            QCOMPARE(holder.exec("PRAGMA locking_mode = EXCLUSIVE"), SQLITE_OK);
            QCOMPARE(holder.exec("BEGIN EXCLUSIVE"), SQLITE_OK);
            QCOMPARE(holder.exec("UPDATE mail SET name = 'held'"), SQLITE_OK);

            auto store = folder.open();
            verifyUnavailable(*store);
            QVERIFY(folder.setAside().isEmpty());
            QVERIFY(QFileInfo::exists(folder.storePath()));
            // Rolling back drops the 'held' name, so the reopen below finds the original account
            // and its one message.
            QCOMPARE(holder.exec("ROLLBACK"), SQLITE_OK);
        }
        auto store = folder.open();
        QCOMPARE(store->status(), Store::Status::Open);
        const Mail account = Mail::first(store->context());
        QCOMPARE(account.name(), QStringLiteral("Ann Sailor"));
        QCOMPARE(account.mailboxAtIndex(Mailbox::Inbox).messages().size(), 1);
    }

    void storeThatCannotBeOpenedIsLeftAlone()
    {
        // Something that is no file at all in the store's place (here a
        // folder with content) cannot be opened; that is no reason to touch it.
        Folder folder;
        // `mkpath` makes a directory at the store file's path.
        QVERIFY(QDir().mkpath(folder.storePath()));
        QVERIFY(writeFile(folder.storePath() + QStringLiteral("/inside"), QByteArray("x")));
        auto store = folder.open();
        verifyUnavailable(*store);
        QVERIFY(folder.setAside().isEmpty());
        // The folder's content is left as it was.
        QCOMPARE(readFile(folder.storePath() + QStringLiteral("/inside")), QByteArray("x"));
    }
};

// `QTEST_GUILESS_MAIN` runs the tests under a QCoreApplication, which the lock test needs for
// `applicationName()`.
QTEST_GUILESS_MAIN(OpeningTest)
#include "tst_opening.moc"
