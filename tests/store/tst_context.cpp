/*
 * Runs the store's Context against a real SQLite file that each test creates in its own Folder.
 * The tests cover column defaults, fetches that see unsaved inserts, rollback of relationship
 * edits, and what a second raw reader sees after a save. They also cover id growth across
 * rollbacks and restarts, inserts by column set, URI resolution, handle equality, cascade deletes
 * and a file that reaches its page limit. Each test works through store->context() and checks
 * results through typed handles, the didSave and didRollback signals, or direct SQL on the only
 * open connection. A restart is done by resetting the store pointer and opening the same folder
 * again.
 */
#include "StoreTestKit.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

using namespace StoreTestKit;

namespace {

// The one store's connection.
QSqlDatabase storeConnection()
{
    // The store's connection is used only when exactly one connection is open; with none or
    // several, an invalid QSqlDatabase comes back and the queries below fail instead of reaching
    // another database. The false argument keeps database() from opening a closed connection.
    const QStringList names = QSqlDatabase::connectionNames();
    return names.size() == 1 ? QSqlDatabase::database(names.first(), false) : QSqlDatabase();
}

// The pages the store's file holds; -1 when that cannot be read.
int storePageCount()
{
    QSqlQuery count(storeConnection());
    // Both exec and next must succeed before the value is read; && binds tighter than ?:, so any
    // failure gives -1, which callers check before using the count.
    return count.exec(QStringLiteral("PRAGMA page_count")) && count.next() ? count.value(0).toInt() : -1;
}

// Makes SQLite find the store full once its file holds that many pages.
bool limitStorePages(int pages)
{
    return QSqlQuery(storeConnection()).exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages));
}

} // namespace

