#pragma once

#include "screens/connection/ConnectionSettingsServices.h"

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

class Bundle;

// "Net.plist", the parsed network configuration, as the connection screens
// read it: the profiles ("ISPS"), relay hosts and ports, and web proxies.
namespace NetPlist {

// The file as it is; empty when it is missing or unreadable.
QVariantMap read(const NetworkConfigurationAccess &access);
// The file, made again first from "Net.Ini" (the downloaded copy in
// Application Support, else the resource) when it is missing or has no
// "version".
QVariantMap load(const NetworkConfigurationAccess &access, const Bundle &bundle);

// The "ISPS" entries: {"index", "name", "entries"} each.
QVariantList profiles(const QVariantMap &plist);
QString profileName(const QVariant &entry);
QVariantMap profileEntries(const QVariant &entry);
// The keys of a section ("HOSTS", "PORTS", "QWEB") in plain string order.
QStringList sortedKeys(const QVariantMap &section);

// The keys of a relay host or web proxy once chosen, as "serverSettings" and
// "webSettings" keep it.
inline const QString hostNameKey = QStringLiteral("name");
inline const QString hostAddressKey = QStringLiteral("ipaddress");
inline const QString hostPortKey = QStringLiteral("port");

} // namespace NetPlist
