// The "Big Mail" folder and the summary of one held message: every request
// is a control message in "outbound", and a stub goes only once its request
// is queued.
#include "mail/MailDates.h"
#include "mail/MessageViewPages.h"
#include "formats/MimeLibrary.h"
#include "screens/mail/bigMailFolderVC.h"
#include "screens/mail/bigMailSummaryVC.h"
#include "store/MailModel.h"
#include "support/LaunchedApp.h"
#include "support/Screenshots.h"
#include "support/TestFiles.h"
#include "ui/AlertView.h"
#include "ui/Popover.h"
#include "ui/TableView.h"
#include "ui/WebView.h"

#include <QDir>
#include <QTest>

namespace {

// Values for one Big Mail stub. Any field left empty means that value is not set by the test.
struct Stub
{
    QString xid;
    QString subject;
    QString senderName;
    QString senderAddress;
    qint64 size = 0;
    QDateTime sent;
    QDateTime received;
};

class BigMailFixture
{
public:
    LaunchedApp app;

    explicit BigMailFixture(Idiom idiom = Idiom::Phone)
    {
        app.earlierAccount(QStringLiteral("Jane Sailor"), QStringLiteral("jane"), QStringLiteral("pw"));
        app.launch(idiom);
    }

    AppDelegate_iPhone &delegate() { return *app.delegate; }
    Context &context() { return delegate().managedObjectContext(); }
    Mailbox folder() { return delegate().fetchMailboxAtIndex(Mailbox::BigMail); }
    QString outbound() { return delegate().applicationSupportDirectory() + QStringLiteral("/outbound"); }
    QStringList queued() { return QDir(outbound()).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name); }
    QByteArray queuedRequest(const QString &name) { return TestFiles::readFile(outbound() + u'/' + name + ".eml"); }

    // Creates a stub with status 1 in the Big Mail folder. A sender record is made only if a name
    // or an address is given, which is how the "Unknown sender" row is produced.
    Message_qPort add(const Stub &s)
    {
        const auto stub = context().insert<Message_qPort>();
        stub.setXID(s.xid);
        stub.setSubjectLine(s.subject);
        stub.setMessageSize(s.size);
        stub.setStatus(1);
        stub.setDateSent(s.sent);
        stub.setDateReceived(s.received);
        stub.setMailbox(folder());
        if (!s.senderName.isEmpty() || !s.senderAddress.isEmpty()) {
            const auto sender = context().insert<fromAddress>();
            sender.setName(s.senderName);
            sender.setEmailAddress(s.senderAddress);
            stub.setFromAddressee(sender);
        }
        return stub;
    }

    // Three stubs, the folder opened on the home screen.
    bigMailFolderVC *openFolder()
    {
        // Sent dates of 2, 1 and 3 March, so oldest first the rows are Charts, Photos, Anonymous.
        // Photos (X100) is row 1 and Charts (X101) is row 0.
        add({"X100", "Photos", "Bob", "bob@x.org", 2500000, QDateTime(QDate(2026, 3, 2), QTime(9, 0)), {}});
        add({"X101", "Charts", "", "pilot@x.org", 800000, QDateTime(QDate(2026, 3, 1), QTime(9, 0)), {}});
        add({"X102", "Anonymous", "", "", 64000, QDateTime(QDate(2026, 3, 3), QTime(9, 0)), {}});
        // The stubs must be saved before the screen reads the folder. A failed save returns null,
        // which the tests check for.
        if (!context().save())
            return nullptr;
        auto *screen = new bigMailFolderVC(delegate().mailScreenServices(), folder());
        return delegate().navigationController()->pushViewController(screen, false) ? screen : nullptr;
    }

    QStringList subjects() const
    {
        QStringList list;
        // Reads the folder back through the delegate, so the result reflects the store rather than
        // the table.
        for (const Message_qPort &m : app.delegate->fetchMailboxAtIndex(Mailbox::BigMail).messages())
            list << m.subjectLine();
        return list;
    }
};

} // namespace

