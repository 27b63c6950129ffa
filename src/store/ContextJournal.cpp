#include "Context.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

#include <algorithm>

// The unit journal: the entries in the store file that undo each context's
// unsaved changes, how they are recorded and how they are applied.

// One entry of the journal: what undoes one change.
struct Context::JournalEntry
{
    qint64 seq = 0;
    QString table;
    qint64 rowId = 0;
    qint64 rowLast = 0; // an insert's run of rows ends here
    QVariant rowKept; // an insert's rows that stay (a JSON array of ids), or null
    QString action; // "insert", "update" (one column) or "delete"
    QString column;
    QVariant oldValue;
    QVariant newValue;
    QString rowImage; // the deleted row, as a JSON object
};

namespace {

// The context whose change runs now, for the journal's triggers.
void writingUnitFunction(sqlite3_context *context, int, sqlite3_value **)
{
    sqlite3_result_int(context, *static_cast<const int *>(sqlite3_user_data(context)));
}

// The triggers that journal every change of one table. They live in the
// connection's temporary schema: only this program's own connection records,
// and another program may change the file without knowing our function.
//
// Each column has a trigger of its own, fired only by an update that sets it:
// a trigger that named every column would make SQLite load the whole old and
// new row for each update and compare every value, a subject of megabytes
// included, to mark a message read.
QStringList journalTriggers(const QString &table, const QStringList &columns)
{
    QStringList image;
    for (const QString &column : columns)
        image << QStringLiteral("'%1', OLD.%1").arg(column);
    // Inserts are recorded by insertRow(), the one way rows come in: a
    // trigger on them would make SQLite keep a statement journal for every
    // insert. A row that its own context inserted goes with that insert's
    // undo; the changes made to it since need no entries of their own, unless
    // another context's save has kept the row.
    const QString notInsertedByThisUnit = QStringLiteral(
        "NOT EXISTS (SELECT 1 FROM (SELECT row_id, row_last, row_kept FROM unit_journal "
        "WHERE tbl = '%1' AND unit = qp_writing_unit() AND action = 'insert' AND row_id <= OLD.id "
        "ORDER BY row_id DESC LIMIT 1) WHERE coalesce(row_last, row_id) >= OLD.id "
        "AND (row_kept IS NULL OR OLD.id NOT IN (SELECT value FROM json_each(row_kept))))")
                                              .arg(table);
    QStringList triggers;
    for (const QString &column : columns) {
        if (column == QLatin1String("id"))
            continue;
        triggers << QStringLiteral("CREATE TEMP TRIGGER journal_update_%1_%2 AFTER UPDATE OF %2 ON main.%1 "
                                   "WHEN qp_writing_unit() > 0 AND OLD.%2 IS NOT NEW.%2 AND %3 "
                                   "BEGIN INSERT INTO unit_journal (unit, tbl, row_id, action, col, old_value, new_value) "
                                   "VALUES (qp_writing_unit(), '%1', OLD.id, 'update', '%2', OLD.%2, NEW.%2); END")
                        .arg(table, column, notInsertedByThisUnit);
    }
    triggers << QStringLiteral("CREATE TEMP TRIGGER journal_delete_%1 AFTER DELETE ON main.%1 WHEN qp_writing_unit() > 0 "
                               "BEGIN INSERT INTO unit_journal (unit, tbl, row_id, action, row_image) "
                               "VALUES (qp_writing_unit(), '%1', OLD.id, 'delete', json_object(%2)); END")
                    .arg(table, image.join(QLatin1String(", ")));
    return triggers;
}

bool isConstraintFailure(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok && (code & 0xff) == SQLITE_CONSTRAINT;
}

// The entity whose table this is, or -1.
int entityOfTable(const QString &table)
{
    for (int e = 0; e < kEntityCount; ++e) {
        if (table == QLatin1String(entityTable(Entity(e))))
            return e;
    }
    return -1;
}

} // namespace

