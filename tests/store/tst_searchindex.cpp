#include "StoreTestKit.h"

#include "store/IndexMerger.h"
#include "store/MessageSearch.h"
#include "store/SearchIndexKeeper.h"
#include "store/StoreSchema.h"
#include "store/TextFold.h"

#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <sqlite3.h>

#include <algorithm>

using namespace StoreTestKit;

namespace {

QDateTime at(int minute)
{
    return QDateTime(QDate(2024, 5, 1), QTime(12, minute), QTimeZone::utc());
}

struct Person
{
    QString name;
    QString address;
};

// What a search must find, worked out from the messages' values one by one:
// each folded field that contains the folded text.
QList<qint64> expected(Context &context, const QList<qint64> &candidates, const QString &text,
                       MessageSearchFields fields)
{
    const QString needle = TextFold::fold(text);
    const auto has = [&](const QString &value) { return !needle.isEmpty() && TextFold::fold(value).contains(needle); };
    QList<Message_qPort> found;
    for (qint64 id : candidates) {
        if (!context.exists(Entity::Message, id))
            continue;
        const Message_qPort m(&context, id);
        bool hit = (fields.subject && has(m.subjectLine()))
                   || (fields.body && (has(m.messageBody()) || has(m.messageBodyHTML())));
        const fromAddress sender = m.fromAddressee();
        hit = hit || (fields.sender && !sender.isNull() && (has(sender.name()) || has(sender.emailAddress())));
        if (fields.recipients) {
            for (const addressee &to : m.addresses())
                hit = hit || has(to.name()) || has(to.emailAddress());
            for (const ccAddressee &cc : m.ccAddresses())
                hit = hit || has(cc.name()) || has(cc.emailAddress());
        }
        if (hit)
            found << m;
    }
    std::sort(found.begin(), found.end(), [](const Message_qPort &a, const Message_qPort &b) {
        const QDateTime da = a.dateSent(), db = b.dateSent();
        const qint64 ka = da.isValid() ? da.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
        const qint64 kb = db.isValid() ? db.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
        return ka != kb ? ka < kb : a.id() < b.id();
    });
    QList<qint64> ids;
    for (const Message_qPort &m : found)
        ids << m.id();
    return ids;
}

QList<qint64> idsOf(const QList<Message_qPort> &messages)
{
    QList<qint64> ids;
    for (const Message_qPort &m : messages)
        ids << m.id();
    return ids;
}

MessageSearchFields fieldsOf(int bits)
{
    return {bool(bits & 1), bool(bits & 2), bool(bits & 4), bool(bits & 8)};
}

// A small mailbox of accents, mixed case, HTML-only words, several
// recipients, an undated message and one that belongs to no folder.
struct Mailroom
{
    Folder folder;
    std::unique_ptr<Store> store = folder.open();
    QList<qint64> ids;

    Context &context() { return store->context(); }

    Message_qPort add(Context &context, const Mailbox &mailbox, const QString &subject, const QString &body,
                      const QString &html, const QDateTime &sent, const Person &from, const QList<Person> &to,
                      const QList<Person> &cc = {})
    {
        const auto m = context.insert<Message_qPort>();
        m.setSubjectLine(subject);
        m.setMessageBody(body);
        m.setMessageBodyHTML(html);
        m.setDateSent(sent);
        m.setMailbox(mailbox);
        const auto sender = context.insert<fromAddress>();
        sender.setName(from.name);
        sender.setEmailAddress(from.address);
        m.setFromAddressee(sender);
        for (const Person &p : to) {
            const auto a = context.insert<addressee>();
            a.setName(p.name);
            a.setEmailAddress(p.address);
            a.setMessage(m);
        }
        for (const Person &p : cc) {
            const auto c = context.insert<ccAddressee>();
            c.setName(p.name);
            c.setEmailAddress(p.address);
            c.setMessage(m);
        }
        ids << m.id();
        return m;
    }