class BigMailScreensTest : public QObject
{
    Q_OBJECT

    // Control messages are written with the MIME library.
    MimeLibrary m_mime;

private Q_SLOTS:
    void folderListsStubsOldestFirst()
    {
        BigMailFixture f;
        bigMailFolderVC *screen = f.openFolder();
        QVERIFY(screen);
        TableView *table = screen->tableView();
        QCOMPARE(table->numberOfRows(0), 3);
        const UiProbe probe = f.app.probe();
        QCOMPARE(probe.cellText(table, IndexPath(0, 0)), QStringLiteral("Charts"));
        // The name is shown when there is one, otherwise the address. Sizes use 1024 steps: 800000
        // / 1024 = 781.25 shows as 781 kB.
        QCOMPARE(probe.cellDetailText(table, IndexPath(0, 0)), QStringLiteral("From: pilot@x.org   size: 781 kB"));
        // 2500000 / 1048576 = 2.38, shown as 2.4 MB.
        QCOMPARE(probe.cellDetailText(table, IndexPath(0, 1)), QStringLiteral("From: Bob   size: 2.4 MB"));
        // No name and no address gives "Unknown sender". 64000 / 1024 = 62.5 shows as 63 kB.
        QCOMPARE(probe.cellDetailText(table, IndexPath(0, 2)), QStringLiteral("From: Unknown sender   size: 63 kB"));
        QVERIFY(Screenshots::save(f.delegate().window(), QStringLiteral("big-mail-folder"), Idiom::Phone));
    }

    // A deleted row asks the relay to discard the held message: one request,
    // named by the stub's id, and the row goes at once.
    void deletingARowQueuesDelete()
    {
        BigMailFixture f;
        bigMailFolderVC *screen = f.openFolder();
        // Row 1 is Photos, so the request file must be named after its id, X100.
        screen->commitEditingStyle(screen->tableView(), TableViewCell::EditingStyle::Delete, IndexPath(0, 1));
        QCOMPARE(f.queued(), QStringList{"X100.eml"});
        // The blank line ends the headers, so the request body starts with delete.
        QVERIFY(f.queuedRequest("X100").contains("\r\n\r\ndelete"));
        QCOMPARE(screen->tableView()->numberOfRows(0), 2);
        QCOMPARE(f.subjects(), (QStringList{"Charts", "Anonymous"}));
        // A rollback does not bring the stub back, which shows the deletion was already saved.
        QVERIFY(f.context().rollback()); // saved
        QCOMPARE(f.subjects(), (QStringList{"Charts", "Anonymous"}));
    }

    // A request that cannot be written (an id that is not a safe file name,
    // or a full disk) is reported, and the stub stays.
    void unqueuedRequestKeepsTheStub_data()
    {
        QTest::addColumn<QString>("xid");
        // Each id is unusable as a file name: it climbs out of the folder, contains a space and a
        // line break, is empty, or starts with a dot.
        QTest::newRow("climbing out") << "../../Preferences/x";
        QTest::newRow("blank and line break") << "a b\r\nc";
        QTest::newRow("empty") << "";
        QTest::newRow("hidden") << ".bz2";
    }

