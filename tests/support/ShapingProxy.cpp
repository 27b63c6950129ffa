/*
 * Carries each TCP connection accepted on a loopback port to the target through a Pipe that delays
 * every byte. Bytes are cut into pieces, each piece waits behind the earlier ones at the link's
 * bit rate and then for the one-way delay, and a single-shot timer releases it when due. Private
 * holds the state all pipes share: the target, the link, one clock, running totals, per-connection
 * counts under a mutex, and the one-shot cut points for each way. The server and every pipe live
 * on a serial queue, and the public methods reach that state through atomics, the mutex or
 * queue.sync.
 */
#include "ShapingProxy.h"

#include "platform/Dispatch.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>

namespace {

// Bytes travel in pieces this small, so that the far side sees them arrive
// at the link's pace rather than all at once.
constexpr qsizetype kPieceBytes = 256;

} // namespace

struct ShapingProxy::Private
{
    Private(const QString &host, quint16 port, Link link)
        : targetHost(host)
        , targetPort(port)
        , link(link)
    {
        clock.start();
    }

    // Fractional milliseconds since construction. Every due time and busyUntil in the pipes uses
    // this scale, so they can be compared directly.
    double nowMs() const { return double(clock.nsecsElapsed()) / 1e6; }

    SerialQueue queue{QStringLiteral("shapingProxy")};
    // Touched only inside queue.sync or by handlers running on the queue. It stays null until the
    // first listen().
    QTcpServer *server = nullptr; // on the queue
    const QString targetHost;
    const quint16 targetPort;
    const Link link;
    QElapsedTimer clock;
    // 0 until listen() succeeds, and reset to 0 if a later listen() fails.
    std::atomic<quint16> port{0};
    // Totals over all connections, read without the lock. bytesBeforeCut measures a cut point
    // against these totals.
    std::atomic<qint64> toServer{0};
    std::atomic<qint64> toClient{0};
    std::atomic<int> connections{0};
    // Where the link goes down each way; -1: it does not.
    std::atomic<qint64> cutToServerAt{-1};
    std::atomic<qint64> cutToClientAt{-1};
    std::atomic<int> cuts{0};

    // Guards carried: count() writes to it on the queue while carried() copies it from any thread.
    mutable std::mutex carriedMutex;
    QList<ShapingProxy::Carried> carried; // per connection

    // Adds a new connection's counts; returns its index.
    int addConnection()
    {
        std::lock_guard lock(carriedMutex);
        carried.append(ShapingProxy::Carried{});
        return int(carried.size() - 1);
    }

    // Adds bytes to the atomic total first, then to that connection's entry under the lock.
    // connection must be an index returned by addConnection.
    void count(int connection, ShapingProxy::Way way, qint64 bytes)
    {
        (way == ShapingProxy::Way::ToServer ? toServer : toClient) += bytes;
        std::lock_guard lock(carriedMutex);
        qint64 &counted = way == ShapingProxy::Way::ToServer ? carried[connection].toServer : carried[connection].toClient;
        counted += bytes;
    }

    // How many of bytes cross before the link goes down that way; all of them
    // when it does not. Disarms the cut it reaches.
    qsizetype bytesBeforeCut(ShapingProxy::Way way, qsizetype bytes)
    {
        std::atomic<qint64> &cutAt = way == ShapingProxy::Way::ToServer ? cutToServerAt : cutToClientAt;
        const qint64 carriedSoFar = way == ShapingProxy::Way::ToServer ? toServer : toClient;
        const qint64 at = cutAt;
        // Example: with the cut at 1000 and 900 carried so far, 300 new bytes reach it (1200 ≥
        // 1000), so the cut is disarmed and 100 cross. Exactly reaching it (700 + 300) also cuts,
        // and then all 300 cross. If more has already been carried than at, 0 cross.
        if (at < 0 || carriedSoFar + bytes < at)
            return bytes;
        cutAt = -1;
        ++cuts;
        return qsizetype(std::max<qint64>(0, at - carriedSoFar));
    }
};

namespace {

// One carried connection; lives on the proxy's queue.
class Pipe : public QObject
{
public:
    // Reparents the client socket and takes the next per-connection index, so carried() lists
    // connections in the order they were accepted.
    Pipe(ShapingProxy::Private &proxy, QTcpSocket *client, QObject *parent)
        : QObject(parent)
        , m_proxy(proxy)
        , m_client(client)
        , m_server(new QTcpSocket(this))
        , m_index(proxy.addConnection())
    {
        // Both sockets become children of the pipe, so the deleteLater in finish removes them with
        // it.
        m_client->setParent(this);
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] { deliver(); });