bool Context::setUpJournal()
{
    if (sqlite3_create_function_v2(m_handle, "qp_writing_unit", 0, SQLITE_UTF8 | SQLITE_INNOCUOUS, &m_writingUnit,
                                   writingUnitFunction, nullptr, nullptr, nullptr)
        != SQLITE_OK) {
        m_lastError = QStringLiteral("cannot register the journal's function");
        return false;
    }
    // Column names become SQL text in the triggers: only plain names pass.
    static const QRegularExpression plainName(QStringLiteral("^[a-z_][a-z0-9_]*$"));
    for (int e = 0; e < kEntityCount; ++e) {
        QSqlQuery query(m_db);
        if (!query.exec(QStringLiteral("PRAGMA table_info(%1)").arg(QLatin1String(entityTable(Entity(e)))))) {
            fail(QStringLiteral("cannot read the store's columns"), query.lastError());
            return false;
        }
        QStringList &columns = m_columns[size_t(e)];
        columns.clear();
        while (query.next()) {
            const QString name = query.value(1).toString();
            if (!plainName.match(name).hasMatch()) {
                m_lastError = QStringLiteral("the store has a column named %1").arg(name);
                return false;
            }
            columns << name;
        }
        // An insert names its columns by the bits of one number.
        if (columns.size() > 64) {
            m_lastError = QStringLiteral("the store's table %1 has more than 64 columns").arg(entityTable(Entity(e)));
            return false;
        }
    }
    m_links.clear();
    for (int e = 0; e < kEntityCount; ++e) {
        QSqlQuery query(m_db);
        if (!query.exec(QStringLiteral("PRAGMA foreign_key_list(%1)").arg(QLatin1String(entityTable(Entity(e)))))) {
            fail(QStringLiteral("cannot read the store's links"), query.lastError());
            return false;
        }
        while (query.next()) {
            const int parent = entityOfTable(query.value(2).toString());
            const QString column = query.value(3).toString();
            if (parent >= 0 && m_columns[size_t(e)].contains(column))
                m_links.append({Entity(e), column, Entity(parent)});
        }
    }
    // What the last run left unsaved (it ended before its contexts did, or
    // crashed) is undone before anything else reads the store.
    QVariantList left;
    if (!select(QStringLiteral("SELECT count(*) FROM unit_journal"), {}, &left) || left.isEmpty())
        return false;
    if (left.first().toLongLong() > 0) {
        qWarning().noquote() << "store: undoing" << left.first().toLongLong() << "unsaved changes of the last run";
        if (!undoJournal(0))
            return false;
    }
    for (int e = 0; e < kEntityCount; ++e) {
        for (const QString &sql : journalTriggers(QLatin1String(entityTable(Entity(e))), m_columns[size_t(e)])) {
            if (!runPlain(sql))
                return false;
        }
    }
    return true;
}

bool Context::forgetJournal(int unit)
{
    // Both or neither: a crash in between would keep rows whose saving
    // change is then undone.
    if (!runPlain(QStringLiteral("SAVEPOINT forget_journal")))
        return false;
    QSqlQuery *query = prepared(QStringLiteral("DELETE FROM unit_journal WHERE unit = ?"));
    const bool forgotten = keepRowsSavedBy(unit) && query != nullptr && run(*query, {unit});
    if (query != nullptr)
        query->finish();
    if (!forgotten) {
        const QString error = m_lastError;
        runPlain(QStringLiteral("ROLLBACK TO forget_journal"));
        runPlain(QStringLiteral("RELEASE forget_journal"));
        m_lastError = error;
        return false;
    }
    return runPlain(QStringLiteral("RELEASE forget_journal"));
}

