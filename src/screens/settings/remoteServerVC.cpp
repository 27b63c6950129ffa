/*
 * Edits one remote mailbox and saves it to the mail store, keeping its password separately through
 * the store's secret calls. loadView builds the fields and then, depending on m_isTablet, either a
 * type table with this object as its data source and delegate, or a button that pushes
 * fetchAccountType; viewDidLoad fills the fields from m_remoteServerInfo or applies the preset of
 * type 0. Each change to a field, switch or type ends in updateSendButton, which checks the form
 * with RemoteFetchRequest::refusal and enables Save only when it passes. save writes all fields in
 * one unit of work, then keeps the password, refreshes the parent list, and either closes the
 * screen or, on the phone while typing, only drops the focus. m_remoteServerInfo, m_accountType
 * and m_hasChangedPassword are the state shared by these steps.
 */
#include "remoteServerVC.h"

#include "mail/RemoteFetchRequest.h"
#include "mail/fetchAccountTypes.h"
#include "screens/settings/fetchAccountType.h"
#include "screens/settings/fetchedServersVC.h"
#include "store/Context.h"
#include "store/MailStore.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationController.h"
#include "ui/Switch.h"
#include "ui/TextField.h"

#include <QApplication>
#include <QDebug>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// What the password field holds for a stored password, which is never shown.
const QString passwordStandIn = QStringLiteral("placeholder");

} // namespace

remoteServerVC::remoteServerVC(SettingsScreenServices services, QWidget *parent)
    : ViewController(parent)
    , m_services(std::move(services))
    , m_isTablet(m_services.isTablet)
    , m_save(new BarButtonItem(QStringLiteral("Save")))
{
    setObjectName(m_isTablet ? QStringLiteral("remoteServeriPadVC") : QStringLiteral("remoteServerVC"));
    setTitle(QStringLiteral("Add Remote Server"));
    auto *cancelItem = new BarButtonItem(QStringLiteral("Cancel"));
    setLeftBarButtonItem(cancelItem);
    setRightBarButtonItem(m_save);
    connect(cancelItem, &BarButtonItem::triggered, this, &remoteServerVC::cancel);
    connect(m_save, &BarButtonItem::triggered, this, &remoteServerVC::save);
}

void remoteServerVC::setParentList(fetchedServersVC *list)
{
    m_parentList = list;
}

void remoteServerVC::setRemoteServerInfo(const remoteServer &mailbox)
{
    m_remoteServerInfo = mailbox;
}

TextField *remoteServerVC::addField(const QString &objectName, const QString &label)
{
    auto *field = new TextField(this);
    field->setObjectName(objectName);
    field->setAccessibleName(label);
    field->setPlaceholderText(QStringLiteral("Required"));
    field->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    // textEdited fires only for the user's own edits, not for setText, so code that fills fields
    // calls updateSendButton itself.
    connect(field, &QLineEdit::textEdited, this, &remoteServerVC::updateSendButton);
    // Return moves on to the next field in the order that focusNext keeps.
    connect(field, &QLineEdit::returnPressed, this, [this, field] { focusNext(field); });
    return field;
}

