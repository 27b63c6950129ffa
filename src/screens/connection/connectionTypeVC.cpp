/*
 * Keeps the active connection profile as the "connectionSettings" map in user defaults, holding
 * the profile's name and its "settings", and lists the network configuration's profiles for
 * choosing. m_isps and m_keys run in parallel, one entry per shown row, and m_selectedRow indexes
 * both; choosing goes through activate, which stores the map and posts the update. The editor is
 * opened with callbacks that read storage afresh and write back through updateSettings, which also
 * files the settings under the profile's name for later choices. Detection calls back to narrow
 * both lists, recording what it hid and what it replaced, and showAllProfiles or a cancel undoes
 * that.
 */
#include "connectionTypeVC.h"

#include "common/Notifications.h"
#include "common/UserDefaultKeys.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "screens/connection/NetPlist.h"
#include "screens/connection/connectionDetailVC.h"
#include "ui/LabelSwitchViewCell.h"
#include "ui/NavigationController.h"

#include <QLabel>
#include <QLoggingCategory>

#include <utility>

Q_LOGGING_CATEGORY(lcConnectionType, "quillon.connectiontype")

namespace {

const QString nameKey = QStringLiteral("name");
const QString settingsKey = QStringLiteral("settings");
// Each profile's settings as last saved in the editor, by profile name, so a
// device's address and port survive choosing another profile and coming back.
const QString configuredProfilesKey = QStringLiteral("configuredProfiles");
constexpr int profileRowHeight = 40;
constexpr int rowFontSize = 16;

// Reads the "index" of a profile's settings; hasConfigButton offers the editor only when it is not
// 0.
qlonglong indexOf(const QVariantMap &settings)
{
    return UserDefaults::toInteger(settings.value(QStringLiteral("index")));
}

} // namespace

connectionTypeVC::connectionTypeVC(ConnectionTypeServices services, QWidget *parent)
    : TableViewController(TableView::Style::Grouped, parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("connectionTypeVC"));
    setTitle(QStringLiteral("Connection"));
}

void connectionTypeVC::loadView()
{
    TableViewController::loadView();
    tableView()->setObjectName(QStringLiteral("connectionTypeTable"));
}

void connectionTypeVC::viewDidLoad()
{
    loadProfiles(NetPlist::load(m_services.configuration, m_services.bundle));
    m_connectionSettings = m_services.defaults.dictionary(UserDefaultKeys::connectionSettings);
    // indexOf gives -1 when the stored name is not listed; clamping puts the checkmark on the
    // first row without storing that row as the choice.
    m_selectedRow = std::max(0, int(m_keys.indexOf(activeName())));
    tableView()->reloadData();
}

void connectionTypeVC::loadProfiles(const QVariantMap &plist)
{
    m_isps = NetPlist::profiles(plist);
    m_keys.clear();
    // m_keys is rebuilt in m_isps' order, so a row number indexes both.
    for (const QVariant &entry : std::as_const(m_isps))
        m_keys << NetPlist::profileName(entry);
}

QString connectionTypeVC::activeName() const
{
    return UserDefaults::toString(m_connectionSettings.value(nameKey));
}

bool connectionTypeVC::hasConfigButton() const
{
    return !m_isps.isEmpty() && indexOf(m_connectionSettings.value(settingsKey).toMap()) != 0;
}

QList<connectionTypeVC::SettingsRow> connectionTypeVC::settingsRows() const
{
    // Rows are worked out on each call, so their positions shift: without the editor row, Detect
    // is row 1, not 2, which is why cellForRow and didSelectRow map a row through this list
    // instead of using the enum values as positions.
    QList<SettingsRow> rows{DiagnosticsRow};
    if (hasConfigButton())
        rows << ConfigureRow;
    rows << DetectRow;
    if (!m_hidden.isEmpty())
        rows << ShowAllRow;
    return rows;
}

// ---- choosing ----

void connectionTypeVC::selectRow(int row)
{
    // With one profile or none there is nothing to choose, and an out-of-range row is ignored.
    if (m_isps.size() <= 1 || row < 0 || row >= m_isps.size())
        return;
    // The user's own choice: what detection chose is no longer news.
    m_activeBeforeDetection.clear();
    activate(row);
    if (tableView())
        tableView()->reloadData();
}

// The profile comes with what the user configured for it (its password stays
// in the secrets under its name), else as the network configuration gives it.
void connectionTypeVC::activate(int row)
{
    const QString name = m_keys.at(row);
    const QVariantMap configured =
        m_services.defaults.dictionary(configuredProfilesKey).value(name).toMap();
    m_connectionSettings.insert(nameKey, name);
    m_connectionSettings.insert(settingsKey, configured.isEmpty() ? NetPlist::profileEntries(m_isps.at(row))
                                                                  : configured);
    m_selectedRow = row;
    save();
}

