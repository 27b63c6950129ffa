#pragma once

#include "screens/settings/SettingsScreenServices.h"
#include "ui/ViewController.h"

#include <QPointer>

class accountConfigView;
class PickerView;
class QLabel;

// The screen of one size limit: a picker of limits in kB over the user
// default it keeps. Done stores the choice; leaving the screen in any way,
// Cancel included, keeps a changed choice too. After a change the account
// screen that opened it (its config) reloads its rows.
class SizeLimitVC : public ViewController
{
    Q_OBJECT

public:
    void setConfig(accountConfigView *config);

    PickerView *pickerView() const { return m_picker; }
    // The limit chosen, kB.
    int value() const { return m_value; }

    void done();
    void cancel();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

protected:
    SizeLimitVC(SettingsScreenServices services, QString key, const QString &title, const QString &explanation,
                QWidget *parent);

    // After the limit was stored.
    virtual void valueWasStored() {}

    SettingsScreenServices m_services;

private:
    void storeValue();

    QString m_key;
    QString m_explanation;
    int m_value = 0;
    PickerView *m_picker = nullptr;
    QPointer<accountConfigView> m_config;
};

// The limit above which the user's own messages are held back when the
// Outbox is packed; the device alone uses it.
class outboundSizeVC : public SizeLimitVC
{
    Q_OBJECT

public:
    explicit outboundSizeVC(SettingsScreenServices services, QWidget *parent = nullptr);
};

// The limit the relay applies to incoming mail; a change is sent to the relay
// as the control message "size <kB>".
class inboundSizeVC : public SizeLimitVC
{
    Q_OBJECT

public:
    explicit inboundSizeVC(SettingsScreenServices services, QWidget *parent = nullptr);

    void sendInboundSizeControlMessage();

protected:
    void valueWasStored() override { sendInboundSizeControlMessage(); }
};
