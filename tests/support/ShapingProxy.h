#pragma once

#include <QList>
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
// The link can be cut once each way after a given number of bytes, as when a
// call drops in the middle of a transfer.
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

    enum class Way { ToServer, ToClient };

    // Payload bytes carried each way on one connection.
    struct Carried
    {
        qint64 toServer = 0;
        qint64 toClient = 0;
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
    // Per connection, in the order they came.
    QList<Carried> carried() const;

    // The link goes down once when the bytes carried that way (counted as
    // bytesToServer or bytesToClient count them, over all connections) reach
    // atByte: the connection carrying that byte delivers it, then both its
    // ends are closed; what was still on the way either way is lost, and
    // later connections go through.
    void cutOnce(Way way, qint64 atByte);
    // Cuts made so far.
    int cuts() const;

    struct Private;

private:
    std::unique_ptr<Private> d;
};
