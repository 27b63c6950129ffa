#pragma once

#include "ui/IndexPath.h"
#include "ui/TableViewCell.h"

#include <QString>

#include <optional>

class TableView;

// Where a TableView gets its sections, rows and cells.
class TableViewDataSource
{
public:
    virtual ~TableViewDataSource() = default;

    virtual int numberOfSections(TableView * /*table*/) { return 1; }
    virtual int numberOfRowsInSection(TableView *table, int section) = 0;
    // A new cell, or one from table->dequeueReusableCell(); the table takes it.
    virtual TableViewCell *cellForRow(TableView *table, const IndexPath &indexPath) = 0;

    virtual QString titleForHeaderInSection(TableView * /*table*/, int /*section*/) { return {}; }
    virtual QString titleForFooterInSection(TableView * /*table*/, int /*section*/) { return {}; }

    // Rows that can be edited show their editing control while the table edits,
    // and offer Delete in their context menu when their editing style is Delete.
    // No row can be edited unless the data source says so.
    virtual bool canEditRow(TableView * /*table*/, const IndexPath & /*indexPath*/) { return false; }
    // What the user is asked before a row's item is deleted, for a row that
    // holds what the user cannot get back; none deletes at once. The table
    // asks in an alert whose default is to keep the row, however the deletion
    // was asked for (Delete key, accessible action, context menu, edit mode),
    // and commits only on its "Delete".
    struct DeleteQuestion
    {
        QString title;
        QString message;
    };
    virtual std::optional<DeleteQuestion> deleteQuestion(TableView * /*table*/, const IndexPath & /*indexPath*/)
    {
        return std::nullopt;
    }
    // The user confirmed the editing action of a row (Delete). The data source
    // removes the item, then calls deleteRows() or reloadData().
    virtual void commitEditingStyle(TableView * /*table*/, TableViewCell::EditingStyle /*style*/,
                                    const IndexPath & /*indexPath*/)
    {
    }
};
