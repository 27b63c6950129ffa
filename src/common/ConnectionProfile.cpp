#include "ConnectionProfile.h"

#include "common/UserDefaultKeys.h"
#include "platform/UserDefaults.h"

#include <QVariantMap>

ConnectionProfile ConnectionProfile::active(const UserDefaults &defaults)
{
    const QVariantMap connectionSettings = defaults.dictionary(UserDefaultKeys::connectionSettings);
    const QVariantMap settings = connectionSettings.value(QStringLiteral("settings")).toMap();
    ConnectionProfile profile;
    profile.name = UserDefaults::toString(connectionSettings.value(QStringLiteral("name")));
    profile.index = UserDefaults::toInteger(settings.value(QStringLiteral("index")));
    profile.protocol = UserDefaults::toString(settings.value(QStringLiteral("ipproto")));
    profile.dialNumber = UserDefaults::toString(settings.value(QStringLiteral("ipdialno")));
    profile.connectionTimeout = UserDefaults::toInteger(settings.value(QStringLiteral("ipconto")));
    profile.transferTimeout = UserDefaults::toInteger(settings.value(QStringLiteral("ipxferto")));
    profile.bufferSize = UserDefaults::toInteger(settings.value(QStringLiteral("ipbufsz")));
    return profile;
}