void remoteServerVC::loadView()
{
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_name = addField(QStringLiteral("name"), QStringLiteral("User Name"));
    m_password = addField(QStringLiteral("password"), QStringLiteral("Password"));
    m_password->setSecureTextEntry(true);
    m_server = addField(QStringLiteral("server"), QStringLiteral("Server"));
    m_port = addField(QStringLiteral("port"), QStringLiteral("Port"));
    m_port->setInputMethodHints(Qt::ImhDigitsOnly);
    m_sslSwitch = new Switch(this);
    m_sslSwitch->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_sslSwitch->setObjectName(QStringLiteral("sslSwitch"));
    m_sslSwitch->setAccessibleName(QStringLiteral("Use SSL"));
    m_isEnabled = new Switch(this);
    m_isEnabled->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_isEnabled->setObjectName(QStringLiteral("isEnabled"));
    m_isEnabled->setAccessibleName(QStringLiteral("Enabled"));
    // A new mailbox starts enabled; viewDidLoad sets the stored state for an existing one.
    m_isEnabled->setOn(true);
    form->addRow(QStringLiteral("User Name"), m_name);
    form->addRow(QStringLiteral("Password"), m_password);
    form->addRow(QStringLiteral("Server"), m_server);
    form->addRow(QStringLiteral("Port"), m_port);
    form->addRow(QStringLiteral("Use SSL"), m_sslSwitch);
    form->addRow(QStringLiteral("Enabled"), m_isEnabled);
    layout->addLayout(form);
    m_reason = new QLabel(this);
    m_reason->setObjectName(QStringLiteral("reason"));
    m_reason->setWordWrap(true);
    layout->addWidget(m_reason);
    m_typeNote = new QLabel(this);
    m_typeNote->setObjectName(QStringLiteral("typeNote"));
    m_typeNote->setWordWrap(true);
    // Hidden until tellReplacedServer has something to say.
    m_typeNote->hide();
    layout->addWidget(m_typeNote);

    if (m_isTablet) {
        m_typeTable = new TableView(TableView::Style::Plain, this);
        m_typeTable->setObjectName(QStringLiteral("typeTable"));
        // Rows come from numberOfRowsInSection and cellForRow below, and choices come through
        // didSelectRow.
        m_typeTable->setDataSource(this);
        m_typeTable->setDelegate(this);
        layout->addWidget(m_typeTable, 1);
    } else {
        m_typeButton = new QPushButton(this);
        m_typeButton->setObjectName(QStringLiteral("accountTypeButton"));
        connect(m_typeButton, &QPushButton::clicked, this, &remoteServerVC::showAccountTypes);
        layout->addWidget(m_typeButton);
        layout->addStretch(1);
    }

    connect(m_sslSwitch, &Switch::valueChanged, this, &remoteServerVC::toggleSSL);
    connect(m_password, &TextField::editingDidBegin, this, &remoteServerVC::passwordEditingBegan);
}

void remoteServerVC::viewDidLoad()
{
    m_accountType = 0;
    if (!m_remoteServerInfo.isNull()) {
        m_name->setText(m_remoteServerInfo.accountName());
        m_server->setText(m_remoteServerInfo.serverName());
        // The real password never reaches the field. With none stored, the field stays empty, so
        // Save stays off until a password is typed.
        m_password->setText(m_services.mailStore.remotePassword(m_remoteServerInfo).isEmpty() ? QString()
                                                                                              : passwordStandIn);
        m_port->setText(QString::number(m_remoteServerInfo.port()));
        const int type = m_remoteServerInfo.type();
        // An out-of-range stored type is shown as 0, but setAccountType is not called, so the
        // stored port, server and SSL are kept rather than replaced by a preset.
        m_accountType = type >= 0 && type < fetchAccountTypes::count ? type : 0;
        m_sslSwitch->setOn(m_remoteServerInfo.usingSSL());
        m_isEnabled->setOn(m_remoteServerInfo.isEnabled());
        if (m_isTablet)
            setTitle(QStringLiteral("Update Remote Server"));
    } else {
        // A new mailbox gets type 0's port, server and SSL setting.
        setAccountType(0);
    }
    // The locks also apply to an existing mailbox, whose preset was never applied.
    applyLocks();
    if (m_typeTable) {
        m_typeTable->reloadData();
        // Scrolls so the chosen type's row is in view.
        m_typeTable->scrollToRow({0, m_accountType}, TableView::ScrollPosition::Middle, false);
    }
    if (m_typeButton)
        m_typeButton->setText(QStringLiteral("Type: %1").arg(fetchAccountTypes::preset(m_accountType).title));
    if (m_isTablet)
        m_name->setFocus();
    updateSendButton();
}

void remoteServerVC::applyLocks()
{
    const RemoteMailboxPreset &preset = fetchAccountTypes::preset(m_accountType);
    // Locked fields keep their text; refusal and save still read it.
    m_port->setEnabled(!preset.locksPort);
    m_server->setEnabled(!preset.locksServer);
    m_sslSwitch->setEnabled(!preset.locksSSL);
}

void remoteServerVC::setAccountType(int type)
{
    m_accountType = type >= 0 && type < fetchAccountTypes::count ? type : 0;
    const RemoteMailboxPreset &preset = fetchAccountTypes::preset(m_accountType);
    m_port->setText(QString::number(preset.port));
    // The text as typed is kept so that tellReplacedServer can compare it with what the preset
    // puts in.
    const QString typed = m_server->text();
    m_server->setText(fetchAccountTypes::serverAfterChoosing(m_accountType, typed));
    tellReplacedServer(typed);
    m_sslSwitch->setOn(preset.ssl);
    applyLocks();
    if (m_typeTable)
        m_typeTable->reloadData();
    if (m_typeButton)
        m_typeButton->setText(QStringLiteral("Type: %1").arg(preset.title));
    updateSendButton();
}

