#pragma once

#include "screens/settings/SettingsScreenServices.h"
#include "store/remoteServer.h"
#include "ui/TableViewController.h"

#include <QList>

// The account's remote mailboxes, by server name: Add opens the editor for a
// new one, a row the editor for that one, and Delete (the row's editing
// action) removes the mailbox and its password once the user says so: the
// password cannot be read back anywhere.
class fetchedServersVC : public TableViewController
{
    Q_OBJECT

public:
    explicit fetchedServersVC(SettingsScreenServices services, QWidget *parent = nullptr);

    const QList<remoteServer> &remoteServers() const { return m_remoteServers; }

    void add();
    void done();
    // Reads the mailboxes again and reloads the table.
    void updateTable();

    void loadView() override;
    void viewDidLoad() override;

    int numberOfRowsInSection(TableView *table, int section) override;
    QString titleForFooterInSection(TableView *table, int section) override;
    TableViewCell *cellForRow(TableView *table, const IndexPath &indexPath) override;
    void didSelectRow(TableView *table, const IndexPath &indexPath) override;
    bool canEditRow(TableView *table, const IndexPath &indexPath) override;
    std::optional<DeleteQuestion> deleteQuestion(TableView *table, const IndexPath &indexPath) override;
    void commitEditingStyle(TableView *table, TableViewCell::EditingStyle style, const IndexPath &indexPath) override;

private:
    void openEditor(const remoteServer &mailbox);
    void loadServers();

    SettingsScreenServices m_services;
    QList<remoteServer> m_remoteServers;
};
