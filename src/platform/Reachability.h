#pragma once

#include <QString>

// Whether a host can be reached, and over which kind of link: a local network
// (Wi-Fi, wired) or mobile data. Asked before a connection is tried, so the
// answer costs nothing on the link itself: no packet is sent and no name is
// looked up. Safe from any thread.
class Reachability
{
public:
    virtual ~Reachability() = default;

    // host: a name or an address.
    virtual bool isReachableViaWiFi(const QString &host) const = 0;
    virtual bool isReachableViaCellular(const QString &host) const = 0;

    bool isReachable(const QString &host) const { return isReachableViaWiFi(host) || isReachableViaCellular(host); }
};

// The answer of the machine's network interfaces: a loopback host is reachable
// while a loopback interface is up; any other host while an interface that is
// up and running carries an address of the host's family (any family for a
// name). Point-to-point and phone interfaces count as mobile data, all others
// as Wi-Fi. An empty host is never reachable.
class InterfaceReachability : public Reachability
{
public:
    bool isReachableViaWiFi(const QString &host) const override;
    bool isReachableViaCellular(const QString &host) const override;

private:
    enum class Link { WiFi, Cellular };
    bool isReachableVia(const QString &host, Link link) const;
};