// The unit's changes are saved, and a row of another context's unsaved
// inserts that one of them changed (a received message the user moved to the
// Trash while its import was under way) is saved with them: undoing that
// insert later, by a rollback or after a crash, would take the saved change
// along. What the same context inserted linked to the row by a foreign key,
// either way, is kept with it, so that a message stays whole, with its
// people, attachments and attached messages. Such a row is saved as it
// stands; changes made to it from then on are journaled like any other.
bool Context::keepRowsSavedBy(int unit)
{
    struct Run
    {
        qint64 seq = 0;
        int unit = 0;
        qint64 first = 0;
        qint64 last = 0;
        QJsonArray kept;
        bool grown = false;
    };
    std::array<QList<Run>, kEntityCount> runs;
    QSet<std::pair<int, qint64>> kept;
    bool anyRuns = false;
    const bool read = forEachRow(
        QStringLiteral("SELECT tbl, seq, unit, row_id, coalesce(row_last, row_id), row_kept FROM unit_journal "
                       "WHERE action = 'insert' AND unit <> ?"),
        {unit}, [&](const QSqlQuery &query) {
            const int e = entityOfTable(query.value(0).toString());
            if (e < 0)
                return;
            Run run{query.value(1).toLongLong(), query.value(2).toInt(), query.value(3).toLongLong(),
                    query.value(4).toLongLong(), QJsonDocument::fromJson(query.value(5).toByteArray()).array()};
            for (const QJsonValue id : std::as_const(run.kept))
                kept.insert({e, id.toInteger()});
            runs[size_t(e)].append(std::move(run));
            anyRuns = true;
        });
    if (!read || !anyRuns)
        return read;
    for (QList<Run> &table : runs)
        std::sort(table.begin(), table.end(), [](const Run &a, const Run &b) { return a.first < b.first; });

    // Rows to follow the links of: table, row and the context that inserted it.
    QList<std::tuple<int, qint64, int>> toFollow;
    // Keeps the row if it lies in a run of inserts (of the owner's, when given).
    const auto keep = [&](int e, qint64 id, int owner) {
        QList<Run> &table = runs[size_t(e)];
        auto holder = std::upper_bound(table.begin(), table.end(), id,
                                       [](qint64 id, const Run &run) { return id < run.first; });
        if (holder == table.begin() || (--holder)->last < id || (owner != 0 && holder->unit != owner)
            || kept.contains({e, id}))
            return;
        kept.insert({e, id});
        holder->kept.append(id);
        holder->grown = true;
        toFollow.append({e, id, holder->unit});
    };
    if (!forEachRow(QStringLiteral("SELECT DISTINCT tbl, row_id FROM unit_journal WHERE unit = ? AND action = 'update'"),
                    {unit}, [&](const QSqlQuery &query) {
                        const int e = entityOfTable(query.value(0).toString());
                        if (e >= 0)
                            keep(e, query.value(1).toLongLong(), 0);
                    }))
        return false;
    while (!toFollow.isEmpty()) {
        const auto [e, id, owner] = toFollow.takeLast();
        for (const Link &link : std::as_const(m_root->m_links)) {
            const QString child = QLatin1String(entityTable(link.child));
            QVariantList parents;
            if (link.child == Entity(e)
                && !select(QStringLiteral("SELECT %1 FROM %2 WHERE id = ?").arg(link.column, child), {id}, &parents))
                return false;
            for (const QVariant &parent : std::as_const(parents)) {
                if (!parent.isNull())
                    keep(int(link.parent), parent.toLongLong(), owner);
            }
            QVariantList children;
            if (link.parent == Entity(e)
                && !select(QStringLiteral("SELECT id FROM %1 WHERE %2 = ?").arg(child, link.column), {id}, &children))
                return false;
            for (const QVariant &row : std::as_const(children))
                keep(int(link.child), row.toLongLong(), owner);
        }
    }
    QSqlQuery *note = prepared(QStringLiteral("UPDATE unit_journal SET row_kept = ? WHERE seq = ?"));
    for (const QList<Run> &table : std::as_const(runs)) {
        for (const Run &grown : table) {
            if (!grown.grown)
                continue;
            const QString ids = QString::fromUtf8(QJsonDocument(grown.kept).toJson(QJsonDocument::Compact));
            if (note == nullptr || !run(*note, {ids, grown.seq}))
                return false;
            note->finish();
        }
    }
    return true;
}

