/*
 * Qt Test suite that drives the mail folder list screen end to end through a FolderFixture. Each
 * test builds a fresh fixture, seeds folders and messages, saves, and only then opens the list,
 * because later data changes show up only after an incoming-mail notification or a return from a
 * folder screen. Assertions read the table through the fixture's probe, which finds cells,
 * buttons, alerts and action sheets. The helpers map mailbox indexes to rows, collect row titles,
 * and drive the new-folder panel, while the tests cover ordering, badges, folder creation and
 * refusal, keyboard focus, deletion, the send/receive sheet and screenshots.
 */
#include "common/Notifications.h"
#include "mail/FolderFixture.h"
#include "screens/mail/NewFolderPanel.h"
#include "screens/mail/folderTableViewCell.h"
#include "screens/mail/mailCommanderiPhoneVC.h"
#include "support/Screenshots.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/CountBadge.h"
#include "ui/MainWindow.h"
#include "ui/TextField.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

// The folder list: its rows and badges, the new-folder panel, deleting the
// user's folders and the send/receive sheet.
class FolderListTest : public QObject
{
    Q_OBJECT

    static folderTableViewCell *row(FolderFixture &app, mailBoxVC *list, int index)
    {
        // Mailbox indexes need not match row positions: a user folder with index 7 or 9 still sits
        // at row 6. So the helper scans mailboxes() for the row whose mailbox carries the index,
        // and returns null when none does.
        const QList<Mailbox> folders = list->mailboxes();
        for (int r = 0; r < folders.size(); ++r) {
            if (folders[r].index() == index)
                return qobject_cast<folderTableViewCell *>(app.probe().cell(list->tableView(), {0, r}));
        }
        return nullptr;
    }

    static QStringList names(FolderFixture &app, mailBoxVC *list)
    {
        QStringList texts;
        // Reads every row of section 0 in display order, so a comparison also checks the ordering.
        for (int r = 0; r < list->tableView()->numberOfRows(0); ++r)
            texts << app.probe().cellText(list->tableView(), {0, r});
        return texts;
    }

    static void typeName(FolderFixture &app, mailBoxVC *list, const QString &name)
    {
        // Opens the panel, types the name and presses Save, then returns without waiting or
        // checking the result. Callers check for either the panel gone with the folder added, or
        // an alert with the panel still open.
        list->addFolder();
        QVERIFY(list->newFolderPanel());
        LaunchedApp::type(list->newFolderPanel()->textField(), name);
        QVERIFY(app.probe().pressButton(QStringLiteral("Save")));
    }

private Q_SLOTS:
    void rowsInIndexOrderWithTheirIcons()
    {
        FolderFixture app;
        app.addUserFolder(QStringLiteral("Crew"), 7);
        QVERIFY(app.save());
        mailBoxVC *list = app.openFolderList();
        QVERIFY(list);
        QCOMPARE(list->title(), QStringLiteral("Mail"));
        // Standard folders come first, then "Big Mail", then the user folder "Crew" with index 7.
        QCOMPARE(names(app, list),
                 QStringList({"Inbox", "Drafts", "Outbox", "Sent Mail", "Trash", "Big Mail", "Crew"}));
        // Sent Mail shares the generic Folder.png icon with the user folders; only Inbox, Drafts,
        // Outbox and Trash have their own icons.
        const QStringList icons{"Inbox.png", "Draft.png", "Outbox.png", "Folder.png", "Trash.png", "Folder.png", "Folder.png"};
        for (int r = 0; r < icons.size(); ++r) {
            auto *cell = qobject_cast<folderTableViewCell *>(app.probe().cell(list->tableView(), {0, r}));
            QVERIFY(cell);
            QCOMPARE(cell->imageName(), icons[r]);
            // Each cell must carry the same mailbox as the list's model at that position.
            QCOMPARE(cell->folder(), list->mailboxes()[r]);
        }
    }

    // Status codes: 0 waiting, 1 unread, 2 read, 5 queued, 6 sent, 7 held, 8 packed.
    void badgeCountsUnreadAndWaitingMail_data()
    {
        // The badge counts different statuses per folder. Inbox and Trash count unread mail
        // (status 1). Outbox counts waiting, queued, held and packed mail, so {0,5,7,8,2,6} gives
        // 4, with the read and sent messages left out. Two sent messages in Sent Mail give no
        // badge.
        QTest::addColumn<int>("index");
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<QString>("badge");
        QTest::newRow("empty inbox") << 0 << QList<int>{} << "";
        QTest::newRow("inbox all read") << 0 << QList<int>{2, 2} << "";
        QTest::newRow("inbox two unread") << 0 << QList<int>{1, 2, 1} << "2";
        QTest::newRow("outbox waits") << 2 << QList<int>{0, 5, 7, 8, 2, 6} << "4";
        QTest::newRow("sent mail") << 3 << QList<int>{6, 6} << "";
        QTest::newRow("trash keeps unread") << 4 << QList<int>{1} << "1";
    }

