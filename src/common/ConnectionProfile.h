#pragma once

#include <QString>

class UserDefaults;

// The active connection profile as the user default "connectionSettings"
// holds it ({"name", "settings"}, written by the network configuration), read
// in this one place. A missing or unreadable value reads as 0 or empty, as the
// phone platform's conversions give it.
struct ConnectionProfile
{
    QString name;
    // "index": 0 is the direct internet connection, above 0 a satellite device.
    qlonglong index = 0;
    // "ipproto": how the link is made ("network", "apx", "at", "jvx", "kestrel").
    QString protocol;
    // "ipdialno": the address of the device that dials.
    QString dialNumber;
    // "ipconto" and "ipxferto", in seconds.
    qlonglong connectionTimeout = 0;
    qlonglong transferTimeout = 0;
    // "ipbufsz": the socket's send buffer size; 0 leaves the system's.
    qlonglong bufferSize = 0;

    // The profile in use; any thread (user defaults are thread-safe).
    static ConnectionProfile active(const UserDefaults &defaults);

    bool usesDevice() const { return index > 0; }
};