    void unqueuedRequestKeepsTheStub()
    {
        QFETCH(QString, xid);
        BigMailFixture f;
        bigMailFolderVC *screen = f.openFolder();
        // Dated 1 April, after the other three, so it becomes row 3 once updateTable reloads the
        // list.
        f.add({xid, "Hostile", "", "", 1, QDateTime(QDate(2026, 4, 1), QTime(0, 0)), {}});
        QVERIFY(f.context().save());
        screen->updateTable();
        screen->commitEditingStyle(screen->tableView(), TableViewCell::EditingStyle::Delete, IndexPath(0, 3));
        QCOMPARE(f.app.probe().alert()->title(), QStringLiteral("Request not queued"));
        QVERIFY(f.queued().isEmpty());
        // Checks the parent folder as well, in case a climbing id had written its request there.
        QVERIFY(QDir(f.delegate().applicationSupportDirectory()).entryList({"*.eml"}, QDir::Files).isEmpty());
        QCOMPARE(f.subjects().size(), 4);
        QCOMPARE(screen->tableView()->numberOfRows(0), 4);

        // From the summary too.
        QVERIFY(f.app.probe().pressAlertButton(QStringLiteral("Ok")));
        // The newest stub is the last one in the list, so this tries the same unusable id from the
        // summary screen.
        bigMailSummaryVC summary(f.delegate().mailScreenServices(), screen, screen->messages().last());
        summary.retrieve();
        QVERIFY(f.queued().isEmpty());
        QCOMPARE(f.subjects().size(), 4);
    }

    void syncEmptiesTheFolder()
    {
        BigMailFixture f;
        bigMailFolderVC *screen = f.openFolder();
        // Sync needs no confirmation. It shows its alert, queues sync.eml and clears all three
        // stubs.
        QVERIFY(f.app.probe().pressButton(QStringLiteral("Sync")));
        QCOMPARE(f.app.probe().alert()->title(), QStringLiteral("Sync Messages"));
        QCOMPARE(f.queued(), QStringList{"sync.eml"});
        QVERIFY(f.queuedRequest("sync").contains("\r\n\r\nsync"));
        QVERIFY(f.subjects().isEmpty());
        QCOMPARE(screen->tableView()->numberOfRows(0), 0);
    }