// Each slot builds its own Folder and store, so no state carries from one test to the next.
class ContextTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newObjectsReadTheirDefaults()
    {
        Folder folder;
        auto store = folder.open();
        Context &context = store->context();
        // A row inserted with no values must read its defaults: 0 for status and priority, -1 for
        // fileNum, and no value (not 0 or empty) for the optional fields.
        const Message_qPort message = context.insert<Message_qPort>();
        QVERIFY(message.isValid());
        QCOMPARE(message.status(), 0);
        QCOMPARE(message.priority(), 0);
        QCOMPARE(message.fileNum(), -1);
        QVERIFY(!message.useHTML().has_value());
        QVERIFY(!message.messageSize().has_value());
        QVERIFY(!message.dateSent().isValid());
        QVERIFY(message.subjectLine().isNull());
        QVERIFY(message.mailbox().isNull());
        // The bcc flag of a new cc recipient reads false.
        QVERIFY(!context.insert<ccAddressee>().isBCCAddress());

        // A value set and then cleared reads as none again, not as 0.
        QVERIFY(message.setUseHTML(false));
        QCOMPARE(message.useHTML(), std::optional<bool>(false));
        QVERIFY(message.setUseHTML(std::nullopt));
        QVERIFY(!message.useHTML().has_value());

        // The value has both milliseconds and a UTC zone, so the round trip checks that sub-second
        // precision survives storage.
        const QDateTime sent = QDateTime::fromString(QStringLiteral("2024-03-01T10:20:30.250Z"), Qt::ISODateWithMs);
        QVERIFY(message.setDateSent(sent));
        QCOMPARE(message.dateSent(), sent);
    }

    void fetchesSeeUnsavedChanges()
    {
        Folder folder;
        auto store = folder.open();
        Context &context = store->context();
        const Mail account = makeAccount(context);
        // Saving the account first leaves only the stub below unsaved when the fetches run.
        QVERIFY(context.save());

        const Mailbox bigMail = account.mailboxAtIndex(Mailbox::BigMail);
        const Message_qPort stub = context.insert<Message_qPort>();
        stub.setXID(QStringLiteral("A1B2"));
        // Status 1 in the big mail folder is counted by unreadCount before any save, so fetches
        // must read the transaction's own uncommitted rows.
        stub.setStatus(1);
        stub.setMailbox(bigMail);
        QVERIFY(context.hasChanges());
        QCOMPARE(Message_qPort::withXID(context, QStringLiteral("A1B2")), QList<Message_qPort>{stub});
        QCOMPARE(bigMail.unreadCount(), std::optional<int>(1));
        QCOMPARE(bigMail.messages(), QList<Message_qPort>{stub});

        // After the delete the handle is invalid, the xid lookup and the count no longer see it,
        // its getters return defaults and its setters refuse with false.
        QVERIFY(context.deleteObject(stub));
        QVERIFY(!stub.isValid());
        QVERIFY(Message_qPort::withXID(context, QStringLiteral("A1B2")).isEmpty());
        QCOMPARE(bigMail.unreadCount(), std::optional<int>(0));
        QCOMPARE(stub.status(), 0);
        QVERIFY(!stub.setStatus(2));
    }

    void rollbackUndoesRelationshipChanges()
    {
        Folder folder;
        auto store = folder.open();
        Context &context = store->context();
        const Mail account = makeAccount(context);
        const Mailbox drafts = account.mailboxAtIndex(Mailbox::Drafts);
        const Mailbox trash = account.mailboxAtIndex(Mailbox::Trash);
        const attachmentFolder files = context.insert<attachmentFolder>();
        QVERIFY(files.setFilePath(folder.support() + QStringLiteral("/F00D")));
        const attachment first = context.insert<attachment>();
        first.setName(QStringLiteral("a.pdf"));
        first.setFolder(files);
        const attachment second = context.insert<attachment>();
        second.setName(QStringLiteral("b.jpg"));
        second.setFolder(files);
        const Message_qPort draft = context.insert<Message_qPort>();
        draft.setMailbox(drafts);
        draft.setTheAttachmentFolder(files);
        const addressee to = context.insert<addressee>();
        to.setEmailAddress(QStringLiteral("bob@example.net"));
        to.setMessage(draft);
        const fromAddress sender = context.insert<fromAddress>();
        draft.setFromAddressee(sender);
        // Everything built so far is committed, which gives rollback a saved state to return to.
        QVERIFY(context.save());
        QVERIFY(!context.hasChanges());

        // What a compose screen does before its Cancel.
        QVERIFY(first.setFolder(attachmentFolder()));
        QVERIFY(draft.setMailbox(trash));
        QVERIFY(draft.setTheAttachmentFolder(attachmentFolder()));
        const addressee added = context.insert<addressee>();
        QVERIFY(added.setMessage(draft));
        QVERIFY(context.deleteObject(sender));
        QVERIFY(draft.fromAddressee().isNull());
        // The folder's attachment list already reflects the cleared link before any rollback.
        QCOMPARE(files.attachments(), QList<attachment>{second});

        // The spies are attached just before rollback, so they count only its signals.
        QSignalSpy rolledBack(&context, &Context::didRollback);
        QSignalSpy saved(&context, &Context::didSave);
        // Rollback must emit didRollback exactly once and never didSave.
        QVERIFY(context.rollback());
        QCOMPARE(rolledBack.count(), 1);
        QCOMPARE(saved.count(), 0);
        QVERIFY(!context.hasChanges());

        // Every relationship returns to its saved state: the deleted sender is valid again, and
        // the addressee inserted after the save is gone.
        QCOMPARE(files.attachments(), (QList<attachment>{first, second}));
        QCOMPARE(first.folder(), files);
        QCOMPARE(draft.mailbox(), drafts);
        QCOMPARE(draft.theAttachmentFolder(), files);
        QCOMPARE(draft.addresses(), QList<addressee>{to});
        QCOMPARE(draft.fromAddressee(), sender);
        QVERIFY(sender.isValid());
        QVERIFY(!added.isValid());
        // An empty trash shows the folder move was undone on both sides of the link.
        QVERIFY(trash.messages().isEmpty());
    }

    void saveCommitsForOtherReadersAndSignals()
    {
        Folder folder;
        auto store = folder.open();
        Context &context = store->context();
        QSignalSpy saved(&context, &Context::didSave);
        makeAccount(context);
        // A separate raw connection sees only committed rows, so it counts 0 mailboxes before the
        // save and the account's 6 after it.
        RawSqlite reader(folder.storePath());
        QCOMPARE(reader.integer("SELECT count(*) FROM mailbox"), 0);
        QVERIFY(context.save());
        QCOMPARE(saved.count(), 1);
        QCOMPARE(reader.integer("SELECT count(*) FROM mailbox"), 6);

        // Nothing to save: success, and no notification.
        QVERIFY(context.save());
        QCOMPARE(saved.count(), 1);

        // A change that was never saved is gone after a restart.
        Mail::first(context).setName(QStringLiteral("Unsaved"));
        store.reset();
        store = folder.open();
        QCOMPARE(Mail::first(store->context()).name(), QStringLiteral("Ann Sailor"));
    }

    void idsAreNeverReusedInARun()
    {
        Folder folder;
        auto store = folder.open();
        Context &context = store->context();
        const Message_qPort kept = context.insert<Message_qPort>();
        QVERIFY(context.save());
        // This insert is rolled back, but its id stays used.
        const Message_qPort dropped = context.insert<Message_qPort>();
        const QString droppedUri = dropped.uri();
        QVERIFY(context.rollback());
        const Message_qPort next = context.insert<Message_qPort>();
        // The next insert gets a higher id than the rolled-back one, so a stale URI can never
        // point at a new row.
        QVERIFY(next.id() > dropped.id());
        // A worker that kept the rolled-back message's identifier finds nothing.
        QVERIFY(context.objectWithURI<Message_qPort>(droppedUri).isNull());
        QVERIFY(context.save());

        // After a restart, ids keep rising past every id handed out in the previous run.
        store.reset();
        store = folder.open();
        const Message_qPort afterRestart = store->context().insert<Message_qPort>();
        QVERIFY(afterRestart.id() > next.id());
        QVERIFY(afterRestart.id() > kept.id());
    }

    void insertsOfDifferentColumnSetsKeepTheirValues()
    {
        // Each set of columns has a statement of its own, kept for the next
        // insert: sets that share columns, name them in another order or come
        // again later must each put every value into its own column.
        Folder folder;
        auto store = folder.open();
        Context &context = store->context();
        // Each case pairs the values given with the expected quote() text of five columns read
        // back, in the order the trailing comment names.
        struct Case
        {
            ColumnValues values;
            const char *stored; // subject_line, status, xid, message_size, priority
        };
        // message_size 5000000000 checks values past 32 bits; true for priority is stored as 1;
        // nullableText(QString()) stores NULL while an empty QString stores ''; the A2 and B2 rows
        // repeat the first two column sets so their kept statements are used again.
        const Case cases[] = {
            {{{"subject_line", QStringLiteral("A")}, {"status", 2}}, "'A',2,NULL,NULL,0"},
            {{{"status", 3}, {"subject_line", QStringLiteral("B")}}, "'B',3,NULL,NULL,0"},
            {{{"subject_line", QStringLiteral("C")}}, "'C',0,NULL,NULL,0"},
            {{{"xid", QStringLiteral("X1")}, {"message_size", qint64(5000000000)}, {"status", 1}},
             "NULL,1,'X1',5000000000,0"},
            {{{"message_size", 7}, {"xid", QStringLiteral("X2")}, {"priority", 4}, {"subject_line", nullableText(QString())}},
             "NULL,0,'X2',7,4"},
            {{{"subject_line", QStringLiteral("")}, {"priority", true}}, "'',0,NULL,NULL,1"},
            {{{"subject_line", QStringLiteral("A2")}, {"status", 5}}, "'A2',5,NULL,NULL,0"},
            {{{"status", 6}, {"subject_line", QStringLiteral("B2")}}, "'B2',6,NULL,NULL,0"},
            {{{"subject_line", QStringLiteral("\u00e9t\u00e9 \u2603")}}, "'\u00e9t\u00e9 \u2603',0,NULL,NULL,0"},
        };
        QList<Message_qPort> made;
        for (const Case &c : cases) {
            made << context.insert<Message_qPort>(c.values);
            // lastError is printed on failure to show why a case was refused.
            QVERIFY2(!made.last().isNull(), qPrintable(context.lastError()));
        }
        // The read goes through the store's own connection, so the unsaved inserts are visible.
        QSqlQuery read(QSqlDatabase::database(QSqlDatabase::connectionNames().first(), false));
        // quote() writes NULL as NULL and text in single quotes, so the comparison tells NULL from
        // empty text and numbers from text.
        QVERIFY(read.prepare(QStringLiteral("SELECT quote(subject_line) || ',' || quote(status) || ',' || quote(xid) "
                                            "|| ',' || quote(message_size) || ',' || quote(priority) "
                                            "FROM message WHERE id = ?")));
        for (qsizetype i = 0; i < made.size(); ++i) {
            read.bindValue(0, made.at(i).id());
            QVERIFY(read.exec() && read.next());
            QCOMPARE(read.value(0).toString(), QString::fromUtf8(cases[i].stored));
        }

        // A column the table lacks, the id, or a column named twice is refused,
        // and the statements kept go on working.
        const ColumnValues refused[] = {
            {{"status", 1}, {"no_such_column", 1}},
            {{"id", 99}},
            {{"status", 1}, {"subject_line", QStringLiteral("D")}, {"status", 2}},
        };
        // Each refused set must give a null handle and set lastError.
        for (const ColumnValues &values : refused) {
            QVERIFY(context.insert<Message_qPort>(values).isNull());
            QVERIFY(!context.lastError().isEmpty());
        }
        // A fresh column order after the refusals must still put each value in its own column.
        const Message_qPort after = context.insert<Message_qPort>({{"status", 7}, {"subject_line", QStringLiteral("E")}});
        QCOMPARE(after.subjectLine(), QStringLiteral("E"));
        QCOMPARE(after.status(), 7);
        // Rollback removes every row inserted above, including those made through kept statements.
        QVERIFY(context.rollback());
        QVERIFY(!made.first().isValid());
        QVERIFY(!after.isValid());
    }

    void objectIdentifiersResolve()
    {
        Folder folder;
        auto store = folder.open();
        Context &context = store->context();
        const Mail account = makeAccount(context);
        const Message_qPort message = context.insert<Message_qPort>();
        QCOMPARE(message.uri(), QStringLiteral("x-qport://Message/%1").arg(message.id()));
        QCOMPARE(account.uri(), QStringLiteral("x-qport://Mail/%1").arg(account.id()));
        QCOMPARE(context.objectWithURI<Message_qPort>(message.uri()), message);
        QCOMPARE(context.objectWithURI<Mail>(account.uri()), account);

        // The entity must match, and the text must be exactly ours.
        QVERIFY(context.objectWithURI<Mailbox>(message.uri()).isNull());
        const QString base = QStringLiteral("x-qport://Message/");
        // Rejected in turn: no id, a negative id, trailing text, a leading space, an id with no
        // row, a lowercase entity, another scheme and the null string.
        for (const QString &bad : {base, base + QStringLiteral("-1"), base + QStringLiteral("1x"),
                                   base + QStringLiteral(" 1"), base + QStringLiteral("99999"),
                                   QStringLiteral("x-qport://message/%1").arg(message.id()),
                                   QStringLiteral("other://Message/%1").arg(message.id()), QString()})
            QVERIFY2(context.objectWithURI<Message_qPort>(bad).isNull(), qPrintable(bad));

        // Once the row is deleted, its URI resolves to null.
        QVERIFY(context.deleteObject(message));
        QVERIFY(context.objectWithURI<Message_qPort>(message.uri()).isNull());
    }

    void handlesCompareByEntityAndId()
    {
        Folder folder;
        auto store = folder.open();
        Context &context = store->context();
        const Mail account = context.insert<Mail>();
        const Mailbox box = context.insert<Mailbox>();
        // Ids are counted per entity, so a Mail and a Mailbox can share one, and equality through
        // the StoreObject base must still tell them apart.
        QCOMPARE(account.id(), box.id());
        QVERIFY(!(static_cast<const StoreObject &>(account) == static_cast<const StoreObject &>(box)));
        // A handle built from the context and an id equals the inserted handle; two default
        // handles compare equal, are null and are not valid.
        QCOMPARE(Mail(&context, account.id()), account);
        QCOMPARE(Mailbox(), Mailbox());
        QVERIFY(Mailbox().isNull());
        QVERIFY(!Mailbox().isValid());
    }

    void deletingAMessageTakesItsRecipientsAlong()
    {
        Folder folder;
        auto store = folder.open();
        Context &context = store->context();
        const Message_qPort message = context.insert<Message_qPort>();
        const addressee to = context.insert<addressee>();
        to.setMessage(message);
        const ccAddressee cc = context.insert<ccAddressee>();
        cc.setMessage(message);
        const fromAddress from = context.insert<fromAddress>();
        from.setMessage(message);
        const header line = context.insert<header>();
        line.setMessage(message);
        QCOMPARE(message.fromAddressee(), from);
        // Deleting the message must also delete every recipient kind and header row linked to it.
        QVERIFY(context.deleteObject(message));
        QVERIFY(!to.isValid());
        QVERIFY(!cc.isValid());
        QVERIFY(!from.isValid());
        QVERIFY(!line.isValid());
    }

    void aWriteThatSQLiteAbandonsIsReported()
    {
        // Fill the file to its page limit mid-transaction: whatever SQLite
        // then does with the transaction, the context must say the same.
        Folder folder;
        auto store = folder.open();
        Context &context = store->context();
        makeAccount(context);
        QVERIFY(context.save());
        // With the account saved, the file is capped at 40 pages so the loop below runs out of
        // room.
        QVERIFY(limitStorePages(40));
        QSignalSpy rolledBack(&context, &Context::didRollback);
        const Message_qPort first = context.insert<Message_qPort>();
        QVERIFY(first.isValid());
        bool failed = false;
        // Each 4000-character body adds pages; the loop makes at most 200 tries and stops at the
        // first failed insert or set.
        for (int i = 0; i < 200 && !failed; ++i) {
            const Message_qPort message = context.insert<Message_qPort>();
            failed = message.isNull() || !message.setMessageBody(QString(4000, QLatin1Char('x')));
        }
        QVERIFY(failed);
        QVERIFY(!context.lastError().isEmpty());
        // SQLite may either fail only the statement or abandon the whole transaction. If changes
        // are still pending, there must be no rollback signal and the first message must survive;
        // otherwise there must be one didRollback and the first message must be gone.
        if (context.hasChanges()) {
            QCOMPARE(rolledBack.count(), 0);
            QVERIFY(first.isValid());
        } else {
            QCOMPARE(rolledBack.count(), 1);
            QVERIFY(!first.isValid());
        }
        // Either way an explicit rollback succeeds, and the saved account is intact.
        QVERIFY(context.rollback());
        QCOMPARE(Mail::first(context).name(), QStringLiteral("Ann Sailor"));
    }

    // The search index takes in saved messages later, in steps of their own:
    // a step that finds no room for their entries fails alone, the messages
    // stay saved, and a search still finds them.
    void anIndexStepWithoutRoomLosesNothing()
    {
        Folder folder;
        auto store = folder.open();
        Context &context = store->context();
        makeAccount(context);
        QVERIFY(context.save());
        // Room for the messages, not for the trigrams of their text.
        QVERIFY(storePageCount() > 0);
        // The page count is first checked to be positive, so a -1 cannot set a cap below the
        // file's size.
        QVERIFY(limitStorePages(storePageCount() + 40));
        // The fixed seed makes the random bodies the same on every run.
        QRandomGenerator random(7);
        QString first;
        for (int i = 0; i < 5; ++i) {
            QString text;
            for (int c = 0; c < 4000; ++c)
                text += QChar(u'a' + random.bounded(26));
            QVERIFY(!context.insert<Message_qPort>({{"message_body", text}}).isNull());
            // The first body is kept so a 12-character slice of it can be searched later.
            if (first.isEmpty())
                first = text;
        }
        QVERIFY(context.save());
        // indexChanges returns -1 when the index step fails, lastErrorIsFull says it failed for
        // lack of room, and no unsaved change is left behind.
        QCOMPARE(context.indexChanges(10), -1);
        QVERIFY(context.lastErrorIsFull());
        QVERIFY(!context.anyUnsavedChanges());
        QSqlQuery count(storeConnection());
        QVERIFY(count.exec(QStringLiteral("SELECT count(*) FROM message")) && count.next());
        QCOMPARE(count.value(0).toInt(), 5);
        // A slice from the middle of the first body must match exactly one message.
        QCOMPARE(Message_qPort::search(context, first.mid(1000, 12)).size(), 1);
        QCOMPARE(Mail::first(context).name(), QStringLiteral("Ann Sailor"));
    }
};

// Runs the tests with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(ContextTest)
#include "tst_context.moc"
