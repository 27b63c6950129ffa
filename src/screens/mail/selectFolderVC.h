#pragma once

#include "store/FolderRows.h"
#include "ui/TableViewController.h"

#include <QList>

#include <functional>

class MailStore;

// The folders a message can be moved to from the message view: the Inbox and
// the user's own folders (never Drafts, the Outbox, Sent Mail, the Trash or
// Big Mail), less the folder the message is in. Choosing one hands it to the
// message view, which moves the message and closes the list. With nowhere to
// move to, the list says so.
class selectFolderVC : public TableViewController
{
    Q_OBJECT

public:
    using MoveMessageToFolder = std::function<void(const Mailbox &folder)>;

    // messageFolder: the folder the message is in now.
    selectFolderVC(MailStore &store, const Mailbox &messageFolder, QWidget *parent = nullptr);

    // What the message view does with the chosen folder.
    void setMessageView(MoveMessageToFolder moveMessageToFolder) { m_moveMessageToFolder = std::move(moveMessageToFolder); }
    QList<Mailbox> mailboxes() const;

    void viewDidLoad() override;
    int numberOfRowsInSection(TableView *table, int section) override;
    QString titleForFooterInSection(TableView *table, int section) override;
    TableViewCell *cellForRow(TableView *table, const IndexPath &indexPath) override;
    void didSelectRow(TableView *table, const IndexPath &indexPath) override;

private:
    MailStore &m_store;
    Mailbox m_messageFolder;
    QList<FolderRow> m_mailboxes;
    MoveMessageToFolder m_moveMessageToFolder;
};
