/*
 * Lists one mailbox's messages as mailFolderCell rows through the row model m_messages, reloading
 * the model and then the table whenever the screen appears or incoming mail is announced. Editing
 * shows a red toolbar whose items cancel, mark all unread mail read or delete everything. Outside
 * Trash, deleting moves messages to Trash (made on demand) as read; inside Trash, an alert must
 * confirm before attachment files, stored RFC messages and the object itself are removed. Every
 * change ends in mocSave, and each failure is only logged, after which the list is refreshed
 * anyway.
 */
#include "screens/mail/mailFolderVC.h"

#include "common/MessageStatus.h"
#include "common/Notifications.h"
#include "platform/NotificationCenter.h"
#include "screens/mail/mailFolderCell.h"
#include "store/Context.h"
#include "store/FolderRows.h"
#include "store/MailStore.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationController.h"
#include "ui/Toolbar.h"

#include <QDebug>
#include <QLayout>

namespace {

// The warning saveChanges logs each time the store's save fails.
const QString saveFailed = QStringLiteral("saved failed for deleting message");

} // namespace

mailFolderVC::mailFolderVC(FolderScreenServices services, QWidget *parent)
    : TableViewController(TableView::Style::Plain, parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("mailFolderVC"));
}

void mailFolderVC::setFolder(const Mailbox &folder)
{
    m_folder = folder;
    // A null folder takes index -1; the recipients choice here and the unread rule in cellForRow
    // are both made from this index.
    m_folderIndex = folder.isNull() ? -1 : folder.index();
    setTitle(folder.name());
    m_messages.setWithRecipients(mailFolderCell::namesRecipients(m_folderIndex));
    // The model reloads before the table does, since the table asks it for counts and rows; before
    // loadView there is no table yet, hence the check.
    m_messages.reload(folder);
    if (tableView())
        tableView()->reloadData();
}

void mailFolderVC::updateTable()
{
    // With no folder the model keeps the rows it already holds; the table is redrawn from them all
    // the same.
    if (!m_folder.isNull())
        m_messages.reload(m_folder);
    if (tableView())
        tableView()->reloadData();
}

Message_qPort mailFolderVC::messageAt(int row)
{
    const MessageRow *message = m_messages.row(row);
    // A row the model cannot give yields a null Message_qPort, which every caller checks before
    // use.
    return message ? Message_qPort(&m_services.mail.mailStore.managedObjectContext(), message->id) : Message_qPort();
}

Mailbox mailFolderVC::findOrMakeTrash(MailStore &store)
{
    // An existing Trash is looked up by its index; only when there is none is one inserted, named
    // and tied to the store's account, and any step that fails gives a null Mailbox.
    const Mailbox trash = store.fetchMailboxAtIndex(Mailbox::Trash);
    if (!trash.isNull())
        return trash;
    Context &context = store.managedObjectContext();
    const Mailbox made = context.insert<Mailbox>();
    if (made.isNull() || !made.setName(QStringLiteral("Trash")) || !made.setIndex(Mailbox::Trash)
        || !made.setMail(store.mailAccount()))
        return {};
    return made;
}

void mailFolderVC::loadView()
{
    TableViewController::loadView();
    tableView()->setObjectName(QStringLiteral("tableview"));
    // Fixed row height, the same kHeight the cell's layout uses to size the body's lines.
    tableView()->setRowHeight(mailFolderCell::kHeight);
    setRightBarButtonItem(editButtonItem());

    auto *cancel = new BarButtonItem(QStringLiteral("Cancel"), this);
    auto *markRead = new BarButtonItem(QStringLiteral("mark all as read"), this);
    auto *removeAll = new BarButtonItem(QStringLiteral("delete all"), this);
    connect(cancel, &BarButtonItem::triggered, this, &mailFolderVC::cancelEdit);
    connect(markRead, &BarButtonItem::triggered, this, &mailFolderVC::markAllAsRead);
    connect(removeAll, &BarButtonItem::triggered, this, &mailFolderVC::deleteAll);
    // The toolbar stays hidden until editing; added to the layout below the table with no spacing,
    // it takes its height from the table's area while shown.
    m_deleteBar = new Toolbar(this);
    m_deleteBar->setObjectName(QStringLiteral("deleteBar"));
    m_deleteBar->setFixedHeight(kToolbarHeight);
    QPalette red = m_deleteBar->palette();
    red.setColor(QPalette::Window, QColor(0xc8, 0x1e, 0x1e));
    // Black on this red is hard to read; white is how a warning bar reads.
    red.setColor(QPalette::ButtonText, Qt::white);
    red.setColor(QPalette::WindowText, Qt::white);
    m_deleteBar->setPalette(red);
    m_deleteBar->setItems({cancel, markRead, removeAll});
    m_deleteBar->hide();
    layout()->setSpacing(0);
    layout()->addWidget(m_deleteBar);
}

