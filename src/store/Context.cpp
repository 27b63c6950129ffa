#include "Context.h"

#include "IndexMerger.h"
#include "MessageIndex.h"
#include "SqliteHandle.h"
#include "WalCheckpointer.h"

#include "platform/FaultPoint.h"

#include <QDebug>
#include <QPointer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QVarLengthArray>

#include <sqlite3.h>

#include <bit>
#include <limits>

namespace {

// Binds one value the way Qt's SQLite driver binds it, so that a row reads the
// same whichever way it was written.
int bindValue(sqlite3_stmt *statement, int place, const QVariant &value)
{
    const auto text = [&](const QString &string) {
        return sqlite3_bind_text16(statement, place, string.utf16(), int(string.size() * sizeof(QChar)),
                                   SQLITE_TRANSIENT);
    };
    if (value.isNull())
        return sqlite3_bind_null(statement, place);
    switch (value.typeId()) {
    case QMetaType::QString: {
        // Bound in place: the value outlives the statement's step.
        const QString &string = *static_cast<const QString *>(value.constData());
        return string.isNull() ? sqlite3_bind_null(statement, place)
                               : sqlite3_bind_text16(statement, place, string.utf16(),
                                                     int(string.size() * sizeof(QChar)), SQLITE_STATIC);
    }
    case QMetaType::Int:
    case QMetaType::Bool:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return sqlite3_bind_int64(statement, place, value.toLongLong());
    case QMetaType::Double:
        return sqlite3_bind_double(statement, place, value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray &bytes = *static_cast<const QByteArray *>(value.constData());
        return bytes.isNull() ? sqlite3_bind_null(statement, place)
                              : sqlite3_bind_blob(statement, place, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
    }
    case QMetaType::QDateTime: {
        const QDateTime time = value.toDateTime();
        return time.isValid() ? text(time.toString(Qt::ISODateWithMs)) : sqlite3_bind_null(statement, place);
    }
    default:
        return text(value.toString());
    }
}

} // namespace

Context::Context(const QString &applicationSupport, QObject *parent)
    : QObject(parent)
    , m_applicationSupport(applicationSupport)
    , m_root(this)
{
}

Context::Context(Context *store)
    : m_applicationSupport(store->m_applicationSupport)
    , m_root(store->m_root)
{
    if (m_root != nullptr) {
        m_unit = ++m_root->m_lastUnit;
        m_root->m_units.append(this);
    }
}

Context::~Context()
{
    if (m_root == this) {
        for (Context *unit : std::as_const(m_units))
            unit->m_root = nullptr;
    } else if (m_root != nullptr) {
        m_root->m_units.removeOne(this);
    }
}

UnitOfWork::UnitOfWork(Context &store)
    : Context(&store)
{
}

UnitOfWork::~UnitOfWork()
{
    if (hasChanges() && isAvailable())
        rollback();
}

bool Context::isAvailable() const
{
    return m_root != nullptr && m_root->m_db.isOpen();
}

bool Context::isOfStore(const Context &other) const
{
    return m_root != nullptr && m_root == other.m_root;
}

QString Context::databasePath() const
{
    return m_root != nullptr && m_root->m_handle != nullptr ? m_root->m_db.databaseName() : QString();
}

bool Context::logWantsPause() const
{
    return m_root != nullptr && m_root->m_checkpointer != nullptr && m_root->m_checkpointer->wantsPause();
}

void Context::setCheckpointer(WalCheckpointer *checkpointer)
{
    const bool paused = logWantsPause();
    if (m_checkpointer)
        disconnect(m_checkpointer, nullptr, this, nullptr);
    m_checkpointer = checkpointer;
    if (m_checkpointer)
        connect(m_checkpointer, &WalCheckpointer::caughtUp, this, &Context::logCaughtUp);
    // Whoever waited for the old one's checkpoint waits no longer.
    if (paused && !logWantsPause())
        Q_EMIT logCaughtUp();
}

bool Context::attach(const QSqlDatabase &db)
{
    m_db = db;
    m_handle = sqliteHandleOf(db);
    if (m_handle == nullptr) {
        m_lastError = QStringLiteral("the SQLite driver gave no connection handle");
        detach();
        return false;
    }
    if (!setUpJournal()) {
        detach();
        return false;
    }
    for (int e = 0; e < kEntityCount; ++e) {
        const QString sql = QStringLiteral("SELECT COALESCE(MAX(id), 0) + 1 FROM %1").arg(QLatin1String(entityTable(Entity(e))));
        QVariantList column;
        if (!select(sql, {}, &column) || column.isEmpty()) {
            detach();
            return false;
        }
        m_nextId[size_t(e)] = column.first().toLongLong();
    }
    return true;
}

void Context::detach()
{
    m_statements.clear();
    for (const auto &[sql, statement] : m_idQueries)
        sqlite3_finalize(statement);
    m_idQueries.clear();
    for (sqlite3_stmt *statement : std::as_const(m_inserts))
        sqlite3_finalize(statement);
    m_inserts.clear();
    sqlite3_finalize(m_recordInsert);
    m_recordInsert = nullptr;
    forgetInsertRuns();
    m_db = QSqlDatabase();
    m_handle = nullptr;
    m_hasChanges = false;
    for (Context *unit : std::as_const(m_units))
        unit->m_hasChanges = false;
}

bool Context::usable()
{
    if (QThread::currentThread() != thread()) {
        m_lastError = QStringLiteral("the store was used off the main thread");
        qWarning().noquote() << "store:" << m_lastError;
        Q_ASSERT_X(false, "Context", "the store belongs to the main thread");
        return false;
    }
    if (m_root == nullptr) {
        m_lastError = QStringLiteral("no store: it was closed");
        return false;
    }
    if (!m_root->m_db.isOpen()) {
        m_lastError = QStringLiteral("no store: %1").arg(m_root->m_problem.detail());
        return false;
    }
    return true;
}

bool Context::lastErrorIsFull() const
{
    // The failure's text travels through rollbacks and lost transactions,
    // which run statements of their own; SQLite's own words for it do not change.
    return m_lastError.contains(QLatin1String(sqlite3_errstr(SQLITE_FULL)));
}

StoreProblem Context::problem() const
{
    return m_root != nullptr ? m_root->m_problem : StoreProblem();
}

void Context::reportProblem(const StoreProblem &problem)
{
    Context *root = m_root;
    if (root == nullptr || problem.isNone() || problem.kind() == root->m_problem.kind())
        return;
    root->m_problem = problem;
    root->m_problem.setWhileRunning(true);
    qWarning().noquote() << "store:" << problem.title() << "-" << problem.detail();
    Q_EMIT root->problemFound(root->m_problem);
}

void Context::noteFailure(int sqliteCode)
{
    // A full disk is no fault of the store's and passes once there is room;
    // whoever writes deals with it (the import waits). Damage and a store
    // that cannot be written stay until the user acts.
    const StoreProblem::Kind kind = StoreProblem::kindOfSqliteCode(sqliteCode);
    if (kind == StoreProblem::Kind::Damaged || kind == StoreProblem::Kind::NoAccess)
        reportProblem(StoreProblem(kind, m_root->m_db.databaseName(), m_lastError));
}

void Context::fail(const QString &what, const QSqlError &error)
{
    m_lastError = QStringLiteral("%1: %2").arg(what, error.text());
    qWarning().noquote() << "store:" << m_lastError;
    noteFailure(sqliteCodeOf(error));
}

void Context::failOnConnection(const QString &what)
{
    m_lastError = QStringLiteral("%1: %2").arg(what, QString::fromUtf8(sqlite3_errmsg(m_root->m_handle)));
    qWarning().noquote() << "store:" << m_lastError;
    noteFailure(sqlite3_extended_errcode(m_root->m_handle));
}

QSqlQuery *Context::prepared(const QString &sql)
{
    auto &statements = m_root->m_statements;
    auto found = statements.find(sql);
    if (found != statements.end())
        return &found->second;
    QSqlQuery query(m_root->m_db);
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
        fail(QStringLiteral("cannot prepare a statement"), query.lastError());
        return nullptr;
    }
    return &statements.emplace(sql, query).first->second;
}

