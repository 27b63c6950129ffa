#pragma once

#include "ui/ViewController.h"

#include <QPointer>

class QLabel;
class QPushButton;
class TableView;
class mailCommanderiPhoneVC;

// The question a mail session asks when it held outgoing messages back as too
// big: the list of them (fed by the session, where a row can be skipped), and
// Send (they go with this session) or Cancel (none goes, and the session
// ends). The session shows the dialog and outlives it.
class bigMailVC : public ViewController
{
    Q_OBJECT

public:
    explicit bigMailVC(mailCommanderiPhoneVC *mc, QWidget *parent = nullptr);

    TableView *tableView() const { return m_tableView; }
    QPushButton *sendButton() const { return m_sendButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }

    void send();
    void cancel();

    void loadView() override;

private:
    QPointer<mailCommanderiPhoneVC> m_mc;
    QLabel *m_heading = nullptr;
    QLabel *m_description = nullptr;
    TableView *m_tableView = nullptr;
    QPushButton *m_sendButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
};
