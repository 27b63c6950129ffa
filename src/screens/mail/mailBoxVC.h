#pragma once

#include "screens/mail/FolderScreenServices.h"
#include "screens/mail/NewFolderPanel.h"
#include "store/FolderRows.h"
#include "store/Mail.h"
#include "store/Mailbox.h"
#include "ui/ActionSheet.h"
#include "ui/TableViewController.h"

#include <QHash>
#include <QList>
#include <QPointer>

class BarButtonItem;
class Toolbar;

// The folder list, the entry to mail: the account's folders by index, each with
// the count of its unread or waiting messages. From here the user starts a
// send/receive session, writes a new message, searches, adds folders of their
// own and deletes them, and opens a folder's contents.
//
// The counts are read for all folders in one statement whenever the list comes
// into view and when received mail was imported ("incomingMail").
class mailBoxVC : public TableViewController
{
    Q_OBJECT

public:
    explicit mailBoxVC(FolderScreenServices services, QWidget *parent = nullptr);

    Mail account() const { return m_account; }
    void setAccount(const Mail &account);
    // The folders shown, by index ascending.
    QList<Mailbox> mailboxes() const;

    // Reads the counts again and reloads the table.
    void updateTable();
    // The folder's count as the list shows it; 0 when it could not be read.
    int unreadCountForMailbox(const Mailbox &folder) const;

    // The controls' actions.
    void showCommands();
    void composeMessage();
    void addFolder();
    void showSearch();
    // The new-folder panel's buttons.
    void saveNewFolder();
    void cancelNewFolder();

    BarButtonItem *commandsButton() const { return m_commandsButton; }
    NewFolderPanel *newFolderPanel() const { return m_panel; }
    // The send/receive sheet while it shows.
    ActionSheet *sheet() const { return m_sheet && m_sheet->isShowing() ? m_sheet.data() : nullptr; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRow(TableView *table, const IndexPath &indexPath) override;
    void didSelectRow(TableView *table, const IndexPath &indexPath) override;
    bool canEditRow(TableView *table, const IndexPath &indexPath) override;
    TableViewCell::EditingStyle editingStyleForRow(TableView *table, const IndexPath &indexPath) override;
    void commitEditingStyle(TableView *table, TableViewCell::EditingStyle style, const IndexPath &indexPath) override;

private:
    // Reads the account's folders again, by index.
    void sortMailboxes();
    void readCounts();
    void deleteFolder(const FolderRow &folder);
    void showAlert(const QString &title, const QString &message);
    void push(ViewController *screen);

    FolderScreenServices m_services;
    Mail m_account;
    QList<FolderRow> m_mailboxes;
    QHash<qint64, int> m_counts;
    BarButtonItem *m_commandsButton = nullptr;
    Toolbar *m_toolbar = nullptr;
    QPointer<NewFolderPanel> m_panel;
    QPointer<ActionSheet> m_sheet;
};
