#pragma once

#include <QString>

// The password the user set for a connection profile's device is a secret:
// it lives in the secret store under this key, one per profile, never in the
// user defaults, the log or on screen.
namespace DevicePassword {

inline QString secretKey(const QString &profileName)
{
    return QStringLiteral("DevicePassword/") + profileName;
}

} // namespace DevicePassword
