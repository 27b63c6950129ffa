#include "Store.h"

#include "Context.h"
#include "MessageIndex.h"
#include "IndexMerger.h"
#include "SearchIndexKeeper.h"
#include "SqliteHandle.h"
#include "StoreSchema.h"
#include "TextFold.h"
#include "WalCheckpointer.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QLockFile>
#include <QSqlError>
#include <QSqlQuery>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace {

const QString kStoreFile = QStringLiteral("qPort.sqlite");
const QString kLockFile = QStringLiteral("qPort.lock");
const QStringList kCompanions = {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")};
constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// A write-ahead log starts with a header of this size; its pages follow.
constexpr qint64 kLogHeaderBytes = 32;

// Only a damaged file justifies setting the store aside. Busy, locked, full,
// I/O and permission errors pass; recreating the store for them would lose
// all mail for a passing fault.
bool isDamage(int sqliteCode)
{
    return StoreProblem::kindOfSqliteCode(sqliteCode) == StoreProblem::Kind::Damaged;
}

// What a failed file call's errno means to the user.
StoreProblem::Kind kindOfErrno(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return StoreProblem::Kind::DiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
        return StoreProblem::Kind::NoAccess;
    default:
        return StoreProblem::Kind::Failed;
    }
}

} // namespace

Store::Store(const QString &applicationSupport, const Timing &timing, qint64 maxBytes)
    : m_folder(QDir::cleanPath(QDir(applicationSupport).absolutePath()))
    , m_timing(timing)
    , m_maxBytes(maxBytes)
    , m_connectionName(QStringLiteral("qport-store-%1").arg(quintptr(this), 0, 16))
    , m_context(std::make_unique<Context>(m_folder))
{
    open();
}

Store::~Store()
{
    closeDatabase();
    m_lock.reset();
}

QString Store::pathIn(const QString &applicationSupport)
{
    return applicationSupport + QLatin1Char('/') + kStoreFile;
}

QString Store::path() const
{
    return pathIn(m_folder);
}

Store::Attempt Store::failure(const QString &what, const QSqlError &error)
{
    Attempt attempt;
    attempt.ok = false;
    attempt.unreadable = isDamage(sqliteCodeOf(error));
    attempt.text = QStringLiteral("%1: %2 (SQLite %3)").arg(what, error.text(), error.nativeErrorCode());
    attempt.kind = StoreProblem::kindOfSqliteCode(sqliteCodeOf(error));
    return attempt;
}

