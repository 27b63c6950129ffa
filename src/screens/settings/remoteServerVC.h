#pragma once

#include "screens/settings/SettingsScreenServices.h"
#include "store/remoteServer.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

#include <QPointer>
#include <QStringList>

class BarButtonItem;
class fetchedServersVC;
class QLabel;
class QPushButton;
class Switch;
class TextField;

// The editor of one remote mailbox, with a phone and a tablet layout: user
// name, password, server and port, SSL and enabled switches, and the mailbox
// type, whose preset fills the port, server and SSL switch and locks what the
// provider fixes. On the tablet the types are a table in the screen; on the
// phone they are a list of their own (fetchAccountType). A kind that puts its
// own server in place of one the user typed says so under the fields.
//
// Save is offered only for what can go into the relay's fetch request as it
// is (see RemoteFetchRequest::refusal); the label under the fields says why
// not. The stored password is never shown: the field holds a stand-in until
// it is tapped, and only a newly typed one is kept, in the secret store.
// After a first Save the editor edits the mailbox it made, so a second Save
// updates it.
class remoteServerVC : public ViewController, public TableViewDataSource, public TableViewDelegate
{
    Q_OBJECT

public:
    remoteServerVC(SettingsScreenServices services, QWidget *parent = nullptr);

    void setParentList(fetchedServersVC *list);
    // None for a new mailbox.
    void setRemoteServerInfo(const remoteServer &mailbox);
    remoteServer remoteServerInfo() const { return m_remoteServerInfo; }

    int accountType() const { return m_accountType; }
    // Applies the type's preset; a type out of range is taken as 0.
    void setAccountType(int type);
    void showAccountTypes();

    void save();
    void cancel();
    void toggleSSL();
    void updateSendButton();
    // Why Save is not offered, or empty.
    QString refusal() const;

    TextField *nameField() const { return m_name; }
    TextField *passwordField() const { return m_password; }
    TextField *serverField() const { return m_server; }
    TextField *portField() const { return m_port; }
    Switch *sslSwitch() const { return m_sslSwitch; }
    Switch *enabledSwitch() const { return m_isEnabled; }
    BarButtonItem *saveButton() const { return m_save; }
    TableView *typeTable() const { return m_typeTable; }
    // What choosing the kind changed that the user typed; empty when nothing.
    QString typeNote() const;

    void loadView() override;
    void viewDidLoad() override;

    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRow(TableView *table, const IndexPath &indexPath) override;
    void didSelectRow(TableView *table, const IndexPath &indexPath) override;

private:
    TextField *addField(const QString &objectName, const QString &label);
    void applyLocks();
    // Says when a chosen kind put its server in place of the typed one.
    void tellReplacedServer(const QString &typed);
    bool anyFieldEditing() const;
    QString enteredPassword() const;
    void passwordEditingBegan();
    void focusNext(TextField *from);
    void keepPassword();

    SettingsScreenServices m_services;
    bool m_isTablet;
    QPointer<fetchedServersVC> m_parentList;
    remoteServer m_remoteServerInfo;
    int m_accountType = 0;
    bool m_hasChangedPassword = false;

    TextField *m_name = nullptr;
    TextField *m_password = nullptr;
    TextField *m_server = nullptr;
    TextField *m_port = nullptr;
    Switch *m_sslSwitch = nullptr;
    Switch *m_isEnabled = nullptr;
    QLabel *m_reason = nullptr;
    QLabel *m_typeNote = nullptr;
    QPushButton *m_typeButton = nullptr;
    TableView *m_typeTable = nullptr;
    BarButtonItem *m_save;
};