void connectionTypeVC::save()
{
    // The map is written and synchronized before the notification goes out, so a listener reading
    // "connectionSettings" finds the new choice.
    m_services.defaults.set(UserDefaultKeys::connectionSettings, m_connectionSettings);
    m_services.defaults.synchronize();
    m_services.notifications.post(Notifications::connectionTypeUpdated);
}

void connectionTypeVC::updateSettings(const QVariantMap &settings, const QString &password)
{
    m_connectionSettings.insert(settingsKey, settings);
    m_services.defaults.set(UserDefaultKeys::connectionSettings, m_connectionSettings);
    // The same settings are filed under the profile name in configuredProfiles, which activate
    // reads when the profile is chosen again.
    QVariantMap configured = m_services.defaults.dictionary(configuredProfilesKey);
    configured.insert(activeName(), settings);
    m_services.defaults.set(configuredProfilesKey, configured);
    m_services.defaults.synchronize();
    // A password that cannot be kept is only logged; the settings stay saved.
    if (m_services.setDevicePassword && !m_services.setDevicePassword(activeName(), password))
        qCWarning(lcConnectionType) << "the device password could not be kept";
}

// ---- the editor and detection ----

void connectionTypeVC::modifySettings()
{
    if (m_isps.isEmpty())
        return;
    connectionDetailVC::Opener opener;
    opener.defaultSettings = m_isps.value(m_selectedRow).toMap();
    // The stored values are read at each call, so the editor's Reset sees the last saved state,
    // not the state at opening.
    opener.storedSettings = [this] {
        return m_services.defaults.dictionary(UserDefaultKeys::connectionSettings).value(settingsKey).toMap();
    };
    opener.storedPassword = [this] {
        return m_services.devicePassword ? m_services.devicePassword(activeName()) : QString();
    };
    // The QPointer makes a Save that arrives after this screen is gone do nothing.
    opener.updateSettings = [self = QPointer<connectionTypeVC>(this)](const QVariantMap &settings,
                                                                       const QString &password) {
        if (self)
            self->updateSettings(settings, password);
    };
    opener.clearFirewallIsSet = m_services.clearFirewallIsSet;
    presentViewController(new NavigationController(new connectionDetailVC(std::move(opener))), true);
}

void connectionTypeVC::showAutoConfig()
{
    // Detection gets the whole list read from the configuration, not the narrowed one shown here.
    const QVariantList profiles = NetPlist::profiles(NetPlist::read(m_services.configuration));
    DeviceScan::Settings settings;
    settings.nameServerHost = m_services.defaults.string(UserDefaultKeys::deviceDetectionNameServer);
    const qlonglong port = m_services.defaults.integer(UserDefaultKeys::deviceDetectionNameServerPort);
    // A port outside 1 to 65535, such as 0 or 70000, falls back to 53, the DNS port.
    settings.nameServerPort = port > 0 && port <= 65535 ? quint16(port) : 53;
    settings.showDiagnostics = m_services.defaults.boolean(UserDefaultKeys::showDiagnosticMessages);
    settings.timing = m_services.timing;
    presentViewController(new NavigationController(new autoConfigViewController(profiles, settings, this)), true);
}

// A cancelled detection undoes all it did: the list, and the choice it made.
void connectionTypeVC::autoConfigDidCancel()
{
    // The earlier name must be taken before showAllProfiles, which clears it; the profile is
    // chosen again only when it is listed and not already the selected row.
    const QString before = std::exchange(m_activeBeforeDetection, QString());
    showAllProfiles();
    const qsizetype row = m_keys.indexOf(before);
    if (row >= 0 && row != m_selectedRow) {
        activate(int(row));
        tableView()->reloadData();
    }
}

void connectionTypeVC::showAllProfiles()
{
    loadProfiles(NetPlist::read(m_services.configuration));
    m_hidden.clear();
    m_activeBeforeDetection.clear();
    // Rows shift when the list grows back, so the selection is found again by name.
    m_selectedRow = std::max(0, int(m_keys.indexOf(activeName())));
    tableView()->reloadData();
}

