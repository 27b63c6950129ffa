/*
 * Drives the modal account screen as a table. Section 0 holds three text rows whose edits land in
 * m_name, m_accountName and m_password, and once an account exists, sections 1 to 3 open the
 * remote-server, remote-fetch, size-limit and SMS-notice screens. viewDidLoad opens a UnitOfWork
 * on the store and sorts the stored account as complete, incomplete or absent, and that case
 * decides what applyAccount does on Save. Each keystroke passes through shouldChangeCharacters and
 * then textDidChange, which keep the Save button in step with allFieldsFilled. Save settles the
 * domain defaults, commits the edit, hands the password to the keychain and dismisses the screen,
 * while Cancel rolls the edit back.
 */
#include "accountConfigView.h"

#include "common/Notifications.h"
#include "common/ReviewMode.h"
#include "common/UserDefaultKeys.h"
#include "mail/AccountSetup.h"
#include "platform/NotificationCenter.h"
#include "platform/SecretStore.h"
#include "platform/StringsTable.h"
#include "platform/UserDefaults.h"
#include "screens/settings/SizeLimitVC.h"
#include "screens/settings/accountCell.h"
#include "screens/settings/fetchedServersVC.h"
#include "screens/settings/remoteFetchControlVC.h"
#include "screens/settings/textSettingsVC.h"
#include "store/Context.h"
#include "store/MailStore.h"
#include "store/qPortServer.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/MainWindow.h"
#include "ui/NavigationController.h"
#include "ui/ViewTag.h"

#include <QApplication>
#include <QDebug>
#include <QLabel>
#include <QPointer>

namespace {

// userDomainKey holds the domain the user entered, and domainKey holds the one in use, which
// review mode overwrites.
const QString &userDomainKey = UserDefaultKeys::userDomain;
const QString &domainKey = UserDefaultKeys::domain;
// What the password field holds for a stored password, which is never shown.
const QString passwordStandIn = QStringLiteral("placeholder");

} // namespace

accountConfigView::accountConfigView(AccountScreenServices services, QWidget *parent)
    : TableViewController(TableView::Style::Grouped, parent)
    , m_services(std::move(services))
    , m_save(new BarButtonItem(QStringLiteral("Save")))
    , m_cancel(new BarButtonItem(QStringLiteral("Cancel")))
{
    setObjectName(QStringLiteral("accountConfigView"));
    setTitle(QStringLiteral("Registration"));
    setLeftBarButtonItem(m_cancel);
    setRightBarButtonItem(m_save);
    // Return in the last field saves, as the kit's fields do.
    m_save->setDefault(true);
    connect(m_save, &BarButtonItem::triggered, this, &accountConfigView::save);
    connect(m_cancel, &BarButtonItem::triggered, this, &accountConfigView::cancel);
}

accountConfigView::~accountConfigView() = default;

void accountConfigView::loadView()
{
    TableViewController::loadView();
    tableView()->setObjectName(QStringLiteral("accountTable"));
}