        // The handshake: nothing the client says leaves before it is over.
        m_up.busyUntil = m_proxy.nowMs() + m_proxy.link.roundTripSeconds * 1000.0;
        connect(m_client, &QTcpSocket::readyRead, this, [this] { take(ShapingProxy::Way::ToServer, m_client->readAll()); });
        connect(m_client, &QTcpSocket::disconnected, this, [this] { clientGone(); });
        connect(m_client, &QTcpSocket::errorOccurred, this, [this] { clientGone(); });
        connect(m_server, &QTcpSocket::connected, this, [this] {
            m_serverConnected = true;
            deliver();
        });
        connect(m_server, &QTcpSocket::readyRead, this,
                [this] { take(ShapingProxy::Way::ToClient, m_server->readAll()); });
        connect(m_server, &QTcpSocket::disconnected, this, [this] { serverGone(); });
        connect(m_server, &QTcpSocket::errorOccurred, this, [this] { serverGone(); });
        // Pieces going up are held until this connects. The connected handler then calls deliver
        // to send whatever fell due meanwhile.
        m_server->connectToHost(m_proxy.targetHost, m_proxy.targetPort);
        // Bytes the client sent before this object listened.
        if (m_client->bytesAvailable() > 0)
            take(ShapingProxy::Way::ToServer, m_client->readAll());
    }

private:
    // Within one direction, pending stays sorted by dueMs because busyUntil never decreases, so
    // flush can stop at the first piece not yet due.
    struct Direction
    {
        struct Piece
        {
            double dueMs;
            QByteArray bytes;
        };
        std::deque<Piece> pending;
        double busyUntil = 0;
        bool cutAfterPending = false; // the link goes down once these have arrived
    };

    void take(ShapingProxy::Way way, QByteArray bytes)
    {
        // Once either direction has a cut pending, the pipe accepts nothing more in either
        // direction.
        if (m_finished || bytes.isEmpty() || m_up.cutAfterPending || m_down.cutAfterPending)
            return;
        Direction &direction = way == ShapingProxy::Way::ToServer ? m_up : m_down;
        const qsizetype crossing = m_proxy.bytesBeforeCut(way, bytes.size());
        if (crossing < bytes.size()) {
            bytes.truncate(crossing);
            direction.cutAfterPending = true;
        }
        m_proxy.count(m_index, way, bytes.size());
        const ShapingProxy::Link &link = m_proxy.link;
        // Half the round trip, in milliseconds: a 0.2 s round trip gives 100 ms.
        const double oneWayMs = link.roundTripSeconds * 500.0;
        for (qsizetype at = 0; at < bytes.size(); at += kPieceBytes) {
            const QByteArray piece = bytes.mid(at, kPieceBytes);
            const double start = std::max(m_proxy.nowMs(), direction.busyUntil);
            // Sending time of the piece: 256 bytes at 64000 bit/s gives 256 × 8000 / 64000 = 32
            // ms. Two pieces taken at time 0 with a 0.2 s round trip end up due at 132 and 164 ms.
            const double sending = link.bitsPerSecond > 0 ? double(piece.size()) * 8000.0 / link.bitsPerSecond : 0.0;
            direction.busyUntil = start + sending;
            direction.pending.push_back({direction.busyUntil + oneWayMs, piece});
        }
        deliver();
    }

    void deliver()
    {
        if (m_finished)
            return;
        const double now = m_proxy.nowMs();
        // Pieces going up stay queued until the server socket has connected; pieces going down can
        // always be written.
        if (m_serverConnected)
            flush(m_up, m_server, now);
        flush(m_down, m_client, now);
        // A cut ends the connection only after the cut direction has drained, so the far side gets
        // every byte before the cut point.
        if ((m_up.cutAfterPending && m_up.pending.empty()) || (m_down.cutAfterPending && m_down.pending.empty())) {
            finish(Ending::LinkCut);
            return;
        }
        if (m_serverClosed && m_down.pending.empty()) {
            // What the server said before it closed has arrived.
            finish(Ending::ServerClosed);
            return;
        }
        // The earliest due piece decides when the timer fires next. If nothing is pending, no
        // timer is set.
        double next = -1;
        if (m_serverConnected && !m_up.pending.empty())
            next = m_up.pending.front().dueMs;
        if (!m_down.pending.empty())
            next = next < 0 ? m_down.pending.front().dueMs : std::min(next, m_down.pending.front().dueMs);
        if (next >= 0)
            m_timer.start(std::max(0, int(next - now + 0.999)));
    }

    static void flush(Direction &direction, QTcpSocket *to, double now)
    {
        // Writes every piece already due, in order, and stops at the first piece that is not.
        while (!direction.pending.empty() && direction.pending.front().dueMs <= now) {
            to->write(direction.pending.front().bytes);
            direction.pending.pop_front();
        }
    }

    void clientGone()
    {
        // The link is down: nothing more reaches the server.
        finish(Ending::ClientGone);
    }

    void serverGone()
    {
        // disconnected and errorOccurred can both arrive. This guard makes the second call do
        // nothing.
        if (m_serverClosed)
            return;
        m_serverClosed = true;
        // The server can no longer receive, so pieces still going up are dropped. deliver then
        // lets the pieces going down drain before finish(ServerClosed).
        m_up.pending.clear();
        deliver();
    }

    enum class Ending { ServerClosed, ClientGone, LinkCut };

    void finish(Ending ending)
    {
        // finish can be reached from several handlers, so it runs only once per pipe.
        if (m_finished)
            return;
        m_finished = true;
        m_timer.stop();
        m_up.pending.clear();
        m_down.pending.clear();
        // The sockets go with this object: what was handed to them leaves
        // first, so each side sees every byte that crossed before the close.
        if (ending == Ending::ClientGone) {
            // The client is gone, so the server's unsent data is dropped and its connection is
            // reset. In every other ending, both sides get a graceful close.
            m_server->abort();
        } else {
            m_server->flush();
            m_server->disconnectFromHost();
        }
        m_client->flush();
        m_client->disconnectFromHost();
        deleteLater();
    }

    ShapingProxy::Private &m_proxy;
    QTcpSocket *m_client;
    QTcpSocket *m_server;
    QTimer m_timer;
    Direction m_up;   // client to server
    Direction m_down; // server to client
    const int m_index;
    bool m_serverConnected = false;
    bool m_serverClosed = false;
    bool m_finished = false;
};

} // namespace

