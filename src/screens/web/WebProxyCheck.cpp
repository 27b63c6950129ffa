/*
 * Checks the HTTP proxy settings against the known web proxies and builds the help text that names
 * them. run works through its checks in a fixed order and returns at the first that decides, with
 * log lines for the log and reasons to show the user. proxyList feeds both the failure message and
 * the help text.
 */
#include "WebProxyCheck.h"

#include "platform/StringsTable.h"

#include <algorithm>

namespace WebProxyCheck {

QString proxyList(const QVariantMap &webProxies)
{
    // QVariantMap iterates in key order, so {a: "p1", b: "p2"} gives "p1 or p2"; an empty map
    // gives an empty string.
    QStringList values;
    for (auto it = webProxies.cbegin(); it != webProxies.cend(); ++it)
        values << it.value().toString();
    return values.join(QStringLiteral(" or "));
}

Result run(const Input &input)
{
    Result result;
    if (input.showDiagnostics)
        result.logLines << QStringLiteral("checking proxy settings");
    // With luma set, only the input's browser flag decides, and no proxy setting is looked at.
    if (input.luma) {
        result.passed = input.canOpenOperaBrowser;
        return result;
    }
    // The review account browses without the relay's proxy: nothing is
    // checked, and the log says no more than that.
    if (input.reviewMode) {
        result.logLines << QStringLiteral("Review account: the web proxy settings are not checked.");
        result.passed = true;
        return result;
    }
    // Each failure below returns without setting passed.
    if (!input.proxy.httpEnable) {
        result.logLines << QStringLiteral("proxy check failed, HTTP proxies are not turned on.");
        return result;
    }
    // Names and addresses are compared as the configuration writes them:
    // only blanks around the host are forgiven.
    const QString host = input.proxy.httpProxy.trimmed();
    // A host matches either a map key or a map value, case for case: " px1 " is trimmed and
    // matches key "px1", but "PX1" does not.
    bool known = false;
    for (auto it = input.webProxies.cbegin(); it != input.webProxies.cend() && !known; ++it)
        known = it.key() == host || it.value().toString() == host;
    if (!known) {
        result.reasons << QStringLiteral("The Proxy Server is not set correctly in the Settings application")
                       << QStringLiteral("The proxy server is currently set to %1, it should be %2")
                              .arg(host, proxyList(input.webProxies));
        return result;
    }
    // The port must equal one of the values in proxyPorts.
    if (std::find(std::begin(proxyPorts), std::end(proxyPorts), input.proxy.httpPort) == std::end(proxyPorts)) {
        result.reasons << QStringLiteral("The Proxy Port is not set correctly in the Settings application")
                       << QStringLiteral("The port is currently set to %1, it should be either 3119, 3120, or 3121")
                              .arg(input.proxy.httpPort);
        return result;
    }
    result.logLines << QStringLiteral("proxy check succeeded");
    result.passed = true;
    return result;
}

QString helpText(const Bundle &bundle, bool luma, const QVariantMap &webProxies)
{
    const QString key = luma ? QStringLiteral("webHelpTextOpera") : QStringLiteral("webHelpText");
    QString format = StringsTable::lookup(bundle, QStringLiteral("help"), key);
    // One object argument; "%%" is a percent sign.
    const QString list = proxyList(webProxies);
    QString text;
    for (qsizetype i = 0; i < format.size(); ++i) {
        // Each "%@" becomes the whole list and "%%" one percent sign; a "%" before anything else,
        // or at the end, is copied as it is. For example, "Use %@ (100%%)" with the list "p1 or
        // p2" gives "Use p1 or p2 (100%)".
        if (format[i] == u'%' && i + 1 < format.size() && format[i + 1] == u'@') {
            text += list;
            ++i;
        } else if (format[i] == u'%' && i + 1 < format.size() && format[i + 1] == u'%') {
            text += u'%';
            ++i;
        } else {
            text += format[i];
        }
    }
    return text;
}

} // namespace WebProxyCheck
