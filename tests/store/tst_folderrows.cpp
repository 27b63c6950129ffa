// A folder's rows read after a row's key are the rows the same page reads by
// offset, in the object model's order: undated messages first, equal dates in
// row id order, recipients kept with their message, other folders' messages
// left out, and after messages leave the folder.

#include "StoreTestKit.h"
#include "store/FolderRows.h"

#include <QTest>
#include <QTimeZone>

using namespace StoreTestKit;

namespace {

bool sameRows(const QList<MessageRow> &a, const QList<MessageRow> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].id != b[i].id || a[i].dateSent != b[i].dateSent || a[i].subject != b[i].subject
            || a[i].sender != b[i].sender || a[i].recipients != b[i].recipients || a[i].status != b[i].status)
            return false;
    }
    return true;
}

QString ids(const QList<MessageRow> &rows)
{
    QStringList list;
    for (const MessageRow &row : rows)
        list.append(QString::number(row.id));
    return list.join(u' ');
}

} // namespace

class FolderRowsTest : public QObject
{
    Q_OBJECT

private:
    // A folder of count messages inserted out of date order: every seventh
    // undated, the dates few (dateCount of them) so that many are equal,
    // some with two To recipients and some with none. With another folder,
    // every other message goes there, so the two folders' rows interleave in
    // the table and share their dates.
    static Mailbox fillInbox(Context &context, int count, int dateCount, bool withOtherFolder)
    {
        const Mail account = makeAccount(context);
        const Mailbox inbox = account.mailboxAtIndex(Mailbox::Inbox);
        const Mailbox other = account.mailboxAtIndex(Mailbox::SentMail);
        const QDateTime base(QDate(2014, 3, 4), QTime(10, 15), QTimeZone::utc());
        for (int i = 0; i < count; ++i) {
            const Message_qPort message = context.insert<Message_qPort>();
            message.setMailbox(withOtherFolder && i % 2 == 1 ? other : inbox);
            message.setSubjectLine(QStringLiteral("Report %1").arg(i));
            message.setStatus(1 + i % 2);
            if (i % 7 != 3)
                message.setDateSent(base.addSecs(3600 * ((i * 5) % dateCount)));
            const fromAddress sender = context.insert<fromAddress>();
            sender.setName(QStringLiteral("Skipper %1").arg(i % 4));
            message.setFromAddressee(sender);
            for (int to = 0; to < i % 3; ++to) {
                const addressee recipient = context.insert<addressee>();
                recipient.setEmailAddress(QStringLiteral("crew%1@example.org").arg(to));
                recipient.setMessage(message);
            }
        }
        return inbox;
    }

    // The ids of the folder's messages from offset on, at most limit of
    // them, in the order the object model gives them.
    static QString modelIds(const Mailbox &folder, int offset, int limit)
    {
        QStringList list;
        const QList<Message_qPort> messages = folder.messages();
        for (qsizetype i = offset; i < qMin(messages.size(), qsizetype(offset) + limit); ++i)
            list.append(QString::number(messages[i].id()));
        return list.join(u' ');
    }

    // Every page read after the one before's last row equals that page read
    // by offset, and both hold the folder's messages in the model's order,
    // to the end of the folder.
    static void compareEveryPage(const Mailbox &folder, int pageSize, bool withRecipients)
    {
        const int count = FolderRows::count(folder).value();
        QCOMPARE(count, int(folder.messages().size()));
        std::optional<QList<MessageRow>> previous = FolderRows::page(folder, 0, pageSize, withRecipients);
        QVERIFY(previous);
        QCOMPARE(ids(*previous), modelIds(folder, 0, pageSize));
        for (int offset = pageSize; offset <= count; offset += pageSize) {
            const auto byOffset = FolderRows::page(folder, offset, pageSize, withRecipients);
            const auto byKey = FolderRows::pageAfter(folder, previous->last(), pageSize, withRecipients);
            QVERIFY(byOffset && byKey);
            QCOMPARE(ids(*byOffset), modelIds(folder, offset, pageSize));
            QVERIFY2(sameRows(*byKey, *byOffset),
                     qPrintable(QStringLiteral("at %1: by key %2, by offset %3").arg(offset).arg(ids(*byKey), ids(*byOffset))));
            if (byOffset->isEmpty())
                break;
            previous = byOffset;
        }
    }

private Q_SLOTS:
    void pagesByKeyAreThePagesByOffset_data()
    {
        QTest::addColumn<int>("pageSize");
        QTest::addColumn<bool>("withRecipients");
        QTest::addColumn<int>("dateCount");
        QTest::addColumn<bool>("withOtherFolder");
        for (int size : {1, 3, 32}) {
            QTest::addRow("pages of %d", size) << size << false << 9 << false;
            QTest::addRow("pages of %d with recipients", size) << size << true << 9 << false;
            QTest::addRow("pages of %d beside another folder", size) << size << false << 9 << true;
        }
        // Pages that start and end inside one date's run of messages.
        QTest::addRow("one date") << 3 << false << 1 << false;
        QTest::addRow("one date beside another folder") << 5 << true << 1 << true;
    }

    void pagesByKeyAreThePagesByOffset()
    {
        QFETCH(int, pageSize);
        QFETCH(bool, withRecipients);
        QFETCH(int, dateCount);
        QFETCH(bool, withOtherFolder);
        Folder folder;
        const auto store = folder.open();
        Context &context = store->context();
        const Mailbox inbox = fillInbox(context, 100, dateCount, withOtherFolder);
        QVERIFY(context.save());
        compareEveryPage(inbox, pageSize, withRecipients);

        // Messages taken out of the folder, undated ones among them.
        const QList<Message_qPort> messages = inbox.messages();
        for (qsizetype i = 0; i < messages.size(); i += 5)
            QVERIFY(context.deleteObject(messages[i]));
        QVERIFY(context.save());
        compareEveryPage(inbox, pageSize, withRecipients);
    }
};

QTEST_GUILESS_MAIN(FolderRowsTest)
#include "tst_folderrows.moc"
