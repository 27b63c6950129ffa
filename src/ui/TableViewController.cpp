#include "ui/TableViewController.h"

#include <QVBoxLayout>

TableViewController::TableViewController(TableView::Style style, QWidget *parent)
    : ViewController(parent)
    , m_style(style)
{
}

void TableViewController::loadView()
{
    m_tableView = new TableView(m_style, this);
    m_tableView->setObjectName(QStringLiteral("tableView"));
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tableView);
    // A screen loaded while its window shows: the table shows at once, not at
    // the next turn of the event loop.
    m_tableView->show();
}

void TableViewController::setEditing(bool editing, bool animated)
{
    ViewController::setEditing(editing, animated);
    if (m_tableView)
        m_tableView->setEditing(editing, animated);
}