bool Context::run(QSqlQuery &query, const QVariantList &binds)
{
    for (int i = 0; i < binds.size(); ++i)
        query.bindValue(i, binds.at(i));
    if (!query.exec()) {
        fail(QStringLiteral("statement failed"), query.lastError());
        query.finish();
        return false;
    }
    return true;
}

bool Context::runPlain(const QString &sql)
{
    QSqlQuery query(m_root->m_db);
    if (!query.exec(sql)) {
        fail(sql, query.lastError());
        return false;
    }
    return true;
}

bool Context::inTransaction() const
{
    return m_root != nullptr && m_root->m_handle != nullptr && sqlite3_get_autocommit(m_root->m_handle) == 0;
}

bool Context::anyChanges() const
{
    if (m_root->m_hasChanges)
        return true;
    for (const Context *unit : std::as_const(m_root->m_units)) {
        if (unit->m_hasChanges)
            return true;
    }
    return false;
}

qint64 Context::indexChanges(int messages)
{
    if (!usable())
        return -1;
    if (inTransaction()) {
        m_lastError = QStringLiteral("cannot index the search while a change is unsaved");
        return -1;
    }
    // Counted no further than a step's worth: counting a backlog of
    // thousands whole would read every page of the list at every step, and
    // another connection's commit (the index's merges) leaves none of them
    // cached.
    const auto waiting = [this, messages]() -> qint64 {
        QVariantList count;
        if (!select(MessageIndex::pendingCountUpTo(), {messages}, &count) || count.isEmpty())
            return -1;
        return count.first().toLongLong();
    };
    // Most saves change no message: nothing to index, and no write lock to take.
    if (const qint64 before = waiting(); before <= 0)
        return before;
    if (!runSaved(MessageIndex::indexScript(messages)))
        return -1;
    return waiting();
}

