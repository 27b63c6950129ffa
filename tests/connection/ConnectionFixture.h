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
