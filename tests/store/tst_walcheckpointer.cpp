// The store's log checkpoints run on a pool thread: a commit past the
// threshold leaves the copying to it. A writer that pauses when asked keeps
// the log bounded however much it writes, and a reader's old snapshot only
// makes the pause longer.

#include "store/SqliteHandle.h"
#include "store/WalCheckpointer.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>

#include <sqlite3.h>

namespace {

// Generous: a checkpoint on a loaded machine may take seconds.
constexpr int kWaitMs = 60000;

// A connection in WAL mode on a fresh file, as the store opens it.
struct Database
{
    explicit Database(const QString &path)
    {
        QVERIFY(sqlite3_open_v2(QFile::encodeName(path).constData(), &handle,
                                SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK);
        // A writer waits its turn behind the checkpointer's own short write.
        sqlite3_busy_timeout(handle, kWaitMs);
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

// A log frame: a page and its header.
constexpr qint64 kFrameBytes = 4096 + 24;

qint64 logSize(const QString &path)
{
    return QFileInfo(path + QStringLiteral("-wal")).size();
}

// The log's header: it changes (new salts) whenever the log starts afresh.
QByteArray logHeader(const QString &path)
{
    QFile log(path + QStringLiteral("-wal"));
    return log.open(QIODevice::ReadOnly) ? log.read(32) : QByteArray();
}

// A writer that pauses whenever the checkpointer asks, as the import and the
// search index do; the largest the log grew.
qint64 writeWithPauses(Database &db, WalCheckpointer &checkpointer, const QString &path, int commits, int pages)
{
    qint64 peak = 0;
    for (int i = 0; i < commits; ++i) {
        if (checkpointer.wantsPause() && !QTest::qWaitFor([&] { return !checkpointer.wantsPause(); }, kWaitMs))
            return -1;
        db.commitPages(pages);
        peak = qMax(peak, logSize(path));
    }
    return peak;
}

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
        QCOMPARE(sqliteInteger(db.handle, "SELECT count(*) FROM t").value_or(-1), qint64(WalCheckpointer::thresholdPages + 100));
    }

    // Five times the limit written, in commits one after another: the log
    // starts afresh after each pause instead of growing by all of it.
    void aWriterThatPausesKeepsTheLogBounded()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("store.sqlite"));
        Database db(path);
        constexpr int limit = WalCheckpointer::thresholdPages;
        constexpr int pages = 50;
        WalCheckpointer checkpointer(db.handle, path, limit);
        QSignalSpy caughtUp(&checkpointer, &WalCheckpointer::caughtUp);
        const qint64 peak = writeWithPauses(db, checkpointer, path, 5 * limit / pages, pages);
        QVERIFY(peak > 0);
        QVERIFY2(peak <= (limit + 4 * pages) * kFrameBytes, qPrintable(QString::number(peak)));
        QVERIFY(caughtUp.size() >= 2);
        checkpointer.waitUntilIdle();
    }

    // A writer that cannot wait commits on while passes run, each hearing of
    // the pass before ending its turn: the pass asked for next is always
    // run, so once the writer stops, the pause ends.
    void aWriterThatDoesNotPauseOnlyDelaysThePause()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("store.sqlite"));
        Database db(path);
        constexpr int limit = 8;
        WalCheckpointer checkpointer(db.handle, path, limit);
        QSignalSpy caughtUp(&checkpointer, &WalCheckpointer::caughtUp);
        for (int i = 0; i < 400; ++i) {
            db.commitPages(limit);
            QCoreApplication::processEvents();
        }
        QVERIFY(checkpointer.wantsPause() || caughtUp.size() > 0);
        QVERIFY(QTest::qWaitFor([&] { return !checkpointer.wantsPause(); }, kWaitMs));
        checkpointer.waitUntilIdle();
    }

    // The log is started afresh and cut back by the checkpointer before the
    // pause ends, so the paused writer's next commit only appends to it
    // (the restart's sync and cut are disk work its thread would wait
    // for); the store's rows and version number stay as they were.
    void thePausedWriterFindsTheLogStartedAfresh()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("store.sqlite"));
        Database db(path);
        db.exec("PRAGMA user_version = 7");
        constexpr int limit = WalCheckpointer::thresholdPages;
        WalCheckpointer checkpointer(db.handle, path, limit);
        QSignalSpy caughtUp(&checkpointer, &WalCheckpointer::caughtUp);
        db.commitPages(limit + 10);
        QVERIFY(checkpointer.wantsPause());
        const QByteArray oldHeader = logHeader(path);
        QVERIFY(caughtUp.wait(kWaitMs));
        const QByteArray freshHeader = logHeader(path);
        QCOMPARE(freshHeader.size(), 32);
        QVERIFY(freshHeader != oldHeader);
        QVERIFY2(logSize(path) <= qint64(WalCheckpointer::thresholdPages) * kFrameBytes,
                 qPrintable(QString::number(logSize(path))));

        db.commitPages(10);
        QCOMPARE(logHeader(path), freshHeader);
        QCOMPARE(sqliteInteger(db.handle, "SELECT count(*) FROM t").value_or(-1), qint64(limit + 20));
        QCOMPARE(sqliteInteger(db.handle, "PRAGMA user_version").value_or(-1), qint64(7));
        checkpointer.waitUntilIdle();
    }

    // A reader's snapshot inside the log keeps it from being copied back
    // whole: the pause lasts until the reader is done, then the log starts
    // afresh and is cut back.
    void aReadersSnapshotHoldsThePauseUntilItEnds()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("store.sqlite"));
        Database db(path);
        constexpr int limit = WalCheckpointer::thresholdPages;
        WalCheckpointer checkpointer(db.handle, path, limit);
        db.commitPages(10);
        sqlite3 *reader = nullptr;
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(path).constData(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        const auto closeReader = qScopeGuard([reader] { sqlite3_close(reader); });
        QCOMPARE(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM t", nullptr, nullptr, nullptr), SQLITE_OK);

        QSignalSpy caughtUp(&checkpointer, &WalCheckpointer::caughtUp);
        db.commitPages(limit + 10);
        QVERIFY(checkpointer.wantsPause());
        // A pass has ended, and told the main thread, with the reader there:
        // it could not copy the whole log.
        checkpointer.waitUntilIdle();
        QCoreApplication::processEvents();
        QVERIFY(checkpointer.wantsPause());
        QCOMPARE(caughtUp.size(), 0);
        QCOMPARE(sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        QVERIFY(caughtUp.wait(kWaitMs));
        QVERIFY(!checkpointer.wantsPause());
        db.commitPages(10);
        QVERIFY2(logSize(path) <= qint64(WalCheckpointer::thresholdPages) * kFrameBytes,
                 qPrintable(QString::number(logSize(path))));
        checkpointer.waitUntilIdle();
    }
};

QTEST_GUILESS_MAIN(WalCheckpointerTest)
#include "tst_walcheckpointer.moc"