void Store::open()
{
    m_storeExisted = QFileInfo::exists(path());
    if (!QDir().mkpath(m_folder)) {
        becomeUnavailable(kindOfErrno(errno), QStringLiteral("cannot create the folder %1").arg(m_folder));
        return;
    }
    // Two processes on one store would meet as "database is locked", which
    // must never be mistaken for damage; one process per folder rules it out.
    m_lock = std::make_unique<QLockFile>(m_folder + QLatin1Char('/') + kLockFile);
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        qint64 pid = 0;
        QString host, application;
        const QLockFile::LockError error = m_lock->error();
        const bool held = error == QLockFile::LockFailedError && m_lock->getLockInfo(&pid, &host, &application);
        m_lock.reset();
        if (held) {
            StoreProblem inUse(StoreProblem::Kind::InUse, path(),
                               QStringLiteral("the store is in use by another process (%1)").arg(pid));
            inUse.setHolder(pid);
            becomeUnavailable(inUse);
        } else {
            becomeUnavailable(error == QLockFile::PermissionError ? StoreProblem::Kind::NoAccess : kindOfErrno(errno),
                              QStringLiteral("cannot create the lock file in %1").arg(m_folder));
        }
        return;
    }

    // Under the lock: no other copy makes the store from here on.
    m_storeExisted = QFileInfo::exists(path());
    // SQLite takes a log beside an empty or missing database file for a
    // leftover and deletes it when it opens the file, read-only too, so the
    // pair is looked at first: a log that holds pages holds the store.
    const qint64 storeBytes = QFileInfo(path()).size();
    const qint64 logBytes = QFileInfo(path() + QStringLiteral("-wal")).size();
    if (storeBytes == 0 && logBytes > kLogHeaderBytes) {
        qWarning().noquote() << "the store" << path() << "is empty or missing beside a log of" << logBytes << "bytes";
        const bool fileExisted = m_storeExisted;
        // The log is the store: mail was at stake whatever comes of it.
        m_storeExisted = true;
        setAsideAndStartAfresh(
            QStringLiteral("its file %1 beside the log of %2 bytes that holds its pages")
                .arg(fileExisted ? QStringLiteral("was empty") : QStringLiteral("was missing"))
                .arg(logBytes));
        return;
    }
    // A log of no more than its header holds nothing either.
    const bool foundEmpty = m_storeExisted && storeBytes == 0;
    Attempt attempt = openDatabase();
    if (attempt.ok && foundEmpty) {
        // SQLite reads an empty file as an empty database, and makes the
        // schema in it; but a store that was used is never empty, so what it
        // held was lost before this start (a full disk, a copy cut short).
        qWarning().noquote() << "the store" << path() << "was empty; a new store was made in it";
        m_status = Status::Recreated;
        m_problem = StoreProblem(StoreProblem::Kind::FoundEmpty, path(), QStringLiteral("0 bytes"));
        return;
    }
    if (attempt.ok) {
        m_status = Status::Open;
        return;
    }
    qWarning().noquote() << QStringLiteral("Unresolved error %1, %2").arg(attempt.text, path());
    closeDatabase();
    if (!m_storeExisted) {
        // Take away what this start made, so that the next start does not
        // find an empty or half-made store where there was none.
        removeNewFiles();
        becomeUnavailable(attempt.kind, attempt.text);
        return;
    }
    if (!attempt.unreadable) {
        becomeUnavailable(attempt.kind, attempt.text);
        return;
    }
    setAsideAndStartAfresh(attempt.text);
}

void Store::setAsideAndStartAfresh(const QString &reason)
{
    QStringList movedFiles;
    const QString movedTo = moveAside(movedFiles);
    if (movedTo.isEmpty()) {
        becomeUnavailable(StoreProblem::Kind::Damaged,
                          QStringLiteral("%1; the damaged store could not be moved aside").arg(reason));
        return;
    }
    qWarning().noquote() << "moved the unreadable store aside to" << movedTo;
    const Attempt attempt = openDatabase();
    if (!attempt.ok) {
        closeDatabase();
        StoreProblem noNewStore(attempt.kind, path(), attempt.text);
        noNewStore.setSetAside(movedTo, movedFiles);
        becomeUnavailable(noNewStore);
        return;
    }
    m_status = Status::Recreated;
    m_problem = StoreProblem(StoreProblem::Kind::SetAside, path(), reason);
    m_problem.setSetAside(movedTo, movedFiles);
}

void Store::becomeUnavailable(StoreProblem::Kind kind, const QString &reason)
{
    becomeUnavailable(StoreProblem(kind, path(), reason));
}

void Store::becomeUnavailable(const StoreProblem &problem)
{
    qWarning().noquote() << "can't delete the existing store and continue?";
    qWarning().noquote() << "store unavailable:" << problem.detail();
    m_status = Status::Unavailable;
    m_problem = problem;
    m_problem.setNoStoreBefore(!m_storeExisted);
    m_context->setUnavailable(m_problem);
}

bool Store::prepareFile() const
{
    // The store holds passwords: owner-only from its first byte on. SQLite
    // gives its -wal and -shm files the mode of the database file.
    const QByteArray native = QFile::encodeName(path());
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    if (errno != EEXIST)
        return false;
    for (const QString &suffix : kCompanions) {
        if (QFile::exists(path() + suffix))
            QFile::setPermissions(path() + suffix, kOwnerOnly);
    }
    return true;
}