void mailFolderVC::viewDidLoad()
{
    // Mail imported while the folder is open shows in it, as in the folder list.
    m_services.notificationCenter.addObserver(this, Notifications::incomingMail,
                                              [this](const Notification &) { updateTable(); });
}

void mailFolderVC::viewWillAppear(bool)
{
    updateTable();
}

void mailFolderVC::viewWillDisappear(bool)
{
    // Only when the screen is being popped does editing end, without animation, so the toolbar is
    // not left showing.
    if (isMovingFromParent() && tableView() && tableView()->isEditing())
        setEditing(false, false);
}

// The toolbar takes its 45 points from the bottom of the table's area.
void mailFolderVC::setEditing(bool editing, bool animated)
{
    TableViewController::setEditing(editing, animated);
    if (m_deleteBar)
        m_deleteBar->setVisible(editing);
}

void mailFolderVC::finishEditingOnTheList()
{
    setEditing(false, true);
    // Focus goes back to the list only while it is visible.
    if (tableView() && tableView()->isVisible())
        tableView()->setFocus(Qt::OtherFocusReason);
}

void mailFolderVC::cancelEdit()
{
    setEditing(false, true);
}

void mailFolderVC::saveChanges()
{
    if (!m_services.mail.mailStore.mocSave())
        qWarning().noquote() << saveFailed;
}

// Only unread mail becomes read: a waiting, held or packed message of the
// Outbox keeps the state its sending depends on (read, a packed message would
// go out again and never reach Sent Mail).
void mailFolderVC::markAllAsRead()
{
    // A failure is logged with the context's last error; the save, the end of editing and the
    // reload still follow.
    if (!FolderRows::markUnreadAsRead(m_folder))
        qWarning().noquote() << QStringLiteral("exception in markAllAsRead: %1")
                                    .arg(m_services.mail.mailStore.managedObjectContext().lastError());
    saveChanges();
    finishEditingOnTheList();
    updateTable();
}

void mailFolderVC::deleteAll()
{
    // In Trash, "delete all" means destroying every message after confirmation, and editing ends
    // even if the folder is empty.
    if (isFolder(Mailbox::Trash)) {
        askToDestroy(m_folder.messages(), true);
        return;
    }
    MailStore &store = m_services.mail.mailStore;
    const Mailbox trash = findOrMakeTrash(store);
    // moveAll reports failure as an empty optional; each moved message is given status Read.
    if (trash.isNull() || !FolderRows::moveAll(m_folder, trash, MessageStatus::Read).has_value())
        qWarning().noquote() << QStringLiteral("exception in delete message: %1")
                                    .arg(store.managedObjectContext().lastError());
    saveChanges();
    finishEditingOnTheList();
    updateTable();
}

void mailFolderVC::askToDestroy(const QList<Message_qPort> &messages, bool endsEditing)
{
    if (messages.isEmpty()) {
        if (endsEditing)
            finishEditingOnTheList();
        return;
    }
    // One message reads "1 message", three read "3 messages".
    const QString count = messages.size() == 1 ? QStringLiteral("1 message")
                                               : QStringLiteral("%1 messages").arg(messages.size());
    auto *alert = new AlertView(QStringLiteral("Delete for good?"),
                                QStringLiteral("%1 will be deleted for good. This cannot be undone.").arg(count),
                                nullptr, QStringLiteral("Cancel"), {QStringLiteral("Delete")});
    // Cancel is the default button, so pressing Enter never destroys mail.
    alert->setDefaultButtonIndex(alert->cancelButtonIndex());
    connect(alert, &AlertView::clickedButtonAtIndex, this, [this, messages, endsEditing, alert](int index) {
        // On Cancel nothing changes and editing stays on.
        if (index == alert->cancelButtonIndex())
            return;
        bool ok = true;
        // destroy is called first in the expression so that each message is tried even after an
        // earlier one failed; ok is true only if all succeed.
        for (const Message_qPort &message : messages)
            ok = destroy(message) && ok;
        if (!ok)
            qWarning().noquote() << QStringLiteral("exception in delete message: %1")
                                        .arg(m_services.mail.mailStore.managedObjectContext().lastError());
        saveChanges();
        if (endsEditing)
            finishEditingOnTheList();
        updateTable();
    });
    // The alert is shown over the services' window when one is set, else over this screen's
    // window.
    alert->show(m_services.mail.window ? m_services.mail.window : window());
}

