/*
 * Keeps the account's folder rows (m_mailboxes) and a map from folder id to count (m_counts), both
 * read through FolderRows, and serves the table from them. sortMailboxes rereads the rows and
 * readCounts the counts. updateTable rereads the counts and reloads, on each appearance and on the
 * incomingMail notification. Selecting a row pushes the BigMail screen or the folder's contents.
 * Rows whose index is above BigMail's can be deleted, and their messages go to the Trash first.
 * New folders come from a panel and take the index after the last row; screens to push come from
 * factories in the services.
 */
#include "screens/mail/mailBoxVC.h"

#include "common/Notifications.h"
#include "platform/NotificationCenter.h"
#include "screens/mail/NewFolderPanel.h"
#include "screens/mail/SendReceiveCommand.h"
#include "screens/mail/folderTableViewCell.h"
#include "screens/mail/mailFolderVC.h"
#include "store/Context.h"
#include "store/FolderRows.h"
#include "store/MailStore.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationController.h"
#include "ui/TextField.h"
#include "ui/Toolbar.h"

#include <QDebug>
#include <QLayout>

mailBoxVC::mailBoxVC(FolderScreenServices services, QWidget *parent)
    : TableViewController(TableView::Style::Plain, parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("mailBoxVC"));
    setTitle(QStringLiteral("Mail"));
}

void mailBoxVC::setAccount(const Mail &account)
{
    m_account = account;
    // The rows are reread for the new account. The table reloads only once its view exists, and
    // that reload rereads the counts as well.
    sortMailboxes();
    if (tableView())
        updateTable();
}

QList<Mailbox> mailBoxVC::mailboxes() const
{
    return mailboxesOf(m_mailboxes);
}

void mailBoxVC::sortMailboxes()
{
    m_mailboxes = FolderRows::folders(m_account);
}

void mailBoxVC::readCounts()
{
    const std::optional<QHash<qint64, int>> counts = FolderRows::unreadCounts(m_account);
    // A failed read is logged only when an account is set, so a screen without one stays quiet.
    // Either way the counts become empty, and every folder shows 0.
    if (!counts && !m_account.isNull())
        qWarning().noquote() << QStringLiteral("exception in unreadCount: %1")
                                    .arg(m_services.mail.mailStore.managedObjectContext().lastError());
    m_counts = counts.value_or(QHash<qint64, int>());
}

void mailBoxVC::updateTable()
{
    readCounts();
    if (tableView())
        tableView()->reloadData();
}

int mailBoxVC::unreadCountForMailbox(const Mailbox &folder) const
{
    // Counts are keyed by folder id; a folder missing from the map shows 0.
    return m_counts.value(folder.id(), 0);
}

void mailBoxVC::loadView()
{
    TableViewController::loadView();
    tableView()->setObjectName(QStringLiteral("theTableView"));

    m_commandsButton = new BarButtonItem(QStringLiteral("Send/Receive"), this);
    m_commandsButton->setObjectName(QStringLiteral("sendReceiveButton"));
    connect(m_commandsButton, &BarButtonItem::triggered, this, &mailBoxVC::showCommands);
    setRightBarButtonItem(m_commandsButton);

    auto *compose = new BarButtonItem(QStringLiteral("New Message"), this);
    auto *folder = new BarButtonItem(QStringLiteral("New Folder"), this);
    auto *search = new BarButtonItem(QStringLiteral("Search"), this);
    connect(compose, &BarButtonItem::triggered, this, &mailBoxVC::composeMessage);
    connect(folder, &BarButtonItem::triggered, this, &mailBoxVC::addFolder);
    connect(search, &BarButtonItem::triggered, this, &mailBoxVC::showSearch);
    m_toolbar = new Toolbar(this);
    m_toolbar->setObjectName(QStringLiteral("mailBoxToolbar"));
    m_toolbar->setItems({compose, folder, search});
    // The toolbar goes under the table in the controller's own layout, with no gap between them.
    layout()->setSpacing(0);
    layout()->addWidget(m_toolbar);
}

