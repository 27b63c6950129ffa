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
// Triggers on the connection that writes the messages note every message
// whose text or people change in "index_pending", inside the same
// transaction, so that every insert, change, delete, rollback and the undoing
// of a crashed run's changes is noted. The entries of the noted messages are
// made afresh later, a few at a time (indexScript()), when the store is idle:
// an import that brings thousands of messages is not held up by indexing
// them. Until then a search scans the noted messages instead of trusting
// their entries, so it finds exactly what it would with the index complete.
namespace MessageIndex {

// The statements that make the index and fill it from the messages already
// stored (qp_fold must be registered on the connection).
QStringList createScript();

// The statements that make the list of messages to index afresh.
QStringList pendingScript();

// The statements that make the list of messages whose text is too long to
// index in a step: searches scan their text.
QStringList longTextScript();

// The triggers that note the changed messages, and the list of messages a
// step of indexScript() takes. Like the unit journal's, they live in the
// connection's temporary schema: another program may change the file without
// knowing qp_fold.
QStringList triggers();

// The statements that index afresh up to the given number of the noted
// messages, lowest row id first, fewer when their text is long, and strike
// them from the list; inside one transaction.
QStringList indexScript(int messages);

// The statement that counts the noted messages.
QString pendingCount();

// The statement that counts the noted messages no further than the number
// bound to it: one seek and that many rows, however long the list.
QString pendingCountUpTo();

// The statements that hand the merging of the index's segments over to
// mergeStepScript(): left to FTS5, a commit that writes a segment also merges
// in proportion to the index's size, and the catch-up's steps grow with it.
QStringList mergeSettingsScript();

// The statements that merge at most about the given number of pages of each
// index's segments, each in one statement, continuing the merges under way.
// Each changes more than one row only when it merged something.
QStringList mergeStepScript(int pages);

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
