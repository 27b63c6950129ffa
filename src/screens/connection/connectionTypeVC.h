#pragma once

#include "screens/connection/ConnectionSettingsServices.h"
#include "screens/connection/autoConfigViewController.h"
#include "ui/TableViewController.h"

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

class LabelSwitchViewCell;

// The connection type screen: the connection profiles of the network
// configuration, one to choose, with a checkmark on the active one; below
// them the diagnostics switch, the row that opens the profile editor (not for
// the direct internet connection, which has nothing to edit) and the row that
// starts device detection.
//
// Choosing another profile stores it at once as "connectionSettings" and posts
// "connectionTypeUpdated". A profile comes with what the user last saved for
// it in the editor (address, port, firewall; the password stays in the secrets
// under the profile's name), else with the network configuration's values,
// so going to another profile and back loses nothing; with a
// single profile there is nothing to choose. Detection only narrows the list
// shown here; when it removes the active profile, the first one left is
// chosen the normal way, and the detection report and the list's footer say
// so; a cancelled detection chooses the earlier profile again. While the list
// is narrowed, its footer names the profiles taken out and a row brings the
// whole list back.
class connectionTypeVC : public TableViewController, public AutoConfigParent
{
    Q_OBJECT

public:
    enum Section { ProfilesSection = 0, SettingsSection = 1 };
    enum SettingsRow { DiagnosticsRow = 0, ConfigureRow = 1, DetectRow = 2, ShowAllRow = 3 };

    explicit connectionTypeVC(ConnectionTypeServices services, QWidget *parent = nullptr);

    // The profile names shown, in order, and the chosen row.
    QStringList keys() const { return m_keys; }
    int selectedRow() const { return m_selectedRow; }
    TableView *table() const { return tableView(); }
    // Whether the row that opens the editor is offered.
    bool hasConfigButton() const;

    void selectRow(int row);
    void modifySettings();
    void showAutoConfig();
    // The whole list of the network configuration again, after detection.
    void showAllProfiles();
    // The profiles detection took out of the list.
    QStringList hiddenProfiles() const { return m_hidden; }
    // The editor's Save: the active profile's new "settings" and password.
    void updateSettings(const QVariantMap &settings, const QString &password);

    QString autoConfigDidRemoveSetting(const QString &name) override;
    void autoConfigDidCancel() override;

    void loadView() override;
    void viewDidLoad() override;

    int numberOfSections(TableView *table) override;
    int numberOfRowsInSection(TableView *table, int section) override;
    QString titleForHeaderInSection(TableView *table, int section) override;
    QString titleForFooterInSection(TableView *table, int section) override;
    TableViewCell *cellForRow(TableView *table, const IndexPath &indexPath) override;
    void didSelectRow(TableView *table, const IndexPath &indexPath) override;

private:
    void loadProfiles(const QVariantMap &plist);
    // Makes the row's profile the active one and stores it.
    void activate(int row);
    void save();
    QList<SettingsRow> settingsRows() const;
    QString activeName() const;

    ConnectionTypeServices m_services;
    QVariantList m_isps;
    QStringList m_keys;
    QStringList m_hidden;
    // The profile that was active before detection took it out of the list
    // and chose another; empty while detection has changed no choice.
    QString m_activeBeforeDetection;
    QVariantMap m_connectionSettings;
    int m_selectedRow = 0;
};