void mailBoxVC::viewDidLoad()
{
    // The notification rereads only the counts; the folder rows stay as they were last read.
    m_services.notificationCenter.addObserver(this, Notifications::incomingMail,
                                              [this](const Notification &) { updateTable(); });
}

void mailBoxVC::viewWillAppear(bool)
{
    updateTable();
}

int mailBoxVC::numberOfRowsInSection(TableView *, int)
{
    return int(m_mailboxes.size());
}

TableViewCell *mailBoxVC::cellForRow(TableView *table, const IndexPath &indexPath)
{
    auto *cell = qobject_cast<folderTableViewCell *>(table->dequeueReusableCell(folderTableViewCell::reuseIdentifier));
    if (!cell)
        cell = new folderTableViewCell;
    // A row outside the list gets an empty cell instead of an out-of-range read.
    if (indexPath.row < 0 || indexPath.row >= m_mailboxes.size())
        return cell;
    const FolderRow &folder = m_mailboxes[indexPath.row];
    cell->setFolder(folder.mailbox, folder.name, unreadCountForMailbox(folder.mailbox));
    return cell;
}

void mailBoxVC::didSelectRow(TableView *table, const IndexPath &indexPath)
{
    table->deselectRow(indexPath, true);
    if (indexPath.row < 0 || indexPath.row >= m_mailboxes.size())
        return;
    const FolderRow &folder = m_mailboxes[indexPath.row];
    // The BigMail row opens its own screen only when the services give a factory for it, and does
    // nothing otherwise. Every other row opens its contents in a new mailFolderVC.
    if (folder.index == Mailbox::BigMail) {
        if (m_services.makeBigMailScreen)
            push(m_services.makeBigMailScreen(folder.mailbox));
        return;
    }
    auto *contents = new mailFolderVC(m_services);
    contents->setAccount(m_account);
    contents->setFolder(folder.mailbox);
    push(contents);
}

bool mailBoxVC::canEditRow(TableView *, const IndexPath &indexPath)
{
    // Only folders with an index above BigMail's can be deleted, so every folder up to and
    // including BigMail stays fixed.
    return indexPath.row >= 0 && indexPath.row < m_mailboxes.size() && m_mailboxes[indexPath.row].index > Mailbox::BigMail;
}

TableViewCell::EditingStyle mailBoxVC::editingStyleForRow(TableView *table, const IndexPath &indexPath)
{
    return canEditRow(table, indexPath) ? TableViewCell::EditingStyle::Delete : TableViewCell::EditingStyle::None;
}

void mailBoxVC::commitEditingStyle(TableView *table, TableViewCell::EditingStyle style, const IndexPath &indexPath)
{
    if (style != TableViewCell::EditingStyle::Delete || !canEditRow(table, indexPath))
        return;
    deleteFolder(m_mailboxes[indexPath.row]);
    // deleteFolder rereads the rows and counts itself. The reload therefore shows the list without
    // the folder, or unchanged when the move failed before anything was deleted.
    table->reloadData();
}

// A user folder goes; its messages move to the Trash as they are, read or not.
void mailBoxVC::deleteFolder(const FolderRow &folder)
{
    MailStore &store = m_services.mail.mailStore;
    Context &context = store.managedObjectContext();
    // When this yields a null mailbox, nothing moves and the folder stays.
    const Mailbox trash = mailFolderVC::findOrMakeTrash(store);
    const bool moved = !trash.isNull() && FolderRows::moveAll(folder.mailbox, trash).has_value();
    if (!moved) {
        qWarning().noquote() << QStringLiteral("exception in commitEditingStyle: %1").arg(context.lastError());
        return;
    }
    // The folder is deleted only after all its messages have moved. The rows and counts are reread
    // whether or not the delete worked, and before the save, so the list can drop the folder even
    // when the save then fails.
    const bool deleted = context.deleteObject(folder.mailbox);
    sortMailboxes();
    readCounts();
    if (!deleted) {
        qWarning().noquote() << QStringLiteral("exception in commitEditingStyle: %1").arg(context.lastError());
        return;
    }
    if (!context.save())
        qWarning().noquote() << QStringLiteral("error deleting folder, %1").arg(context.lastError());
}