ShapingProxy::ShapingProxy(const QString &targetHost, quint16 targetPort, Link link)
    : d(std::make_unique<Private>(targetHost, targetPort, link))
{
}

ShapingProxy::~ShapingProxy()
{
    // Runs on the queue because the server lives there. The pipes are the server's children, so
    // deleting the server deletes them too.
    d->queue.sync([this] {
        delete d->server; // and every pipe with it
        d->server = nullptr;
    });
}

bool ShapingProxy::listen()
{
    bool listening = false;
    d->queue.sync([&] {
        if (!d->server) {
            // Created in the queue's context on the first call, so its signals and every pipe run
            // on the queue's thread.
            d->server = new QTcpServer(d->queue.context());
            QObject::connect(d->server, &QTcpServer::newConnection, d->server, [p = d.get()] {
                // Takes every pending connection, since one newConnection signal can stand for
                // several connections.
                while (QTcpSocket *client = p->server->nextPendingConnection()) {
                    ++p->connections;
                    new Pipe(*p, client, p->server);
                }
            });
        }
        // A second call keeps the current port. Port 0 lets the system pick a free one.
        listening = d->server->isListening() || d->server->listen(QHostAddress::LocalHost, 0);
        d->port = listening ? d->server->serverPort() : 0;
    });
    return listening;
}

quint16 ShapingProxy::port() const
{
    return d->port;
}

qint64 ShapingProxy::bytesToServer() const
{
    return d->toServer;
}

qint64 ShapingProxy::bytesToClient() const
{
    return d->toClient;
}

int ShapingProxy::connections() const
{
    return d->connections;
}

QList<ShapingProxy::Carried> ShapingProxy::carried() const
{
    // Returns a copy taken under the lock, so the caller reads it without racing the queue.
    std::lock_guard lock(d->carriedMutex);
    return d->carried;
}

// Overwrites any cut still armed that way. A negative atByte becomes 0, and then so many bytes
// have already been carried that the next bytes taken that way cross none: that connection closes
// at once.
void ShapingProxy::cutOnce(Way way, qint64 atByte)
{
    (way == Way::ToServer ? d->cutToServerAt : d->cutToClientAt) = std::max<qint64>(0, atByte);
}

int ShapingProxy::cuts() const
{
    return d->cuts;
}
