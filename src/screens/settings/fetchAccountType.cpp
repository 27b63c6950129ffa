/*
 * Lists the fetch account types from fetchAccountTypes, one row each, with a check mark on the
 * current one. A tap hands the row index to the remoteServerVC editor set through setParentEditor
 * and pops back to it.
 */
#include "fetchAccountType.h"

#include "mail/fetchAccountTypes.h"
#include "screens/settings/remoteServerVC.h"
#include "ui/NavigationController.h"

#include <QLabel>

fetchAccountType::fetchAccountType(QWidget *parent)
    : TableViewController(TableView::Style::Plain, parent)
{
    setObjectName(QStringLiteral("fetchAccountType"));
    setTitle(QStringLiteral("Account Type"));
}

void fetchAccountType::setParentEditor(remoteServerVC *editor)
{
    m_editor = editor;
}

void fetchAccountType::setAccountType(int type)
{
    // An out-of-range type, such as -1 or count, shows as type 0.
    m_accountType = type >= 0 && type < fetchAccountTypes::count ? type : 0;
    if (TableView *table = tableView())
        table->reloadData();
}

int fetchAccountType::numberOfRowsInSection(TableView *, int)
{
    return fetchAccountTypes::count;
}

TableViewCell *fetchAccountType::typeCell(int type, int current)
{
    // A new cell is made for every row, with no reuse queue.
    auto *cell = new TableViewCell(TableViewCell::Style::Default);
    cell->textLabel()->setText(fetchAccountTypes::preset(type).title);
    cell->setAccessoryType(type == current ? TableViewCell::AccessoryType::Checkmark
                                           : TableViewCell::AccessoryType::None);
    return cell;
}

TableViewCell *fetchAccountType::cellForRow(TableView *, const IndexPath &indexPath)
{
    return typeCell(indexPath.row, m_accountType);
}

void fetchAccountType::didSelectRow(TableView *table, const IndexPath &indexPath)
{
    table->deselectRow(indexPath, true);
    // The row index is the type. With no editor set, the screen only pops.
    if (m_editor)
        m_editor->setAccountType(indexPath.row);
    if (NavigationController *navigation = navigationController())
        navigation->popViewController(true);
}