void accountConfigView::viewDidLoad()
{
    setHidesBackButton(true);
    // Stays off until updateSaveButton, at the end of this method, sees the loaded values.
    m_save->setEnabled(false);
    // Reset on every load, and set again only when a complete account is found below.
    m_existsInContext = false;

    // A fresh unit of work for each load. The account is adopted into it, so that Save and Cancel
    // commit or roll back only this screen's changes.
    m_edit = std::make_unique<UnitOfWork>(m_services.mailStore.managedObjectContext());
    const Mail account = m_edit->adopt(m_services.mailStore.mailAccount());
    const qPortServer server = account.qportAccount();
    // A null account takes neither branch: the fields stay empty and Save makes a new account.
    if (!account.isNull() && (account.name().isEmpty() || server.isNull())) {
        // Kept as it is: its folders and mail must not go with it. Save
        // completes it from what the user enters here.
        qWarning("*** -> mail account is incomplete in account config, Save completes it <- ***");
        qWarning().noquote() << QStringLiteral("*** -> reason is %1 <-- ***")
                                    .arg(account.name().isEmpty() ? QStringLiteral("name is blank")
                                                                  : QStringLiteral("qportAccount is nil"));
        m_brokenAccount = account;
    } else if (!account.isNull()) {
        m_mailAccount = account;
        // A password that could not be read shows as missing, to be typed
        // again, rather than as dots that stand for nothing.
        const bool hasPassword = !m_services.mailStore.password().isEmpty();
        if (!hasPassword)
            qWarning("*** -> mailAccount password is blank? <- ***");
        m_existsInContext = true;
        m_name = account.name();
        // With a readable password the field gets passwordStandIn, so allFieldsFilled holds and
        // Save is on without retyping. keepPassword then skips it unless m_hasChangedPassword is
        // set.
        m_password = hasPassword ? passwordStandIn : QString();
        m_accountName = server.accountName();
    }

    // The user's own domain: in review mode "domain" holds the review
    // domain, which must never become the user's.
    UserDefaults &defaults = m_services.defaults;
    m_domain = defaults.string(userDomainKey);
    if (m_domain.isEmpty() && defaults.string(domainKey) != ReviewMode::domain)
        m_domain = defaults.string(domainKey);

    updateSaveButton();
}

void accountConfigView::showHelp()
{
    auto *alert = new AlertView(QStringLiteral("Account Config"),
                                StringsTable::lookup(m_services.bundle, QStringLiteral("help"),
                                                     QStringLiteral("accountConfigHelpText")),
                                nullptr, QStringLiteral("Ok"));
    alert->show(m_services.window);
}

void accountConfigView::viewWillAppear(bool)
{
    updateSaveButton();
}

// A new account starts where the typing starts, its first field; the help
// shown over it hands the focus back there when it is dismissed, so that
// the first keys typed are the name and never reach Cancel.
void accountConfigView::viewDidAppear(bool)
{
    // Acts only on the first appearance of a new-account screen. An existing account gets neither
    // the focus move nor the help.
    if (m_existsInContext || m_helpShown)
        return;
    m_helpShown = true;
    // Section 0, row NameTag is the name field, if its cell is currently on screen.
    if (auto *cell = qobject_cast<accountCell *>(tableView()->cellForRow(IndexPath{0, NameTag})))
        cell->inputField()->setFocus(Qt::OtherFocusReason);
    showHelp();
}

void accountConfigView::updateTable()
{
    if (TableView *table = tableView())
        table->reloadData();
}

int accountConfigView::numberOfSections(TableView *)
{
    // A new account shows only the three fields, because the settings rows need a stored account.
    return m_existsInContext ? 4 : 1;
}

int accountConfigView::numberOfRowsInSection(TableView *, int section)
{
    // Rows per section are 3 fields, 2 remote rows, 2 size rows and 1 SMS row, which is the layout
    // the switches in settingsRow and didSelectRow decode.
    static const int rows[] = {3, 2, 2, 1};
    return section >= 0 && section < 4 ? rows[section] : 0;
}

TableViewCell *accountConfigView::cellForRow(TableView *table, const IndexPath &indexPath)
{
    if (indexPath.section == 0)
        return accountRow(table, indexPath.row);
    return settingsRow(table, indexPath);
}

