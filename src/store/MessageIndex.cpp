#include "MessageIndex.h"

#include "TextFold.h"

namespace MessageIndex {

namespace {

// Trigrams: a needle of fewer characters has none to look up.
constexpr qsizetype kShortestIndexed = 3;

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

// The two indexes, each with the temporary table of the messages whose
// entries are out of date: a change only marks the message, and the entry is
// made afresh once, before the commit (see flushScript()).
struct IndexedValues
{
    QLatin1String table;
    QLatin1String pending;
    QLatin1String columns;
    QString values; // of the message m
};

IndexedValues textIndex()
{
    return {QLatin1String("message_text"), QLatin1String("index_text_pending"), QLatin1String("subject, body, html"),
            QStringLiteral("qp_fold(m.subject_line), qp_fold(m.message_body), qp_fold(m.message_body_html)")};
}

IndexedValues peopleIndex()
{
    return {QLatin1String("message_people"), QLatin1String("index_people_pending"), QLatin1String("sender, recipients"),
            senderOf(QStringLiteral("m.id")) + QStringLiteral(", ") + recipientsOf(QStringLiteral("m.id"))};
}

// The statement that marks the message messageId (an expression) as changed
// in index.
QString mark(const IndexedValues &index, const QString &messageId)
{
    return QStringLiteral("INSERT OR IGNORE INTO %1 (message_id) VALUES (%2);").arg(index.pending, messageId);
}

QString ftsPhrase(const QString &needle)
{
    QString quoted = needle;
    quoted.replace(u'"', QLatin1String("\"\""));
    return u'"' + quoted + u'"';
}

// The fields' clauses of the scan, which folds every stored value: for
// needles the index cannot answer.
Query scan(const QString &needle, MessageSearchFields fields)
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
    return {QStringLiteral("SELECT m.id FROM message m, (SELECT ? AS n) q WHERE %1 ORDER BY m.date_sent, m.id")
                .arg(clauses.join(QLatin1String(" OR "))),
            {needle}};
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

QStringList mergeScript()
{
    return {
        QStringLiteral("INSERT INTO message_text (message_text) VALUES ('optimize')"),
        QStringLiteral("INSERT INTO message_people (message_people) VALUES ('optimize')"),
    };
}

// FTS5 writes what it holds in memory to disk as a new segment of the index
// at the start and at the end of every statement that runs inside a
// transaction with a savepoint of its own (any insert that fires a trigger),
// and whenever it is handed a row id no greater than the last. Indexing each
// message as it is inserted would therefore write a segment per message and
// merge them, more as the index grows. The changed messages are indexed
// instead by one statement per index, in row id order: a segment per commit.
QStringList flushScript()
{
    QStringList statements;
    for (const IndexedValues &index : {textIndex(), peopleIndex()}) {
        statements << QStringLiteral("DELETE FROM %1 WHERE rowid IN (SELECT message_id FROM %2)")
                          .arg(index.table, index.pending)
                   << QStringLiteral("INSERT INTO %1 (rowid, %2) SELECT m.id, %3 FROM %4 p "
                                     "JOIN main.message m ON m.id = p.message_id ORDER BY p.message_id")
                          .arg(index.table, index.columns, index.values, index.pending)
                   << QStringLiteral("DELETE FROM %1").arg(index.pending);
    }
    return statements;
}

QStringList triggers()
{
    const IndexedValues text = textIndex();
    const IndexedValues people = peopleIndex();
    QStringList statements;
    for (const IndexedValues &index : {text, people})
        statements << QStringLiteral("CREATE TEMP TABLE %1 (message_id INTEGER PRIMARY KEY)").arg(index.pending);
    statements
        << QStringLiteral("CREATE TEMP TRIGGER index_message_insert AFTER INSERT ON main.message BEGIN %1 %2 END")
               .arg(mark(text, QStringLiteral("NEW.id")), mark(people, QStringLiteral("NEW.id")))
        // A move or a change of status leaves the text as it is.
        << QStringLiteral("CREATE TEMP TRIGGER index_message_text AFTER UPDATE OF subject_line, message_body, "
                          "message_body_html ON main.message BEGIN %1 END")
               .arg(mark(text, QStringLiteral("NEW.id")))
        << QStringLiteral("CREATE TEMP TRIGGER index_message_delete AFTER DELETE ON main.message BEGIN %1 %2 END")
               .arg(mark(text, QStringLiteral("OLD.id")), mark(people, QStringLiteral("OLD.id")));
    for (const char *table : {"from_address", "addressee", "cc_addressee"}) {
        const QString name = QLatin1String(table);
        statements << QStringLiteral("CREATE TEMP TRIGGER index_%1_insert AFTER INSERT ON main.%1 BEGIN %2 END")
                          .arg(name, mark(people, QStringLiteral("NEW.message_id")))
                   << QStringLiteral("CREATE TEMP TRIGGER index_%1_update AFTER UPDATE OF message_id, name, "
                                     "email_address ON main.%1 BEGIN %2 %3 END")
                          .arg(name, mark(people, QStringLiteral("NEW.message_id")),
                               mark(people, QStringLiteral("OLD.message_id")))
                   << QStringLiteral("CREATE TEMP TRIGGER index_%1_delete AFTER DELETE ON main.%1 BEGIN %2 END")
                          .arg(name, mark(people, QStringLiteral("OLD.message_id")));
    }
    return statements;
}

Query query(const QString &text, MessageSearchFields fields)
{
    const QString needle = TextFold::fold(text);
    if (needle.isEmpty() || !fields.any())
        return {};
    if (needle.toUcs4().size() < kShortestIndexed || needle.contains(kValueSeparator))
        return scan(needle, fields);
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
    return {QStringLiteral("SELECT m.id FROM message m WHERE m.id IN (%1) ORDER BY m.date_sent, m.id")
                .arg(sources.join(QLatin1String(" UNION ALL "))),
            binds};
}

} // namespace MessageIndex
