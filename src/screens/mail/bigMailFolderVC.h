#pragma once

#include "screens/mail/MailScreenServices.h"
#include "store/Mailbox.h"
#include "store/Message_qPort.h"
#include "ui/Popover.h"
#include "ui/TableViewController.h"

#include <QList>
#include <QPointer>



// The "Big Mail" folder: the summaries (stubs) of messages the relay holds
// back as too big. Deleting a row asks the relay to discard that message;
// Sync asks it to send the whole list again, Purge to discard everything it
// holds. A chosen row shows its summary, from which the message is retrieved
// or deleted. Every request is a control message queued for the next
// session; a stub goes only once its request is queued.
class bigMailFolderVC : public TableViewController
{
    Q_OBJECT

public:
    bigMailFolderVC(MailScreenServices services, const Mailbox &folder, QWidget *parent = nullptr);

    QList<Message_qPort> messages() const { return m_messages; }
    Popover *pop() const { return m_pop; }

    // Sorts the folder's stubs again and shows them.
    void updateTable();
    // Queues a request for the relay (the subject is also its file name);
    // false, after telling the user, when it could not be queued.
    bool sendMessage(const QString &subject, const QString &text);
    bool sendMessage(const QString &subject, const QString &text, int priority);
    // Deletes the stub and saves ("saved failed for deleting message" when the save fails).
    void deleteStub(const Message_qPort &stub);

    // Toolbar actions.
    void resyncFolder();
    void purgeServer();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRow(TableView *table, const IndexPath &indexPath) override;
    void didSelectRow(TableView *table, const IndexPath &indexPath) override;
    bool canEditRow(TableView *, const IndexPath &) override { return true; }
    void commitEditingStyle(TableView *table, TableViewCell::EditingStyle style, const IndexPath &indexPath) override;

private:
    void emptyFolder();

    MailScreenServices m_services;
    Mailbox m_folder;
    QList<Message_qPort> m_messages;
    QPointer<Popover> m_pop;
};