    void badgeCountsUnreadAndWaitingMail()
    {
        QFETCH(int, index);
        QFETCH(QList<int>, statuses);
        QFETCH(QString, badge);
        FolderFixture app;
        for (int status : statuses)
            app.add(index, {.status = status});
        QVERIFY(app.save());
        mailBoxVC *list = app.openFolderList();
        QVERIFY(list);
        folderTableViewCell *cell = row(app, list, index);
        QVERIFY(cell);
        QCOMPARE(cell->badge()->text(), badge);
        // An empty badge text must mean a hidden badge.
        QCOMPARE(cell->badge()->isVisible(), !badge.isEmpty());
        // QString::toInt on an empty string yields 0, so rows without a badge must report an
        // unread count of 0.
        QCOMPARE(list->unreadCountForMailbox(app.folder(index)), badge.toInt());
    }

    void countsRefreshOnIncomingMailAndOnReturn()
    {
        FolderFixture app;
        mailBoxVC *list = app.openFolderList();
        QVERIFY(list);
        // Fresh fixture: the inbox starts with no badge.
        QCOMPARE(row(app, list, 0)->badge()->text(), QString());
        app.add(0);
        QVERIFY(app.save());
        // Saving alone does not refresh the open list; posting incomingMail is what brings the
        // badge to "1".
        app.delegate->notificationCenter().post(Notifications::incomingMail, app.delegate.get());
        QCOMPARE(row(app, list, 0)->badge()->text(), QStringLiteral("1"));

        mailFolderVC *inbox = app.openFolder(0);
        QVERIFY(inbox);
        // Mail arrives while the inbox screen is on top, with no notification. Popping back to the
        // list must recount, giving "2".
        app.add(0);
        QVERIFY(app.save());
        QVERIFY(app.navigation()->popViewController(false));
        QCOMPARE(row(app, qobject_cast<mailBoxVC *>(app.navigation()->topViewController()), 0)->badge()->text(),
                 QStringLiteral("2"));
    }

    void newFolderTakesTheNextIndex()
    {
        FolderFixture app;
        // Crew takes index 9 so that the new folder's index can be told apart from its row
        // position.
        app.addUserFolder(QStringLiteral("Crew"), 9);
        QVERIFY(app.save());
        mailBoxVC *list = app.openFolderList();
        typeName(app, list, QStringLiteral("Harbour"));
        QVERIFY(!list->newFolderPanel());
        QCOMPARE(names(app, list).last(), QStringLiteral("Harbour"));
        // The new folder takes one more than the largest existing index: 9 gives 10.
        QCOMPARE(list->mailboxes().last().index(), 10);
        // Saved: a later start sees it.
        QVERIFY(!app.context().hasChanges());
    }

