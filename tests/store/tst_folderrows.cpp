// A folder's rows read after a row's key are the rows the same page reads by
// offset: undated messages first, equal dates in row id order, recipients
// kept with their message, and after messages leave the folder.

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
    // undated, the dates few so that many are equal, some with two To
    // recipients and some with none.
    static Mailbox fillInbox(Context &context, int count)
    {
        const Mailbox inbox = makeAccount(context).mailboxAtIndex(Mailbox::Inbox);
        const QDateTime base(QDate(2014, 3, 4), QTime(10, 15), QTimeZone::utc());
        for (int i = 0; i < count; ++i) {
            const Message_qPort message = context.insert<Message_qPort>();
            message.setMailbox(inbox);
            message.setSubjectLine(QStringLiteral("Report %1").arg(i));
            message.setStatus(1 + i % 2);
            if (i % 7 != 3)
                message.setDateSent(base.addSecs(3600 * ((i * 5) % 9)));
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

    // Every page read after the one before's last row equals that page read
    // by offset, to the end of the folder.
    static void compareEveryPage(const Mailbox &folder, int pageSize, bool withRecipients)
    {
        const int count = FolderRows::count(folder).value();
        std::optional<QList<MessageRow>> previous = FolderRows::page(folder, 0, pageSize, withRecipients);
        QVERIFY(previous);
        for (int offset = pageSize; offset <= count; offset += pageSize) {
            const auto byOffset = FolderRows::page(folder, offset, pageSize, withRecipients);
            const auto byKey = FolderRows::pageAfter(folder, previous->last(), pageSize, withRecipients);
            QVERIFY(byOffset && byKey);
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
        for (int size : {1, 3, 32}) {
            QTest::addRow("pages of %d", size) << size << false;
            QTest::addRow("pages of %d with recipients", size) << size << true;
        }
    }

    void pagesByKeyAreThePagesByOffset()
    {
        QFETCH(int, pageSize);
        QFETCH(bool, withRecipients);
        Folder folder;
        const auto store = folder.open();
        Context &context = store->context();
        const Mailbox inbox = fillInbox(context, 100);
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
