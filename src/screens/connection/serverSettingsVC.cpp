/*
 * Lets the user pick the relay host and port from the configuration plist and keeps the choice in
 * the defaults' server-settings dictionary. viewDidLoad reads the plist's HOSTS and PORTS maps and
 * the stored dictionary. The table base class then calls sections(), isChosen() and choose() by
 * index path, with section 0 for hosts and section 1 for ports. Every choice writes the whole
 * dictionary back through store() at once.
 */
#include "serverSettingsVC.h"

#include "common/UserDefaultKeys.h"
#include "platform/UserDefaults.h"
#include "screens/connection/NetPlist.h"

serverSettingsVC::serverSettingsVC(ServerSettingsServices services, QWidget *parent)
    : ChoiceTableVC(parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("serverSettingsVC"));
    setTitle(QStringLiteral("Server"));
}

void serverSettingsVC::viewDidLoad()
{
    const QVariantMap plist = NetPlist::read(m_services.configuration);
    m_hosts = plist.value(QStringLiteral("HOSTS")).toMap();
    m_ports = plist.value(QStringLiteral("PORTS")).toMap();
    // Rows follow the sorted key order, and isChosen() and choose() index these same lists, so row
    // n of a section always means key n.
    m_hostKeys = NetPlist::sortedKeys(m_hosts);
    m_portKeys = NetPlist::sortedKeys(m_ports);
    // The stored dictionary is kept whole, so keys this screen never sets are written back
    // unchanged by store().
    m_settings = m_services.defaults.dictionary(UserDefaultKeys::serverSettings);
    m_currentServer = UserDefaults::toString(m_settings.value(NetPlist::hostNameKey));
    m_currentPort = UserDefaults::toString(m_settings.value(NetPlist::hostPortKey));
    // A fresh install has chosen no relay yet: the first server and port are
    // taken as if tapped, so the rows marked are the ones the sessions use.
    if (m_currentServer.isEmpty() && !m_hostKeys.isEmpty())
        choose({0, 0});
    if (m_currentPort.isEmpty() && !m_portKeys.isEmpty())
        choose({1, 0});
    table()->reloadData();
}

QList<ChoiceTableVC::Section> serverSettingsVC::sections() const
{
    Section servers{QStringLiteral("Servers:"), {}};
    for (const QString &key : m_hostKeys)
        servers.rows.append({key, UserDefaults::toString(m_hosts.value(key))});
    Section ports{QStringLiteral("Ports:"), {}};
    for (const QString &key : m_portKeys)
        ports.rows.append({key, {}});
    return {servers, ports};
}

bool serverSettingsVC::isChosen(const IndexPath &indexPath) const
{
    if (indexPath.section == 0)
        return m_hostKeys.value(indexPath.row) == m_currentServer;
    return m_portKeys.value(indexPath.row) == m_currentPort;
}

void serverSettingsVC::choose(const IndexPath &indexPath)
{
    if (indexPath.section == 0) {
        m_currentServer = m_hostKeys.value(indexPath.row);
        m_settings.insert(NetPlist::hostNameKey, m_currentServer);
        // The address is copied in beside the name, looked up in HOSTS by the chosen key, so the
        // stored dictionary carries both.
        m_settings.insert(NetPlist::hostAddressKey, UserDefaults::toString(m_hosts.value(m_currentServer)));
    } else {
        m_currentPort = m_portKeys.value(indexPath.row);
        m_settings.insert(NetPlist::hostPortKey, m_currentPort);
        // The hook is optional and runs only for a port change; choosing a host never calls it.
        if (m_services.clearFirewallIsSet)
            m_services.clearFirewallIsSet();
    }
    store();
}

void serverSettingsVC::store()
{
    m_services.defaults.set(UserDefaultKeys::serverSettings, m_settings);
    m_services.defaults.synchronize();
}