void remoteServerVC::tellReplacedServer(const QString &typed)
{
    // A provider's kind puts its own server in place of the one the user
    // typed and locks the field: the user is told, in the screen and to a
    // screen reader on the field, rather than finding a different server.
    const bool replaced = !typed.isEmpty() && m_server->text() != typed && !fetchAccountTypes::isProviderHost(typed);
    const QString note = replaced ? QStringLiteral("The server you typed, %1, is replaced by the server of %2: %3.")
                                        .arg(typed, fetchAccountTypes::preset(m_accountType).title, m_server->text())
                                  : QString();
    m_typeNote->setText(note);
    m_typeNote->setVisible(!note.isEmpty());
    // An empty note also clears the field's accessible description.
    m_server->setAccessibleDescription(note);
}

QString remoteServerVC::typeNote() const
{
    return m_typeNote->text();
}

void remoteServerVC::showAccountTypes()
{
    auto *list = new fetchAccountType;
    list->setParentEditor(this);
    list->setAccountType(m_accountType);
    // Without a navigation controller the list cannot be shown, so it is deleted rather than left
    // without an owner.
    if (NavigationController *navigation = navigationController())
        navigation->pushViewController(list, true);
    else
        delete list;
}

void remoteServerVC::toggleSSL()
{
    // portForSSL gives a port only for some types; otherwise the port the user typed stays.
    if (const std::optional<int> port = fetchAccountTypes::portForSSL(m_accountType, m_sslSwitch->isOn()))
        m_port->setText(QString::number(*port));
    updateSendButton();
}

QString remoteServerVC::enteredPassword() const
{
    if (m_hasChangedPassword || m_remoteServerInfo.isNull())
        return m_password->text();
    return m_services.mailStore.remotePassword(m_remoteServerInfo);
}

QString remoteServerVC::refusal() const
{
    // Text that does not parse as a port is refused before any other check.
    const std::optional<int> port = RemoteFetchRequest::portFromText(m_port->text());
    if (!port)
        return QStringLiteral("The port is a number from 1 to 65535.");
    const RemoteFetchRequest::Mailbox mailbox{m_server->text(), m_accountType, *port, m_name->text(), enteredPassword(),
                                              m_sslSwitch->isOn()};
    // When refusal gives no reason, the empty string means Save is allowed.
    return RemoteFetchRequest::refusal(mailbox).value_or(QString());
}

void remoteServerVC::updateSendButton()
{
    const bool filled = !m_name->text().isEmpty() && !m_password->text().isEmpty() && !m_server->text().isEmpty()
                        && !m_port->text().isEmpty();
    // Nothing to say while the form is still being filled in.
    const QString why = filled ? refusal() : QString();
    m_reason->setText(why);
    m_save->setEnabled(filled && why.isEmpty());
}

void remoteServerVC::passwordEditingBegan()
{
    // The stored password is never shown: editing starts from nothing.
    if (!m_hasChangedPassword) {
        m_password->clear();
        m_hasChangedPassword = true;
    }
    updateSendButton();
}

void remoteServerVC::focusNext(TextField *from)
{
    TextField *next = nullptr;
    // The order is name, password, server, then port. From the port the focus wraps to the name
    // only on the tablet; on the phone there is no next field.
    if (from == m_name)
        next = m_password;
    else if (from == m_password)
        next = m_server;
    else if (from == m_server)
        next = m_port;
    else if (m_isTablet)
        next = m_name;
    updateSendButton();
    // A locked next field takes no focus. When that field is the port, the field being left gives
    // up the focus instead.
    if (next && next->isEnabled())
        next->setFocus();
    else if (next == m_port)
        from->resignFirstResponder();
}

bool remoteServerVC::anyFieldEditing() const
{
    // A field with focus counts as being typed in.
    for (const TextField *field : {m_name, m_password, m_server, m_port}) {
        if (field->hasFocus())
            return true;
    }
    return false;
}

