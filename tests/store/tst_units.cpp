#include "StoreTestKit.h"

#include "platform/SecretStore.h"
#include "store/FolderRows.h"
#include "store/MailStore.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

#include <optional>

using namespace StoreTestKit;

namespace {

// One party that changes the store: the main context or a unit of work. Each
// write adds a message of its own to the Inbox and sets one column of the
// shared message, a column no other party touches.
struct Party
{
    QString name;
    Context *context = nullptr;
    int writes = 0;

    bool write(const Message_qPort &shared)
    {
        ++writes;
        const Mailbox inbox = Mail::first(*context).mailboxAtIndex(Mailbox::Inbox);
        const auto own = context->insert<Message_qPort>();
        const auto to = context->insert<addressee>();
        const Message_qPort mine = context->adopt(shared);
        const bool columnSet = name == QLatin1String("A")   ? mine.setSubjectLine(QStringLiteral("A%1").arg(writes))
                               : name == QLatin1String("B") ? mine.setFileNum(writes)
                                                            : mine.setPriority(writes);
        return own.setXID(name) && own.setMailbox(inbox) && to.setMessage(own) && columnSet;
    }

    // Whether this party's changes are in the store as context sees it.
    std::optional<bool> isPresent(Context &reader, qint64 sharedId) const
    {
        const int own = int(Message_qPort::withXID(reader, name).size());
        const Message_qPort seen(&reader, sharedId);
        const bool columnSet = name == QLatin1String("A")   ? seen.subjectLine() != QLatin1String("shared")
                               : name == QLatin1String("B") ? seen.fileNum() != -1
                                                            : seen.priority() != 0;
        if (own == 0 && !columnSet)
            return false;
        if (own == writes && columnSet)
            return true;
        return std::nullopt; // half there
    }
};

} // namespace

class UnitsOfWorkTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Events: a and b write through units A and B, m through the main
    // context; A, B, M save; x, y, z roll back A, B and the main context.
    // Outcome per party: "saved", "undone" or "unsaved" (seen now, gone after
    // a restart).
    void interleavedUnitsKeepToThemselves_data()
    {
        QTest::addColumn<QString>("events");
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QString>("m");
        QTest::newRow("A commits, then B rolls back") << "abAy" << "saved" << "undone" << "";
        QTest::newRow("B rolls back, then A commits") << "abyA" << "saved" << "undone" << "";
        QTest::newRow("A rolls back, B commits") << "abxB" << "undone" << "saved" << "";
        QTest::newRow("A rolls back, B stays open") << "abx" << "undone" << "unsaved" << "";
        QTest::newRow("A commits, B stays open") << "abA" << "saved" << "unsaved" << "";
        QTest::newRow("B began first, A commits, B rolls back") << "baAy" << "saved" << "undone" << "";
        QTest::newRow("writes interleaved, A commits, B rolls back") << "ababAy" << "saved" << "undone" << "";
        QTest::newRow("both commit") << "abBA" << "saved" << "saved" << "";
        QTest::newRow("both roll back") << "abyx" << "undone" << "undone" << "";
        QTest::newRow("A commits twice, second time after B rolled back") << "abAyaA" << "saved" << "undone" << "";
        QTest::newRow("main context unsaved while A commits") << "maA" << "saved" << "" << "unsaved";
        QTest::newRow("main context rolls back, A stays open") << "amz" << "unsaved" << "" << "undone";
        QTest::newRow("main context saves, A rolls back") << "amMx" << "undone" << "" << "saved";
        QTest::newRow("A rolls back, main context saves") << "amxM" << "undone" << "" << "saved";
    }

    void interleavedUnitsKeepToThemselves()
    {
        QFETCH(QString, events);
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(QString, m);

        Folder folder;
        auto store = folder.open();
        Context &context = store->context();
        makeAccount(context);
        auto shared = context.insert<Message_qPort>();
        QVERIFY(shared.setSubjectLine(QStringLiteral("shared")));
        QVERIFY(context.save());

        auto unitA = std::make_unique<UnitOfWork>(context);
        auto unitB = std::make_unique<UnitOfWork>(context);
        Party parties[] = {{QStringLiteral("A"), unitA.get()}, {QStringLiteral("B"), unitB.get()},
                           {QStringLiteral("M"), &context}};
        const QString expected[] = {a, b, m};
        for (const QChar event : events) {
            const int party = QStringLiteral("abm").indexOf(event.toLower());
            const int ending = QStringLiteral("xyz").indexOf(event);
            if (event.isLower() && party >= 0)
                QVERIFY(parties[party].write(shared));
            else if (ending >= 0)
                QVERIFY(parties[ending].context->rollback());
            else
                QVERIFY(parties[party].context->save());
        }

        for (int p = 0; p < 3; ++p) {
            if (expected[p].isEmpty())
                continue;
            const std::optional<bool> present = parties[p].isPresent(context, shared.id());
            QVERIFY2(present.has_value(), qPrintable(parties[p].name + QStringLiteral(" is half there")));
            QCOMPARE(*present, expected[p] != QLatin1String("undone"));
            QCOMPARE(parties[p].context->hasChanges(), expected[p] == QLatin1String("unsaved"));
        }

        // A restart keeps exactly what was saved, also when units were still
        // open as the store closed (as after a crash).
        store.reset();
        unitA.reset();
        unitB.reset();
        store = folder.open();
        QCOMPARE(store->status(), Store::Status::Open);
        for (int p = 0; p < 3; ++p) {
            if (expected[p].isEmpty())
                continue;
            const std::optional<bool> present = parties[p].isPresent(store->context(), shared.id());
            QVERIFY2(present.has_value(), qPrintable(parties[p].name + QStringLiteral(" is half there after a restart")));
            QCOMPARE(*present, expected[p] == QLatin1String("saved"));
        }
        RawSqlite reader(folder.storePath());
        QCOMPARE(reader.integer("SELECT count(*) FROM unit_journal"), 0);
    }

    // Two units change the same value in turn.
    void aValueChangedByTwoUnits_data()
    {
        QTest::addColumn<QString>("events");
        QTest::addColumn<int>("now");
        QTest::addColumn<int>("afterRestart");
        // A sets 1, B sets 2 (a, b); A, B commit; x, y roll back. The value was 0.
        QTest::newRow("A rolls back: B's later value stands") << "abx" << 2 << 0;
        QTest::newRow("B rolls back: A's value is back") << "aby" << 1 << 0;
        QTest::newRow("A rolls back, then B: the value from before both") << "abxy" << 0 << 0;
        QTest::newRow("B rolls back, then A") << "abyx" << 0 << 0;
        QTest::newRow("A rolls back, B commits") << "abxB" << 2 << 2;
        QTest::newRow("A commits, B rolls back: A's saved value is back") << "abAy" << 1 << 1;
        QTest::newRow("B commits, A rolls back: B's value stands") << "abBx" << 2 << 2;
    }

    void aValueChangedByTwoUnits()
    {
        QFETCH(QString, events);
        QFETCH(int, now);
        QFETCH(int, afterRestart);

        Folder folder;
        auto store = folder.open();
        const auto message = store->context().insert<Message_qPort>();
        QVERIFY(store->context().save());
        {
            UnitOfWork unitA(store->context());
            UnitOfWork unitB(store->context());
            UnitOfWork *units[] = {&unitA, &unitB};
            for (const QChar event : events) {
                const int writer = QStringLiteral("ab").indexOf(event);
                const int saver = QStringLiteral("AB").indexOf(event);
                const int ending = QStringLiteral("xy").indexOf(event);
                if (writer >= 0)
                    QVERIFY(units[writer]->adopt(message).setFileNum(writer + 1));
                else if (saver >= 0)
                    QVERIFY(units[saver]->commit());
                else
                    QVERIFY(units[ending]->rollback());
            }
            QCOMPARE(message.fileNum(), now == 0 ? -1 : now);
            store.reset(); // closes with whatever is still open
        }
        store = folder.open();
        QCOMPARE(Message_qPort(&store->context(), message.id()).fileNum(), afterRestart == 0 ? -1 : afterRestart);
    }

    // Each column a change sets is journaled by itself: a change of several
    // at once is undone whole, one beside a long value leaves that value as
    // it was, and a value set to what it was needs no undoing.
    void changesOfSomeColumnsAreUndoneExactly()
    {
        Folder folder;
        auto store = folder.open();
        Context &main = store->context();
        const Mail account = makeAccount(main);
        const Mailbox inbox = account.mailboxAtIndex(Mailbox::Inbox);
        const Mailbox trash = account.mailboxAtIndex(Mailbox::Trash);
        const QString subject = QStringLiteral("Storm warning for the passage ").repeated(40000);
        const auto message = main.insert<Message_qPort>(
            {{"mailbox_id", inbox.id()}, {"status", 1}, {"subject_line", subject}, {"priority", 2}});
        QVERIFY(main.save());

        UnitOfWork unit(main);
        const Message_qPort seen = unit.adopt(message);
        QVERIFY(seen.setStatus(2));
        QVERIFY(seen.setPriority(2));
        QCOMPARE(FolderRows::moveAll(unit.adopt(inbox), unit.adopt(trash), 5), std::optional<int>(1));
        QCOMPARE(message.mailbox().index(), int(Mailbox::Trash));
        QCOMPARE(message.status(), 5);
        QVERIFY(unit.rollback());
        QCOMPARE(message.mailbox().index(), int(Mailbox::Inbox));
        QCOMPARE(message.status(), 1);
        QCOMPARE(message.priority(), 2);
        QCOMPARE(message.subjectLine(), subject);

        QVERIFY(seen.setStatus(2));
        QVERIFY(unit.commit());
        store.reset();
        store = folder.open();
        const Message_qPort reopened(&store->context(), message.id());
        QCOMPARE(reopened.status(), 2);
        QCOMPARE(reopened.mailbox().index(), int(Mailbox::Inbox));
        QCOMPARE(reopened.subjectLine(), subject);
    }

    // A compose screen's Cancel gives the folder back the attachments the
    // editing took off it; an import beside it keeps its unsaved message.
    void rollbackUndoesRelationshipsOfItsUnitOnly()
    {
        Folder folder;
        auto store = folder.open();
        Context &context = store->context();
        const Mail account = makeAccount(context);
        const Mailbox drafts = account.mailboxAtIndex(Mailbox::Drafts);
        const attachmentFolder files = context.insert<attachmentFolder>();
        const attachment file = context.insert<attachment>();
        QVERIFY(file.setName(QStringLiteral("a.pdf")) && file.setFolder(files));
        const auto draft = context.insert<Message_qPort>();
        const auto sender = context.insert<fromAddress>();
        QVERIFY(sender.setName(QStringLiteral("Ann")) && draft.setFromAddressee(sender));
        QVERIFY(draft.setMailbox(drafts) && draft.setTheAttachmentFolder(files));
        QVERIFY(context.save());

        UnitOfWork compose(context);
        UnitOfWork import(context);
        const Message_qPort editing = compose.adopt(draft);
        QVERIFY(compose.adopt(file).setFolder(attachmentFolder()));
        QVERIFY(editing.setTheAttachmentFolder(attachmentFolder()));
        QVERIFY(editing.setMailbox(account.mailboxAtIndex(Mailbox::Outbox)));
        QVERIFY(compose.deleteObject(editing.fromAddressee()));
        const auto received = import.insert<Message_qPort>();
        const auto receivedFrom = import.insert<fromAddress>();
        QVERIFY(received.setFromAddressee(receivedFrom) && received.setMailbox(Mail::first(import).mailboxAtIndex(Mailbox::Inbox)));
        QVERIFY(files.attachments().isEmpty());
        QVERIFY(!sender.isValid());

        QSignalSpy importRolledBack(&import, &Context::didRollback);
        QVERIFY(compose.rollback());
        QCOMPARE(files.attachments(), QList<attachment>{file});
        QCOMPARE(draft.theAttachmentFolder(), files);
        QCOMPARE(draft.mailbox(), drafts);
        QCOMPARE(draft.fromAddressee(), sender);
        QCOMPARE(sender.name(), QStringLiteral("Ann"));
        QVERIFY(!compose.hasChanges());

        QCOMPARE(importRolledBack.count(), 0);
        QVERIFY(import.hasChanges());
        QCOMPARE(received.fromAddressee(), receivedFrom);
        QVERIFY(import.commit());
        store.reset();
        store = folder.open();
        QCOMPARE(Message_qPort(&store->context(), received.id()).fromAddressee().id(), receivedFrom.id());
        QCOMPARE(Message_qPort(&store->context(), draft.id()).fromAddressee().name(), QStringLiteral("Ann"));
    }

    // Rows written whole by one insert are journalled like any other: the
    // unit's rollback takes them away and leaves another unit's alone.
    void rollbackRemovesRowsInsertedWithTheirValues()
    {
        Folder folder;
        auto store = folder.open();
        Context &context = store->context();
        const Mailbox inbox = makeAccount(context).mailboxAtIndex(Mailbox::Inbox);
        QVERIFY(context.save());

        UnitOfWork dropped(context);
        UnitOfWork kept(context);
        const auto message = dropped.insert<Message_qPort>(
            {{"subject_line", QStringLiteral("dropped")}, {"status", 1}, {"mailbox_id", rowIdValue(inbox)}});
        const auto recipient = dropped.insert<addressee>(
            {{"name", QStringLiteral("Bo")}, {"message_id", rowIdValue(message)}});
        const auto other = kept.insert<Message_qPort>({{"subject_line", QStringLiteral("kept")}});
        QVERIFY(message.isValid() && recipient.isValid() && other.isValid());
        QCOMPARE(message.subjectLine(), QStringLiteral("dropped"));
        QCOMPARE(message.mailbox(), inbox);
        QCOMPARE(message.addresses(), QList<addressee>{recipient});
        QCOMPARE(recipient.name(), QStringLiteral("Bo"));

        // A name that is no column of the table is refused before any SQL.
        QVERIFY(dropped.insert<addressee>({{"name) VALUES (1); --", QStringLiteral("x")}}).isNull());
        QVERIFY(!dropped.lastError().isEmpty());

        QVERIFY(dropped.rollback());
        QVERIFY(!message.isValid());
        QVERIFY(!recipient.isValid());
        QVERIFY(other.isValid());
        QVERIFY(kept.commit());
        store.reset();
        store = folder.open();
        QVERIFY(!Message_qPort(&store->context(), message.id()).isValid());
        QVERIFY(!addressee(&store->context(), recipient.id()).isValid());
        QCOMPARE(Message_qPort(&store->context(), other.id()).subjectLine(), QStringLiteral("kept"));
    }

    // Rows inserted one after another are undone together; another unit's
    // change in between, to one of them or beside them, keeps its own order.
    // What a unit saved stays, also where it changed a row of another unit's
    // unsaved run (an import's message the user moved to the Trash): that
    // message stays whole, with its recipient and attachment folder.
    // Events: a and b insert a message (with a recipient and an attachment
    // folder) through units A and B; d has B delete A's second message, m has
    // B move it to the Trash, r has A rename it; A, B save; x, y roll A, B
    // back. Counts are of whole messages; moved ones are in the Trash.
    void runsOfInsertsUndoneWhole_data()
    {
        QTest::addColumn<QString>("events");
        QTest::addColumn<int>("aNow");
        QTest::addColumn<int>("aAfterRestart");
        QTest::addColumn<int>("bAfterRestart");
        QTest::addColumn<int>("movedAfterRestart");
        QTest::newRow("A rolls back a run") << "aaax" << 0 << 0 << 0 << 0;
        QTest::newRow("runs of both, A saves") << "aabaabA" << 4 << 4 << 0 << 0;
        QTest::newRow("runs of both, B saves") << "aabaabB" << 4 << 0 << 2 << 0;
        QTest::newRow("B deletes in A's run, both open") << "aaad" << 2 << 0 << 0 << 0;
        QTest::newRow("B deletes in A's run, A saves") << "aaadA" << 2 << 3 << 0 << 0;
        QTest::newRow("B deletes in A's run and saves") << "aaadB" << 2 << 0 << 0 << 0;
        QTest::newRow("B deletes in A's run, A rolls back, B stays open") << "aaadx" << 0 << 0 << 0 << 0;
        QTest::newRow("B deletes in A's run, A rolls back, then B") << "aaadxy" << 0 << 0 << 0 << 0;
        QTest::newRow("B moves in A's run and saves, A open at the restart") << "aaamB" << 3 << 1 << 0 << 1;
        QTest::newRow("B moves in A's run and saves, A rolls back") << "aaamBx" << 1 << 1 << 0 << 1;
        QTest::newRow("B moves in A's run and saves, then A saves") << "aaamBA" << 3 << 3 << 0 << 1;
        QTest::newRow("runs of both, B moves in A's run and saves") << "aabaamB" << 4 << 1 << 1 << 1;
        QTest::newRow("B moves in A's run, rolls back, A saves") << "aaamyA" << 3 << 3 << 0 << 0;
        QTest::newRow("B's move saved, A renames and rolls back") << "aaamBrx" << 1 << 1 << 0 << 1;
    }

    void runsOfInsertsUndoneWhole()
    {
        QFETCH(QString, events);
        QFETCH(int, aNow);
        QFETCH(int, aAfterRestart);
        QFETCH(int, bAfterRestart);
        QFETCH(int, movedAfterRestart);

        Folder folder;
        auto store = folder.open();
        Context &context = store->context();
        const Mailbox trash = makeAccount(context).mailboxAtIndex(Mailbox::Trash);
        QVERIFY(context.save());
        auto unitA = std::make_unique<UnitOfWork>(context);
        auto unitB = std::make_unique<UnitOfWork>(context);
        QList<Message_qPort> ofA;
        const auto insert = [](UnitOfWork &unit, const QString &xid) {
            const auto files = unit.insert<attachmentFolder>({{"file_path", xid}});
            const auto message = unit.insert<Message_qPort>({{"xid", xid}, {"attachment_folder_id", files.id()}});
            return message.isValid()
                           && unit.insert<addressee>({{"name", xid}, {"message_id", message.id()}}).isValid()
                       ? message
                       : Message_qPort();
        };
        for (const QChar event : events) {
            switch (event.unicode()) {
            case 'a':
                ofA << insert(*unitA, QStringLiteral("A"));
                QVERIFY(ofA.last().isValid());
                break;
            case 'b':
                QVERIFY(insert(*unitB, QStringLiteral("B")).isValid());
                break;
            case 'd':
                QVERIFY(unitB->deleteObject(unitB->adopt(ofA.at(1))));
                break;
            case 'm':
                QVERIFY(unitB->adopt(ofA.at(1)).setMailbox(unitB->adopt(trash)));
                break;
            case 'r':
                QVERIFY(ofA.at(1).setSubjectLine(QStringLiteral("renamed")));
                break;
            case 'A':
                QVERIFY(unitA->commit());
                break;
            case 'B':
                QVERIFY(unitB->commit());
                break;
            case 'x':
                QVERIFY(unitA->rollback());
                break;
            case 'y':
                QVERIFY(unitB->rollback());
                break;
            }
        }
        RawSqlite reader(folder.storePath());
        const auto count = [&reader](const char *xid, const QString &also = QStringLiteral("1")) {
            return reader.integer(QStringLiteral("SELECT count(*) FROM message JOIN addressee ON "
                                                 "addressee.message_id = message.id JOIN attachment_folder ON "
                                                 "attachment_folder.id = message.attachment_folder_id "
                                                 "WHERE xid = '%1' AND file_path = xid AND subject_line IS NULL AND %2")
                                      .arg(QLatin1String(xid), also)
                                      .toUtf8()
                                      .constData());
        };
        QCOMPARE(Message_qPort::withXID(context, QStringLiteral("A")).size(), aNow);

        // Open units end with the store, as in a crash.
        store.reset();
        unitA.reset();
        unitB.reset();
        store = folder.open();
        QCOMPARE(store->status(), Store::Status::Open);
        QCOMPARE(count("A"), qint64(aAfterRestart));
        QCOMPARE(count("B"), qint64(bAfterRestart));
        QCOMPARE(count("A", QStringLiteral("mailbox_id = %1").arg(trash.id())), qint64(movedAfterRestart));
        QCOMPARE(reader.integer("SELECT count(*) FROM unit_journal"), 0);
    }

    // A journal left by a crash of an older version, whose entries know
    // nothing of kept rows, is undone when the store opens.
    void olderJournalIsUndoneOnOpening()
    {
        Folder folder;
        auto store = folder.open();
        Context &context = store->context();
        auto unit = std::make_unique<UnitOfWork>(context);
        for (int i = 0; i < 3; ++i)
            QVERIFY(unit->insert<Message_qPort>({{"xid", QStringLiteral("left")}}).isValid());
        // The main context's save puts the unit's rows, and their entry, on disk.
        QVERIFY(context.insert<Message_qPort>({{"xid", QStringLiteral("saved")}}).isValid());
        QVERIFY(context.save());
        store.reset();
        unit.reset();
        {
            RawSqlite writer(folder.storePath());
            QCOMPARE(writer.integer("SELECT count(*) FROM unit_journal WHERE action = 'insert'"), 1);
            QCOMPARE(writer.exec("ALTER TABLE unit_journal DROP COLUMN row_kept"), SQLITE_OK);
            QCOMPARE(writer.exec("DROP TABLE index_scanned"), SQLITE_OK);
            QCOMPARE(writer.exec("ALTER TABLE message DROP COLUMN received_digest"), SQLITE_OK);
            QCOMPARE(writer.exec("PRAGMA user_version = 6"), SQLITE_OK);
        }
        store = folder.open();
        QCOMPARE(store->status(), Store::Status::Open);
        QCOMPARE(Message_qPort::withXID(store->context(), QStringLiteral("left")).size(), 0);
        QCOMPARE(Message_qPort::withXID(store->context(), QStringLiteral("saved")).size(), 1);
        RawSqlite reader(folder.storePath());
        QCOMPARE(reader.integer("SELECT count(*) FROM unit_journal"), 0);
    }

    // A unit's inserts are undone even when the journal takes no more
    // entries (the disk is full); its save then fails and saves nothing.
    void insertsUndoneWhenTheJournalTakesNoEntry()
    {
        Folder folder;
        auto store = folder.open();
        Context &context = store->context();
        UnitOfWork unit(context);
        QList<Message_qPort> inserted;
        for (int i = 0; i < 3; ++i)
            inserted << unit.insert<Message_qPort>({{"xid", QStringLiteral("run")}});
        QVERIFY(inserted.last().isValid());

        QSqlQuery connection(QSqlDatabase::database(QSqlDatabase::connectionNames().first(), false));
        QVERIFY(connection.exec(QStringLiteral("CREATE TEMP TRIGGER no_room BEFORE INSERT ON main.unit_journal "
                                               "BEGIN SELECT RAISE(FAIL, 'no room'); END")));
        QVERIFY(!unit.commit());
        QVERIFY(unit.hasChanges());
        QVERIFY2(unit.rollback(), qPrintable(unit.lastError()));
        QCOMPARE(Message_qPort::withXID(context, QStringLiteral("run")).size(), 0);
        QVERIFY(connection.exec(QStringLiteral("DROP TRIGGER no_room")));

        store.reset();
        store = folder.open();
        QCOMPARE(Message_qPort::withXID(store->context(), QStringLiteral("run")).size(), 0);
    }

    void aRefusedInsertLeavesNothingToUndo_data()
    {
        QTest::addColumn<bool>("earlierChange");
        QTest::newRow("after a change of the unit") << true;
        QTest::newRow("as the unit's first change") << false;
    }

    void aRefusedInsertLeavesNothingToUndo()
    {
        // A row the store refuses joins no run of inserts: the unit is as
        // before, and what it inserted around it is undone or saved whole.
        QFETCH(bool, earlierChange);
        Folder folder;
        auto store = folder.open();
        Context &context = store->context();
        QSqlQuery journal(QSqlDatabase::database(QSqlDatabase::connectionNames().first(), false));
        const auto entries = [&journal] {
            return journal.exec(QStringLiteral("SELECT count(*) FROM unit_journal")) && journal.next()
                       ? journal.value(0).toInt()
                       : -1;
        };
        UnitOfWork unit(context);
        const auto message = earlierChange ? unit.insert<Message_qPort>({{"subject_line", QStringLiteral("first")}})
                                           : Message_qPort();

        // No such message: the foreign key refuses the row.
        QVERIFY(unit.insert<addressee>({{"name", QStringLiteral("Bo")}, {"message_id", qint64(4242)}}).isNull());
        QVERIFY2(unit.lastError().contains(QLatin1String("FOREIGN KEY")), qPrintable(unit.lastError()));
        QCOMPARE(unit.hasChanges(), earlierChange);

        QVERIFY(unit.rollback());
        QCOMPARE(entries(), 0);
        QVERIFY(message.isNull() || !message.isValid());
        const auto after = unit.insert<Message_qPort>({{"subject_line", QStringLiteral("after")}});
        QVERIFY(unit.insert<addressee>({{"name", QStringLiteral("Bo")}, {"message_id", after.id()}}).isValid());
        QVERIFY(unit.commit());
        QCOMPARE(entries(), 0);
        QCOMPARE(Message_qPort(&context, after.id()).subjectLine(), QStringLiteral("after"));
        QCOMPARE(Message_qPort(&context, after.id()).addresses().size(), 1);
    }

    void unitEndingUncommittedRollsBack()
    {
        Folder folder;
        auto store = folder.open();
        Context &context = store->context();
        qint64 id = 0;
        {
            UnitOfWork unit(context);
            const auto message = unit.insert<Message_qPort>();
            id = message.id();
            QVERIFY(message.isValid());
        }
        QVERIFY(!Message_qPort(&context, id).isValid());
        QVERIFY(!context.hasChanges());
        // A unit that outlives its store refuses, and says so.
        auto unit = std::make_unique<UnitOfWork>(context);
        store.reset();
        QVERIFY(unit->insert<Message_qPort>().isNull());
        QVERIFY(!unit->commit());
        QVERIFY(!unit->lastError().isEmpty());
    }

    void everySaveOfTheStoreIsAnnounced()
    {
        Folder folder;
        auto store = folder.open();
        Context &context = store->context();
        QSignalSpy announced(&context, &Context::storeDidSave);
        QSignalSpy mainSaved(&context, &Context::didSave);
        UnitOfWork unit(context);
        QSignalSpy unitSaved(&unit, &Context::didSave);
        unit.insert<Message_qPort>();
        QVERIFY(unit.commit());
        QCOMPARE(unitSaved.count(), 1);
        QCOMPARE(mainSaved.count(), 0);
        QCOMPARE(announced.count(), 1);
        QCOMPARE(announced.first().first().value<Context *>(), &unit);
    }

    // A relay account made after another was deleted may get its row id; it
    // must not find the deleted account's password.
    void recreatedAccountDoesNotReadTheDeletedOnesSecret()
    {
        Folder folder;
        SecretStore secrets(nullptr, folder.root.path() + QStringLiteral("/secrets.json"));
        qint64 deletedId = 0;
        {
            auto store = folder.open();
            MailStore mailStore(store->context(), secrets);
            const Mail account = makeAccount(store->context());
            QVERIFY(store->context().save());
            QVERIFY(mailStore.setPassword(account.qportAccount(), QStringLiteral("old secret")));
            QVERIFY(store->context().save());
            QCOMPARE(mailStore.password(), QStringLiteral("old secret"));
            deletedId = account.qportAccount().id();
            QVERIFY(store->context().deleteObject(account.qportAccount()));
            QVERIFY(store->context().deleteObject(account));
            QVERIFY(store->context().save());
        }
        auto store = folder.open();
        MailStore mailStore(store->context(), secrets);
        const Mail account = makeAccount(store->context());
        QVERIFY(account.qportAccount().setPassword(QString()));
        QVERIFY(store->context().save());
        QCOMPARE(account.qportAccount().id(), deletedId);
        QVERIFY(mailStore.password().isEmpty());
    }

    // An account from before uuids kept its secret under its row id: the
    // first read moves it to a key no later account can have.
    void olderAccountsSecretMovesToItsUuid()
    {
        Folder folder;
        SecretStore secrets(nullptr, folder.root.path() + QStringLiteral("/secrets.json"));
        auto store = folder.open();
        Context &context = store->context();
        const Mail account = makeAccount(context);
        const qPortServer server = account.qportAccount();
        QVERIFY(server.setPassword(QString()) && server.setUuid(QString()));
        QVERIFY(context.save());
        const QString oldKey = server.uri() + QStringLiteral("/password");
        QVERIFY(secrets.setSecret(oldKey, QStringLiteral("kept")));

        MailStore mailStore(context, secrets);
        // Edits under way stay unsaved and apart.
        QVERIFY(account.setName(QStringLiteral("Half typed")));
        QCOMPARE(mailStore.password(), QStringLiteral("kept"));
        QVERIFY(!server.uuid().isEmpty());
        QCOMPARE(MailStore::passwordKey(server), QStringLiteral("qPortServer/%1/password").arg(server.uuid()));
        QCOMPARE(secrets.secret(MailStore::passwordKey(server)), QStringLiteral("kept"));
        QVERIFY(!secrets.contains(oldKey));
        QVERIFY(context.rollback());
        QCOMPARE(account.name(), QStringLiteral("Ann Sailor"));
        QCOMPARE(mailStore.password(), QStringLiteral("kept"));

        store.reset();
        store = folder.open();
        QCOMPARE(MailStore(store->context(), secrets).password(), QStringLiteral("kept"));
    }
};

QTEST_GUILESS_MAIN(UnitsOfWorkTest)
#include "tst_units.moc"