Store::Attempt Store::openDatabase()
{
    if (!prepareFile()) {
        const int error = errno;
        return {false, false, QStringLiteral("cannot create %1: %2").arg(path(), QString::fromLocal8Bit(strerror(error))),
                kindOfErrno(error)};
    }
    const Attempt probed = probe();
    if (!probed.ok)
        return probed;
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_db.setDatabaseName(path());
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_timing.timeoutMs(5.0)));
    if (!m_db.open())
        return failure(QStringLiteral("cannot open the store"), m_db.lastError());
    if (!TextFold::registerFunction(sqliteHandleOf(m_db)))
        return {false, false, QStringLiteral("cannot register the text folding function")};

    int version = 0;
    {
        QSqlQuery query(m_db);
        // The first read of the file: a file that is not a database or whose
        // schema is damaged fails here.
        if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
            return failure(QStringLiteral("cannot read the store"), query.lastError());
        version = query.value(0).toInt();
        if (!query.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !query.next())
            return failure(QStringLiteral("cannot read the store's schema"), query.lastError());
        if (!query.exec(QStringLiteral("PRAGMA foreign_keys = ON")))
            return failure(QStringLiteral("cannot set up the store"), query.lastError());
        if (!query.exec(QStringLiteral("PRAGMA journal_mode = WAL")) || !query.next())
            return failure(QStringLiteral("cannot set up the store's journal"), query.lastError());
        if (query.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
            return {false, false, QStringLiteral("the store's journal stayed in mode %1").arg(query.value(0).toString())};
        if (!query.exec(QStringLiteral("PRAGMA synchronous = NORMAL")))
            return failure(QStringLiteral("cannot set up the store"), query.lastError());
        // What a change deletes or overwrites is zeroed, not left in free
        // space: secrets taken out of a message leave no copy behind once
        // the log is copied back (Context::truncateLog).
        if (!query.exec(QStringLiteral("PRAGMA secure_delete = ON")))
            return failure(QStringLiteral("cannot set up the store"), query.lastError());
        // Updates and deletes run the unit journal's triggers, so SQLite keeps
        // a statement journal for each one; on disk it costs a write per page
        // the statement touches. In memory it is only a copy, and nothing
        // durable depends on it: the WAL holds what is committed.
        if (!query.exec(QStringLiteral("PRAGMA temp_store = MEMORY")))
            return failure(QStringLiteral("cannot set up the store"), query.lastError());
        if (m_maxBytes > 0) {
            if (!query.exec(QStringLiteral("PRAGMA page_size")) || !query.next())
                return failure(QStringLiteral("cannot set up the store"), query.lastError());
            const qint64 pages = std::max<qint64>(1, m_maxBytes / std::max<qint64>(1, query.value(0).toLongLong()));
            if (!query.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages)))
                return failure(QStringLiteral("cannot set up the store"), query.lastError());
        }
        m_checkpointer = std::make_unique<WalCheckpointer>(sqliteHandleOf(m_db), path());
    }
    if (version > StoreSchema::currentVersion())
        return newerVersion(version);
    if (version < StoreSchema::currentVersion()) {
        const Attempt migrated = migrate(version);
        if (!migrated.ok)
            return migrated;
    }
    // Before the context undoes what a crashed run left: the undo keeps the
    // search index in step too.
    {
        QSqlQuery query(m_db);
        for (const QString &trigger : MessageIndex::triggers()) {
            if (!query.exec(trigger))
                return failure(QStringLiteral("cannot set up the search index"), query.lastError());
        }
    }
    if (!m_context->attach(m_db))
        return {false, false, m_context->lastError()};
    m_context->setCheckpointer(m_checkpointer.get());
    m_indexMerger = std::make_unique<IndexMerger>(sqliteHandleOf(m_db), m_timing.timeoutMs(5.0));
    QObject::connect(m_indexMerger.get(), &IndexMerger::committed, m_checkpointer.get(), &WalCheckpointer::noteCommit);
    m_indexKeeper = std::make_unique<SearchIndexKeeper>(*m_context, *m_indexMerger);
    return {};
}

