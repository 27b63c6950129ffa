/*
 * Builds each dialer's inputs from the user defaults: the active profile, with the device password
 * added only when one is set, and the environment, copied from the server settings, the Wi-Fi
 * reconnect settings, the firewall template in the resources and the shared firewall flag.
 */
#include "DialerSetup.h"

#include "common/UserDefaultKeys.h"
#include "link/ApxProtocol.h"
#include "platform/UserDefaults.h"

quint16 devicePortNumber(qlonglong value)
{
    // Anything outside 1..65535 becomes 0: 8080 stays 8080, while 70000, 0 and -1 all give 0.
    return value > 0 && value <= 65535 ? quint16(value) : 0;
}

DialerProfile DialerSetup::profile() const
{
    DialerProfile profile = DialerProfile::fromDefaults(defaults);
    const QString password = devicePassword ? devicePassword() : QString();
    // An empty password is left out, so the device's default applies.
    if (!password.isEmpty())
        profile.settings.insert(QStringLiteral("DevicePassword"), password);
    return profile;
}

DialerEnvironment DialerSetup::environment(bool showDiagnostics) const
{
    DialerEnvironment environment;
    environment.timing = timing;
    environment.showDiagnostics = showDiagnostics;
    const QVariantMap server = defaults.dictionary(UserDefaultKeys::serverSettings);
    environment.relayHost = UserDefaults::toString(server.value(QStringLiteral("ipaddress")));
    environment.relayPort = qint32(devicePortNumber(UserDefaults::toInteger(server.value(QStringLiteral("port")))));
    // Holds the defaults by reference, so this callback must not run after they are gone.
    environment.storeProfileValue = [&defaults = defaults](const QString &key, const QVariant &value) {
        DialerProfile::storeValue(defaults, key, value);
    };
    environment.jvxDefaultPassword = defaults.string(UserDefaultKeys::jvxDefaultPassword);
    // Without a flag, the environment keeps its own default.
    if (firewall)
        environment.firewall = firewall;
    environment.reconnectMode = qint32(defaults.integer(UserDefaultKeys::wifiReconnectMode));
    environment.requireLogin = defaults.boolean(UserDefaultKeys::wifiRequireLogin);
    environment.firewallTemplate = ApxProtocol::loadFirewallTemplate(bundle);
    return environment;
}
