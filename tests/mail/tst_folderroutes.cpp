/*
 * Drives the program's mail screens through a FolderFixture and checks which screen ends on top of
 * its navigation stack. Each test builds a fresh fixture, files messages into a folder by index,
 * saves, then opens the folder list or a folder and presses rows and buttons through the fixture's
 * probe. The last test is data-driven: it opens compose in each of several ways, leaves it in each
 * of several ways, on both the phone and the tablet layout, and checks where the keyboard focus
 * lands once the list screen is back on top.
 */
#include "mail/FolderFixture.h"
#include "formats/MimeLibrary.h"
#include "screens/mail/composeMessageVC.h"
#include "screens/mail/myMessageField.h"
#include "screens/mail/selectFolderVC.h"
#include "screens/mail/theMessageVC.h"
#include "ui/ActionSheet.h"
#include "ui/BarButtonItem.h"
#include "ui/myPickerTextField.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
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
        // A fixture per test, so no screen or stored message carries over from another test.
        FolderFixture app;
        QVERIFY(app.openFolderList());
        QVERIFY(app.probe().pressButton(QStringLiteral("New Message")));
        auto *compose = qobject_cast<composeMessageVC *>(app.navigation()->topViewController());
        QVERIFY(compose);
        // A new message has no stored message behind it, so the compose screen's message is null.
        QVERIFY(compose->theMessage().isNull());
        // A new message's send button reads "To Outbox"; an opened queued message's reads "Save"
        // instead (checked below).
        QCOMPARE(compose->sendButton()->title(), QStringLiteral("To Outbox"));
    }

    void outboxMessageOpensForEditing()
    {
        FolderFixture app;
        const Message_qPort queued =
            app.add(2, {.status = 5, .subject = "Fuel", .recipients = {{"Bob Stone", "bob@example.net"}}});
        QVERIFY(app.save());
        mailFolderVC *outbox = app.openFolder(2);
        // Row 0 of section 0 is the only message filed into folder 2.
        QVERIFY(app.probe().tapRow(outbox->tableView(), {0, 0}));
        auto *compose = qobject_cast<composeMessageVC *>(app.navigation()->topViewController());
        QVERIFY(compose);
        QCOMPARE(compose->theMessage(), queued);
        QCOMPARE(compose->sendButton()->title(), QStringLiteral("Save"));
        // The one recipient given to add() shows as exactly one cell in the To field.
        QCOMPARE(compose->fieldView(myMessageField::ToTag)->cellViews().size(), 1);

        // Saving replaces the message and the list below shows the new one.
        compose->sendButton()->trigger();
        // Saving pops compose, so the folder screen it was opened from is on top again.
        QCOMPARE(app.navigation()->topViewController(), outbox);
        QCOMPARE(outbox->messageCount(), 1);
        // The old handle is no longer valid, yet the folder still holds one message with the same
        // subject: saving stored a new message in place of the old one.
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
        // The screen just below compose is the Inbox itself, so the message view was taken off the
        // stack, not left under compose.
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
        // The chooser offers exactly the one user folder, so row 0 is Crew.
        QCOMPARE(chooser->mailboxes(), QList<Mailbox>({crew}));
        QVERIFY(app.probe().tapRow(chooser->tableView(), {0, 0}));
        // Picking a row moves the message, pops both chooser and message view back to the Inbox,
        // and empties the Inbox.
        QCOMPARE(received.mailbox(), crew);
        QCOMPARE(app.navigation()->topViewController(), inbox);
        QCOMPARE(inbox->messageCount(), 0);
    }

    // However the compose screen is left, by keys as a keyboard user leaves
    // it, the keyboard goes back where the user came from: to the message's
    // row after a reply or a forward (the message view went when compose
    // came), to New Message after a new message; never to a button that the
    // screen below puts where Send or Cancel was (the Inbox's Edit, the folder
    // list's Send/Receive), where a stray Return would press it.
    void leavingComposeGivesTheKeyboardToTheList_data()
    {
        QTest::addColumn<Idiom>("idiom");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QString>("leaving");
        const struct
        {
            const char *opened;
            const char *leaving;
        } ways[] = {
            {"reply", "send"},
            {"forward", "send"},
            {"new message", "send"},
            {"reply", "Exit"},
            {"reply", "Exit, Save Draft"},
            {"new message", "Exit"},
            {"new message", "Exit, Save Draft"},
            {"new message", "Cancel unchanged"},
            {"reply", "Escape, Exit"},
            {"forward", "Escape, Exit, Save Draft"},
        };
        // Every way runs in both layouts: ten ways times two idioms gives twenty rows, each named
        // "layout, opened, leaving".
        for (Idiom idiom : {Idiom::Phone, Idiom::Tablet}) {
            const char *layout = idiom == Idiom::Phone ? "phone" : "tablet";
            for (const auto &way : ways)
                QTest::addRow("%s, %s, %s", layout, way.opened, way.leaving)
                    << idiom << QString::fromLatin1(way.opened) << QString::fromLatin1(way.leaving);
        }
    }

    void leavingComposeGivesTheKeyboardToTheList()
    {
        QFETCH(Idiom, idiom);
        QFETCH(QString, opened);
        QFETCH(QString, leaving);
        FolderFixture app(idiom);
        // Three messages let the test open row 1, so focus that simply lands on the list's first
        // row does not pass by chance.
        for (const char *subject : {"Noon report", "Crew change", "Fuel"})
            app.add(0, {.status = 1, .subject = subject});
        QVERIFY(app.save());
        // Key clicks and focus changes only take effect once the window is active.
        QVERIFY(QTest::qWaitForWindowActive(app.delegate->window()));
        // Presses a button as a keyboard user does: it must be visible and enabled, takes tab
        // focus, then gets Return.
        const auto pressByKeys = [](QWidget *button) {
            QVERIFY(button && button->isVisible() && button->isEnabled());
            button->setFocus(Qt::TabFocusReason);
            QTest::keyClick(button, Qt::Key_Return);
        };
        // Finds a button of the shown action sheet by title; if several share the title the last
        // one wins, and if none matches, the null button fails the check in pressByKeys.
        const auto pressInSheet = [&](const QString &title) {
            ActionSheet *sheet = app.probe().actionSheet();
            QVERIFY(sheet);
            QWidget *button = nullptr;
            for (int index = 0; index < sheet->numberOfButtons(); ++index) {
                if (sheet->buttonTitle(index) == title)
                    button = sheet->button(index);
            }
            pressByKeys(button);
        };

        TableView *list = nullptr;
        ViewController *listScreen = nullptr;
        // A QPointer, so a New Message button deleted while compose is open reads as null in the
        // final check instead of dangling.
        QPointer<QAbstractButton> newMessage;
        const int row = 1;
        if (opened == u"new message") {
            mailBoxVC *folders = app.openFolderList();
            QVERIFY(folders);
            listScreen = folders;
            newMessage = app.probe().button(QStringLiteral("New Message"));
            pressByKeys(newMessage);
        } else {
            mailFolderVC *inbox = app.openFolder(0);
            QVERIFY(inbox);
            list = inbox->tableView();
            listScreen = inbox;
            // Return on the row's cell opens the message view, checked next.
            pressByKeys(list->cellForRow({0, row}));
            QVERIFY(qobject_cast<theMessageVC *>(app.navigation()->topViewController()));
            pressByKeys(app.probe().button(QStringLiteral("Options")));
            // The Options sheet of the message view holds both Reply and Forward.
            pressInSheet(opened == u"reply" ? QStringLiteral("Reply") : QStringLiteral("Forward"));
        }
        composeMessageVC *compose = nullptr;
        // Compose may come in with an animation; waits up to 30 seconds until it is on top and has
        // appeared.
        QVERIFY(QTest::qWaitFor([&] {
            compose = qobject_cast<composeMessageVC *>(app.navigation()->topViewController());
            return compose && compose->hasAppeared();
        }, 30000));

        // A reply already has its recipient, so typing body text is enough to change it; a new
        // message or a forward gets a To address instead.
        if (opened == u"reply") {
            QTest::keyClicks(compose->textEditor(), QStringLiteral("All well here."));
        } else if (leaving != u"Cancel unchanged") {
            myPickerTextField *to = compose->fieldView(myMessageField::ToTag);
            to->setFocus(Qt::TabFocusReason);
            // The trailing comma ends the address, turning the typed text into one cell.
            QTest::keyClicks(to, QStringLiteral("bob@example.net,"));
            QCOMPARE(to->cellViews().size(), 1);
        }
        if (leaving == u"send") {
            pressByKeys(compose->sendButton()->widget());
        } else if (leaving.startsWith(u"Escape, ")) {
            // Escape goes to whatever has focus in compose, which brings up the sheet. mid(8)
            // drops "Escape, ", so "Escape, Exit, Save Draft" presses "Exit, Save Draft".
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            pressInSheet(leaving.mid(8));
        } else {
            // While a field is being typed in, the button says Dismiss; pressed,
            // it ends the typing and says Cancel.
            if (compose->leftBarButtonItem() != compose->cancelButton())
                pressByKeys(compose->leftBarButtonItem()->widget());
            QCOMPARE(compose->leftBarButtonItem(), compose->cancelButton());
            pressByKeys(compose->cancelButton()->widget());
            // An unchanged compose closes at once on Cancel, with no sheet to answer.
            if (leaving != u"Cancel unchanged")
                pressInSheet(leaving);
        }
        // Leaving may also animate; waits until the screen compose was opened from is on top.
        QTRY_COMPARE_WITH_TIMEOUT(app.navigation()->topViewController(), listScreen, 30000);

        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        const auto *button = qobject_cast<QAbstractButton *>(focus);
        // Names the focus widget for the failure message: a button's text, otherwise its class
        // name.
        const QString focused = button ? button->text() : QString::fromLatin1(focus->metaObject()->className());
        // list is set only when compose was opened from the Inbox (reply or forward).
        if (list)
            QVERIFY2(focus == list->cellForRow({0, row}), qPrintable(focused));
        else
            QVERIFY2(newMessage && focus == newMessage, qPrintable(focused));
    }
};

QTEST_MAIN(FolderRoutesTest)
#include "tst_folderroutes.moc"