std::optional<bool> Context::mergeIndex(int pages)
{
    if (!usable())
        return std::nullopt;
    if (inTransaction()) {
        m_lastError = QStringLiteral("cannot merge the search index while a change is unsaved");
        return std::nullopt;
    }
    const IndexMerger::Step step = IndexMerger::mergeStep(m_root->m_handle, pages);
    if (!step.more) {
        m_lastError = QStringLiteral("cannot merge the search index: %1").arg(step.error);
        qWarning().noquote() << "store:" << m_lastError;
        noteFailure(step.code);
    }
    return step.more;
}

bool Context::runSaved(const QStringList &statements)
{
    // The failure's own words, not the rollback's.
    const auto failed = [this] {
        const QString error = m_lastError;
        if (inTransaction())
            runPlain(QStringLiteral("ROLLBACK"));
        m_lastError = error;
        return false;
    };
    if (!runPlain(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    for (const QString &statement : statements) {
        QSqlQuery *query = prepared(statement);
        if (query == nullptr || !run(*query, {}))
            return failed();
        query->finish();
    }
    return runPlain(QStringLiteral("COMMIT")) || failed();
}

bool Context::commitTransaction()
{
    if (recordInsertRuns() && runPlain(QStringLiteral("COMMIT")))
        return true;
    if (!inTransaction())
        m_root->transactionLost(m_lastError);
    return false;
}

// SQLite gave up the open transaction: the part of every context's changes
// written in it is gone. Each such context is rolled back as a whole, so none
// is left half there.
void Context::transactionLost(const QString &reason)
{
    forgetInsertRuns();
    QList<QPointer<Context>> affected;
    if (m_hasChanges)
        affected << this;
    for (Context *unit : std::as_const(m_units)) {
        if (unit->m_hasChanges)
            affected << unit;
    }
    const QString text = QStringLiteral("SQLite rolled the unsaved changes back: %1").arg(reason);
    for (const QPointer<Context> &context : std::as_const(affected)) {
        if (!context)
            continue;
        if (!undoJournal(context->m_unit))
            qWarning().noquote() << "store: the rest is undone when the store opens next:" << m_lastError;
        context->m_hasChanges = false;
        context->m_lastError = text;
        qWarning().noquote() << "store:" << text;
        Q_EMIT context->didRollback();
    }
}

bool Context::forEachRow(const QString &sql, const QVariantList &binds, const std::function<void(const QSqlQuery &)> &take)
{
    if (!usable())
        return false;
    QSqlQuery *query = prepared(sql);
    if (query == nullptr || !run(*query, binds))
        return false;
    while (query->next())
        take(*query);
    const QSqlError error = query->lastError();
    query->finish();
    if (error.isValid()) {
        fail(QStringLiteral("fetch failed"), error);
        return false;
    }
    return true;
}

bool Context::select(const QString &sql, const QVariantList &binds, QVariantList *column)
{
    return forEachRow(sql, binds, [column](const QSqlQuery &query) { column->append(query.value(0)); });
}

bool Context::selectIds(const QString &sql, const QVariantList &binds, QList<qint64> *ids)
{
    if (!usable())
        return false;
    auto &queries = m_root->m_idQueries;
    auto found = queries.find(sql);
    if (found == queries.end()) {
        sqlite3_stmt *statement = prepareKept(sql.toUtf8());
        if (statement == nullptr)
            return false;
        found = queries.emplace(sql, statement).first;
    }
    sqlite3_stmt *statement = found->second;
    int result = SQLITE_OK;
    for (int i = 0; i < binds.size() && result == SQLITE_OK; ++i)
        result = bindValue(statement, i + 1, binds.at(i));
    if (result == SQLITE_OK) {
        while ((result = sqlite3_step(statement)) == SQLITE_ROW)
            ids->append(sqlite3_column_int64(statement, 0));
    }
    if (result != SQLITE_DONE)
        failOnConnection(QStringLiteral("fetch failed"));
    // Reset at once, so that no read is left open to hold the log back.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return result == SQLITE_DONE;
}

bool Context::selectRows(const QString &sql, const QVariantList &binds, QList<QVariantList> *rows)
{
    int columns = -1;
    return forEachRow(sql, binds, [rows, &columns](const QSqlQuery &query) {
        // The driver builds a record afresh at every call.
        if (columns < 0)
            columns = query.record().count();
        QVariantList row;
        row.reserve(columns);
        for (int column = 0; column < columns; ++column)
            row.append(query.value(column));
        rows->append(row);
    });
}

std::optional<QByteArray> Context::storedStart(Entity entity, const char *column, qint64 id, qsizetype bytes)
{
    // SQLite opens no handle on a null value: that is asked first.
    QVariantList types;
    const QString sql = QStringLiteral("SELECT typeof(%1) FROM %2 WHERE id = ?")
                            .arg(QLatin1String(column), QLatin1String(entityTable(entity)));
    if (!select(sql, {id}, &types))
        return std::nullopt;
    if (types.isEmpty() || types.first().toString() == QLatin1String("null"))
        return QByteArray();
    sqlite3_blob *blob = nullptr;
    int result = sqlite3_blob_open(m_root->m_handle, "main", entityTable(entity), column, id, 0, &blob);
    QByteArray start;
    if (result == SQLITE_OK) {
        start.resize(std::min<qsizetype>(bytes, sqlite3_blob_bytes(blob)));
        result = sqlite3_blob_read(blob, start.data(), int(start.size()), 0);
    }
    if (result != SQLITE_OK)
        failOnConnection(QStringLiteral("cannot read a value"));
    sqlite3_blob_close(blob);
    if (result != SQLITE_OK)
        return std::nullopt;
    return start.isNull() ? QByteArray("") : start;
}

int Context::write(const QString &sql, const QVariantList &binds)
{
    return change([&] {
        // The journal's triggers look for the entry of an insert, and undo
        // goes by the entries' order.
        if (!recordInsertRuns())
            return -1;
        QSqlQuery *query = prepared(sql);
        if (query == nullptr || !run(*query, binds))
            return -1;
        const int changed = query->numRowsAffected();
        query->finish();
        return changed;
    });
}

int Context::change(const std::function<int()> &apply)
{
    if (!usable())
        return -1;
    if (!inTransaction() && !runPlain(QStringLiteral("BEGIN IMMEDIATE")))
        return -1;
    m_root->m_writingUnit = m_unit;
    const int changed = apply();
    m_root->m_writingUnit = 0;
    if (changed > 0)
        m_hasChanges = true;
    if (!inTransaction()) {
        // A failure that makes SQLite abandon the transaction (full disk, I/O
        // error) takes every earlier unsaved change written in it along.
        if (anyChanges())
            m_root->transactionLost(m_lastError);
    } else if (!anyChanges()) {
        // Nothing was written: do not leave an empty transaction holding the
        // write lock.
        const QString error = m_lastError;
        runPlain(QStringLiteral("ROLLBACK"));
        m_lastError = error;
    }
    return changed;
}

bool Context::save()
{
    if (!usable())
        return false;
    if (!m_hasChanges)
        return true;
    // Everything written so far goes to disk, with the journal that undoes
    // what other contexts have not saved; forgetting this context's entries
    // is what saves its changes.
    if (inTransaction() && !commitTransaction())
        return false;
    // A crash here leaves the journal to undo what was just committed: the
    // save did not happen, and whoever waits for it has not gone on either.
    FaultPoint::hit(FaultPoint::storeAfterCommit);
    if (!forgetJournal(m_unit))
        return false;
    m_hasChanges = false;
    Q_EMIT didSave();
    Q_EMIT m_root->storeDidSave(this);
    return true;
}

bool Context::rollback()
{
    if (!usable())
        return false;
    if (m_hasChanges && !m_root->undoJournal(m_unit)) {
        m_lastError = m_root->m_lastError;
        return false;
    }
    m_hasChanges = false;
    Q_EMIT didRollback();
    return true;
}

bool Context::truncateLog()
{
    if (!usable())
        return false;
    // An open transaction would keep its pages out of the file and its
    // journal entries (old values) in it.
    if (inTransaction()) {
        m_lastError = QStringLiteral("cannot empty the store's log while a change is unsaved");
        qWarning().noquote() << "store:" << m_lastError;
        return false;
    }
    // The search index still holds the old text, in the entries of the
    // messages waiting to be indexed afresh and in its segments.
    for (qint64 left = 1; left > 0;) {
        left = indexChanges(std::numeric_limits<int>::max());
        if (left < 0)
            return false;
    }
    for (const QString &statement : MessageIndex::mergeScript()) {
        QSqlQuery query(m_root->m_db);
        if (!query.exec(statement)) {
            fail(QStringLiteral("cannot merge the search index"), query.lastError());
            return false;
        }
    }
    if (sqlite3_wal_checkpoint_v2(m_root->m_handle, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr)
        != SQLITE_OK) {
        failOnConnection(QStringLiteral("cannot empty the store's log"));
        return false;
    }
    return true;
}

qint64 Context::insertRow(Entity entity, const ColumnValues &values)
{
    if (!usable())
        return 0;
    // The statement names only columns of our own schema, checked against
    // the table, and is chosen by the set of them; every value is bound.
    const QStringList &known = m_root->m_columns[size_t(entity)];
    quint64 columns = 0;
    QVarLengthArray<int, 16> indexes;
    for (const ColumnValue &value : values) {
        const QLatin1String column(value.column);
        qsizetype index = 0;
        while (index < known.size() && known.at(index) != column)
            ++index;
        if (column == QLatin1String("id") || index == known.size()) {
            m_lastError = QStringLiteral("%1 has no column %2 to insert").arg(entityName(entity), column);
            return 0;
        }
        if (columns & (quint64(1) << index)) {
            m_lastError = QStringLiteral("%1 got column %2 twice to insert").arg(entityName(entity), column);
            return 0;
        }
        columns |= quint64(1) << index;
        indexes.append(int(index));
    }
    sqlite3_stmt *statement = insertStatement(entity, columns);
    if (statement == nullptr)
        return 0;
    // Ids are never handed out twice in a run, not even after the insert that
    // took one was rolled back, so an object identifier kept by a worker can
    // never come to name another object.
    const qint64 id = m_root->m_nextId[size_t(entity)]++;
    // The id is the first value; the others follow in the table's order.
    int bound = sqlite3_bind_int64(statement, 1, id);
    for (qsizetype i = 0; i < values.size() && bound == SQLITE_OK; ++i) {
        const quint64 before = columns & ((quint64(1) << indexes.at(i)) - 1);
        bound = bindValue(statement, 2 + std::popcount(before), values.at(i).value);
    }
    if (bound != SQLITE_OK) {
        failOnConnection(QStringLiteral("cannot bind a value to insert"));
        sqlite3_clear_bindings(statement);
        return 0;
    }
    return change([&] { return insertJournaled(entity, id, statement); }) == 1 ? id : 0;
}

sqlite3_stmt *Context::insertStatement(Entity entity, quint64 columns)
{
    const std::pair<int, quint64> key(int(entity), columns);
    auto &inserts = m_root->m_inserts;
    const auto found = inserts.constFind(key);
    if (found != inserts.constEnd())
        return found.value();
    const QStringList &known = m_root->m_columns[size_t(entity)];
    QString names = QStringLiteral("id");
    QString places = QStringLiteral("?");
    for (qsizetype index = 0; index < known.size(); ++index) {
        if (columns & (quint64(1) << index)) {
            names += QLatin1String(", ") + known.at(index);
            places += QLatin1String(", ?");
        }
    }
    sqlite3_stmt *statement = prepareKept(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                              .arg(QLatin1String(entityTable(entity)), names, places)
                                              .toUtf8());
    if (statement != nullptr)
        inserts.insert(key, statement);
    return statement;
}

sqlite3_stmt *Context::keptStatement(sqlite3_stmt *&kept, const char *sql)
{
    if (kept == nullptr)
        kept = prepareKept(QByteArray(sql));
    return kept;
}

sqlite3_stmt *Context::prepareKept(const QByteArray &sql)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v3(m_root->m_handle, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement,
                           nullptr)
        != SQLITE_OK) {
        failOnConnection(QStringLiteral("cannot prepare a statement"));
        sqlite3_finalize(statement);
        return nullptr;
    }
    return statement;
}

