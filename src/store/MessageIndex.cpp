#include "MessageIndex.h"

#include "TextFold.h"

namespace MessageIndex {

namespace {

// Trigrams: a needle of fewer characters has none to look up.
constexpr qsizetype kShortestIndexed = 3;

// Text a step takes in, about: FTS5 takes a few milliseconds per hundred
// thousand characters, and a step runs on the main thread.
constexpr qsizetype kStepCharacters = 100000;
// A message with more text than this (a newsletter of megabytes) would hold
// up its step alone: its text is left out of the index and scanned instead.
constexpr qsizetype kLongestIndexed = kStepCharacters;

// The characters of the text index's fields of the message m. Counting them
// reads each value whole: a step counts them once, into temp.index_step.
const QString kTextSize = QStringLiteral(
    "(coalesce(length(m.subject_line), 0) + coalesce(length(m.message_body), 0) "
    "+ coalesce(length(m.message_body_html), 0))");

// Joins the names and addresses of a message's people in one column. Folded
// text holds no character below the blank that the user could have typed in
// a search field; a needle that does hold it is answered by scanning instead
// (see query()), so no match can run from one value into the next.
const QChar kValueSeparator = QChar(0x1f);

QString foldedValues(const QStringList &tables, const QString &messageId)
{
    QStringList parts;
    for (const QString &table : tables) {
        for (const char *column : {"name", "email_address"})
            parts << QStringLiteral("SELECT qp_fold(%1) AS v FROM %2 WHERE message_id = %3")
                         .arg(QLatin1String(column), table, messageId);
    }
    return QStringLiteral("(SELECT group_concat(v, char(%1)) FROM (%2))")
        .arg(kValueSeparator.unicode())
        .arg(parts.join(QLatin1String(" UNION ALL ")));
}

QString senderOf(const QString &messageId)
{
    return foldedValues({QStringLiteral("from_address")}, messageId);
}

QString recipientsOf(const QString &messageId)
{
    return foldedValues({QStringLiteral("addressee"), QStringLiteral("cc_addressee")}, messageId);
}

// The two indexes, kept up to date from the list of messages whose entries
// are out of date, "index_pending": a change only marks the message, and its
// entries are made afresh later, a few messages at a time (see indexScript()).
struct IndexedValues
{
    QLatin1String table;
    QLatin1String columns;
    QString values; // of the message m
    QString taken;  // the condition on m (and its step entry s) for an entry
};

QList<IndexedValues> indexes()
{
    return {
        {QLatin1String("message_text"), QLatin1String("subject, body, html"),
         QStringLiteral("qp_fold(m.subject_line), qp_fold(m.message_body), qp_fold(m.message_body_html)"),
         QStringLiteral("s.text_size <= %1").arg(kLongestIndexed)},
        {QLatin1String("message_people"), QLatin1String("sender, recipients"),
         senderOf(QStringLiteral("m.id")) + QStringLiteral(", ") + recipientsOf(QStringLiteral("m.id")),
         QStringLiteral("1")},
    };
}

// The statement that marks the message messageId (an expression) as changed;
// a sender or recipient of no message marks none.
QString markPending(const QString &messageId)
{
    return QStringLiteral("INSERT OR IGNORE INTO index_pending (message_id) SELECT %1 WHERE %1 IS NOT NULL;")
        .arg(messageId);
}

QString ftsPhrase(const QString &needle)
{
    QString quoted = needle;
    quoted.replace(u'"', QLatin1String("\"\""));
    return u'"' + quoted + u'"';
}

// The fields' clauses of the scan, which folds the stored values of the
// message m for the needle bound as q.n: for needles the index cannot answer,
// and for the messages it holds no up-to-date entries of.
QString scanClauses(MessageSearchFields fields)
{
    auto matches = [](const char *column) {
        return QStringLiteral("instr(qp_fold(%1), q.n) > 0").arg(QLatin1String(column));
    };
    auto addressMatches = [&](const char *table) {
        return QStringLiteral("EXISTS (SELECT 1 FROM %1 a WHERE a.message_id = m.id AND (%2 OR %3))")
            .arg(QLatin1String(table), matches("a.name"), matches("a.email_address"));
    };
    QStringList clauses;
    if (fields.subject)
        clauses << matches("m.subject_line");
    if (fields.body)
        clauses << matches("m.message_body") << matches("m.message_body_html");
    if (fields.sender)
        clauses << addressMatches("from_address");
    if (fields.recipients)
        clauses << addressMatches("addressee") << addressMatches("cc_addressee");
    return u'(' + clauses.join(QLatin1String(" OR ")) + u')';
}

} // namespace

QStringList createScript()
{
    return {
        QStringLiteral("CREATE VIRTUAL TABLE message_text USING fts5(subject, body, html, "
                       "tokenize = 'trigram case_sensitive 1')"),
        QStringLiteral("CREATE VIRTUAL TABLE message_people USING fts5(sender, recipients, "
                       "tokenize = 'trigram case_sensitive 1')"),
        QStringLiteral("INSERT INTO message_text (rowid, subject, body, html) "
                       "SELECT id, qp_fold(subject_line), qp_fold(message_body), qp_fold(message_body_html) FROM message"),
        QStringLiteral("INSERT INTO message_people (rowid, sender, recipients) SELECT id, %1, %2 FROM message")
            .arg(senderOf(QStringLiteral("message.id")), recipientsOf(QStringLiteral("message.id"))),
    };
}

QStringList pendingScript()
{
    return {QStringLiteral("CREATE TABLE index_pending (message_id INTEGER PRIMARY KEY)")};
}

QStringList longTextScript()
{
    return {QStringLiteral("CREATE TABLE index_scanned (message_id INTEGER PRIMARY KEY)")};
}

QStringList mergeSettingsScript()
{
    return {
        QStringLiteral("INSERT INTO message_text (message_text, rank) VALUES ('automerge', 0)"),
        QStringLiteral("INSERT INTO message_people (message_people, rank) VALUES ('automerge', 0)"),
    };
}

QStringList mergeStepScript(int pages)
{
    // The number is ours, not the user's.
    return {
        QStringLiteral("INSERT INTO message_text (message_text, rank) VALUES ('merge', %1)").arg(pages),
        QStringLiteral("INSERT INTO message_people (message_people, rank) VALUES ('merge', %1)").arg(pages),
    };
}

QStringList mergeScript()
{
    return {
        QStringLiteral("INSERT INTO message_text (message_text) VALUES ('optimize')"),
        QStringLiteral("INSERT INTO message_people (message_people) VALUES ('optimize')"),
    };
}

// FTS5 writes what it holds in memory to disk as a new segment of the index
// at the start and at the end of every statement that changes it inside a
// transaction, and whenever it is handed a row id no greater than the last:
// indexing each message as it comes would write a segment per message and
// merge them, more as the index grows. One statement per index takes in a
// whole step's messages, in row id order. The step's few messages lead each
// join (CROSS JOIN keeps SQLite to that order): with a condition on the
// message, it could otherwise choose to read every message.
QStringList indexScript(int messages)
{
    QStringList statements{
        QStringLiteral("DELETE FROM temp.index_step"),
        // The numbers are ours, not the user's. The first message always
        // goes; the others while the text before them fits the step.
        // Each size is counted once (the materialised list keeps SQLite
        // from counting it again for the sum and for the row).
        QStringLiteral("WITH sized AS MATERIALIZED (SELECT p.message_id, coalesce(%1, 0) AS text_size "
                       "FROM (SELECT message_id FROM main.index_pending ORDER BY message_id LIMIT %2) p "
                       "LEFT JOIN main.message m ON m.id = p.message_id) "
                       "INSERT INTO temp.index_step SELECT message_id, text_size FROM "
                       "(SELECT message_id, text_size, sum(text_size) OVER (ORDER BY message_id ROWS BETWEEN "
                       "UNBOUNDED PRECEDING AND 1 PRECEDING) AS before FROM sized) "
                       "WHERE coalesce(before, 0) < %3")
            .arg(kTextSize)
            .arg(messages)
            .arg(kStepCharacters),
        QStringLiteral("DELETE FROM main.index_scanned WHERE message_id IN (SELECT message_id FROM temp.index_step)"),
        QStringLiteral("INSERT INTO main.index_scanned SELECT s.message_id FROM temp.index_step s "
                       "CROSS JOIN main.message m ON m.id = s.message_id WHERE s.text_size > %1")
            .arg(kLongestIndexed),
    };
    for (const IndexedValues &index : indexes()) {
        statements << QStringLiteral("DELETE FROM %1 WHERE rowid IN (SELECT message_id FROM temp.index_step)")
                          .arg(index.table)
                   << QStringLiteral("INSERT INTO %1 (rowid, %2) SELECT m.id, %3 FROM temp.index_step s "
                                     "CROSS JOIN main.message m ON m.id = s.message_id WHERE %4 ORDER BY s.message_id")
                          .arg(index.table, index.columns, index.values, index.taken);
    }
    statements << QStringLiteral("DELETE FROM main.index_pending WHERE message_id IN "
                                 "(SELECT message_id FROM temp.index_step)");
    return statements;
}

QString pendingCount()
{
    return QStringLiteral("SELECT count(*) FROM main.index_pending");
}

QString pendingCountUpTo()
{
    return QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM main.index_pending LIMIT ?)");
}

