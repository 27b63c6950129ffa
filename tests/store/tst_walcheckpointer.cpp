// The store's log checkpoints run on a pool thread: a commit past the
// threshold leaves the copying to it.

#include "store/WalCheckpointer.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

namespace {

// A connection in WAL mode on a fresh file, as the store opens it.
struct Database
{
    explicit Database(const QString &path)
    {
        QVERIFY(sqlite3_open_v2(QFile::encodeName(path).constData(), &handle,
                                SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK);
        exec("PRAGMA journal_mode = WAL");
        exec("PRAGMA synchronous = NORMAL");
        exec("CREATE TABLE t (x BLOB)");
    }
    ~Database() { sqlite3_close(handle); }

    void exec(const char *sql) { QCOMPARE(sqlite3_exec(handle, sql, nullptr, nullptr, nullptr), SQLITE_OK); }

    // One commit of about that many pages of new rows.
    void commitPages(int pages)
    {
        exec("BEGIN");
        for (int i = 0; i < pages; ++i)
            exec("INSERT INTO t VALUES (randomblob(4000))");
        exec("COMMIT");
    }

    sqlite3 *handle = nullptr;
};

} // namespace

class WalCheckpointerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aCommitPastTheThresholdIsCopiedIntoTheDatabaseByAWorker()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("store.sqlite"));
        Database db(path);
        const qint64 before = QFileInfo(path).size();
        {
            WalCheckpointer checkpointer(db.handle, path);
            db.commitPages(WalCheckpointer::thresholdPages + 100);
            checkpointer.waitUntilIdle();
            // The rows reached the database file itself: a checkpoint ran.
            QVERIFY(QFileInfo(path).size() > before + qint64(WalCheckpointer::thresholdPages) * 4000);
        }
        // Handed back to SQLite, the rows are all still there.
        sqlite3_stmt *count = nullptr;
        QCOMPARE(sqlite3_prepare_v2(db.handle, "SELECT count(*) FROM t", -1, &count, nullptr), SQLITE_OK);
        QCOMPARE(sqlite3_step(count), SQLITE_ROW);
        QCOMPARE(sqlite3_column_int(count, 0), WalCheckpointer::thresholdPages + 100);
        sqlite3_finalize(count);
    }
};

QTEST_GUILESS_MAIN(WalCheckpointerTest)
#include "tst_walcheckpointer.moc"