bool mailFolderVC::destroy(const Message_qPort &message)
{
    // Every step runs even when an earlier one failed, and the result is true only when all three
    // succeed.
    bool ok = message.deleteAttachmentFiles();
    ok = message.deleteRfcMessages() && ok;
    return message.context()->deleteObject(message) && ok;
}

void mailFolderVC::deleteMessage(int row)
{
    MailStore &store = m_services.mail.mailStore;
    const Message_qPort message = messageAt(row);
    const Mailbox trash = findOrMakeTrash(store);
    // Any failure is only logged; the row is still saved and taken out of the list.
    if (message.isNull() || trash.isNull() || !message.setMailbox(trash) || !message.setStatus(MessageStatus::Read)) {
        qWarning().noquote() << QStringLiteral("exception in delete message: %1")
                                    .arg(store.managedObjectContext().lastError());
    }
    saveChanges();
    // The model drops the row before the table deletes it, so the count the table reads afterwards
    // is already one lower.
    m_messages.remove(row);
    tableView()->deleteRows({IndexPath{0, row}}, true);
}

int mailFolderVC::numberOfRowsInSection(TableView *, int)
{
    return m_messages.count();
}

TableViewCell *mailFolderVC::cellForRow(TableView *table, const IndexPath &indexPath)
{
    // A reused cell is refilled below; when none is free, a new one is made for phone or tablet.
    auto *cell = qobject_cast<mailFolderCell *>(table->dequeueReusableCell(mailFolderCell::reuseIdentifier));
    if (!cell)
        cell = new mailFolderCell(m_services.mail.isTablet);
    const MessageRow *row = m_messages.row(indexPath.row);
    const bool withRecipients = mailFolderCell::namesRecipients(m_folderIndex);
    // A row that cannot be read shows empty, never the message its reused cell showed before.
    if (!row)
        cell->fill(QString(), QString(), QString(), QString(), false);
    else
        cell->fill(*row, withRecipients, mailFolderCell::showsUnread(row->status, m_folderIndex));
    return cell;
}

void mailFolderVC::didSelectRow(TableView *table, const IndexPath &indexPath)
{
    table->deselectRow(indexPath, true);
    const Message_qPort message = messageAt(indexPath.row);
    if (message.isNull())
        return;
    // Mail the user wrote opens in the compose screen for editing; other folders open the message
    // screen from the services' factory, if one is set.
    if (isFolder(Mailbox::Drafts) || isFolder(Mailbox::Outbox) || isFolder(Mailbox::SentMail)) {
        openCompose(ComposeRequest::Edit, message);
        return;
    }
    if (m_services.makeMessageScreen)
        push(m_services.makeMessageScreen(message, this));
}

bool mailFolderVC::canEditRow(TableView *, const IndexPath &)
{
    // Every row can be swiped for deletion, whatever the folder.
    return true;
}

void mailFolderVC::commitEditingStyle(TableView *, TableViewCell::EditingStyle style, const IndexPath &indexPath)
{
    if (style != TableViewCell::EditingStyle::Delete)
        return;
    // Outside Trash a message moves without asking; in Trash it needs confirmation and editing is
    // not ended.
    if (!isFolder(Mailbox::Trash)) {
        deleteMessage(indexPath.row);
        return;
    }
    const Message_qPort message = messageAt(indexPath.row);
    if (!message.isNull())
        askToDestroy({message}, false);
}

void mailFolderVC::openCompose(ComposeRequest::Kind kind, const Message_qPort &message)
{
    if (m_services.makeComposeScreen)
        push(m_services.makeComposeScreen(ComposeRequest{kind, message}, this));
}

void mailFolderVC::push(ViewController *screen)
{
    // Without a navigation controller the screen is deleted here, since nothing else would own it.
    if (screen && navigationController())
        navigationController()->pushViewController(screen, true);
    else
        delete screen;
}

void mailFolderVC::replaceMessageViewWithCompose(ComposeRequest::Kind kind, const Message_qPort &message)
{
    NavigationController *navigation = navigationController();
    // When a screen, such as a message view, is on top of this one, it is popped without animation
    // so the compose screen takes its place; only one level is popped.
    if (navigation && navigation->topViewController() != this)
        navigation->popViewController(false);
    openCompose(kind, message);
}

void mailFolderVC::edit(const Message_qPort &message)
{
    replaceMessageViewWithCompose(ComposeRequest::Edit, message);
}

void mailFolderVC::forward(const Message_qPort &message)
{
    replaceMessageViewWithCompose(ComposeRequest::Forward, message);
}

void mailFolderVC::reply(const Message_qPort &message, bool replyAll)
{
    replaceMessageViewWithCompose(replyAll ? ComposeRequest::ReplyAll : ComposeRequest::Reply, message);
}
