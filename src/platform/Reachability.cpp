/*
 * Answers from the machine's interface list alone. isReachableVia trims the host, tells an address
 * from a name, then walks the interfaces that are up. Loopback interfaces settle loopback hosts;
 * any other host needs a running interface of the asked kind that carries a fitting address.
 */
#include "Reachability.h"

#include <QHostAddress>
#include <QNetworkInterface>

namespace {

bool isLoopbackHost(const QString &host, const QHostAddress &address, bool isAddress)
{
    // Only a literal loopback address or "localhost" in any case counts; any other name is treated
    // as a remote host.
    return isAddress ? address.isLoopback() : host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
}

bool isCellular(const QNetworkInterface &interface)
{
    switch (interface.type()) {
    case QNetworkInterface::Ppp:
    case QNetworkInterface::Phonet:
    case QNetworkInterface::Ieee80216:
        return true;
    default:
        return false;
    }
}

// Whether the interface has an address from which the host could be reached.
bool carriesFamilyOf(const QNetworkInterface &interface, const QHostAddress &host, bool isAddress)
{
    for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
        const QHostAddress own = entry.ip();
        if (own.isLoopback())
            continue;
        // A name could resolve to either family, so any own address will do.
        if (!isAddress)
            return true;
        if (own.protocol() != host.protocol())
            continue;
        // A link-local address reaches only link-local hosts.
        if (own.isLinkLocal() && !host.isLinkLocal())
            continue;
        return true;
    }
    return false;
}

} // namespace

bool InterfaceReachability::isReachableViaWiFi(const QString &host) const
{
    return isReachableVia(host, Link::WiFi);
}

bool InterfaceReachability::isReachableViaCellular(const QString &host) const
{
    return isReachableVia(host, Link::Cellular);
}

bool InterfaceReachability::isReachableVia(const QString &rawHost, Link link) const
{
    const QString host = rawHost.trimmed();
    // A host of whitespace alone trims to empty and is refused.
    if (host.isEmpty())
        return false;
    QHostAddress address;
    const bool isAddress = address.setAddress(host);
    const bool loopback = isLoopbackHost(host, address, isAddress);

    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        const QNetworkInterface::InterfaceFlags flags = interface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp))
            continue;
        if (loopback) {
            // This machine itself: no link is involved, so the local kind answers.
            if (link == Link::WiFi && flags.testFlag(QNetworkInterface::IsLoopBack))
                return true;
            // A loopback host is never reachable over mobile data, because no interface ends the
            // loop for the Cellular kind.
            continue;
        }
        if (flags.testFlag(QNetworkInterface::IsLoopBack) || !flags.testFlag(QNetworkInterface::IsRunning))
            continue;
        if ((link == Link::Cellular) != isCellular(interface))
            continue;
        if (carriesFamilyOf(interface, address, isAddress))
            return true;
    }
    return false;
}