    bool fill()
    {
        Context &c = context();
        const Mail account = makeAccount(c);
        const Mailbox inbox = account.mailboxAtIndex(Mailbox::Inbox);
        add(c, inbox, "Café au Lait", "Meet at the HARBOUR", "<p>Nur im <b>Überblick</b></p>", at(20),
            {"Éloïse Dupont", "eloise@cuisine.fr"}, {{"Ann", "ann@x.org"}, {"Bob", "bob@y.org"}});
        add(c, account.mailboxAtIndex(Mailbox::Outbox), "RÉSUMÉ attached", QString(),
            "<div>Straße, résumé &amp; \"quoted\" words</div>", at(10), {QString(), "pat@x.org"}, {},
            {{"Zoë", "zoe@only-cc.org"}});
        add(c, account.mailboxAtIndex(Mailbox::Trash), QString(), "ann bob went sailing", QString(), QDateTime(),
            {"Ærø ferry", "ferry@aero.dk"}, {{"José", "jose@example.net"}});
        add(c, Mailbox(), "ﬁsh and chips", "100% done_now", QString(), at(20), {"Chef", "chef@x.org"},
            {{"ANN", "Ann@X.org"}});
        return c.save();
    }

    // -1 when the query fails.
    qint64 count(const char *sql) const
    {
        RawSqlite reader(folder.storePath());
        return reader.integer(sql);
    }
};

const QStringList kProbes{"harbour", "lighthouse", "keeper", "ann", "café", "überblick"};

// Every probe finds what the fields' values hold, for every choice of
// fields.
void verifySearches(Mailroom &room)
{
    for (const QString &probe : kProbes) {
        for (int bits = 1; bits < 16; ++bits) {
            const MessageSearchFields fields = fieldsOf(bits);
            QCOMPARE(idsOf(Message_qPort::search(room.context(), probe, fields)),
                     expected(room.context(), room.ids, probe, fields));
        }
    }
}

// The searches find the same with the changed messages still waiting for
// the index (scanned, their old entries ignored) and, where nothing is
// unsaved, with the index brought up to date: it then holds one entry per
// message.
void verifyIndexInStep(Mailroom &room)
{
    verifySearches(room);
    if (room.context().anyUnsavedChanges())
        return;
    QCOMPARE(room.context().indexChanges(1000), 0);
    verifySearches(room);
    const qint64 messages = room.count("SELECT count(*) FROM message");
    QVERIFY(messages >= 0);
    QCOMPARE(room.count("SELECT count(*) FROM message_text"), messages);
    QCOMPARE(room.count("SELECT count(*) FROM message_people"), messages);
}

} // namespace

class SearchIndexTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void indexFindsWhatFoldedContainsFinds_data()
    {
        QTest::addColumn<QString>("text");
        const char *texts[] = {
            "a", "É", "ca", "café", "CAFE AU", "harbour", "ÜBERBLICK", "uberb", "straße", "STRASSE", "résumé",
            "resume att", "fish", "ﬁ", "ærø", "aero", "ann", "ann bob", "annbob", "ann\x1f" "bob", "ann@x.org",
            "@x.org", "zoe@", "\"quoted\"", "e\" w", "&amp;", "<b>", "100%", "e_n", "%", "*", "OR", "NEAR(", "x.org ",
            "   ", "josé", "went sail", "no such words",
        };
        for (const char *text : texts)
            QTest::newRow(text) << QString::fromUtf8(text);
    }

    // Every choice of fields, for texts short and long, with accents, case,
    // quotes, FTS5 operators and LIKE wildcards, values that only meet across
    // two recipients, and words only in the HTML page.
    void indexFindsWhatFoldedContainsFinds()
    {
        QFETCH(QString, text);
        Mailroom room;
        QVERIFY(room.fill());
        for (int bits = 0; bits < 16; ++bits) {
            const MessageSearchFields fields = fieldsOf(bits);
            QCOMPARE(idsOf(Message_qPort::search(room.context(), text, fields)),
                     expected(room.context(), room.ids, text, fields));
        }
    }

    void indexFollowsChanges_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QString>("probe");
        QTest::addColumn<int>("foundAfterRestart");
        const struct
        {
            const char *change, *probe;
            int kept, undone;
        } changes[] = {
            {"insert", "lighthouse", 1, 0}, {"retitle", "lighthouse", 1, 0}, {"readdress", "keeper", 1, 0},
            {"move", "harbour", 1, 1},      {"delete", "harbour", 0, 1},
        };
        for (const auto &c : changes) {
            for (const char *ending : {"save", "rollback", "crash"}) {
                QTest::addRow("%s, %s", c.change, ending)
                    << c.change << ending << c.probe << (QLatin1String(ending) == QLatin1String("save") ? c.kept : c.undone);
            }
        }
    }

    // A change made in a unit of work is in the index at once, and the index
    // stays in step when the unit is saved, rolled back, or left unsaved by a
    // run that ended without closing it while its changes were in the file.
    void indexFollowsChanges()
    {
        QFETCH(QString, change);
        QFETCH(QString, ending);
        QFETCH(QString, probe);
        QFETCH(int, foundAfterRestart);

        Mailroom room;
        QVERIFY(room.fill());
        // The change leaves entries of the messages out of date.
        QCOMPARE(room.context().indexChanges(1000), 0);
        auto unit = std::make_unique<UnitOfWork>(room.context());
        const Message_qPort cafe = unit->adopt(Message_qPort(&room.context(), room.ids[0]));
        const Message_qPort resume = unit->adopt(Message_qPort(&room.context(), room.ids[1]));
        if (change == "insert") {
            room.add(*unit, Mailbox(), "Lighthouse log", "lamp lit", QString(), at(30), {"Keeper", "k@light.org"}, {});
        } else if (change == "retitle") {
            QVERIFY(cafe.setSubjectLine("Lighthouse log"));
            QVERIFY(cafe.setMessageBodyHTML("<p>lamp lit</p>"));
        } else if (change == "readdress") {
            const auto copy = unit->insert<ccAddressee>();
            QVERIFY(copy.setName("Keeper of the light"));
            QVERIFY(copy.setMessage(resume));
            QVERIFY(resume.fromAddressee().setName("Harbour keeper"));
        } else if (change == "move") {
            QVERIFY(cafe.setMailbox(cafe.mailbox().mail().mailboxAtIndex(Mailbox::Trash)));
        } else {
            QVERIFY(unit->deleteObject(cafe));
        }
        verifyIndexInStep(room);

        if (ending == "save") {
            QVERIFY(unit->commit());
        } else if (ending == "rollback") {
            QVERIFY(unit->rollback());
        } else {
            // Another context's save writes the unit's changes into the file
            // with what undoes them; then the run ends with the unit open.
            QVERIFY(Message_qPort(&room.context(), room.ids[3]).setStatus(2));
            QVERIFY(room.context().save());
        }
        verifyIndexInStep(room);

        room.store.reset();
        unit.reset();
        room.store = room.folder.open();
        QCOMPARE(room.store->status(), Store::Status::Open);
        QCOMPARE(Message_qPort::search(room.context(), probe).size(), foundAfterRestart);
        verifyIndexInStep(room);
    }

    // What a save leaves to index is indexed once the store is idle, in
    // steps; so is what the last run left.
    void indexCatchesUpWhenIdle()
    {
        Mailroom room;
        QVERIFY(room.fill());
        QCOMPARE(room.count("SELECT count(*) FROM index_pending"), qint64(room.ids.size()));
        QTRY_COMPARE_WITH_TIMEOUT(room.count("SELECT count(*) FROM index_pending"), 0, 30000);
        QCOMPARE(room.count("SELECT count(*) FROM message_text"), qint64(room.ids.size()));

        for (int i = 0; i < 3 * SearchIndexKeeper::messagesPerStep; ++i)
            room.add(room.context(), Mailbox(), "Lighthouse log", "lamp lit", QString(), at(30), {"Keeper", "k@x.org"}, {});
        QVERIFY(room.context().save());
        room.store.reset();
        room.store = room.folder.open();
        QVERIFY(room.count("SELECT count(*) FROM index_pending") > 0);
        QTRY_COMPARE_WITH_TIMEOUT(room.count("SELECT count(*) FROM index_pending"), 0, 30000);
        verifyIndexInStep(room);
    }

    // The index's segments are merged a page at a time between its steps,
    // as the keeper does it: at every point the searches find what the scan
    // finds, changed and deleted messages included, and once the merges
    // report nothing left, none is owed.
    void mergesInStepsKeepSearchesRight()
    {
        Mailroom room;
        QVERIFY(room.fill());
        Context &context = room.context();
        // FTS5 merges nothing by itself: only the steps do.
        QCOMPARE(room.count("SELECT v FROM message_text_config WHERE k = 'automerge'"), 0);
        QCOMPARE(room.count("SELECT v FROM message_people_config WHERE k = 'automerge'"), 0);
        const Mailbox inbox = Mail::first(context).mailboxAtIndex(Mailbox::Inbox);
        const auto verify = [&] {
            const QStringList probes{QStringLiteral("harbour log 1"), QStringLiteral("keeper"), QStringLiteral("café"),
                                     QStringLiteral("ann")};
            for (const QString &probe : probes) {
                for (int bits : {1, 15}) {
                    QCOMPARE(idsOf(Message_qPort::search(context, probe, fieldsOf(bits))),
                             expected(context, room.ids, probe, fieldsOf(bits)));
                }
            }
        };
        const auto catchUp = [&] {
            int merges = 0;
            for (int step = 0;; ++step) {
                const qint64 left = context.indexChanges(SearchIndexKeeper::messagesPerStep);
                QVERIFY(left >= 0);
                std::optional<bool> merged;
                while ((merged = context.mergeIndex(1)) && *merged) {
                    if (++merges % 16 == 0)
                        verify();
                }
                QVERIFY2(merged.has_value(), qPrintable(context.lastError()));
                if (step % 3 == 0)
                    verify();
                if (left == 0)
                    break;
            }
            QVERIFY(merges > 0);
        };
        for (int i = 0; i < 80; ++i) {
            room.add(context, inbox, QStringLiteral("Harbour log %1").arg(i), QStringLiteral("Keeper's note %1: lamp lit, café open").arg(i),
                     QString(), at(i % 60), {"Keeper", "keeper@light.org"}, {{"Ann", "ann@x.org"}});
            if (i % 10 == 9)
                QVERIFY(context.save());
        }
        catchUp();
        QCOMPARE(context.mergeIndex(1), std::optional<bool>(false));

        // Entries already merged are replaced and struck out by later steps.
        for (int i = 0; i < 40; ++i) {
            const Message_qPort message(&context, room.ids[4 + i * 2]);
            if (i % 3 == 0)
                QVERIFY(context.deleteObject(message));
            else
                QVERIFY(message.setSubjectLine(QStringLiteral("Ferry notice %1").arg(i)));
            if (i % 10 == 9)
                QVERIFY(context.save());
        }
        catchUp();
        QCOMPARE(context.mergeIndex(1), std::optional<bool>(false));
        verifyIndexInStep(room);
    }

    // The merges run through a connection of their own off the main thread,
    // between the main connection's index steps: at every point the main
    // thread's searches find what the scan finds, the steps' commits are
    // told for the log's checkpoints, and the merges end.
    void mergesOffTheMainThreadKeepSearchesRight()
    {
        Mailroom room;
        QVERIFY(room.fill());
        Context &context = room.context();
        const Mailbox inbox = Mail::first(context).mailboxAtIndex(Mailbox::Inbox);
        for (int i = 0; i < 60; ++i) {
            room.add(context, inbox, QStringLiteral("Harbour log %1").arg(i), QStringLiteral("Keeper's note %1: café open").arg(i),
                     QString(), at(i % 60), {"Keeper", "keeper@light.org"}, {{"Ann", "ann@x.org"}});
            if (i % 10 == 9)
                QVERIFY(context.save());
        }
        sqlite3 *connection = nullptr;
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(context.databasePath()).constData(), &connection,
                                 SQLITE_OPEN_READWRITE, nullptr),
                 SQLITE_OK);
        const auto closeConnection = qScopeGuard([connection] { sqlite3_close(connection); });
        IndexMerger merger(connection, 30000);
        QSignalSpy merged(&merger, &IndexMerger::merged);
        QSignalSpy committed(&merger, &IndexMerger::committed);
        QSignalSpy failed(&merger, &IndexMerger::failed);
        const auto verify = [&] {
            for (const QString &probe : {QStringLiteral("harbour log 1"), QStringLiteral("café"), QStringLiteral("ann")})
                QCOMPARE(idsOf(Message_qPort::search(context, probe)), expected(context, room.ids, probe, {}));
        };
        int mergedSomething = 0;
        for (qint64 left = 1; left > 0;) {
            left = context.indexChanges(SearchIndexKeeper::messagesPerStep);
            QVERIFY(left >= 0);
            for (bool more = true; more;) {
                merger.merge(1);
                QVERIFY(merger.isMerging());
                // Its end is posted to this thread; no timer runs meanwhile,
                // so the store's own keeper merges nothing in between.
                merger.waitUntilIdle();
                const QDeadlineTimer deadline(30000);
                while (merger.isMerging() && !deadline.hasExpired())
                    QCoreApplication::sendPostedEvents();
                QVERIFY(!merger.isMerging());
                QCOMPARE(failed.size(), 0);
                more = merged.takeFirst().first().toBool();
                mergedSomething += more;
                verify();
            }
        }
        QVERIFY(mergedSomething > 0);
        QVERIFY(committed.size() >= mergedSomething);
        verifyIndexInStep(room);
    }

    // A step takes in about as much text as a step can index quickly: a
    // message of very long text is left out of the text index and scanned,
    // so searches still find what the scan finds, its last words too; once
    // its text is short again, it is indexed like any other.
    void longTextIsScannedNotIndexed()
    {
        Mailroom room;
        QVERIFY(room.fill());
        Context &context = room.context();
        QCOMPARE(context.indexChanges(1000), 0);
        const Mailbox inbox = Mail::first(context).mailboxAtIndex(Mailbox::Inbox);
        const QString part = QStringLiteral("Noon position, all well aboard. ").repeated(2000);
        for (int i = 0; i < 3; ++i)
            room.add(context, inbox, QStringLiteral("Log part %1").arg(i), part, QString(), at(40), {"Desk", "desk@x.org"}, {});
        QVERIFY(context.save());
        // Two parts fit a step; the third waits for the next.
        QCOMPARE(context.indexChanges(1000), 1);
        QCOMPARE(context.indexChanges(1000), 0);

        const Message_qPort bulletin =
            room.add(context, inbox, QStringLiteral("Bulletin"), part.repeated(4) + QStringLiteral("Lighthouse keeper"),
                     QString(), at(41), {"Harbour desk", "desk@x.org"}, {});
        QVERIFY(context.save());
        QCOMPARE(context.indexChanges(1000), 0);
        QCOMPARE(room.count("SELECT count(*) FROM index_scanned"), 1);
        QCOMPARE(room.count("SELECT count(*) FROM message_text"), qint64(room.ids.size() - 1));
        verifySearches(room);

        QVERIFY(bulletin.setMessageBody(QStringLiteral("Lighthouse keeper on leave")));
        QVERIFY(context.save());
        verifySearches(room);
        QCOMPARE(context.indexChanges(1000), 0);
        QCOMPARE(room.count("SELECT count(*) FROM index_scanned"), 0);
        verifyIndexInStep(room);

        QVERIFY(bulletin.setMessageBody(part.repeated(4)));
        QVERIFY(context.save());
        QCOMPARE(context.indexChanges(1000), 0);
        QCOMPARE(room.count("SELECT count(*) FROM index_scanned"), 1);
        QVERIFY(context.deleteObject(bulletin));
        QVERIFY(context.save());
        QCOMPARE(context.indexChanges(1000), 0);
        QCOMPARE(room.count("SELECT count(*) FROM index_scanned"), 0);
        verifyIndexInStep(room);
    }

    // A store from before the index gets one, holding the mail it had.
    void olderStoreIsIndexed()
    {
        Mailroom room;
        QVERIFY(room.fill());
        room.store.reset();
        {
            RawSqlite writer(room.folder.storePath());
            QCOMPARE(writer.exec("DROP TABLE message_text"), SQLITE_OK);
            QCOMPARE(writer.exec("DROP TABLE message_people"), SQLITE_OK);
            QCOMPARE(writer.exec("DROP TABLE index_pending"), SQLITE_OK);
            QCOMPARE(writer.exec("DROP TABLE index_scanned"), SQLITE_OK);
            QCOMPARE(writer.exec("DROP INDEX unit_journal_insert"), SQLITE_OK);
            QCOMPARE(writer.exec("ALTER TABLE unit_journal DROP COLUMN row_last"), SQLITE_OK);
            QCOMPARE(writer.exec("ALTER TABLE unit_journal DROP COLUMN row_kept"), SQLITE_OK);
            QCOMPARE(writer.exec("ALTER TABLE message DROP COLUMN received_digest"), SQLITE_OK);
            QCOMPARE(writer.exec("PRAGMA user_version = 3"), SQLITE_OK);
        }
        room.store = room.folder.open();
        QCOMPARE(room.store->status(), Store::Status::Open);
        QVERIFY(room.folder.setAside().isEmpty());
        QCOMPARE(room.count("PRAGMA user_version"), qint64(StoreSchema::currentVersion()));
        QCOMPARE(room.count("SELECT count(*) FROM message_text"), qint64(room.ids.size()));
        verifyIndexInStep(room);
        QCOMPARE(Message_qPort::search(room.context(), "überblick").size(), 1);
    }

    // Off the main thread the search finds what the store's own search finds;
    // a search started while another runs drops the older one's result.
    void searchOffTheMainThread()
    {
        Mailroom room;
        QVERIFY(room.fill());
        MessageSearch search(room.context());
        QSignalSpy finished(&search, &MessageSearch::finished);
        QSignalSpy failed(&search, &MessageSearch::failed);
        const QStringList texts{"ann", "ÜBERBLICK", "an", "no such words"};
        for (const QString &text : texts) {
            finished.clear();
            search.start("harbour", {});
            search.start(text, {});
            QVERIFY(search.isRunning());
            QTRY_VERIFY_WITH_TIMEOUT(!search.isRunning(), 30000);
            QCOMPARE(finished.count(), 1);
            QCOMPARE(idsOf(finished.first().first().value<QList<Message_qPort>>()),
                     idsOf(Message_qPort::search(room.context(), text)));
        }
        // Nothing delivered for the superseded searches, even later.
        search.start("café", {});
        QTRY_VERIFY_WITH_TIMEOUT(!search.isRunning(), 30000);
        QCOMPARE(finished.count(), 2);
        QCOMPARE(failed.count(), 0);
    }
};

QTEST_GUILESS_MAIN(SearchIndexTest)
#include "tst_searchindex.moc"