void remoteServerVC::save()
{
    // The checks run again first, so a Save that stayed enabled from an earlier state cannot write
    // a refused form.
    updateSendButton();
    if (!m_save->isEnabled())
        return;
    Context &context = m_services.mailStore.managedObjectContext();
    const Mail account = m_services.mailStore.mailAccount();
    const bool isNew = m_remoteServerInfo.isNull();
    // A new mailbox needs an account to attach to; an existing one already has one.
    if (isNew && account.isNull()) {
        qWarning("unable to save remote server? error is: there is no account");
        return;
    }
    UnitOfWork edit(context);
    const remoteServer mailbox = isNew ? edit.insert<remoteServer>() : edit.adopt(m_remoteServerInfo);
    // The chain stops at the first setter that fails, and setMail is called only for a new
    // mailbox. The port falls back to 0 only if it does not parse, which refusal has already ruled
    // out.
    const bool written = mailbox.isValid() && (!isNew || mailbox.setMail(edit.adopt(account)))
                         && mailbox.setAccountName(m_name->text()) && mailbox.setServerName(m_server->text())
                         && mailbox.setType(m_accountType) && mailbox.setUsingSSL(m_sslSwitch->isOn())
                         && mailbox.setIsEnabled(m_isEnabled->isOn())
                         && mailbox.setPort(RemoteFetchRequest::portFromText(m_port->text()).value_or(0));
    // On failure m_remoteServerInfo is unchanged, so the next Save tries the same insert or update
    // again.
    if (!written || !edit.commit()) {
        qWarning().noquote() << QStringLiteral("unable to save remote server? error is %1").arg(edit.lastError());
        edit.rollback();
        auto *alert = new AlertView(QStringLiteral("Can't save"), QStringLiteral("Operation could not be completed"),
                                    nullptr, QStringLiteral("Ok"));
        alert->show(m_services.window);
        return;
    }
    // From now on this editor edits the mailbox it made: another Save updates it.
    m_remoteServerInfo = context.adopt(mailbox);
    // A new mailbox's password is always kept; an existing mailbox's only when it was retyped.
    if (m_hasChangedPassword || isNew)
        keepPassword();
    // The QPointer is null if the list is already gone.
    if (m_parentList)
        m_parentList->updateTable();
    // The tablet always closes after a Save.
    if (!m_isTablet && anyFieldEditing()) {
        // On the phone a Save while typing stores the mailbox and only puts
        // the keyboard away; the user may go on with it.
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
        return;
    }
    cancel();
}

// After the save, outside any unit of work: the keychain may let other work run.
void remoteServerVC::keepPassword()
{
    if (m_services.mailStore.setRemotePassword(m_remoteServerInfo, m_password->text())) {
        m_hasChangedPassword = false;
        m_password->setText(passwordStandIn);
        return;
    }
    auto *alert = new AlertView(QStringLiteral("Password not kept"),
                                QStringLiteral("The mailbox is saved, but its password could not be kept. "
                                               "Open the mailbox again and enter its password."),
                                nullptr, QStringLiteral("Ok"));
    alert->show(m_services.window);
}

void remoteServerVC::cancel()
{
    // The screen opens with the keyboard in a field, so Cancel leaves however
    // the fields stand: were it only to end the typing, its first press would
    // do nothing the user could see, and Escape would only drop the focus.
    dismissViewController(true);
}

int remoteServerVC::numberOfRowsInSection(TableView *, int)
{
    // One row per account type.
    return fetchAccountTypes::count;
}

TableViewCell *remoteServerVC::cellForRow(TableView *, const IndexPath &indexPath)
{
    // The same cell as in the phone's list, ticked for the current type.
    TableViewCell *cell = fetchAccountType::typeCell(indexPath.row, m_accountType);
    // The kinds are one group of choices in the form, as radio buttons are:
    // Tab reaches the chosen one only, on its way from the fields to Save, and
    // Up and Down reach the others. A Return met while tabbing through the
    // form so chooses the kind already chosen and changes nothing typed.
    cell->setFocusPolicy(indexPath.row == m_accountType ? Qt::TabFocus : Qt::ClickFocus);
    return cell;
}

void remoteServerVC::didSelectRow(TableView *table, const IndexPath &indexPath)
{
    table->deselectRow(indexPath, true);
    // The kind already chosen stays as the user left its fields.
    if (indexPath.row != m_accountType)
        setAccountType(indexPath.row);
}