    void newFolderRefusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("alertTitle");
        QTest::addColumn<QString>("alertMessage");
        // Empty and whitespace-only names get the same alert, so the name is judged after trimming
        // blanks.
        QTest::newRow("empty") << "" << "No folder name" << "Please enter a name for the new folder.";
        QTest::newRow("blank") << "   " << "No folder name" << "Please enter a name for the new folder.";
        // Duplicates are checked against standard and user folder names alike, and the message
        // quotes the typed name.
        QTest::newRow("standard folder's name") << "Inbox" << "Duplicate name" << "'Inbox' already exists";
        QTest::newRow("user folder's name") << "Crew" << "Duplicate name" << "'Crew' already exists";
    }

    void newFolderRefusals()
    {
        QFETCH(QString, name);
        QFETCH(QString, alertTitle);
        QFETCH(QString, alertMessage);
        FolderFixture app;
        app.addUserFolder(QStringLiteral("Crew"), 6);
        QVERIFY(app.save());
        mailBoxVC *list = app.openFolderList();
        typeName(app, list, name);
        AlertView *alert = app.probe().alert();
        QVERIFY(alert);
        QCOMPARE(alert->title(), alertTitle);
        QCOMPARE(alert->message(), alertMessage);
        QCOMPARE(app.probe().alertButtonTitles(), QStringList{"Ok"});
        QVERIFY(app.probe().pressAlertButton(QStringLiteral("Ok")));
        // The panel stays for another try; nothing was made.
        QVERIFY(list->newFolderPanel());
        // Seven rows are the six defaults plus Crew. The store also holds seven, so nothing was
        // written.
        QCOMPARE(list->mailboxes().size(), 7);
        QCOMPARE(app.store().mailAccount().mailboxes().size(), 7);
    }

    void newFolderNameDifferingInCaseIsAccepted()
    {
        FolderFixture app;
        mailBoxVC *list = app.openFolderList();
        // The duplicate check is case-sensitive: "inbox" differs from "Inbox" and gets no alert.
        typeName(app, list, QStringLiteral("inbox"));
        QVERIFY(!app.probe().alert());
        QCOMPARE(names(app, list).last(), QStringLiteral("inbox"));
    }

    void cancelRemovesThePanel()
    {
        FolderFixture app;
        mailBoxVC *list = app.openFolderList();
        list->addFolder();
        LaunchedApp::type(list->newFolderPanel()->textField(), QStringLiteral("Crew"));
        QVERIFY(app.probe().pressButton(QStringLiteral("Cancel")));
        // Waits up to 30 s for the panel to go, so a delayed removal after Cancel still passes.
        QTRY_VERIFY_WITH_TIMEOUT(!list->newFolderPanel(), 30000);
        // Six rows: the defaults only, so the typed "Crew" was discarded.
        QCOMPARE(list->mailboxes().size(), 6);
    }

    // The panel holds the keyboard while it shows: Tab goes round its field and
    // buttons only, the dimmed list cannot take the focus, Escape closes the
    // panel only, Return in the name saves the folder, and either way the
    // focus goes back to the "New Folder" button.
    void newFolderPanelHoldsTheKeyboard()
    {
        FolderFixture app;
        // Focus checks need an active window, because QApplication::focusWidget stays null
        // otherwise.
        QVERIFY(QTest::qWaitForWindowActive(app.delegate->window()));
        mailBoxVC *list = app.openFolderList();
        QVERIFY(list);
        auto *opener = qobject_cast<QAbstractButton *>(app.probe().button(QStringLiteral("New Folder")));
        QVERIFY(opener);
        opener->setFocus(Qt::TabFocusReason);
        // Opening the panel by keyboard must put focus straight into its text field.
        QTest::keyClick(opener, Qt::Key_Space);
        NewFolderPanel *panel = list->newFolderPanel();
        QVERIFY(panel);
        const auto inPanel = [&] { return panel->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == panel; };
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(panel->textField()));

        QSet<QWidget *> reached;
        // Five Tab presses then five Backtab presses; every stop must stay inside the panel.
        // Exactly three distinct widgets reached means the field and the two buttons, and nothing
        // beyond them.
        for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
            for (int step = 0; step < 5; ++step) {
                QTest::keyClick(QApplication::focusWidget(), key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
                QVERIFY2(inPanel(), qPrintable(QApplication::focusWidget()->objectName()));
                reached << QApplication::focusWidget();
            }
        }
        QCOMPARE(reached.size(), 3);

        // A row under the panel cannot take the keyboard.
        list->tableView()->cellForRow({0, 2})->setFocus(Qt::MouseFocusReason);
        QVERIFY(inPanel());

        // The Tab cycle may have left focus on a button, so the field is focused again before
        // typing.
        panel->textField()->setFocus(Qt::TabFocusReason);
        LaunchedApp::type(panel->textField(), QStringLiteral("Crew"));
        // Escape closes only the panel. The list stays on top, no folder is added, and focus
        // returns to the opener.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!list->newFolderPanel());
        QCOMPARE(app.navigation()->topViewController(), list);
        QCOMPARE(list->mailboxes().size(), 6);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(opener));

        QTest::keyClick(opener, Qt::Key_Space);
        QVERIFY(list->newFolderPanel());
        LaunchedApp::type(list->newFolderPanel()->textField(), QStringLiteral("Crew"));
        // Return in the field acts as Save, with removal awaited as after Cancel.
        QTest::keyClick(list->newFolderPanel()->textField(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!list->newFolderPanel(), 30000);
        QCOMPARE(names(app, list).last(), QStringLiteral("Crew"));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(opener));
    }

    void onlyUserFoldersCanBeDeleted()
    {
        FolderFixture app;
        app.addUserFolder(QStringLiteral("Crew"), 6);
        QVERIFY(app.save());
        mailBoxVC *list = app.openFolderList();
        // Rows 0 to 5 are the defaults and row 6 is Crew; only Crew may be edited or get the
        // Delete style.
        for (int r = 0; r < 7; ++r) {
            const bool user = r == 6;
            QCOMPARE(list->canEditRow(list->tableView(), {0, r}), user);
            QCOMPARE(list->editingStyleForRow(list->tableView(), {0, r}),
                     user ? TableViewCell::EditingStyle::Delete : TableViewCell::EditingStyle::None);
        }
        // A request to delete a standard folder changes nothing.
        list->commitEditingStyle(list->tableView(), TableViewCell::EditingStyle::Delete, {0, 0});
        QCOMPARE(list->mailboxes().size(), 7);
        QVERIFY(app.folder(0).isValid());
    }

    void deletingAUserFolderMovesItsMailToTheTrashUnchanged()
    {
        FolderFixture app;
        const Mailbox crew = app.addUserFolder(QStringLiteral("Crew"), 6);
        // One unread and one read message, so the move can be checked for keeping both statuses.
        const Message_qPort unread = app.add(crew, {.status = 1});
        const Message_qPort read = app.add(crew, {.status = 2});
        QVERIFY(app.save());
        mailBoxVC *list = app.openFolderList();
        list->tableView()->setEditing(true, false);
        // Deletes row 6, Crew, with the table in editing mode as a swipe or edit button would
        // leave it.
        list->commitEditingStyle(list->tableView(), TableViewCell::EditingStyle::Delete, {0, 6});
        QVERIFY(!crew.isValid());
        QCOMPARE(names(app, list).size(), 6);
        // Folder 4 is Trash; the messages move there and keep their statuses.
        QCOMPARE(unread.mailbox(), app.folder(4));
        QCOMPARE(read.mailbox(), app.folder(4));
        QCOMPARE(unread.status(), 1);
        QCOMPARE(read.status(), 2);
        // The deletion is saved at once, and Trash's badge now counts the moved unread message.
        QVERIFY(!app.context().hasChanges());
        QCOMPARE(row(app, list, 4)->badge()->text(), QStringLiteral("1"));
    }

    void sendReceiveSheetPresentsTheSessionScreen()
    {
        FolderFixture app;
        mailBoxVC *list = app.openFolderList();
        QVERIFY(app.probe().pressButton(QStringLiteral("Send/Receive")));
        ActionSheet *sheet = app.probe().actionSheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->title(), QStringLiteral("Send/Receive Mail"));
        // The sheet offers one action and Cancel, and its title repeats the action's name.
        QCOMPARE(app.probe().actionSheetButtonTitles(), QStringList({"Send/Receive Mail", "Cancel"}));
        // While it shows, the command offers no second sheet.
        list->showCommands();
        // The list still holds the first sheet, so showCommands did not replace it.
        QCOMPARE(list->sheet(), sheet);
        QVERIFY(app.probe().pressActionSheetButton(QStringLiteral("Cancel")));
        // Cancel leaves nothing presented over the navigation controller.
        QVERIFY(!app.navigation()->presentedViewController());

        QVERIFY(app.probe().pressButton(QStringLiteral("Send/Receive")));
        QVERIFY(app.probe().pressActionSheetButton(QStringLiteral("Send/Receive Mail")));
        auto *session = qobject_cast<mailCommanderiPhoneVC *>(app.navigation()->presentedViewController());
        QVERIFY(session);
        // The session screen is presented with no left bar button, so it closes only through its
        // own dismissMe.
        QVERIFY(!session->leftBarButtonItem());
        session->dismissMe();
        // Dismissal is awaited for up to 30 s rather than checked at once.
        QTRY_VERIFY_WITH_TIMEOUT(!app.navigation()->presentedViewController(), 30000);
    }

    // The fixture supplies one data row per idiom, so each screenshot is taken once per idiom.
    void screenshots_data() { FolderFixture::idiomRows(); }

    void screenshots()
    {
        QFETCH(Idiom, idiom);
        FolderFixture app(idiom);
        // Three inbox messages, one queued outbox message and Crew, so the shot shows two badges
        // and a user folder.
        for (int i = 0; i < 3; ++i)
            app.add(0);
        app.add(2, {.status = 5});
        app.addUserFolder(QStringLiteral("Crew"), 6);
        QVERIFY(app.save());
        mailBoxVC *list = app.openFolderList();
        QVERIFY(list);
        // qWait(0) lets pending events run before the window is captured.
        QTest::qWait(0);
        QVERIFY(Screenshots::save(app.delegate->window(), QStringLiteral("folder-list"), idiom));
        // The second shot shows the panel open with a name typed but not saved.
        list->addFolder();
        LaunchedApp::type(list->newFolderPanel()->textField(), QStringLiteral("Harbour"));
        QVERIFY(Screenshots::save(app.delegate->window(), QStringLiteral("folder-list-new-folder"), idiom));
    }
};

// QTEST_MAIN supplies main(). The moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(FolderListTest)
#include "tst_folderlist.moc"