QStringList triggers()
{
    const QString newMessage = markPending(QStringLiteral("NEW.id"));
    QStringList statements{
        QStringLiteral("CREATE TEMP TABLE index_step (message_id INTEGER PRIMARY KEY, text_size INTEGER NOT NULL)"),
        QStringLiteral("CREATE TEMP TRIGGER index_message_insert AFTER INSERT ON main.message BEGIN %1 END")
            .arg(newMessage),
        // A move or a change of status leaves the text as it is.
        QStringLiteral("CREATE TEMP TRIGGER index_message_text AFTER UPDATE OF subject_line, message_body, "
                       "message_body_html ON main.message BEGIN %1 END")
            .arg(newMessage),
        QStringLiteral("CREATE TEMP TRIGGER index_message_delete AFTER DELETE ON main.message BEGIN %1 END")
            .arg(markPending(QStringLiteral("OLD.id"))),
    };
    for (const char *table : {"from_address", "addressee", "cc_addressee"}) {
        const QString name = QLatin1String(table);
        statements << QStringLiteral("CREATE TEMP TRIGGER index_%1_insert AFTER INSERT ON main.%1 BEGIN %2 END")
                          .arg(name, markPending(QStringLiteral("NEW.message_id")))
                   << QStringLiteral("CREATE TEMP TRIGGER index_%1_update AFTER UPDATE OF message_id, name, "
                                     "email_address ON main.%1 BEGIN %2 %3 END")
                          .arg(name, markPending(QStringLiteral("NEW.message_id")),
                               markPending(QStringLiteral("OLD.message_id")))
                   << QStringLiteral("CREATE TEMP TRIGGER index_%1_delete AFTER DELETE ON main.%1 BEGIN %2 END")
                          .arg(name, markPending(QStringLiteral("OLD.message_id")));
    }
    return statements;
}

