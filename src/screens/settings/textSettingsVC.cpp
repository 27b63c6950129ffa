/*
 * Edits the SMS notice of new mail. loadView builds the switch, the number field with its problem
 * line and a one-row phone-type table, and viewDidLoad fills them from the user defaults. Every
 * edit runs updateSendButton, which runs validatePhoneNumber. That check decides whether Save is
 * enabled, and while the number is empty or refused it also switches the notice off and disables
 * the switch. Save writes the type and number to the defaults, sends the relay an on or off
 * control message when the notice is or was on, then stores the switch and dismisses the screen.
 */
#include "textSettingsVC.h"

#include "common/UserDefaultKeys.h"
#include "mail/SmsNotice.h"
#include "platform/UserDefaults.h"
#include "screens/settings/accountConfigView.h"
#include "store/MailStore.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/Switch.h"
#include "ui/TextField.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

textSettingsVC::textSettingsVC(SettingsScreenServices services, QWidget *parent)
    : ViewController(parent)
    , m_services(std::move(services))
    , m_saveButton(new BarButtonItem(QStringLiteral("Save")))
{
    setObjectName(QStringLiteral("textSettingsVC"));
    setTitle(QStringLiteral("SMS Notice"));
    // Return in the number saves it, as Save does once the number is valid.
    m_saveButton->setDefault(true);
    auto *cancelItem = new BarButtonItem(QStringLiteral("Cancel"));
    setLeftBarButtonItem(cancelItem);
    setRightBarButtonItem(m_saveButton);
    connect(cancelItem, &BarButtonItem::triggered, this, &textSettingsVC::cancel);
    connect(m_saveButton, &BarButtonItem::triggered, this, &textSettingsVC::save);
}

void textSettingsVC::setConfig(accountConfigView *config)
{
    m_config = config;
}

void textSettingsVC::loadView()
{
    auto *layout = new QVBoxLayout(this);
    auto *switchRow = new QHBoxLayout;
    auto *switchLabel = new QLabel(QStringLiteral("Text me when mail is available"), this);
    switchLabel->setWordWrap(true);
    m_smsSwitch = new Switch(this);
    m_smsSwitch->setObjectName(QStringLiteral("smsSwitch"));
    m_smsSwitch->setAccessibleName(switchLabel->text());
    switchRow->addWidget(switchLabel, 1);
    switchRow->addWidget(m_smsSwitch);
    m_number = new TextField(this);
    m_number->setObjectName(QStringLiteral("number"));
    m_number->setAccessibleName(QStringLiteral("Phone number"));
    m_number->setPlaceholderText(QStringLiteral("Phone number"));
    m_number->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_numberProblem = new QLabel(this);
    m_numberProblem->setObjectName(QStringLiteral("numberProblem"));
    m_numberProblem->setWordWrap(true);
    // The reason belongs to the field: a screen reader finds it there.
    m_numberProblem->setBuddy(m_number);
    m_numberProblem->hide();
    auto *typeLabel = new QLabel(QStringLiteral("Phone type"), this);
    m_phoneType = new TableView(TableView::Style::Grouped, this);
    m_phoneType->setObjectName(QStringLiteral("phoneType"));
    m_phoneType->setDataSource(this);
    m_phoneType->setDelegate(this);
    layout->addLayout(switchRow);
    layout->addWidget(m_number);
    layout->addWidget(m_numberProblem);
    layout->addWidget(typeLabel);
    layout->addWidget(m_phoneType, 1);

    connect(m_smsSwitch, &Switch::valueChanged, this, &textSettingsVC::switchDidChange);
    // Both textEdited and editingDidEnd re-run the check, so Save and the problem line follow each
    // keystroke and are judged again when the field is left.
    connect(m_number, &QLineEdit::textEdited, this, &textSettingsVC::updateSendButton);
    connect(m_number, &TextField::editingDidEnd, this, &textSettingsVC::updateSendButton);
    connect(m_number, &QLineEdit::returnPressed, this, &textSettingsVC::numberReturnPressed);
}

void textSettingsVC::viewDidLoad()
{
    const UserDefaults &defaults = m_services.defaults;
    // The type is read before the number so that updateSendButton below judges the number with the
    // stored type. An empty stored type keeps Save disabled until the table's row count sets it.
    m_SMSPhoneType = defaults.string(UserDefaultKeys::SMSPhoneType);
    m_number->setText(defaults.string(UserDefaultKeys::SMSPhoneNumber));
    m_smsSwitch->setOn(defaults.boolean(UserDefaultKeys::SMSSwitchSetting));
    updateSendButton();
}

int textSettingsVC::numberOfRowsInSection(TableView *, int)
{
    // Talvora is the only type there is.
    m_SMSPhoneType = SmsNotice::talvora;
    return 1;
}

TableViewCell *textSettingsVC::cellForRow(TableView *, const IndexPath &)
{
    // A new cell is made for each call. The single row always carries the checkmark, since there
    // is nothing else to choose.
    auto *cell = new TableViewCell(TableViewCell::Style::Value1);
    QFont font = cell->textLabel()->font();
    font.setPixelSize(12);
    cell->textLabel()->setFont(font);
    cell->textLabel()->setText(SmsNotice::talvora);
    cell->setAccessoryType(TableViewCell::AccessoryType::Checkmark);
    return cell;
}

