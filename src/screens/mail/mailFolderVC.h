#pragma once

#include "screens/mail/FolderListing.h"
#include "screens/mail/FolderScreenServices.h"
#include "screens/mail/composeMessageVC.h"
#include "store/Mail.h"
#include "store/Mailbox.h"
#include "store/Message_qPort.h"
#include "ui/TableViewController.h"

#include <QPointer>

class BarButtonItem;
class MailStore;
class Toolbar;

// The messages of one folder, oldest first. A message of Drafts, the Outbox or
// Sent Mail is the user's own: its row names its recipients ("To: …"), a
// draft never shows the unread mark, and it opens in the compose screen; any
// other names its sender and opens in the message view. Rows
// are deleted to the Trash, which can be undone; from the Trash they go for
// good, so there the user is asked first (Cancel being the default answer). In
// edit mode a red toolbar offers "mark all as read" and "delete all".
//
// The list reads the folder's count and then only the rows in view, a page at
// a time (FolderListing), so a folder of thousands opens and scrolls at once.
class mailFolderVC : public TableViewController, public myMessageControllerDelegate
{
    Q_OBJECT

public:
    static constexpr int kToolbarHeight = 45;

    explicit mailFolderVC(FolderScreenServices services, QWidget *parent = nullptr);

    void setAccount(const Mail &account) { m_account = account; }
    Mail account() const { return m_account; }
    void setFolder(const Mailbox &folder);
    Mailbox folder() const { return m_folder; }

    // Reads the folder's messages again and reloads the table; the compose
    // screen, the message view and the big-mail screens call it after a change.
    void updateTable() override;

    // From the message view: it goes (without animation) and a compose
    // screen for the message takes its place.
    void edit(const Message_qPort &message);
    void forward(const Message_qPort &message);
    void reply(const Message_qPort &message, bool replyAll);

    // The edit-mode toolbar's actions.
    void cancelEdit();
    void markAllAsRead();
    void deleteAll();
    Toolbar *deleteBar() const { return m_deleteBar; }

    // The message of a row, or none.
    Message_qPort messageAt(int row);
    int messageCount() const { return m_messages.count(); }

    // The Trash; made (named "Trash", index 4) when the account has none.
    static Mailbox findOrMakeTrash(MailStore &store);

    void setEditing(bool editing, bool animated) override;
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRow(TableView *table, const IndexPath &indexPath) override;
    void didSelectRow(TableView *table, const IndexPath &indexPath) override;
    bool canEditRow(TableView *table, const IndexPath &indexPath) override;
    void commitEditingStyle(TableView *table, TableViewCell::EditingStyle style, const IndexPath &indexPath) override;

private:
    // Ends editing after an action of the editing bar changed the list: the
    // keyboard goes on to the list, not to where Qt would send it as the bar
    // and its Done button go (Back).
    void finishEditingOnTheList();

    bool isFolder(Mailbox::Index index) const { return m_folderIndex == index; }
    void openCompose(ComposeRequest::Kind kind, const Message_qPort &message);
    // The message view on top goes first, without animation.
    void replaceMessageViewWithCompose(ComposeRequest::Kind kind, const Message_qPort &message);
    void push(ViewController *screen);
    // Moves the row's message to the Trash.
    void deleteMessage(int row);
    // Asks whether these messages of the Trash go for good, then deletes them
    // (and leaves edit mode, for "delete all").
    void askToDestroy(const QList<Message_qPort> &messages, bool endsEditing);
    // Deletes message for good, with its files and attached messages.
    bool destroy(const Message_qPort &message);
    void saveChanges();

    FolderScreenServices m_services;
    Mail m_account;
    Mailbox m_folder;
    int m_folderIndex = -1;
    FolderListing m_messages;
    Toolbar *m_deleteBar = nullptr;
};