Query query(const QString &text, MessageSearchFields fields)
{
    const QString needle = TextFold::fold(text);
    if (needle.isEmpty() || !fields.any())
        return {};
    const QString order = QStringLiteral(" ORDER BY m.date_sent, m.id");
    if (needle.toUcs4().size() < kShortestIndexed || needle.contains(kValueSeparator)) {
        return {QStringLiteral("SELECT m.id FROM message m, (SELECT ? AS n) q WHERE ") + scanClauses(fields) + order,
                {needle}};
    }
    QStringList textColumns;
    if (fields.subject)
        textColumns << QStringLiteral("subject");
    if (fields.body)
        textColumns << QStringLiteral("body") << QStringLiteral("html");
    QStringList peopleColumns;
    if (fields.sender)
        peopleColumns << QStringLiteral("sender");
    if (fields.recipients)
        peopleColumns << QStringLiteral("recipients");
    // The column lists are fixed names; the needle is a bound FTS5 string.
    QStringList sources;
    QVariantList binds;
    const auto match = [&](const char *table, const QStringList &columns) {
        if (columns.isEmpty())
            return;
        sources << QStringLiteral("SELECT rowid FROM %1 WHERE %1 MATCH ?").arg(QLatin1String(table));
        binds << QStringLiteral("{%1} : %2").arg(columns.join(u' '), ftsPhrase(needle));
    };
    match("message_text", textColumns);
    match("message_people", peopleColumns);
    // The entries of a message still to be indexed may be missing or out of
    // date, and a message of very long text has none of its text: such a
    // message is scanned instead.
    binds << needle;
    return {QStringLiteral("SELECT m.id FROM message m WHERE m.id IN (%1 EXCEPT SELECT message_id FROM index_pending) "
                           "OR m.id IN (SELECT p.message_id FROM (SELECT message_id FROM index_pending UNION "
                           "SELECT message_id FROM index_scanned) p JOIN message m ON m.id = p.message_id, "
                           "(SELECT ? AS n) q WHERE %2)")
                    .arg(sources.join(QLatin1String(" UNION ")), scanClauses(fields))
                + order,
            binds};
}

} // namespace MessageIndex
