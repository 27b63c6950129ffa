#pragma once

#include "common/UserDefaultKeys.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QTemporaryDir>
#include <QVariantMap>

// User defaults, notifications and resources of one test, in a folder of its
// own: what the connection screens are handed.
struct ConnectionFixture
{
    QTemporaryDir dir;
    UserDefaults defaults{dir.path() + QStringLiteral("/defaults.plist")};
    NotificationCenter notifications;
    Bundle bundle{{Bundle::defaultResourceDirectory()}, {}};

    // Makes settings the active profile of that name.
    void setProfile(const QString &name, const QVariantMap &settings)
    {
        defaults.set(UserDefaultKeys::connectionSettings,
                     QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("settings"), settings}});
    }

    QVariantMap activeSettings() const
    {
        return defaults.dictionary(UserDefaultKeys::connectionSettings).value(QStringLiteral("settings")).toMap();
    }
};

#include "relay/NetworkConfiguration.h"
#include "screens/connection/ConnectionSettingsServices.h"

#include <QDir>
#include <QFile>
#include <QMap>

#include <memory>

// ConnectionFixture with an Application Support folder, its "Net.plist" made
// by the real parser, secrets in memory and a count of what the screens asked
// of the application.
struct ConfiguredFixture : ConnectionFixture
{
    QString applicationSupport = dir.path() + QStringLiteral("/Application Support");
    std::unique_ptr<NetworkConfiguration> configuration;
    QMap<QString, QString> secrets;
    int firewallClears = 0;
    int typeUpdates = 0;
    QObject observer;

    // iniText: the network configuration; empty: the shipped one.
    explicit ConfiguredFixture(const QString &iniText = {})
    {
        QDir().mkpath(applicationSupport);
        configuration = std::make_unique<NetworkConfiguration>(applicationSupport, defaults, bundle);
        QString text = iniText;
        if (text.isEmpty()) {
            QFile file(bundle.pathForResource(QStringLiteral("Net"), QStringLiteral("Ini")));
            if (file.open(QIODevice::ReadOnly))
                text = QString::fromUtf8(file.readAll());
        }
        configuration->processINIFile(text);
        notifications.addObserver(&observer, QStringLiteral("connectionTypeUpdated"),
                                  [this](const Notification &) { ++typeUpdates; });
    }

    NetworkConfigurationAccess access()
    {
        return {[this] { return applicationSupport; },
                [this](const QString &text) { return configuration->processINIFile(text); }};
    }

    ConnectionTypeServices typeServices(Timing timing = Timing{0.01})
    {
        return {defaults,
                bundle,
                notifications,
                timing,
                access(),
                [this] { ++firewallClears; },
                [this](const QString &name) { return secrets.value(name); },
                [this](const QString &name, const QString &password) {
                    if (password.isEmpty())
                        secrets.remove(name);
                    else
                        secrets.insert(name, password);
                    return true;
                }};
    }
};