Store::Attempt Store::probe() const
{
    // A first look through a read-only connection: when the file turns out
    // damaged, SQLite has had no chance to check a -wal into it or to delete
    // one on closing, so all three files are set aside as they were found.
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(path()).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_busy_timeout(db, m_timing.timeoutMs(5.0));
    int version = 0;
    const char *reads[] = {"PRAGMA user_version", "SELECT count(*) FROM sqlite_master"};
    for (const char *sql : reads) {
        if (rc != SQLITE_OK)
            break;
        sqlite3_stmt *statement = nullptr;
        rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(statement);
            if (rc == SQLITE_ROW) {
                if (sql == reads[0])
                    version = sqlite3_column_int(statement, 0);
                rc = SQLITE_OK;
            }
        }
        sqlite3_finalize(statement);
    }
    const QString message = QString::fromUtf8(db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close_v2(db);
    if (rc != SQLITE_OK)
        return {false, isDamage(rc), QStringLiteral("cannot read the store: %1 (SQLite %2)").arg(message).arg(rc),
                StoreProblem::kindOfSqliteCode(rc)};
    if (version > StoreSchema::currentVersion())
        return newerVersion(version);
    return {};
}

Store::Attempt Store::migrate(int fromVersion)
{
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return failure(QStringLiteral("cannot migrate the store"), query.lastError());
    for (int version = fromVersion + 1; version <= StoreSchema::currentVersion(); ++version) {
        QStringList statements = StoreSchema::script(version);
        // Not bindable; the number is ours.
        statements.append(QStringLiteral("PRAGMA user_version = %1").arg(version));
        for (const QString &statement : statements) {
            if (query.exec(statement))
                continue;
            Attempt attempt = failure(QStringLiteral("cannot migrate the store to schema %1").arg(version), query.lastError());
            // A schema that the scripts cannot extend is as unusable as a
            // damaged one; a passing fault (busy, full) is not.
            const int primary = sqliteCodeOf(query.lastError()) & 0xff;
            attempt.unreadable = attempt.unreadable || primary == SQLITE_ERROR || primary == SQLITE_CONSTRAINT;
            query.exec(QStringLiteral("ROLLBACK"));
            return attempt;
        }
    }
    if (!query.exec(QStringLiteral("COMMIT"))) {
        Attempt attempt = failure(QStringLiteral("cannot migrate the store"), query.lastError());
        query.exec(QStringLiteral("ROLLBACK"));
        return attempt;
    }
    return {};
}

void Store::closeDatabase()
{
    m_indexKeeper.reset();
    m_indexMerger.reset();
    m_context->setCheckpointer(nullptr);
    m_checkpointer.reset();
    m_context->detach();
    if (m_db.isValid()) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

Store::Attempt Store::newerVersion(int version)
{
    // Not damaged: the newer version reads it, so it stays where that looks.
    return {false, false, QStringLiteral("the store was written by a newer version (schema %1)").arg(version),
            StoreProblem::Kind::NewerVersion};
}

void Store::removeNewFiles() const
{
    for (const QString &suffix : kCompanions) {
        const QString file = path() + suffix;
        if (QFileInfo::exists(file) && !QFile::remove(file))
            qWarning().noquote() << "the store file this start made," << file << ", could not be removed";
    }
}

QString Store::moveAside(QStringList &movedFiles)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = QStringLiteral("%1.unreadable-%2").arg(path(), stamp);
    for (int n = 2; QFile::exists(target); ++n)
        target = QStringLiteral("%1.unreadable-%2-%3").arg(path(), stamp).arg(n);

    // The three files go together or not at all: a -wal left behind would be
    // replayed into the new store.
    QStringList moved;
    for (const QString &suffix : kCompanions) {
        if (!QFile::exists(path() + suffix))
            continue;
        if (!QFile::rename(path() + suffix, target + suffix)) {
            for (const QString &done : moved)
                QFile::rename(target + done, path() + done);
            return {};
        }
        moved.append(suffix);
    }
    for (const QString &suffix : std::as_const(moved))
        movedFiles.append(target + suffix);
    return target;
}
