/*
 * Checks that a password an earlier run left in the store file's password column is moved into the
 * secret store when the app launches. olderVersionsAccount builds that account in an earlier run
 * and confirms the column really holds the password. savedPasswordColumn reads the column over its
 * own read-only SQLite connection, so each test sees what is on disk rather than what the app
 * holds in memory. The tests then launch the app and check three things: the password still reads,
 * the column ends up empty, and a move is never saved together with edits the user has not
 * committed.
 */
#include "app/AppDelegate_iPhone.h"
#include "mail/AccountSetup.h"
#include "store/MailModel.h"
#include "store/MailStore.h"
#include "support/LaunchedApp.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

namespace {

// The password column as saved on disk, read as another program would.
QString savedPasswordColumn(const QString &applicationSupport)
{
    // Stays empty when the file cannot be opened or the table has no row, so an emptied column and
    // a missing row look the same to the callers.
    QString value;
    {
        // The inner scope destroys the database handle and the query before removeDatabase runs;
        // Qt warns when a connection that is still referenced is removed.
        auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("outside"));
        db.setDatabaseName(applicationSupport + QStringLiteral("/qPort.sqlite"));
        // Read-only, so the check can neither write to the file the app uses nor create it.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            // Only the first row is read; each test here sets up a single account.
            QSqlQuery query(QStringLiteral("SELECT password FROM qport_server"), db);
            if (query.next())
                value = query.value(0).toString();
        }
    }
    // Removing the named connection lets the next call add "outside" again without replacing a
    // live one.
    QSqlDatabase::removeDatabase(QStringLiteral("outside"));
    return value;
}

// An account as an older version left it: the password in the store file.
void olderVersionsAccount(LaunchedApp &app, const QString &password)
{
    app.earlierRun([&](AppDelegate_iPhone &earlier) {
        // The password given here is thrown away: the secret-store entry is removed and the column
        // is set instead, so the password then exists only in the store file.
        const Mail account = AccountSetup::createAccount(earlier.mailStore(), QStringLiteral("Ann"), QStringLiteral("ann"),
                                                         QStringLiteral("unused"));
        const qPortServer server = account.qportAccount();
        QVERIFY(earlier.secretStore().removeSecret(MailStore::passwordKey(server)));
        QVERIFY(server.setPassword(password));
        // Saving writes the column to disk, which is what savedPasswordColumn reads.
        QVERIFY(earlier.mocSave());
    });
    // Confirms the starting state; without it the later emptiness checks could pass for an account
    // that never had a saved column.
    QCOMPARE(savedPasswordColumn(app.env.applicationSupport()), password);
}

} // namespace

class RelayPasswordTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // After launch the password reads and the column is empty. No change is left pending in the
    // context, so the move was saved on its own. The second launch shows that the moved password
    // is found again in the secret store.
    void olderStoresPasswordMovesToTheSecretStore()
    {
        LaunchedApp app;
        olderVersionsAccount(app, QStringLiteral("legacy pw"));
        AppDelegate_iPhone &delegate = app.launch();
        QCOMPARE(delegate.password(), QStringLiteral("legacy pw"));
        QVERIFY(savedPasswordColumn(app.env.applicationSupport()).isEmpty());
        QVERIFY(!delegate.managedObjectContext().hasChanges());
        // Ends the first run before the second launch on the same folders.
        app.delegate.reset();

        AppDelegate_iPhone &later = app.launch();
        QCOMPARE(later.password(), QStringLiteral("legacy pw"));
    }

    // Moving the password must not commit what the user is still editing.
    void movingThePasswordLeavesOtherEditsUnsaved()
    {
        LaunchedApp app;
        olderVersionsAccount(app, QStringLiteral("legacy pw"));
        AppDelegate_iPhone &delegate = app.launch();
        QVERIFY(delegate.mailAccount().setName(QStringLiteral("Half typed")));
        QCOMPARE(delegate.password(), QStringLiteral("legacy pw"));
        // While a name edit is pending, the column on disk still holds the password; saving the
        // move at this point would also commit the half-typed name.
        QCOMPARE(savedPasswordColumn(app.env.applicationSupport()), QStringLiteral("legacy pw"));
        // Cancelled edits bring the old column back; the password still reads.
        QVERIFY(delegate.managedObjectContext().rollback());
        QCOMPARE(delegate.accountName(), QStringLiteral("Ann"));
        QCOMPARE(delegate.password(), QStringLiteral("legacy pw"));
        // Once no edit is pending, the move is written and the column on disk is empty.
        QVERIFY(savedPasswordColumn(app.env.applicationSupport()).isEmpty());
    }

    void storeFileNeverHoldsThePassword()
    {
        LaunchedApp app;
        // A value this distinctive is found by a plain byte search only if a file holds it
        // unencrypted.
        const QByteArray password = "Distinctive-Secret-4711";
        app.earlierAccount(QStringLiteral("Ann"), QStringLiteral("ann"), QString::fromLatin1(password));
        AppDelegate_iPhone &delegate = app.launch();
        QCOMPARE(delegate.password().toLatin1(), password);
        QCOMPARE(delegate.accountEmail(), QStringLiteral("ann"));
        const QDir support(app.env.applicationSupport());
        // The wildcard also catches files beside the store, such as SQLite's -wal and -shm
        // journals, which can hold recent writes.
        for (const QString &name : support.entryList({QStringLiteral("qPort.sqlite*")}, QDir::Files)) {
            QFile file(support.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The file name is the failure message, so it shows which file held the password.
            QVERIFY2(!file.readAll().contains(password), qPrintable(name));
        }
        QVERIFY(!QFile::exists(support.filePath(QStringLiteral("secrets.json"))));
    }
};

QTEST_MAIN(RelayPasswordTest)
#include "tst_relaypassword.moc"