bool Context::undoJournal(int unit)
{
    // The runs of inserts not yet in the journal are the newest changes of
    // all: this context's go first, straight from memory, so that undoing
    // them needs no room on the disk. Another context's runs stay as they
    // are, as no undo of this one's looks for inserts.
    const bool ownRuns = m_insertRunsUnit != 0 && (unit == 0 || m_insertRunsUnit == unit);
    QList<JournalEntry> entries;
    for (int e = 0; ownRuns && e < kEntityCount; ++e) {
        const InsertRun &run = m_insertRuns[size_t(e)];
        if (run.first != 0)
            entries.append({0, QLatin1String(entityTable(Entity(e))), run.first, run.last, QVariant(), QStringLiteral("insert")});
    }
    {
        QSqlQuery query(m_db);
        query.setForwardOnly(true);
        query.prepare(QStringLiteral("SELECT seq, tbl, row_id, coalesce(row_last, row_id), row_kept, action, col, "
                                     "old_value, new_value, row_image FROM unit_journal WHERE ? = 0 OR unit = ? "
                                     "ORDER BY seq DESC"));
        query.bindValue(0, unit);
        query.bindValue(1, unit);
        if (!query.exec()) {
            fail(QStringLiteral("cannot read the journal"), query.lastError());
            return false;
        }
        while (query.next()) {
            entries.append({query.value(0).toLongLong(), query.value(1).toString(), query.value(2).toLongLong(),
                            query.value(3).toLongLong(), query.value(4), query.value(5).toString(),
                            query.value(6).toString(), query.value(7), query.value(8), query.value(9).toString()});
        }
    }
    if (!inTransaction() && !runPlain(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    // All or nothing: a failure half-way leaves the journal and the rows as
    // they were, so the undo can be tried again.
    if (!runPlain(QStringLiteral("SAVEPOINT undo_journal")))
        return false;
    bool undone = true;
    for (const JournalEntry &entry : std::as_const(entries)) {
        if (!(undone = undoEntry(entry, unit)))
            break;
    }
    if (undone) {
        QSqlQuery *query = prepared(QStringLiteral("DELETE FROM unit_journal WHERE ? = 0 OR unit = ?"));
        undone = query != nullptr && run(*query, {unit, unit});
        if (query != nullptr)
            query->finish();
    }
    if (!undone) {
        const QString error = m_lastError;
        runPlain(QStringLiteral("ROLLBACK TO undo_journal"));
        runPlain(QStringLiteral("RELEASE undo_journal"));
        m_lastError = error;
        return false;
    }
    runPlain(QStringLiteral("RELEASE undo_journal"));
    if (ownRuns)
        forgetInsertRuns();
    // Failing to commit here loses nothing: the undo stays in the open
    // transaction and goes to disk with the next save.
    if (!commitTransaction())
        qWarning().noquote() << "store: the undo waits for the next save:" << m_lastError;
    return true;
}

bool Context::isColumn(const QString &table, const QString &column) const
{
    const int e = entityOfTable(table);
    return e >= 0 && (column.isNull() || m_columns[size_t(e)].contains(column));
}

// One entry undone. An entry that does not fit the store (the file was
// changed by hand) or whose undo the store refuses (the row it would bring
// back refers to one that another context has deleted since) is passed over.
bool Context::undoEntry(const JournalEntry &entry, int unit)
{
    if (!isColumn(entry.table, entry.action == QLatin1String("update") ? entry.column : QString())) {
        qWarning().noquote() << "store: passing over a journal entry for" << entry.table << entry.column;
        return true;
    }
    QString sql;
    QVariantList binds;
    if (entry.action == QLatin1String("insert")) {
        // The rows whose insert is undone were never saved: another
        // context's entries for them would only bring them back.
        if (unit != 0 && !forgetChangesOfRun(entry, unit))
            return false;
        sql = QStringLiteral("DELETE FROM %1 WHERE id BETWEEN ? AND ? AND id NOT IN (SELECT value FROM json_each(?))")
                  .arg(entry.table);
        binds = {entry.rowId, entry.rowLast, entry.rowKept};
    } else if (entry.action == QLatin1String("update")) {
        sql = QStringLiteral("UPDATE %1 SET %2 = ? WHERE id = ? AND %2 IS ?").arg(entry.table, entry.column);
        binds = {entry.oldValue, entry.rowId, entry.newValue};
    } else if (entry.action == QLatin1String("delete")) {
        const QStringList &columns = m_columns[size_t(entityOfTable(entry.table))];
        QStringList values;
        for (const QString &column : std::as_const(columns))
            values << QStringLiteral("json_extract(j, '$.%1')").arg(column);
        sql = QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM (SELECT ? AS j)")
                  .arg(entry.table, columns.join(QLatin1String(", ")), values.join(QLatin1String(", ")));
        binds = {entry.rowImage};
    } else {
        qWarning().noquote() << "store: passing over a journal entry of kind" << entry.action;
        return true;
    }
    QSqlQuery *query = prepared(sql);
    if (query == nullptr)
        return false;
    for (int i = 0; i < binds.size(); ++i)
        query->bindValue(i, binds.at(i));
    if (!query->exec()) {
        const QSqlError error = query->lastError();
        query->finish();
        if (!isConstraintFailure(error)) {
            fail(QStringLiteral("cannot undo a change"), error);
            return false;
        }
        qWarning().noquote() << "store: a change of" << entry.table << "cannot be undone:" << error.text();
        return true;
    }
    const int changed = query->numRowsAffected();
    query->finish();
    if (entry.action == QLatin1String("update") && changed == 0)
        return passOnOldValue(entry, unit);
    return true;
}

bool Context::forgetChangesOfRun(const JournalEntry &entry, int unit)
{
    QSqlQuery *query = prepared(QStringLiteral(
        "DELETE FROM unit_journal WHERE tbl = ? AND row_id BETWEEN ? AND ? AND unit <> ? "
        "AND row_id NOT IN (SELECT value FROM json_each(?))"));
    if (query == nullptr || !run(*query, {entry.table, entry.rowId, entry.rowLast, unit, entry.rowKept}))
        return false;
    query->finish();
    return true;
}

// The value was changed again by another context since (or its row was
// deleted): that change stands, and undoing it later must give back the value
// from before this one.
bool Context::passOnOldValue(const JournalEntry &entry, int unit)
{
    QSqlQuery *next = prepared(QStringLiteral(
        "SELECT seq, action FROM unit_journal WHERE seq > ? AND tbl = ? AND row_id = ? AND unit <> ? "
        "AND (action = 'delete' OR (action = 'update' AND col = ?)) ORDER BY seq LIMIT 1"));
    if (next == nullptr || !run(*next, {entry.seq, entry.table, entry.rowId, unit, entry.column}))
        return false;
    if (!next->next()) {
        next->finish();
        return true;
    }
    const qint64 seq = next->value(0).toLongLong();
    const bool deleted = next->value(1).toString() == QLatin1String("delete");
    next->finish();
    QSqlQuery *patch = deleted ? prepared(QStringLiteral(
                                     "UPDATE unit_journal SET row_image = json_set(row_image, ?, ?) WHERE seq = ?"))
                               : prepared(QStringLiteral("UPDATE unit_journal SET old_value = ? WHERE seq = ?"));
    const QVariantList binds = deleted ? QVariantList{QStringLiteral("$.") + entry.column, entry.oldValue, seq}
                                       : QVariantList{entry.oldValue, seq};
    if (patch == nullptr || !run(*patch, binds))
        return false;
    patch->finish();
    return true;
}

// The row, noted in its table's run of inserts. A row that does not follow
// the run starts a new one, once the old run's entry is written; a row of
// another context than the runs' has every run written first.
int Context::insertJournaled(Entity entity, qint64 id, sqlite3_stmt *row)
{
    Context &root = *m_root;
    InsertRun &run = root.m_insertRuns[size_t(entity)];
    const bool ownRuns = root.m_insertRunsUnit == m_unit;
    const bool extends = ownRuns && run.first != 0 && run.last + 1 == id;
    const bool recorded = extends || (ownRuns ? recordInsertRun(entity) : recordInsertRuns());
    if (!recorded) {
        sqlite3_clear_bindings(row);
        return -1;
    }
    const int made = step(row);
    if (made != 1)
        return made;
    root.m_insertRunsUnit = m_unit;
    if (extends)
        run.last = id;
    else
        run = {id, id};
    return made;
}

bool Context::recordInsertRuns()
{
    for (int e = 0; e < kEntityCount; ++e) {
        if (!recordInsertRun(Entity(e)))
            return false;
    }
    m_root->m_insertRunsUnit = 0;
    return true;
}

bool Context::recordInsertRun(Entity entity)
{
    InsertRun &run = m_root->m_insertRuns[size_t(entity)];
    if (run.first == 0)
        return true;
    sqlite3_stmt *entry = keptStatement(
        m_root->m_recordInsert,
        "INSERT INTO unit_journal (unit, tbl, row_id, row_last, action) VALUES (?, ?, ?, ?, 'insert')");
    const bool bound = entry != nullptr && sqlite3_bind_int(entry, 1, m_root->m_insertRunsUnit) == SQLITE_OK
                       && sqlite3_bind_text(entry, 2, entityTable(entity), -1, SQLITE_STATIC) == SQLITE_OK
                       && sqlite3_bind_int64(entry, 3, run.first) == SQLITE_OK
                       && sqlite3_bind_int64(entry, 4, run.last) == SQLITE_OK;
    if (entry != nullptr && !bound) {
        failOnConnection(QStringLiteral("cannot record an insert"));
        sqlite3_clear_bindings(entry);
    }
    if (!bound || step(entry) != 1)
        return false;
    run = {};
    return true;
}

void Context::forgetInsertRuns()
{
    m_root->m_insertRuns = {};
    m_root->m_insertRunsUnit = 0;
}
