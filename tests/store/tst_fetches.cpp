/*
 * Checks the store's read paths: a folder's unread count by message status, folder message order,
 * outbox lookup by status and bundle number, account and folder lookups through MailStore, and
 * remote server order. It also checks TextFold's case and accent folding and Message_qPort::search
 * over chosen fields. The helpers make messages in a given folder with a status and an optional
 * sent date, and gather subject lines so that results compare as readable lists. Each test opens
 * its own store, inserts without saving and queries the same context.
 */
#include "StoreTestKit.h"

#include "platform/SecretStore.h"
#include "store/MailStore.h"
#include "store/TextFold.h"

#include <QTest>
#include <QTimeZone>

using namespace StoreTestKit;

namespace {

// Builds a UTC time at 12:minute on one fixed day, so the dates differ only by the minute.
QDateTime at(int minute)
{
    return QDateTime(QDate(2024, 5, 1), QTime(12, minute), QTimeZone::utc());
}

// An empty sent date leaves the message undated, and a default Mailbox puts it in no folder.
Message_qPort addMessage(Context &context, const Mailbox &folder, int status, const QDateTime &sent = {})
{
    const Message_qPort message = context.insert<Message_qPort>();
    message.setStatus(status);
    message.setDateSent(sent);
    message.setMailbox(folder);
    return message;
}

// Keeps the given order, so a failed QCOMPARE shows which message is out of place.
QStringList subjects(const QList<Message_qPort> &messages)
{
    QStringList result;
    for (const Message_qPort &message : messages)
        result << message.subjectLine();
    return result;
}

} // namespace

class FetchesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row lists the statuses of messages placed in the outbox and how many unreadCount must
    // count. For example, {1, 2, 2, 1} counts 2 and {0, 5, 7, 8} counts 4, while 6, 2, 3 and 4
    // count nothing, and 9, 42 and -1 each count one.
    void unreadCountRule_data()
    {
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<int>("expected");
        QTest::newRow("empty") << QList<int>{} << 0;
        QTest::newRow("inbox: unread only") << QList<int>{1, 2, 2, 1} << 2;
        QTest::newRow("outbox: waiting, queued, held, packed") << QList<int>{0, 5, 7, 8} << 4;
        QTest::newRow("sent mail") << QList<int>{6, 6, 6} << 0;
        QTest::newRow("trash") << QList<int>{2, 2} << 0;
        QTest::newRow("unused codes") << QList<int>{3, 4} << 0;
        QTest::newRow("above the table") << QList<int>{9, 42} << 2;
        QTest::newRow("below the table") << QList<int>{-1} << 1;
    }

    void unreadCountRule()
    {
        QFETCH(QList<int>, statuses);
        QFETCH(int, expected);
        Folder folder;
        auto store = folder.open();
        Context &context = store->context();
        const Mail account = makeAccount(context);
        // Only this folder's messages are counted, whatever statuses the row gives.
        const Mailbox counted = account.mailboxAtIndex(Mailbox::Outbox);
        for (int status : statuses)
            addMessage(context, counted, status);
        // Unread mail elsewhere, and in no folder at all, does not count.
        addMessage(context, account.mailboxAtIndex(Mailbox::Inbox), 1);
        addMessage(context, Mailbox(), 1);
        QCOMPARE(counted.unreadCount(), std::optional<int>(expected));
    }

    void messagesSortByDateSentUndatedFirstTiesById()
    {
        Folder folder;
        auto store = folder.open();
        Context &context = store->context();
        const Mailbox inbox = makeAccount(context).mailboxAtIndex(Mailbox::Inbox);
        // The messages are inserted out of order, with two undated and two at the same minute, to
        // show that undated ones sort first and that ties fall back to insertion (id) order.
        const QList<std::pair<const char *, QDateTime>> made = {
            {"late", at(30)}, {"undated 1", {}}, {"early 1", at(10)}, {"early 2", at(10)}, {"undated 2", {}}, {"middle", at(20)},
        };
        for (const auto &[subject, sent] : made)
            addMessage(context, inbox, 2, sent).setSubjectLine(QString::fromLatin1(subject));
        const QStringList expected = {QStringLiteral("undated 1"), QStringLiteral("undated 2"), QStringLiteral("early 1"),
                                      QStringLiteral("early 2"), QStringLiteral("middle"), QStringLiteral("late")};
        QCOMPARE(subjects(inbox.messages()), expected);
        // messages(3) returns the first three of that same order.
        QCOMPARE(subjects(inbox.messages(3)), expected.mid(0, 3));
    }

    void outboxMessagesByStatusAndBundle()
    {
        Folder folder;
        auto store = folder.open();
        Context &context = store->context();
        const Mailbox outbox = makeAccount(context).mailboxAtIndex(Mailbox::Outbox);
        // Bundle 3 holds two status-8 messages sent at minutes 5 and 1, and bundle 4 holds one.
        // Asking for status 8 in file 3 gives those two, earliest first, and status 8 alone gives
        // all three.
        const Message_qPort packedLate = addMessage(context, outbox, 8, at(5));
        packedLate.setFileNum(3);
        const Message_qPort packedEarly = addMessage(context, outbox, 8, at(1));
        packedEarly.setFileNum(3);
        addMessage(context, outbox, 8, at(2)).setFileNum(4);
        addMessage(context, outbox, 0, at(0));
        QCOMPARE(outbox.messagesWithStatus(8, 3), (QList<Message_qPort>{packedEarly, packedLate}));
        QCOMPARE(outbox.messagesWithStatus(8).size(), 3);
        // A message never given a fileNum reads -1.
        QCOMPARE(outbox.messagesWithStatus(0).first().fileNum(), -1);
    }

    void foldersByIndexAndLookup()
    {
        Folder folder;
        auto store = folder.open();
        Context &context = store->context();
        SecretStore secrets(nullptr, folder.root.path() + QStringLiteral("/secrets.json"));
        // MailStore answers the account and password lookups from this context and the SecretStore
        // file in the test folder.
        MailStore mailStore(context, secrets);
        // No account yet: every lookup answers none.
        QVERIFY(mailStore.mailAccount().isNull());
        QVERIFY(mailStore.accountName().isNull());
        QVERIFY(mailStore.accountEmail().isNull());
        QVERIFY(mailStore.password().isNull());
        QVERIFY(mailStore.fetchMailboxAtIndex(Mailbox::Inbox).isNull());

        const Mail account = makeAccount(context);
        const Mailbox own = context.insert<Mailbox>();
        own.setName(QStringLiteral("Passage"));
        // Index 6 comes after the six folders the account already has, at indexes 0 to 5.
        own.setIndex(6);
        own.setMail(account);
        // A folder of no account is never found.
        context.insert<Mailbox>().setIndex(7);

        QCOMPARE(mailStore.mailAccount(), account);
        QCOMPARE(mailStore.accountName(), QStringLiteral("Ann Sailor"));
        QCOMPARE(mailStore.accountEmail(), QStringLiteral("ann"));
        QCOMPARE(mailStore.password(), QStringLiteral("s3cret"));
        QCOMPARE(mailStore.fetchMailboxAtIndex(6), own);
        QCOMPARE(mailStore.fetchMailboxAtIndex(Mailbox::SentMail).name(), QStringLiteral("Sent Mail"));
        // Index 7 belongs to a folder with no account and -1 to no folder, so both give null.
        QVERIFY(mailStore.fetchMailboxAtIndex(7).isNull());
        QVERIFY(mailStore.fetchMailboxAtIndex(-1).isNull());

        QList<int> indexes;
        for (const Mailbox &box : account.mailboxes())
            indexes << box.index();
        // mailboxes() lists by index, so the added folder comes last.
        QCOMPARE(indexes, (QList<int>{0, 1, 2, 3, 4, 5, 6}));
        QVERIFY(mailStore.mocSave());
    }

    void remoteMailboxesByServerName()
    {
        Folder folder;
        auto store = folder.open();
        Context &context = store->context();
        const Mail account = makeAccount(context);
        QStringList made = {QStringLiteral("pop.zulu.example"), QStringLiteral("imap.alpha.example"), QString(),
                            QStringLiteral("imap.alpha.example")};
        QList<remoteServer> servers;
        for (const QString &name : made) {
            const remoteServer server = context.insert<remoteServer>();
            server.setServerName(name);
            server.setMail(account);
            servers << server;
        }
        // Servers sort by name with the null name first, and equal names keep insertion order:
        // servers[2], then the two imap servers in order, then pop.
        QCOMPARE(account.fetchServerAccounts(), (QList<remoteServer>{servers[2], servers[1], servers[3], servers[0]}));
    }

    void foldIgnoresCaseAndAccents_data()
    {
        // Each row must fold to lower case with accents removed, including a decomposed accent,
        // the ligature and Greek capitals, while a character outside the Basic Multilingual Plane
        // passes through unchanged.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("folded");
        QTest::newRow("ascii") << QStringLiteral("Hello WORLD") << QStringLiteral("hello world");
        QTest::newRow("accents") << QStringLiteral("Émile Zoë Ångström") << QStringLiteral("emile zoe angstrom");
        QTest::newRow("decomposed input") << QStringLiteral("E\u0301mile") << QStringLiteral("emile");
        QTest::newRow("ligature") << QStringLiteral("\uFB01le") << QStringLiteral("file");
        QTest::newRow("greek") << QStringLiteral("ΆΘΗΝΑ") << QStringLiteral("αθηνα");
        QTest::newRow("outside the BMP kept") << QStringLiteral("x\U0001F600y") << QStringLiteral("x\U0001F600y");
    }

    void foldIgnoresCaseAndAccents()
    {
        QFETCH(QString, text);
        QFETCH(QString, folded);
        QCOMPARE(TextFold::fold(text), folded);
    }

    void searchIgnoresCaseAndAccents_data()
    {
        // Each row gives the needle, the fields to search (subject, recipients, sender, body) and
        // the subjects expected, in result order.
        QTest::addColumn<QString>("needle");
        QTest::addColumn<bool>("subject");
        QTest::addColumn<bool>("recipients");
        QTest::addColumn<bool>("sender");
        QTest::addColumn<bool>("body");
        QTest::addColumn<QStringList>("expected");
        const QStringList none;
        QTest::newRow("capitals find lower case address and capital initial")
            << QStringLiteral("HARBOUR") << true << true << true << true
            << QStringList{QStringLiteral("Harbour fees"), QStringLiteral("from the harbour master")};
        QTest::newRow("accent in the text, none in the needle")
            << QStringLiteral("cafe") << true << true << true << true << QStringList{QStringLiteral("Café stop")};
        QTest::newRow("accent in the needle, none in the text")
            << QStringLiteral("RÉSUMÉ") << true << true << true << true << QStringList{QStringLiteral("resume attached")};
        QTest::newRow("html only with the body toggle")
            << QStringLiteral("waypoint") << false << false << false << true << QStringList{QStringLiteral("Harbour fees")};
        QTest::newRow("html not searched without it")
            << QStringLiteral("waypoint") << true << true << true << false << none;
        QTest::newRow("cc and bcc recipients")
            << QStringLiteral("crew@") << false << true << false << false << QStringList{QStringLiteral("Café stop")};
        QTest::newRow("recipient name with accents")
            << QStringLiteral("jose") << false << true << false << false << QStringList{QStringLiteral("resume attached")};
        // Each message is listed once even when several of its fields match, in sent-date order:
        // minutes 10, 20, 30, then 40.
        QTest::newRow("several fields listed once")
            << QStringLiteral("e") << true << true << true << true
            << QStringList{QStringLiteral("Harbour fees"), QStringLiteral("resume attached"), QStringLiteral("Café stop"),
                           QStringLiteral("from the harbour master")};
        // Like the quote row below, the % and _ rows must match as plain text: only the resume
        // body holds a percent sign, and no text holds a_b.
        QTest::newRow("percent is no wildcard") << QStringLiteral("%") << true << true << true << true
                                                << QStringList{QStringLiteral("resume attached")};
        QTest::newRow("underscore is no wildcard") << QStringLiteral("a_b") << true << true << true << true << none;
        QTest::newRow("quote is plain text") << QStringLiteral("') OR 1=1 --") << true << true << true << true << none;
        QTest::newRow("all toggles off") << QStringLiteral("harbour") << false << false << false << false << none;
        // A needle of only a combining accent folds to nothing and finds no message.
        QTest::newRow("only accents") << QStringLiteral("\u0301") << true << true << true << true << none;
    }

    void searchIgnoresCaseAndAccents()
    {
        QFETCH(QString, needle);
        QFETCH(bool, subject);
        QFETCH(bool, recipients);
        QFETCH(bool, sender);
        QFETCH(bool, body);
        QFETCH(QStringList, expected);

        Folder folder;
        auto store = folder.open();
        Context &context = store->context();
        const Mail account = makeAccount(context);
        const Mailbox inbox = account.mailboxAtIndex(Mailbox::Inbox);

        // The four messages sit in the inbox, the outbox and no folder, and each can be reached
        // through a different field.
        const Message_qPort harbour = addMessage(context, inbox, 1, at(10));
        harbour.setSubjectLine(QStringLiteral("Harbour fees"));
        harbour.setMessageBody(QStringLiteral("See the page."));
        // The word appears only in the HTML body, so only the body toggle finds it.
        harbour.setMessageBodyHTML(QStringLiteral("<p>Next <b>Waypoint</b></p>"));
        const fromAddress office = context.insert<fromAddress>();
        office.setName(QStringLiteral("Office"));
        office.setEmailAddress(QStringLiteral("office@port.example"));
        harbour.setFromAddressee(office);

        const Message_qPort resume = addMessage(context, account.mailboxAtIndex(Mailbox::Outbox), 0, at(20));
        resume.setSubjectLine(QStringLiteral("resume attached"));
        resume.setMessageBody(QStringLiteral("100% done"));
        const addressee jose = context.insert<addressee>();
        jose.setName(QStringLiteral("José"));
        jose.setEmailAddress(QStringLiteral("jose@example.net"));
        jose.setMessage(resume);

        const Message_qPort cafe = addMessage(context, Mailbox(), 2, at(30));
        cafe.setSubjectLine(QStringLiteral("Café stop"));
        // Two recipients with the same address, one of them bcc, must still give the message only
        // once.
        for (bool bcc : {false, true}) {
            const ccAddressee copy = context.insert<ccAddressee>();
            copy.setEmailAddress(QStringLiteral("crew@boat.example"));
            copy.setIsBCCAddress(bcc);
            copy.setMessage(cafe);
        }

        const Message_qPort master = addMessage(context, inbox, 1);
        master.setSubjectLine(QStringLiteral("from the harbour master"));
        const fromAddress harbourMaster = context.insert<fromAddress>();
        harbourMaster.setEmailAddress(QStringLiteral("master@harbour.example"));
        master.setFromAddressee(harbourMaster);
        // The date is set last, at minute 40, which puts this message after the other three.
        master.setDateSent(at(40));

        // A sender that belongs to no message adds nothing.
        context.insert<fromAddress>().setName(QStringLiteral("harbour ghost"));

        const QList<Message_qPort> found = Message_qPort::search(context, needle, {subject, recipients, sender, body});
        QCOMPARE(subjects(found), expected);
    }
};

QTEST_GUILESS_MAIN(FetchesTest)
#include "tst_fetches.moc"
