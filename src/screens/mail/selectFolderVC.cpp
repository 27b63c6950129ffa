/*
 * Lists the folders a message can be moved to. The list is built once in viewDidLoad from the
 * account's folder rows, and the chosen Mailbox is passed to the callback given to setMessageView.
 */
#include "screens/mail/selectFolderVC.h"

#include "store/MailStore.h"

#include <QLabel>

selectFolderVC::selectFolderVC(MailStore &store, const Mailbox &messageFolder, QWidget *parent)
    : TableViewController(TableView::Style::Plain, parent)
    , m_store(store)
    , m_messageFolder(messageFolder)
{
    setObjectName(QStringLiteral("selectFolderVC"));
    setTitle(QStringLiteral("Move to Folder"));
}

void selectFolderVC::viewDidLoad()
{
    m_mailboxes = FolderRows::folders(m_store.mailAccount());
    // Moving a message to where it is would do nothing.
    m_mailboxes.removeIf([this](const FolderRow &folder) {
        // Drops every folder whose index lies from Drafts to BigMail inclusive, and the folder the
        // message is in now.
        return (folder.index >= Mailbox::Drafts && folder.index <= Mailbox::BigMail)
               || folder.mailbox == m_messageFolder;
    });
    tableView()->reloadData();
}

QList<Mailbox> selectFolderVC::mailboxes() const
{
    return mailboxesOf(m_mailboxes);
}

int selectFolderVC::numberOfRowsInSection(TableView *, int)
{
    return int(m_mailboxes.size());
}

QString selectFolderVC::titleForFooterInSection(TableView *, int)
{
    // The footer text appears only when the filter left no folder.
    if (!m_mailboxes.isEmpty())
        return {};
    return QStringLiteral("There is no other folder to move this message to. "
                          "Add a folder of your own with New Folder on the Mail screen.");
}

TableViewCell *selectFolderVC::cellForRow(TableView *table, const IndexPath &indexPath)
{
    const QString identifier = QStringLiteral("Cell");
    TableViewCell *cell = table->dequeueReusableCell(identifier);
    if (!cell)
        cell = new TableViewCell(TableViewCell::Style::Default, identifier);
    // value() yields an empty name for a row past the end of the list.
    cell->textLabel()->setText(m_mailboxes.value(indexPath.row).name);
    return cell;
}

void selectFolderVC::didSelectRow(TableView *table, const IndexPath &indexPath)
{
    table->deselectRow(indexPath, true);
    // A row out of range, or no callback set, does nothing beyond the deselection.
    if (indexPath.row >= 0 && indexPath.row < m_mailboxes.size() && m_moveMessageToFolder)
        m_moveMessageToFolder(m_mailboxes[indexPath.row].mailbox);
}