TableViewCell *accountConfigView::accountRow(TableView *table, int row)
{
    // connectField runs only when a cell is new, so a reused cell keeps its single set of
    // connections. Its tag, text and hints are set below for the row it now serves.
    auto *cell = static_cast<accountCell *>(table->dequeueReusableCell(QStringLiteral("accountCell")));
    if (!cell) {
        cell = new accountCell(QStringLiteral("accountCell"));
        connectField(cell->inputField());
    }
    static const char *const labels[] = {"Your Name", "User Name", "Password"};
    static const char *const names[] = {"nameField", "userNameField", "passwordField"};
    TextField *field = cell->inputField();
    cell->textLabel()->setText(QString::fromLatin1(labels[row]));
    field->setObjectName(QString::fromLatin1(names[row]));
    field->setAccessibleName(QString::fromLatin1(labels[row]));
    // The field handlers use this tag, through valueOf, to find which of the three values the
    // field edits.
    ViewTag::set(field, row);
    field->setText(valueOf(row));
    // A saved value reads as text; only the placeholder is grey.
    field->setPlaceholderText(QStringLiteral("Required"));
    // Secure entry brings the hints of a password; no correction in the
    // others, and user names are typed as they are.
    field->setSecureTextEntry(row == PasswordTag);
    // Hints are added to those the field already has. For example, the user-name row gets no
    // prediction and no automatic uppercase.
    if (row != PasswordTag)
        field->setInputMethodHints(field->inputMethodHints() | Qt::ImhNoPredictiveText
                                   | (row == UserNameTag ? Qt::ImhNoAutoUppercase : Qt::ImhNone));
    return cell;
}

TableViewCell *accountConfigView::settingsRow(TableView *table, const IndexPath &indexPath)
{
    // Value1 cells serve sections 1 to 3 and are styled once, when created. Their text is rebuilt
    // on every reload, so updateTable shows new limits.
    TableViewCell *cell = table->dequeueReusableCell(QStringLiteral("Cell"));
    if (!cell) {
        cell = new TableViewCell(TableViewCell::Style::Value1, QStringLiteral("Cell"));
        QFont font = cell->textLabel()->font();
        font.setPixelSize(14);
        cell->textLabel()->setFont(font);
        cell->setAccessoryType(TableViewCell::AccessoryType::DisclosureIndicator);
    }
    const UserDefaults &defaults = m_services.defaults;
    QString text;
    // section*10+row names each settings row. For example, section 2 row 1 gives 21, the outbound
    // limit, and section 3 row 0 gives 30, which falls to the default SMS row. Rows stay below 10,
    // so the codes never collide.
    switch (indexPath.section * 10 + indexPath.row) {
    case 10:
        text = QStringLiteral("Remote servers configuration");
        break;
    case 11:
        text = QStringLiteral("Remote Fetch Settings");
        break;
    case 20:
        text = QStringLiteral("Limit inbound message size to %1 kB").arg(defaults.integer(UserDefaultKeys::inboundSizeLimit));
        break;
    case 21:
        text = QStringLiteral("Warn on outbound message of %1 kB").arg(defaults.integer(UserDefaultKeys::outboundSizeLimit));
        break;
    default:
        text = QStringLiteral("Text when mail is available is %1")
                   .arg(defaults.boolean(UserDefaultKeys::SMSSwitchSetting) ? QStringLiteral("ON") : QStringLiteral("OFF"));
        break;
    }
    cell->textLabel()->setText(text);
    return cell;
}

void accountConfigView::didSelectRow(TableView *table, const IndexPath &indexPath)
{
    table->deselectRow(indexPath, true);
    if (indexPath.section < 0 || indexPath.section > 3) {
        qWarning("can't get here!");
        return;
    }
    // Section 0 rows are edited in place. Without a settingsScreens factory, no screen opens.
    if (indexPath.section == 0 || !m_services.settingsScreens)
        return;
    // Called once per tap, so each screen that opens gets services of its own.
    const SettingsScreenServices screens = m_services.settingsScreens();
    ViewController *screen = nullptr;
    switch (indexPath.section * 10 + indexPath.row) {
    case 10:
        screen = new fetchedServersVC(screens);
        break;
    case 11:
        screen = new remoteFetchControlVC(screens.defaults);
        break;
    case 20: {
        auto *inbound = new inboundSizeVC(screens);
        // The size and SMS screens keep this screen so they can call updateTable after a change.
        inbound->setConfig(this);
        screen = inbound;
        break;
    }
    case 21: {
        auto *outbound = new outboundSizeVC(screens);
        outbound->setConfig(this);
        screen = outbound;
        break;
    }
    default: {
        auto *sms = new textSettingsVC(screens);
        sms->setConfig(this);
        screen = sms;
        break;
    }
    }
    // In a navigation controller of its own, for its title and bar buttons.
    presentViewController(new NavigationController(screen), true);
}

