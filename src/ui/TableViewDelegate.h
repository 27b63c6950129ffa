#pragma once

#include "ui/IndexPath.h"
#include "ui/TableViewCell.h"

class QWidget;
class TableView;

// How a TableView sizes and decorates its rows, and what a tap on a row does.
// Heights of TableView::automaticDimension mean the table's own: rowHeight() for
// rows; for headers and footers the custom view's height (its explicit size, else
// its minimum or size hint), else a title's line, else nothing.
class TableViewDelegate
{
public:
    virtual ~TableViewDelegate() = default;

    virtual int heightForRow(TableView * /*table*/, const IndexPath & /*indexPath*/) { return -1; }
    virtual int heightForHeaderInSection(TableView * /*table*/, int /*section*/) { return -1; }
    virtual int heightForFooterInSection(TableView * /*table*/, int /*section*/) { return -1; }
    // A custom header or footer view replaces the title; the table takes it.
    virtual QWidget *viewForHeaderInSection(TableView * /*table*/, int /*section*/) { return nullptr; }
    virtual QWidget *viewForFooterInSection(TableView * /*table*/, int /*section*/) { return nullptr; }

    // The row is selected (highlighted) when this is called; screens usually
    // deselect it at once.
    virtual void didSelectRow(TableView * /*table*/, const IndexPath & /*indexPath*/) {}
    virtual TableViewCell::EditingStyle editingStyleForRow(TableView * /*table*/,
                                                           const IndexPath & /*indexPath*/)
    {
        return TableViewCell::EditingStyle::Delete;
    }
};