void textSettingsVC::didSelectRow(TableView *table, const IndexPath &)
{
    // The choice goes straight to the defaults, before any Save, and the Save state is then
    // recomputed.
    m_services.defaults.set(UserDefaultKeys::SMSPhoneType, SmsNotice::talvora);
    table->reloadData();
    updateSendButton();
}

void textSettingsVC::switchDidChange()
{
    const bool on = m_smsSwitch->isOn();
    // With the switch off, the number and type cannot be edited. The check still runs so that Save
    // reflects the current number.
    m_number->setEnabled(on);
    m_phoneType->setEnabled(on);
    updateSendButton();
}

void textSettingsVC::updateSendButton()
{
    // Save needs both an acceptable number and a type. An empty number counts as acceptable.
    m_saveButton->setEnabled(validatePhoneNumber() && !m_SMSPhoneType.isEmpty());
}

bool textSettingsVC::validatePhoneNumber()
{
    const QString text = m_number->text();
    // An empty number is accepted as meaning no notice: the switch is forced off and disabled, and
    // no problem line shows.
    if (text.isEmpty()) {
        m_numberProblem->hide();
        m_number->setAccessibleDescription(QString());
        m_smsSwitch->setOn(false, true);
        m_smsSwitch->setEnabled(false);
        return true;
    }
    const SmsNotice::Check check = SmsNotice::validate(text, m_SMSPhoneType);
    if (!check.valid) {
        // The error is kept for the alert shown on Return or on a refused save. The line under the
        // field also appends the expected number form.
        m_phoneNumberErrorText = check.error;
        m_smsSwitch->setOn(false, true);
        m_numberProblem->setText(check.error + QStringLiteral(". ") + SmsNotice::numberForm);
    }
    m_numberProblem->setVisible(!check.valid);
    // The screen reader description mirrors the visible line and is cleared when the number is
    // valid.
    m_number->setAccessibleDescription(check.valid ? QString() : m_numberProblem->text());
    m_smsSwitch->setEnabled(check.valid);
    return check.valid;
}

void textSettingsVC::save()
{
    UserDefaults &defaults = m_services.defaults;
    // The stored switch from before this save decides whether the relay must hear about it. If it
    // was off and is still off, nothing is sent.
    const bool wasOn = defaults.boolean(UserDefaultKeys::SMSSwitchSetting);
    if (m_SMSPhoneType.isEmpty()) {
        defaults.remove(UserDefaultKeys::SMSPhoneType);
        m_smsSwitch->setOn(false);
    } else {
        defaults.set(UserDefaultKeys::SMSPhoneType, m_SMSPhoneType);
    }
    const QString text = m_number->text();
    if (text.isEmpty()) {
        // Clearing the number removes it and turns the notice off, which then sends the off
        // message if the notice was on.
        defaults.remove(UserDefaultKeys::SMSPhoneNumber);
        m_smsSwitch->setOn(false);
    } else {
        defaults.set(UserDefaultKeys::SMSPhoneNumber, text);
    }

    // Type and number are already stored at this point, even on this path where nothing is sent.
    if (!wasOn && !m_smsSwitch->isOn()) {
        cancel();
        return;
    }
    QString body;
    if (m_smsSwitch->isOn()) {
        // The number is checked again here because Save can be triggered directly. A refused
        // number shows the alert and leaves the screen open, with the stored switch setting
        // unchanged.
        if (!validatePhoneNumber()) {
            showInvalidNumber();
            return;
        }
        body = SmsNotice::onBody(m_services.mailStore.accountEmail(), text);
    } else {
        body = SmsNotice::offBody();
    }
    // The switch setting is stored even when the message could not be queued; that failure is only
    // logged.
    sendSMSControlMessage(body);
    defaults.set(UserDefaultKeys::SMSSwitchSetting, m_smsSwitch->isOn());
    defaults.synchronize();
    // m_config is a QPointer, so a configuration view destroyed in the meantime is skipped.
    if (m_config)
        m_config->updateTable();
    cancel();
}

void textSettingsVC::numberReturnPressed()
{
    updateSendButton();
    // updateSendButton refreshes the button first, so a number just typed is judged before
    // deciding between Save and the alert.
    if (m_saveButton->isEnabled())
        m_saveButton->trigger();
    else
        showInvalidNumber();
}

void textSettingsVC::showInvalidNumber()
{
    auto *alert = new AlertView(QStringLiteral("Invalid SMS Number"), m_phoneNumberErrorText, nullptr,
                                QStringLiteral("Ok"));
    alert->show(m_services.window);
}

void textSettingsVC::sendSMSControlMessage(const QString &body)
{
    if (!m_services.sendControlMessage(SmsNotice::subject, body, SmsNotice::file))
        qWarning("the SMS notice could not be queued for the relay");
}

void textSettingsVC::cancel()
{
    dismissViewController(true);
}