QString connectionTypeVC::autoConfigDidRemoveSetting(const QString &name)
{
    // Returns the line for the detection report, empty when the name is not listed or the active
    // choice did not change.
    const qsizetype row = m_keys.indexOf(name);
    if (row < 0) {
        qCInfo(lcConnectionType).noquote() << QStringLiteral("can't find %1?").arg(name);
        return {};
    }
    const bool wasActive = name == activeName();
    m_isps.removeAt(row);
    m_keys.removeAt(row);
    m_hidden << name;
    // The list shows the active profile while it is listed; once detection
    // takes it out, the first one left becomes active, as if the user had
    // chosen it, so the editor never mixes two profiles.
    QString change;
    if (wasActive && !m_keys.isEmpty()) {
        // Only the first replacement is recorded: if A is active, removing A makes B active and
        // records A, and removing B then makes C active while A stays recorded, so the footer and
        // a cancel go back to A.
        if (m_activeBeforeDetection.isEmpty())
            m_activeBeforeDetection = name;
        activate(0);
        change = QStringLiteral("%1 did not answer, so the connection type is now %2.").arg(name, activeName());
    } else {
        // Also reached when the active profile was the last one left: the list is then empty and
        // the stored choice stays the removed profile.
        m_selectedRow = std::max(0, int(m_keys.indexOf(activeName())));
    }
    tableView()->reloadData();
    return change;
}

// ---- the table ----

int connectionTypeVC::numberOfSections(TableView *)
{
    return 2;
}

int connectionTypeVC::numberOfRowsInSection(TableView *, int section)
{
    return section == ProfilesSection ? int(m_keys.size()) : int(settingsRows().size());
}

QString connectionTypeVC::titleForHeaderInSection(TableView *, int section)
{
    return section == ProfilesSection ? QStringLiteral("Connection type") : QString();
}

QString connectionTypeVC::titleForFooterInSection(TableView *, int section)
{
    if (section != ProfilesSection || m_hidden.isEmpty())
        return {};
    // For example, "Not found by device detection: A, B. The connection type was A and is now C."
    QString footer = QStringLiteral("Not found by device detection: %1.").arg(m_hidden.join(QStringLiteral(", ")));
    if (!m_activeBeforeDetection.isEmpty())
        footer += QStringLiteral(" The connection type was %1 and is now %2.").arg(m_activeBeforeDetection, activeName());
    return footer;
}

TableViewCell *connectionTypeVC::cellForRow(TableView *, const IndexPath &indexPath)
{
    if (indexPath.section == ProfilesSection) {
        auto *cell = new TableViewCell(TableViewCell::Style::Default);
        QFont font = cell->textLabel()->font();
        font.setPixelSize(rowFontSize);
        cell->textLabel()->setFont(font);
        cell->textLabel()->setText(m_keys.value(indexPath.row));
        cell->setMinimumHeight(profileRowHeight);
        cell->setAccessoryType(indexPath.row == m_selectedRow ? TableViewCell::AccessoryType::Checkmark
                                                              : TableViewCell::AccessoryType::None);
        return cell;
    }
    // A row outside the list maps to value 0, DiagnosticsRow; DetectRow leaves the switch for the
    // cell made after it.
    switch (settingsRows().value(indexPath.row)) {
    case DiagnosticsRow: {
        // The switch is bound to showDiagnosticMessages in the defaults, which showAutoConfig
        // reads for detection.
        auto *cell = new LabelSwitchViewCell(m_services.defaults);
        cell->setData({QStringLiteral("Show diagnostic messages"),
                       m_services.defaults.boolean(UserDefaultKeys::showDiagnosticMessages),
                       UserDefaultKeys::showDiagnosticMessages, nullptr});
        return cell;
    }
    case ConfigureRow: {
        auto *cell = new TableViewCell(TableViewCell::Style::Default);
        cell->textLabel()->setText(QStringLiteral("Configure device"));
        cell->setAccessoryType(TableViewCell::AccessoryType::DisclosureIndicator);
        return cell;
    }
    case ShowAllRow: {
        auto *cell = new TableViewCell(TableViewCell::Style::Default);
        cell->textLabel()->setText(QStringLiteral("Show all connection types"));
        return cell;
    }
    case DetectRow:
        break;
    }
    auto *cell = new TableViewCell(TableViewCell::Style::Default);
    cell->textLabel()->setText(QStringLiteral("Detect devices"));
    cell->setAccessoryType(TableViewCell::AccessoryType::DisclosureIndicator);
    return cell;
}

void connectionTypeVC::didSelectRow(TableView *table, const IndexPath &indexPath)
{
    table->deselectRow(indexPath, true);
    if (indexPath.section == ProfilesSection) {
        // Only a change of profile is a choice.
        if (indexPath.row != m_selectedRow)
            selectRow(indexPath.row);
        return;
    }
    switch (settingsRows().value(indexPath.row)) {
    case ConfigureRow:
        modifySettings();
        return;
    case DetectRow:
        showAutoConfig();
        return;
    case ShowAllRow:
        showAllProfiles();
        return;
    case DiagnosticsRow:
        return;
    }
}
