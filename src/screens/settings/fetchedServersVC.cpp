/*
 * Lists the remote mailboxes of the store's mail account and lets the user open, add or delete
 * them. loadServers fills m_remoteServers, and every data-source method reads only that list, so
 * updateTable has to run after any change to the store before the rows match it. A row or Add
 * builds a new remoteServerVC over the same services and presents it in its own navigation
 * controller; the editor is given this list so that its Save can call updateTable. A deletion
 * removes the mailbox in a unit of work, and only a commit that succeeds goes on to forget its
 * password.
 */
#include "fetchedServersVC.h"

#include "screens/settings/remoteServerVC.h"
#include "store/Context.h"
#include "store/MailStore.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationController.h"

#include <QDebug>
#include <QLabel>

// A plain table: Done on the left dismisses the screen, and Add on the right opens the editor for
// a new mailbox.
fetchedServersVC::fetchedServersVC(SettingsScreenServices services, QWidget *parent)
    : TableViewController(TableView::Style::Plain, parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("fetchedServersVC"));
    setTitle(QStringLiteral("Remote Servers"));
    auto *doneItem = new BarButtonItem(QStringLiteral("Done"));
    auto *addItem = new BarButtonItem(QStringLiteral("Add"));
    setLeftBarButtonItem(doneItem);
    setRightBarButtonItem(addItem);
    connect(doneItem, &BarButtonItem::triggered, this, &fetchedServersVC::done);
    connect(addItem, &BarButtonItem::triggered, this, &fetchedServersVC::add);
}

void fetchedServersVC::loadView()
{
    // tableView() exists only after the base call has made it, so the name is set afterwards.
    TableViewController::loadView();
    tableView()->setObjectName(QStringLiteral("theTableView"));
}

void fetchedServersVC::viewDidLoad()
{
    // The list is read once here; later changes reach the table through updateTable.
    loadServers();
}

void fetchedServersVC::loadServers()
{
    // Without an account the list is empty, so the table has no rows and shows the footer text.
    const Mail account = m_services.mailStore.mailAccount();
    // The store hands them out by server name.
    m_remoteServers = account.isNull() ? QList<remoteServer>() : account.fetchServerAccounts();
}

void fetchedServersVC::updateTable()
{
    loadServers();
    // Before the view is loaded there is no table; only the list is refreshed, and the table reads
    // it when it loads.
    if (TableView *table = tableView())
        table->reloadData();
}

int fetchedServersVC::numberOfRowsInSection(TableView *, int)
{
    // The section is ignored, so every section reports one row per mailbox.
    return int(m_remoteServers.size());
}

QString fetchedServersVC::titleForFooterInSection(TableView *, int)
{
    // The footer appears only while there are no mailboxes.
    if (!m_remoteServers.isEmpty())
        return {};
    return QStringLiteral("No remote servers are set up. Press Add to have the relay fetch mail from another mailbox.");
}

TableViewCell *fetchedServersVC::cellForRow(TableView *table, const IndexPath &indexPath)
{
    // Cells are reused by identifier. The accessory is set only when a cell is first made, because
    // a reused cell already carries it.
    TableViewCell *cell = table->dequeueReusableCell(QStringLiteral("FetchServerCell"));
    if (!cell) {
        cell = new TableViewCell(TableViewCell::Style::Value1, QStringLiteral("FetchServerCell"));
        cell->setAccessoryType(TableViewCell::AccessoryType::DisclosureIndicator);
    }
    // value() returns a default remoteServer for a row out of range rather than reading past the
    // list.
    const remoteServer mailbox = m_remoteServers.value(indexPath.row);
    cell->textLabel()->setText(mailbox.serverName());
    cell->detailTextLabel()->setText(mailbox.accountName());
    return cell;
}

void fetchedServersVC::didSelectRow(TableView *table, const IndexPath &indexPath)
{
    table->deselectRow(indexPath, true);
    // A row index from a table that is no longer current opens nothing.
    if (indexPath.row >= 0 && indexPath.row < m_remoteServers.size())
        openEditor(m_remoteServers[indexPath.row]);
}

void fetchedServersVC::add()
{
    // A null remoteServer is how the editor knows it is adding: its viewDidLoad and save both
    // branch on isNull.
    openEditor(remoteServer());
}

void fetchedServersVC::openEditor(const remoteServer &mailbox)
{
    // Each open makes a fresh editor; setParentList lets its Save refresh this list.
    auto *editor = new remoteServerVC(m_services);
    editor->setParentList(this);
    editor->setRemoteServerInfo(mailbox);
    presentViewController(new NavigationController(editor), true);
}

bool fetchedServersVC::canEditRow(TableView *, const IndexPath &)
{
    // Every row offers Delete.
    return true;
}

std::optional<TableViewDataSource::DeleteQuestion> fetchedServersVC::deleteQuestion(TableView *,
                                                                                   const IndexPath &indexPath)
{
    // A row out of range gets no question and so no deletion.
    if (indexPath.row < 0 || indexPath.row >= m_remoteServers.size())
        return std::nullopt;
    const remoteServer &mailbox = m_remoteServers[indexPath.row];
    // The message names the account, then the server.
    return DeleteQuestion{QStringLiteral("Delete Remote Server?"),
                          QStringLiteral("The mailbox %1 on %2 and its password will be deleted. "
                                         "This cannot be undone.")
                              .arg(mailbox.accountName(), mailbox.serverName())};
}

void fetchedServersVC::commitEditingStyle(TableView *, TableViewCell::EditingStyle style, const IndexPath &indexPath)
{
    if (style != TableViewCell::EditingStyle::Delete || indexPath.row < 0 || indexPath.row >= m_remoteServers.size())
        return;
    // The mailbox is copied before updateTable replaces the list.
    const remoteServer mailbox = m_remoteServers[indexPath.row];
    // The secret goes after the row: a password without its mailbox harms
    // nothing, a mailbox without its password would be sent without one.
    UnitOfWork deletion(m_services.mailStore.managedObjectContext());
    const remoteServer gone = deletion.adopt(mailbox);
    // The key is taken before the deletion so that the password can still be forgotten after the
    // commit.
    const QString key = MailStore::remotePasswordKey(gone);
    // On failure the unit is rolled back and the password is left alone, so the mailbox and its
    // secret stay together.
    if (!deletion.deleteObject(gone) || !deletion.commit()) {
        qWarning().noquote() << "could not delete remote server?" << deletion.lastError();
        deletion.rollback();
    } else {
        m_services.mailStore.forgetRemotePassword(key);
    }
    // The list is reloaded in either case, so the rows show whatever the store now holds.
    updateTable();
}

void fetchedServersVC::done()
{
    // Dismisses the whole presented screen, editor included.
    dismissViewController(true);
}
