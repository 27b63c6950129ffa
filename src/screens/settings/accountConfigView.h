#pragma once

#include "screens/settings/AccountScreenServices.h"
#include "store/Mail.h"
#include "ui/TableViewController.h"
#include "ui/TextField.h"

#include <QString>

#include <memory>

class BarButtonItem;
class UnitOfWork;

// The account screen ("Registration"): the display name, relay user name and
// password, and once the account exists the rows that lead to the remote
// mailbox, size-limit and SMS-notice settings. Presented modally; Save makes
// or updates the account and dismisses the screen, Cancel drops the edits.
//
// The screen's edit is a unit of work of its own: Save commits it, Cancel
// rolls it back, and neither touches other unsaved changes in the store.
// Save posts "accountCreated" (object: this screen) after every successful
// save. The stored password is never shown: the field holds a stand-in until
// the user taps it, and only a newly typed, non-empty password is stored. It
// goes to the keychain after the account is saved, without waiting: the
// account works with it at once, and a keychain that refuses it is reported
// in an alert.
class accountConfigView : public TableViewController
{
    Q_OBJECT

public:
    explicit accountConfigView(AccountScreenServices services, QWidget *parent = nullptr);
    ~accountConfigView() override;

    // Reloads the rows; the size and SMS-notice screens call it after a change.
    void updateTable();

    void save();
    void cancel();

    TableView *table() const { return tableView(); }
    BarButtonItem *saveButton() const { return m_save; }
    // Whether an account existed when the screen was loaded.
    bool existsInContext() const { return m_existsInContext; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    int numberOfSections(TableView *table) override;
    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRow(TableView *table, const IndexPath &indexPath) override;
    void didSelectRow(TableView *table, const IndexPath &indexPath) override;

private:
    enum FieldTag { NameTag = 0, UserNameTag = 1, PasswordTag = 2 };

    TableViewCell *accountRow(TableView *table, int row);
    TableViewCell *settingsRow(TableView *table, const IndexPath &indexPath);
    void connectField(TextField *field);

    void textFieldDidBeginEditing(TextField *field);
    bool shouldChangeCharacters(TextField *field, TextField::Change &change);
    void textDidChange(TextField *field);

    QString &valueOf(int tag);
    bool allFieldsFilled() const;
    void updateSaveButton();
    void settleReviewModeAndDomain();
    // The store changes of Save, committed; false with why on a refusal.
    bool applyAccount(QString *error);
    void keepPassword();
    void showHelp();

    AccountScreenServices m_services;
    BarButtonItem *m_save;
    BarButtonItem *m_cancel;

    QString m_name;
    QString m_accountName;
    QString m_password;
    QString m_domain;
    std::unique_ptr<UnitOfWork> m_edit;
    // Both seen through m_edit.
    Mail m_mailAccount;
    // An account without a name or relay account; Save completes it.
    Mail m_brokenAccount;
    bool m_existsInContext = false;
    bool m_hasChangedPassword = false;
    bool m_helpShown = false;
};