void accountConfigView::connectField(TextField *field)
{
    // The shouldChange callback holds only a QPointer. Once the screen is gone it lets any change
    // through instead of touching a destroyed object.
    QPointer<accountConfigView> self(this);
    // With this as the context object, Qt drops these connections when the screen is destroyed.
    connect(field, &TextField::editingDidBegin, this, [this, field] { textFieldDidBeginEditing(field); });
    connect(field, &QLineEdit::textEdited, this, [this, field] { textDidChange(field); });
    field->setShouldChange([self, field](TextField::Change &change) {
        return !self || self->shouldChangeCharacters(field, change);
    });
}

QString &accountConfigView::valueOf(int tag)
{
    switch (tag) {
    case NameTag:
        return m_name;
    case UserNameTag:
        return m_accountName;
    default:
        return m_password;
    }
}

bool accountConfigView::allFieldsFilled() const
{
    // Save needs all three values. For an existing account, m_password holds passwordStandIn,
    // which counts as filled.
    return !m_name.isEmpty() && !m_accountName.isEmpty() && !m_password.isEmpty();
}

void accountConfigView::updateSaveButton()
{
    m_save->setEnabled(allFieldsFilled());
}

void accountConfigView::textFieldDidBeginEditing(TextField *field)
{
    const int tag = ViewTag::of(field);
    if (tag == PasswordTag) {
        // The stored password is never shown: editing starts from nothing,
        // and Save waits until a new one is typed.
        field->clear();
        m_password.clear();
        // Set on the tap itself, so for an existing account keepPassword stores whatever is typed
        // after it.
        m_hasChangedPassword = true;
        field->setSecureTextEntry(true);
    } else {
        // The name and user-name fields are reset to the value held for their tag.
        field->setText(valueOf(tag));
    }
    updateSaveButton();
}

bool accountConfigView::shouldChangeCharacters(TextField *field, TextField::Change &change)
{
    const int tag = ViewTag::of(field);
    // An emptied field turns Save off at once, and the change still goes through.
    if (change.proposedText.isEmpty()) {
        m_save->setEnabled(false);
        return true;
    }
    if (tag == UserNameTag)
        change.proposedText = change.proposedText.toLower();
    else if (tag == PasswordTag)
        m_hasChangedPassword = true;
    // The field being edited counts as filled because its proposed text is not empty, so only the
    // other two held values are checked. textDidChange then stores the text and recomputes the
    // button from allFieldsFilled.
    bool othersFilled = true;
    for (int other : {NameTag, UserNameTag, PasswordTag}) {
        if (other != tag && valueOf(other).isEmpty())
            othersFilled = false;
    }
    m_save->setEnabled(othersFilled);
    return true;
}

void accountConfigView::textDidChange(TextField *field)
{
    valueOf(ViewTag::of(field)) = field->text();
    updateSaveButton();
}

void accountConfigView::settleReviewModeAndDomain()
{
    UserDefaults &defaults = m_services.defaults;
    // A review user name switches to the review domain and sets the review flag, then returns
    // without writing the user's own domain.
    if (ReviewMode::isReviewUserName(m_accountName)) {
        m_services.setDomain(ReviewMode::domain);
        defaults.set(ReviewMode::defaultsKey, QStringLiteral("1"));
        defaults.set(domainKey, ReviewMode::domain);
        defaults.synchronize();
        return;
    }
    defaults.remove(ReviewMode::defaultsKey);
    if (!m_domain.isEmpty()) {
        defaults.set(userDomainKey, m_domain);
        defaults.set(domainKey, m_domain);
    } else if (defaults.string(domainKey) == ReviewMode::domain) {
        // Review mode left without a domain of the user's own: back to the
        // registered one.
        defaults.remove(domainKey);
    }
    // Synchronized before the domain in use is read back and handed to setDomain.
    defaults.synchronize();
    m_services.setDomain(defaults.string(domainKey));
}

