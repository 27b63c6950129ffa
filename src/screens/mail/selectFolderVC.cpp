#include "screens/mail/selectFolderVC.h"

#include "store/MailStore.h"

#include <QLabel>

selectFolderVC::selectFolderVC(MailStore &store, QWidget *parent)
    : TableViewController(TableView::Style::Plain, parent)
    , m_store(store)
{
    setObjectName(QStringLiteral("selectFolderVC"));
    setTitle(QStringLiteral("Move to Folder"));
}

void selectFolderVC::viewDidLoad()
{
    m_mailboxes = FolderRows::folders(m_store.mailAccount());
    m_mailboxes.removeIf(
        [](const FolderRow &folder) { return folder.index >= Mailbox::Drafts && folder.index <= Mailbox::BigMail; });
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

TableViewCell *selectFolderVC::cellForRow(TableView *table, const IndexPath &indexPath)
{
    const QString identifier = QStringLiteral("Cell");
    TableViewCell *cell = table->dequeueReusableCell(identifier);
    if (!cell)
        cell = new TableViewCell(TableViewCell::Style::Default, identifier);
    cell->textLabel()->setText(m_mailboxes.value(indexPath.row).name);
    return cell;
}

void selectFolderVC::didSelectRow(TableView *table, const IndexPath &indexPath)
{
    table->deselectRow(indexPath, true);
    if (indexPath.row >= 0 && indexPath.row < m_mailboxes.size() && m_moveMessageToFolder)
        m_moveMessageToFolder(m_mailboxes[indexPath.row].mailbox);
}
