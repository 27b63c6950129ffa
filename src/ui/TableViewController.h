#pragma once

#include "ui/TableView.h"
#include "ui/ViewController.h"

#include <QPointer>

// A screen that is one table: it makes a TableView filling the screen and is the
// table's data source and delegate, so a table screen only answers the data
// source's and the delegate's questions.
//
// The table is made by loadView(). A screen that shows a table only in some
// layouts overrides loadView() and calls this one where it wants the table;
// tableView() is nullptr until then. Entering and leaving editing
// (setEditing, editButtonItem()) puts the table in and out of edit mode.
class TableViewController : public ViewController, public TableViewDataSource, public TableViewDelegate
{
    Q_OBJECT

public:
    explicit TableViewController(TableView::Style style = TableView::Style::Plain, QWidget *parent = nullptr);

    TableView *tableView() const { return m_tableView; }

    void loadView() override;
    void setEditing(bool editing, bool animated) override;

private:
    TableView::Style m_style;
    QPointer<TableView> m_tableView;
};
