#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

// Which fields a message search looks at.
struct MessageSearchFields
{
    bool subject = true;    // subjectLine
    bool recipients = true; // name and emailAddress of To, Cc and Bcc entries
    bool sender = true;     // name and emailAddress of the fromAddress
    bool body = true;       // messageBody and messageBodyHTML

    bool any() const { return subject || recipients || sender || body; }
};

// The search index over the mail store: the folded text (TextFold) of every
// message in two FTS5 tables with the trigram tokenizer, so that "contains,
// ignoring case and accents" is answered from the index instead of folding
// every message at every keystroke. message_text holds a message's subject,
// body and HTML page; message_people its sender and its recipients. Both are
// keyed by the message's row id.
//
// The index follows the messages through triggers on the connection that
// writes them, so every insert, change, delete, rollback and the undoing of a
// crashed run's changes keep it in step, inside the same transactions (at
// their commit, see flushScript()).
namespace MessageIndex {

// The statements that make the index and fill it from the messages already
// stored (qp_fold must be registered on the connection).
QStringList createScript();

// The triggers that keep the index in step. Like the unit journal's, they
// live in the connection's temporary schema: another program may change the
// file without knowing qp_fold.
QStringList triggers();

// The statements that index afresh the messages whose text or people changed
// since they last ran. The triggers only mark a changed message: a message's
// people come in one row at a time, and FTS5 writes a segment of the index at
// every statement that changes it (see MessageIndex.cpp). These run before
// every commit and before a search on the writing connection, inside its
// transaction.
QStringList flushScript();

// The statements that merge the index into one segment each. The index keeps
// a changed message's old text in its segments until they are merged, so a
// change that took a secret out of a message is followed by these.
QStringList mergeScript();

// The query that lists the ids of the messages of which one of the chosen
// fields contains text, each once, by dateSent ascending (undated first, the
// row id breaking ties), with the values to bind in order. Empty when nothing
// can match (no field chosen, nothing left of the text once folded).
struct Query
{
    QString sql;
    QVariantList binds;
    bool isEmpty() const { return sql.isEmpty(); }
};
Query query(const QString &text, MessageSearchFields fields);

} // namespace MessageIndex