bool accountConfigView::applyAccount(QString *error)
{
    UnitOfWork &edit = *m_edit;
    bool ok = false;
    // The three cases come from viewDidLoad. A complete account is updated, with the user name
    // lowercased again; an incomplete one is repaired in place, so its folders and mail stay; with
    // none, a new account is made.
    if (m_existsInContext) {
        ok = m_mailAccount.qportAccount().setAccountName(m_accountName.toLower()) && m_mailAccount.setName(m_name);
    } else if (!m_brokenAccount.isNull()) {
        ok = AccountSetup::repairAccount(edit, m_brokenAccount, m_name, m_accountName);
        m_mailAccount = m_brokenAccount;
    } else {
        m_mailAccount = AccountSetup::makeAccount(edit, m_name, m_accountName);
        ok = m_mailAccount.isValid();
    }
    // Nothing is committed unless the step before succeeded. On either failure, the unit's last
    // error is passed back.
    if (!ok || !edit.commit()) {
        *error = edit.lastError();
        return false;
    }
    return true;
}

// After the save, so that nothing the keychain lets run meanwhile can see a
// half-made account. The screen may be gone when the answer comes.
void accountConfigView::keepPassword()
{
    // An existing account whose password field was never tapped keeps its stored password, and the
    // keychain is not called.
    if (m_existsInContext && !m_hasChangedPassword)
        return;
    m_services.mailStore.keepPassword(m_mailAccount.qportAccount(), m_password,
                                      [window = QPointer<QWidget>(m_services.window)](bool kept, const QString &error) {
        if (kept)
            return;
        auto *alert = new AlertView(QStringLiteral("Password not kept"),
                                    QStringLiteral("The account is saved, but its password could not be kept (%1). "
                                                   "It serves until the program ends; enter it again under Registration to keep it.")
                                        .arg(error),
                                    nullptr, QStringLiteral("Ok"));
        alert->show(window);
    });
}

void accountConfigView::save()
{
    // Focus leaves any field of this screen before Save goes on.
    if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    // Only a complete form is saved: an emptied password field never erases
    // the stored password.
    if (!allFieldsFilled())
        return;

    // Review mode is decided from the user name before the account is written.
    settleReviewModeAndDomain();
    QString error;
    const bool saved = applyAccount(&error);
    if (saved) {
        // The password is handed over only after a successful commit, and accountCreated is posted
        // at once, without waiting for the keychain.
        keepPassword();
        m_services.notifications.post(Notifications::accountCreated, this);
    } else {
        qWarning().noquote() << QStringLiteral("account save error %1").arg(error);
        // Nothing half-made stays behind for a later save to commit.
        m_edit->rollback();
        // When it is the store that cannot work, its words say why and what to do.
        const StoreProblem problem = m_services.mailStore.managedObjectContext().problem();
        // An empty problem leaves the alert with the generic text only.
        const QString why = problem.isNone() ? QString() : QStringLiteral(": ") + problem.message();
        auto *alert = new AlertView(QStringLiteral("Can't save"), QStringLiteral("Operation could not be completed") + why,
                                    nullptr, QStringLiteral("Ok"));
        alert->show(m_services.window);
    }

    // The home screen is reloaded, and this screen dismissed, whether or not the save succeeded.
    m_services.reloadHome();
    // Only a first save asks for a connection type. A repaired incomplete account counts, because
    // m_existsInContext was false for it; an edit of a complete account does not.
    const bool askForConnection = saved && !m_existsInContext;
    // The values are copied into the completion, which runs after this screen is gone.
    dismissViewController(true, [ask = m_services.askForConnectionType, askForConnection] {
        if (askForConnection)
            ask();
    });
}

void accountConfigView::cancel()
{
    // m_edit exists only once viewDidLoad has run.
    if (m_edit)
        m_edit->rollback();
    dismissViewController(true);
}
