#pragma once

#include "platform/SystemProxySource.h"

#include <QStringList>
#include <QVariantMap>

class Bundle;

// Whether the device's browser will reach the web through one of the relay's
// web proxies, decided once when the web access screen opens.
namespace WebProxyCheck {

struct Input
{
    // The active profile is the operator's terminal, whose browser has a
    // proxy setting of its own: only that browser's presence counts.
    bool luma = false;
    bool canOpenOperaBrowser = false;
    bool reviewMode = false;
    bool showDiagnostics = false;
    SystemProxySettings proxy;
    // "QWEB" of Net.plist: the relay's web proxies, by name and address.
    QVariantMap webProxies;
};

struct Result
{
    bool passed = false;
    // Stamped lines for the screen's log, in order.
    QStringList logLines;
    // Why the settings are wrong; appended to the log text as they stand.
    QStringList reasons;
};

// The ports of the relay's web proxies (three levels of compression).
inline constexpr qint64 proxyPorts[] = {3119, 3120, 3121};

Result run(const Input &input);

// "webHelpText" (or "webHelpTextOpera") of the strings table "help", with
// the values of webProxies joined by " or ".
QString helpText(const Bundle &bundle, bool luma, const QVariantMap &webProxies);

// The values of webProxies joined by " or ", in key order.
QString proxyList(const QVariantMap &webProxies);

} // namespace WebProxyCheck
