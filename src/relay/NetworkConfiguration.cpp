#include "NetworkConfiguration.h"

#include "common/UserDefaultKeys.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "relay/ConnectionProfileSelector.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QStringDecoder>

#include <optional>

namespace {

const QString kChecksumKey = QStringLiteral("netIniChecksum");
const QString &kConnectionSettingsKey = UserDefaultKeys::connectionSettings;

std::optional<QByteArray> readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Strict UTF-8: a byte sequence that is not UTF-8 (a damaged or cut download, a
// file in another encoding) is refused instead of being read with replacement
// characters into host names and chat scripts. Stateless, so a character cut
// off at the end counts as an error too. A leading byte-order mark is dropped.
std::optional<QString> decodeUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

NetworkConfiguration::NetworkConfiguration(QString applicationSupportDirectory, UserDefaults &defaults,
                                           const Bundle &bundle)
    : m_applicationSupport(std::move(applicationSupportDirectory))
    , m_defaults(defaults)
    , m_bundle(bundle)
{
}

QString NetworkConfiguration::netIniPath() const
{
    return m_applicationSupport + QStringLiteral("/Net.Ini");
}

QString NetworkConfiguration::netPlistPath() const
{
    return m_applicationSupport + QStringLiteral("/Net.plist");
}

NetworkConfiguration::EmbeddedFileCheck NetworkConfiguration::checkSumTheEmbeddedNetIniFile()
{
    const QString path = m_bundle.pathForResource(QStringLiteral("Net"), QStringLiteral("Ini"));
    const std::optional<QByteArray> bytes = path.isEmpty() ? std::nullopt : readFile(path);
    if (!bytes) {
        qWarning() << "the network configuration resource Net.Ini cannot be read";
        return EmbeddedFileCheck::Failed;
    }
    const QByteArray digest = QCryptographicHash::hash(*bytes, QCryptographicHash::Sha1);
    if (m_defaults.data(kChecksumKey) == digest)
        return EmbeddedFileCheck::Unchanged;

    const std::optional<QString> text = decodeUtf8(*bytes);
    if (!text) {
        qWarning().noquote() << QStringLiteral("invalid ini file at %1?").arg(path);
        return EmbeddedFileCheck::Failed;
    }
    if (!processINIFile(*text))
        return EmbeddedFileCheck::Failed;
    m_defaults.set(kChecksumKey, digest, UserDefaults::Writer::Program);
    return EmbeddedFileCheck::Parsed;
}

bool NetworkConfiguration::processIncomingIniFile()
{
    const QString path = netIniPath();
    const std::optional<QByteArray> bytes = readFile(path);
    const std::optional<QString> text = bytes ? decodeUtf8(*bytes) : std::nullopt;
    if (!text || text->isEmpty()) {
        qWarning().noquote() << QStringLiteral("invalid ini file at %1?").arg(path);
        return false;
    }

    std::lock_guard lock(m_mutex);
    const NetIniParseResult parsed = NetIniParser::parse(*text);
    // Installing a configuration without hosts, ports or profiles would leave
    // the connection screens with nothing to offer, and the resource copy is
    // not parsed again while its checksum stays the same: keep the old one.
    if (!parsed.isUsable()) {
        qWarning().noquote() << QStringLiteral("invalid ini file at %1?").arg(path);
        return false;
    }
    return install(parsed);
}

bool NetworkConfiguration::processINIFile(const QString &text)
{
    std::lock_guard lock(m_mutex);
    return install(NetIniParser::parse(text));
}

bool NetworkConfiguration::chooseDefaultRelay()
{
    std::lock_guard lock(m_mutex);
    const QString nameKey = QStringLiteral("name");
    const QString addressKey = QStringLiteral("ipaddress");
    const QString portKey = QStringLiteral("port");
    QVariantMap settings = m_defaults.dictionary(UserDefaultKeys::serverSettings);
    const bool needsServer = UserDefaults::toString(settings.value(addressKey)).isEmpty();
    const bool needsPort = UserDefaults::toString(settings.value(portKey)).isEmpty();
    if (!needsServer && !needsPort)
        return false;
    const QVariantMap plist = PropertyList::read(netPlistPath()).value_or(QVariant()).toMap();
    // QVariantMap keeps its keys in plain string order, the Server screen's.
    const QVariantMap hosts = plist.value(QStringLiteral("HOSTS")).toMap();
    const QVariantMap ports = plist.value(QStringLiteral("PORTS")).toMap();
    bool chosen = false;
    if (needsServer && !hosts.isEmpty()) {
        settings.insert(nameKey, hosts.firstKey());
        settings.insert(addressKey, UserDefaults::toString(hosts.first()));
        chosen = true;
    }
    if (needsPort && !ports.isEmpty()) {
        settings.insert(portKey, ports.firstKey());
        chosen = true;
    }
    if (!chosen) {
        qWarning().noquote() << "no relay server or port in" << netPlistPath();
        return false;
    }
    m_defaults.set(UserDefaultKeys::serverSettings, settings, UserDefaults::Writer::Program);
    m_defaults.synchronize(UserDefaults::Writer::Program);
    return true;
}

bool NetworkConfiguration::install(const NetIniParseResult &parsed)
{
    for (const QString &error : parsed.errors)
        qWarning().noquote() << error;

    // A failed write keeps the Net.plist there was.
    QString error;
    if (!PropertyList::write(netPlistPath(), parsed.propertyList, &error)) {
        qWarning().noquote() << "could not write" << netPlistPath() << "-" << error;
        return false;
    }

    const QVariantMap current = m_defaults.dictionary(kConnectionSettingsKey);
    if (const auto selected = ConnectionProfileSelector::select(current, parsed.profiles()))
        m_defaults.set(kConnectionSettingsKey, *selected, UserDefaults::Writer::Program);
    return true;
}