    void purgeAsksFirst_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("left");
        QTest::newRow("no") << "No" << 3;
        QTest::newRow("yes") << "Yes" << 0;
    }

    void purgeAsksFirst()
    {
        QFETCH(QString, answer);
        QFETCH(int, left);
        BigMailFixture f;
        bigMailFolderVC *screen = f.openFolder();
        QVERIFY(f.app.probe().pressButton(QStringLiteral("Purge")));
        QCOMPARE(f.app.probe().alert()->title(), QStringLiteral("Purge Messages"));
        QCOMPARE(f.app.probe().alertButtonTitles(), (QStringList{"No", "Yes"}));
        AlertView *question = f.app.probe().alert();
        // No is the default button, so confirming by default does not purge.
        QCOMPARE(question->buttonTitle(question->defaultButtonIndex()), QStringLiteral("No"));
        QVERIFY(f.app.probe().pressAlertButton(answer));
        // Answering No queues nothing and keeps all three rows. Answering Yes queues purge.eml and
        // empties the folder.
        QCOMPARE(f.queued(), left ? QStringList() : QStringList{"purge.eml"});
        QCOMPARE(f.subjects().size(), left);
        QCOMPARE(screen->tableView()->numberOfRows(0), left);
    }

    // The summary shows received values as text.
    void summaryPageEscapes()
    {
        BigMailFixture f;
        // The subject and sender name contain markup and a link. The sent date is left empty, so
        // the page must use the received date.
        const Message_qPort stub = f.add({"X200", "<a href='fake://x:y:z'>open</a> & <b>now</b>", "<i>Eve</i>",
                                          "eve@x.org", 123456, {}, QDateTime(QDate(2026, 5, 6), QTime(7, 8))});
        const QString page = MessageViewPages::bigMailSummaryPage(
            QStringLiteral("__FROM_NAME__|__date__|__Subject__|__size__"), stub, QStringLiteral("Jane"));
        // Every angle bracket and ampersand is escaped. 123456 / 1024 = 120.6 shows as 121 kB, and
        // the date comes from headerDate applied to the received date.
        QCOMPARE(page, QStringLiteral("&lt;i&gt;Eve&lt;/i&gt;|%1|&lt;a href='fake://x:y:z'&gt;open&lt;/a&gt; &amp; "
                                      "&lt;b&gt;now&lt;/b&gt;|121 kB")
                           .arg(MailDates::headerDate(stub.dateReceived())));
    }

    void summaryRetrievesOrDeletes_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("retrieve") << "Retrieve" << QByteArray("retrieve");
        QTest::newRow("delete") << "Delete" << QByteArray("delete");
    }

    void summaryRetrievesOrDeletes()
    {
        QFETCH(QString, button);
        QFETCH(QByteArray, request);
        BigMailFixture f;
        bigMailFolderVC *screen = f.openFolder();
        // Row 1 is Photos (X100). The web view loads its page later, so the test waits up to 30
        // seconds for its text.
        QVERIFY(f.app.probe().tapRow(screen->tableView(), IndexPath(0, 1)));
        auto *summary = qobject_cast<bigMailSummaryVC *>(screen->presentedViewController());
        QVERIFY(summary);
        QTRY_VERIFY_WITH_TIMEOUT(summary->webView()->toPlainText().contains(QLatin1String("Photos")), 30000);
        QVERIFY(summary->webView()->toPlainText().contains(QLatin1String("2.4 MB")));
        if (request == "retrieve")
            QVERIFY(Screenshots::save(f.delegate().window(), QStringLiteral("big-mail-summary"), Idiom::Phone));
        QVERIFY(f.app.probe().pressButton(button));
        QCOMPARE(f.queued(), QStringList{"X100.eml"});
        // The request body starts with the button's verb. The stub leaves both the folder and the
        // table, and the summary is then dismissed.
        QVERIFY(f.queuedRequest("X100").contains("\r\n\r\n" + request));
        QCOMPARE(f.subjects(), (QStringList{"Charts", "Anonymous"}));
        QCOMPARE(screen->tableView()->numberOfRows(0), 2);
        QTRY_VERIFY_WITH_TIMEOUT(!screen->presentedViewController(), 30000);
    }

    // On a tablet the summary is a popover; its Cancel closes it and queues
    // nothing, Retrieve closes it and the list underneath is up to date.
    void tabletSummaryInAPopover()
    {
        BigMailFixture f(Idiom::Tablet);
        bigMailFolderVC *screen = f.openFolder();
        QVERIFY(Screenshots::save(f.delegate().window(), QStringLiteral("big-mail-folder"), Idiom::Tablet));
        // Row 0 is Charts (X101). On a tablet the summary opens as a popover, and Cancel closes it
        // without queuing anything or changing the table.
        QVERIFY(f.app.probe().tapRow(screen->tableView(), IndexPath(0, 0)));
        QVERIFY(f.app.probe().popover());
        QVERIFY(f.app.probe().pressButton(QStringLiteral("Cancel")));
        QTRY_VERIFY_WITH_TIMEOUT(!f.app.probe().popover(), 30000);
        QVERIFY(f.queued().isEmpty());
        QCOMPARE(screen->tableView()->numberOfRows(0), 3);

        QVERIFY(f.app.probe().tapRow(screen->tableView(), IndexPath(0, 0)));
        QVERIFY(f.app.probe().popover());
        // The test waits until the screen's popover is showing before taking the screenshot.
        QTRY_VERIFY_WITH_TIMEOUT(screen->pop() && screen->pop()->isPopoverVisible(), 30000);
        QVERIFY(Screenshots::save(f.delegate().window(), QStringLiteral("big-mail-summary"), Idiom::Tablet));
        QVERIFY(f.app.probe().pressButton(QStringLiteral("Retrieve")));
        // Retrieve queues X101 and closes the popover, and the table drops to two rows.
        QCOMPARE(f.queued(), QStringList{"X101.eml"});
        QTRY_VERIFY_WITH_TIMEOUT(!f.app.probe().popover(), 30000);
        QCOMPARE(screen->tableView()->numberOfRows(0), 2);
    }
};

QTEST_MAIN(BigMailScreensTest)
#include "tst_bigmail.moc"
