#include "mail/FolderFixture.h"
#include "formats/MimeLibrary.h"
#include "screens/mail/composeMessageVC.h"
#include "screens/mail/myMessageField.h"
#include "screens/mail/selectFolderVC.h"
#include "screens/mail/theMessageVC.h"
#include "ui/BarButtonItem.h"
#include "ui/myPickerTextField.h"

#include <QTest>

// The screens the folder screens open in the program: the compose screen for
// a new message and for Drafts, Outbox and Sent Mail, the message view for the
// rest, with its replies and its move through the folder chooser.
class FolderRoutesTest : public QObject
{
    Q_OBJECT

    MimeLibrary m_mime;

private Q_SLOTS:
    void newMessageFromTheFolderList()
    {
        FolderFixture app;
        QVERIFY(app.openFolderList());
        QVERIFY(app.probe().pressButton(QStringLiteral("New Message")));
        auto *compose = qobject_cast<composeMessageVC *>(app.navigation()->topViewController());
        QVERIFY(compose);
        QVERIFY(compose->theMessage().isNull());
        QCOMPARE(compose->sendButton()->title(), QStringLiteral("To Outbox"));
    }

    void outboxMessageOpensForEditing()
    {
        FolderFixture app;
        const Message_qPort queued =
            app.add(2, {.status = 5, .subject = "Fuel", .recipients = {{"Bob Stone", "bob@example.net"}}});
        QVERIFY(app.save());
        mailFolderVC *outbox = app.openFolder(2);
        QVERIFY(app.probe().tapRow(outbox->tableView(), {0, 0}));
        auto *compose = qobject_cast<composeMessageVC *>(app.navigation()->topViewController());
        QVERIFY(compose);
        QCOMPARE(compose->theMessage(), queued);
        QCOMPARE(compose->sendButton()->title(), QStringLiteral("Save"));
        QCOMPARE(compose->fieldView(myMessageField::ToTag)->cellViews().size(), 1);

        // Saving replaces the message and the list below shows the new one.
        compose->sendButton()->trigger();
        QCOMPARE(app.navigation()->topViewController(), outbox);
        QCOMPARE(outbox->messageCount(), 1);
        QVERIFY(!queued.isValid());
        QCOMPARE(outbox->messageAt(0).subjectLine(), QStringLiteral("Fuel"));
    }

    void receivedMessageOpensInTheMessageView()
    {
        FolderFixture app;
        const Message_qPort received = app.add(0, {.status = 1, .subject = "Harbour news"});
        QVERIFY(app.save());
        mailFolderVC *inbox = app.openFolder(0);
        QVERIFY(app.probe().tapRow(inbox->tableView(), {0, 0}));
        auto *view = qobject_cast<theMessageVC *>(app.navigation()->topViewController());
        QVERIFY(view);
        QCOMPARE(view->theMessage(), received);

        // Reply from the view: the view goes, compose comes in its place.
        inbox->reply(received, false);
        auto *compose = qobject_cast<composeMessageVC *>(app.navigation()->topViewController());
        QVERIFY(compose);
        QCOMPARE(app.navigation()->viewControllers().at(app.navigation()->viewControllers().size() - 2), inbox);
        QCOMPARE(compose->fieldView(myMessageField::ToTag)->cellViews().size(), 1);
    }

    void movedThroughTheFolderChooser()
    {
        FolderFixture app;
        const Mailbox crew = app.addUserFolder(QStringLiteral("Crew"), 6);
        const Message_qPort received = app.add(0, {.status = 2});
        QVERIFY(app.save());
        mailFolderVC *inbox = app.openFolder(0);
        QVERIFY(app.probe().tapRow(inbox->tableView(), {0, 0}));
        auto *view = qobject_cast<theMessageVC *>(app.navigation()->topViewController());
        QVERIFY(view);
        view->moveToFolder();
        auto *chooser = qobject_cast<selectFolderVC *>(app.navigation()->topViewController());
        QVERIFY(chooser);
        QCOMPARE(chooser->mailboxes(), QList<Mailbox>({crew}));
        QVERIFY(app.probe().tapRow(chooser->tableView(), {0, 0}));
        QCOMPARE(received.mailbox(), crew);
        QCOMPARE(app.navigation()->topViewController(), inbox);
        QCOMPARE(inbox->messageCount(), 0);
    }
};

QTEST_MAIN(FolderRoutesTest)
#include "tst_folderroutes.moc"
