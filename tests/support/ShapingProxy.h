#pragma once

#include <QString>

#include <memory>

// A slow, far link between a client and a server on this machine: every byte
// waits for its turn at the link's bit rate and then for the one-way delay,
// in each direction on its own (full duplex). Each connection made to the
// proxy's port is carried to the target; opening it costs one round trip,
// as a TCP handshake does.
//
// When the server closes, what is still on the way reaches the client first.
// When the client closes, the link is gone: bytes still on the way to the
// server are lost and the server's side is cut at once (as when a phone drops
// its call).
//
// Counts the payload bytes carried each way (no TCP/IP headers). Runs on a
// thread of its own; every public method is safe from any thread.
class ShapingProxy
{
public:
    struct Link
    {
        double bitsPerSecond = 0;      // 0: no limit
        double roundTripSeconds = 0;   // twice the one-way delay
    };

    ShapingProxy(const QString &targetHost, quint16 targetPort, Link link);
    ~ShapingProxy();

    ShapingProxy(const ShapingProxy &) = delete;
    ShapingProxy &operator=(const ShapingProxy &) = delete;

    // Listens on 127.0.0.1, on a free port.
    bool listen();
    quint16 port() const;

    qint64 bytesToServer() const;
    qint64 bytesToClient() const;
    int connections() const;

    struct Private;

private:
    std::unique_ptr<Private> d;
};
