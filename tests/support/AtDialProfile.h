#pragma once

#include "fakes/FakeAtDevice.h"
#include "platform/UserDefaults.h"

#include <QString>
#include <QVariantMap>

// Makes the fake AT device listening on port the active connection: it dials
// the satellite call, with the factory password the device expects.
inline void dialThroughFakeAtDevice(UserDefaults &defaults, quint16 port)
{
    defaults.set(QStringLiteral("jvxDefaultPassword"), QString::fromLatin1(FakeAtDeviceScript().password));
    defaults.set(QStringLiteral("connectionSettings"),
                 QVariantMap{{"name", "AT"},
                             {"settings", QVariantMap{{"index", 2},
                                                      {"ipproto", "at"},
                                                      {"ipdialno", "127.0.0.1"},
                                                      {"ipdialport", QString::number(port)},
                                                      {"dialno", "00881612345678"},
                                                      {"ipdialchat", "ATZ OK ATD$dialno CONNECT"},
                                                      {"ipdischat", "ATH0 OK"},
                                                      {"ipconto", 30},
                                                      {"ipxferto", 20}}}});
}
