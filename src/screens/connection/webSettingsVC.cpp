/*
 * Lets the user pick the web proxy host, a compression level and a search engine, kept in the
 * defaults' "webSettings" dictionary. Hosts come from the plist's QWEB map, while the compression
 * rows and the engines are fixed lists in this file. sections(), isChosen() and choose() share the
 * section numbering 0, 1 and 2, and any section past 1 is treated as search. Choices change only
 * m_settings in memory; viewWillDisappear writes and synchronizes it once.
 */
#include "webSettingsVC.h"

#include "platform/UserDefaults.h"
#include "screens/connection/NetPlist.h"

namespace {

const QString webSettingsKey = QStringLiteral("webSettings");
const QString searchKey = QStringLiteral("searchengine");

// Each subtitle holds the port after a space, which portOf() takes out; the port, not the title,
// is what gets stored and compared.
const QList<ChoiceTableVC::Row> compressionRows = {
    {QStringLiteral("Maximum compression"), QStringLiteral("Port 3119")},
    {QStringLiteral("Standard compression"), QStringLiteral("Port 3120")},
    {QStringLiteral("Minimum compression"), QStringLiteral("Port 3121")},
    {QStringLiteral("No compression"), QStringLiteral("Port 80")},
};
const QStringList searchEngines = {QStringLiteral("Google"), QStringLiteral("Bing"), QStringLiteral("Yahoo")};

// "Port 3119" → "3119".
QString portOf(const ChoiceTableVC::Row &row)
{
    // Takes the second space-separated field, so "Port 80" gives "80"; a subtitle with no space
    // gives an empty string.
    return row.subtitle.section(u' ', 1, 1);
}

} // namespace

webSettingsVC::webSettingsVC(WebSettingsServices services, QWidget *parent)
    : ChoiceTableVC(parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("webSettingsVC"));
    setTitle(QStringLiteral("Web"));
}

void webSettingsVC::viewDidLoad()
{
    m_hosts = NetPlist::read(m_services.configuration).value(QStringLiteral("QWEB")).toMap();
    m_hostKeys = NetPlist::sortedKeys(m_hosts);
    m_settings = m_services.defaults.dictionary(webSettingsKey);
    m_currentServer = UserDefaults::toString(m_settings.value(NetPlist::hostNameKey));
    m_currentPort = UserDefaults::toString(m_settings.value(NetPlist::hostPortKey));
    m_currentSearchServer = UserDefaults::toString(m_settings.value(searchKey));
    table()->reloadData();
}

void webSettingsVC::viewWillDisappear(bool animated)
{
    ChoiceTableVC::viewWillDisappear(animated);
    // All three choices are stored together in one write, after the base class has handled the
    // disappearance.
    m_services.defaults.set(webSettingsKey, m_settings);
    m_services.defaults.synchronize();
}

QList<ChoiceTableVC::Section> webSettingsVC::sections() const
{
    Section servers;
    for (const QString &key : m_hostKeys)
        servers.rows.append({key, UserDefaults::toString(m_hosts.value(key))});
    Section compression{{}, compressionRows};
    Section search;
    for (const QString &engine : searchEngines)
        search.rows.append({engine, {}});
    return {servers, compression, search};
}

bool webSettingsVC::isChosen(const IndexPath &indexPath) const
{
    switch (indexPath.section) {
    case 0:
        return m_hostKeys.value(indexPath.row) == m_currentServer;
    case 1:
        // Both sides are compared as integers rather than text: the "Port 3120" row gives "3120"
        // and then 3120.
        return portOf(compressionRows.value(indexPath.row)).toLongLong()
               == UserDefaults::toInteger(m_currentPort);
    default:
        return searchEngines.value(indexPath.row) == m_currentSearchServer;
    }
}

void webSettingsVC::choose(const IndexPath &indexPath)
{
    switch (indexPath.section) {
    case 0:
        m_currentServer = m_hostKeys.value(indexPath.row);
        m_settings.insert(NetPlist::hostNameKey, m_currentServer);
        m_settings.insert(NetPlist::hostAddressKey, UserDefaults::toString(m_hosts.value(m_currentServer)));
        return;
    case 1:
        // Only the port is stored, for example "3121" for Minimum compression; the row's title is
        // not kept.
        m_currentPort = portOf(compressionRows.value(indexPath.row));
        m_settings.insert(NetPlist::hostPortKey, m_currentPort);
        return;
    default:
        m_currentSearchServer = searchEngines.value(indexPath.row);
        m_settings.insert(searchKey, m_currentSearchServer);
        return;
    }
}
