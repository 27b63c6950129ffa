#pragma once

#include "ui/TableViewController.h"

#include <QPointer>

class remoteServerVC;

// The phone's list of remote mailbox types: the current one ticked; a choice
// goes back to the editor, and the list closes.
class fetchAccountType : public TableViewController
{
    Q_OBJECT

public:
    explicit fetchAccountType(QWidget *parent = nullptr);

    void setParentEditor(remoteServerVC *editor);
    // A type out of range gives 0.
    void setAccountType(int type);
    int accountType() const { return m_accountType; }

    // The row of a type in every type list, ticked when it is the current one.
    static TableViewCell *typeCell(int type, int current);

    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRow(TableView *table, const IndexPath &indexPath) override;
    void didSelectRow(TableView *table, const IndexPath &indexPath) override;

private:
    QPointer<remoteServerVC> m_editor;
    int m_accountType = 0;
};
