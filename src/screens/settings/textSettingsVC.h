#pragma once

#include "screens/settings/SettingsScreenServices.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

#include <QPointer>

class QLabel;

class accountConfigView;
class BarButtonItem;
class Switch;
class TextField;

// The SMS notice of new mail: on or off, the phone's type and number. Save
// stores them and tells the relay with the control message "SMS"; a notice
// that was off and stays off tells it nothing. Cancel keeps nothing.
class textSettingsVC : public ViewController, public TableViewDataSource, public TableViewDelegate
{
    Q_OBJECT

public:
    explicit textSettingsVC(SettingsScreenServices services, QWidget *parent = nullptr);

    void setConfig(accountConfigView *config);

    Switch *smsSwitch() const { return m_smsSwitch; }
    TextField *number() const { return m_number; }
    TableView *phoneType() const { return m_phoneType; }
    BarButtonItem *saveButton() const { return m_saveButton; }
    QString phoneNumberErrorText() const { return m_phoneNumberErrorText; }
    QLabel *numberProblem() const { return m_numberProblem; }

    void save();
    void cancel();
    void switchDidChange();
    void updateSendButton();
    // Checks the number field; sets the switch's state and the error text.
    bool validatePhoneNumber();

    void loadView() override;
    void viewDidLoad() override;

    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRow(TableView *table, const IndexPath &indexPath) override;
    void didSelectRow(TableView *table, const IndexPath &indexPath) override;

private:
    // Return in the number: Save when it may, else the reason it may not,
    // so that the key is never a silent dead press.
    void numberReturnPressed();
    void showInvalidNumber();
    void sendSMSControlMessage(const QString &body);

    SettingsScreenServices m_services;
    Switch *m_smsSwitch = nullptr;
    TextField *m_number = nullptr;
    // Why the number is refused, under the field, so a disabled switch is not a riddle.
    QLabel *m_numberProblem = nullptr;
    TableView *m_phoneType = nullptr;
    BarButtonItem *m_saveButton;
    QString m_SMSPhoneType;
    QString m_phoneNumberErrorText;
    QPointer<accountConfigView> m_config;
};