void mailBoxVC::showCommands()
{
    // A dismissed sheet is forgotten at once, though it is deleted later.
    if (m_sheet && m_sheet->isShowing())
        return;
    // A second press while the sheet shows does nothing, so only one send/receive sheet is offered
    // at a time.
    m_sheet = SendReceiveCommand::offer(m_services.mail, m_commandsButton->widget());
}

void mailBoxVC::composeMessage()
{
    if (m_services.makeComposeScreen)
        push(m_services.makeComposeScreen(ComposeRequest{}, nullptr));
}

void mailBoxVC::showSearch()
{
    if (m_services.makeSearchScreen)
        push(m_services.makeSearchScreen());
}

void mailBoxVC::push(ViewController *screen)
{
    // A screen that cannot be pushed, because there is no navigation controller, is deleted so it
    // does not leak; deleting a null screen does nothing.
    if (screen && navigationController())
        navigationController()->pushViewController(screen, true);
    else
        delete screen;
}

void mailBoxVC::addFolder()
{
    // Only one panel exists at a time. m_panel is a QPointer, so it clears itself when the panel
    // is destroyed, and a new panel can then be made.
    if (m_panel)
        return;
    m_panel = new NewFolderPanel(this);
    connect(m_panel, &NewFolderPanel::saveRequested, this, &mailBoxVC::saveNewFolder);
    connect(m_panel, &NewFolderPanel::cancelRequested, this, &mailBoxVC::cancelNewFolder);
    m_panel->textField()->becomeFirstResponder();
}

void mailBoxVC::cancelNewFolder()
{
    if (m_panel)
        m_panel->dismiss();
    // Cleared at once so that addFolder can open a new panel even before the dismissed one is
    // destroyed.
    m_panel = nullptr;
}

void mailBoxVC::saveNewFolder()
{
    if (!m_panel)
        return;
    const QString name = m_panel->name();
    qDebug().noquote() << QStringLiteral("name is %1").arg(name);
    // A folder the list would show without a name could not be told apart.
    if (name.trimmed().isEmpty()) {
        showAlert(QStringLiteral("No folder name"), QStringLiteral("Please enter a name for the new folder."));
        return;
    }
    for (const FolderRow &folder : std::as_const(m_mailboxes)) {
        // Names are compared exactly: "Inbox" and "inbox" count as different, and so do names that
        // differ only in spaces.
        if (folder.name == name) {
            showAlert(QStringLiteral("Duplicate name"), QStringLiteral("'%1' already exists").arg(name));
            return;
        }
    }
    // With no rows there is no last index to follow, so nothing is made and the panel stays open.
    if (m_mailboxes.isEmpty())
        return;
    Context &context = m_services.mail.mailStore.managedObjectContext();
    const Mailbox created = context.insert<Mailbox>();
    // The new folder's index is one past the last row's: with rows ending at index 9 it gets 10
    // and sorts last. The chain stops at the first setter that fails, and that error is logged.
    if (created.isNull() || !created.setName(name) || !created.setIndex(m_mailboxes.last().index + 1)
        || !created.setMail(m_account)) {
        qWarning().noquote() << QStringLiteral("error is %1").arg(context.lastError());
    } else if (!context.save()) {
        qWarning().noquote() << QStringLiteral("error is %1").arg(context.lastError());
    }
    // The rows and counts are reread and the panel closes whether or not the save worked; a
    // failure shows only in the log.
    sortMailboxes();
    updateTable();
    cancelNewFolder();
}

void mailBoxVC::showAlert(const QString &title, const QString &message)
{
    auto *alert = new AlertView(title, message, nullptr, QStringLiteral("Ok"));
    // The alert goes over the mail window when the services give one, and otherwise over this
    // screen's window.
    alert->show(m_services.mail.window ? m_services.mail.window : window());
}