int Context::step(sqlite3_stmt *statement)
{
    const int result = sqlite3_step(statement);
    const int changed = result == SQLITE_DONE ? sqlite3_changes(m_root->m_handle) : -1;
    if (changed < 0)
        failOnConnection(QStringLiteral("statement failed"));
    sqlite3_reset(statement);
    // The bound texts are the caller's, and go with it.
    sqlite3_clear_bindings(statement);
    return changed;
}

bool Context::deleteObject(const StoreObject &object)
{
    if (object.isNull() || !object.context()->isOfStore(*this)) {
        m_lastError = QStringLiteral("cannot delete an object of another store or none");
        return false;
    }
    const QString sql = QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(QLatin1String(entityTable(object.entity())));
    return write(sql, {object.id()}) == 1;
}

bool Context::exists(Entity entity, qint64 id)
{
    QVariantList column;
    const QString sql = QStringLiteral("SELECT 1 FROM %1 WHERE id = ?").arg(QLatin1String(entityTable(entity)));
    return id > 0 && select(sql, {id}, &column) && !column.isEmpty();
}

qint64 Context::idFromURI(Entity entity, const QString &uri) const
{
    const QString prefix = uriPrefix(entity);
    if (!uri.startsWith(prefix))
        return 0;
    const QStringView digits = QStringView(uri).mid(prefix.size());
    if (digits.isEmpty() || digits.size() > 18)
        return 0;
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    }
    return digits.toLongLong();
}
