/*
 * Turns Qt's system proxy answer for one target into the screen's HTTP proxy fields.
 */
#include "SystemProxySource.h"

#include <QNetworkProxyFactory>
#include <QNetworkProxyQuery>

SystemProxySettings QtSystemProxySource::current(const QUrl &target) const
{
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(target));
    SystemProxySettings settings;
    // Only the first proxy counts; an empty list or any other type leaves httpEnable false.
    if (proxies.isEmpty() || proxies.first().type() != QNetworkProxy::HttpProxy)
        return settings;
    settings.httpEnable = true;
    settings.httpProxy = proxies.first().hostName();
    settings.httpPort = proxies.first().port();
    return settings;
}
