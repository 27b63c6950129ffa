#pragma once

#include <QString>
#include <QUrl>

// The HTTP proxy the system's browser uses, as the web access screen checks
// it: whether one is set, its host and its port.
struct SystemProxySettings
{
    bool httpEnable = false;
    QString httpProxy;
    qint64 httpPort = 0;
};

// Where the system's proxy settings come from. The answer may take a while
// (a proxy auto-configuration script, a network lookup): ask from a worker,
// never the main thread.
class SystemProxySource
{
public:
    virtual ~SystemProxySource() = default;
    // The proxy used for a request to target.
    virtual SystemProxySettings current(const QUrl &target) const = 0;
};

// The desktop's proxy settings, as Qt's system proxy query reads them (the
// desktop's configuration and the http_proxy variable). Qt gives host names
// in lower case.
class QtSystemProxySource : public SystemProxySource
{
public:
    SystemProxySettings current(const QUrl &target) const override;
};
