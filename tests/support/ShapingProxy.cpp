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

    double nowMs() const { return double(clock.nsecsElapsed()) / 1e6; }

    SerialQueue queue{QStringLiteral("shapingProxy")};
    QTcpServer *server = nullptr; // on the queue
    const QString targetHost;
    const quint16 targetPort;
    const Link link;
    QElapsedTimer clock;
    std::atomic<quint16> port{0};
    std::atomic<qint64> toServer{0};
    std::atomic<qint64> toClient{0};
    std::atomic<int> connections{0};
};

namespace {

// One carried connection; lives on the proxy's queue.
class Pipe : public QObject
{
public:
    Pipe(ShapingProxy::Private &proxy, QTcpSocket *client, QObject *parent)
        : QObject(parent)
        , m_proxy(proxy)
        , m_client(client)
        , m_server(new QTcpSocket(this))
    {
        m_client->setParent(this);
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] { deliver(); });

        // The handshake: nothing the client says leaves before it is over.
        m_up.busyUntil = m_proxy.nowMs() + m_proxy.link.roundTripSeconds * 1000.0;
        connect(m_client, &QTcpSocket::readyRead, this, [this] { take(m_up, m_client->readAll(), m_proxy.toServer); });
        connect(m_client, &QTcpSocket::disconnected, this, [this] { clientGone(); });
        connect(m_client, &QTcpSocket::errorOccurred, this, [this] { clientGone(); });
        connect(m_server, &QTcpSocket::connected, this, [this] {
            m_serverConnected = true;
            deliver();
        });
        connect(m_server, &QTcpSocket::readyRead, this,
                [this] { take(m_down, m_server->readAll(), m_proxy.toClient); });
        connect(m_server, &QTcpSocket::disconnected, this, [this] { serverGone(); });
        connect(m_server, &QTcpSocket::errorOccurred, this, [this] { serverGone(); });
        m_server->connectToHost(m_proxy.targetHost, m_proxy.targetPort);
        // Bytes the client sent before this object listened.
        if (m_client->bytesAvailable() > 0)
            take(m_up, m_client->readAll(), m_proxy.toServer);
    }

private:
    struct Direction
    {
        struct Piece
        {
            double dueMs;
            QByteArray bytes;
        };
        std::deque<Piece> pending;
        double busyUntil = 0;
    };

    void take(Direction &direction, const QByteArray &bytes, std::atomic<qint64> &counter)
    {
        if (m_finished || bytes.isEmpty())
            return;
        counter += bytes.size();
        const ShapingProxy::Link &link = m_proxy.link;
        const double oneWayMs = link.roundTripSeconds * 500.0;
        for (qsizetype at = 0; at < bytes.size(); at += kPieceBytes) {
            const QByteArray piece = bytes.mid(at, kPieceBytes);
            const double start = std::max(m_proxy.nowMs(), direction.busyUntil);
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
        if (m_serverConnected)
            flush(m_up, m_server, now);
        flush(m_down, m_client, now);
        if (m_serverClosed && m_down.pending.empty()) {
            // What the server said before it closed has arrived.
            finish(false);
            return;
        }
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
        while (!direction.pending.empty() && direction.pending.front().dueMs <= now) {
            to->write(direction.pending.front().bytes);
            direction.pending.pop_front();
        }
    }

    void clientGone()
    {
        // The link is down: nothing more reaches the server.
        finish(true);
    }

    void serverGone()
    {
        if (m_serverClosed)
            return;
        m_serverClosed = true;
        m_up.pending.clear();
        deliver();
    }

    void finish(bool abortServer)
    {
        if (m_finished)
            return;
        m_finished = true;
        m_timer.stop();
        m_up.pending.clear();
        m_down.pending.clear();
        if (abortServer)
            m_server->abort();
        m_client->disconnectFromHost();
        deleteLater();
    }

    ShapingProxy::Private &m_proxy;
    QTcpSocket *m_client;
    QTcpSocket *m_server;
    QTimer m_timer;
    Direction m_up;   // client to server
    Direction m_down; // server to client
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
            d->server = new QTcpServer(d->queue.context());
            QObject::connect(d->server, &QTcpServer::newConnection, d->server, [p = d.get()] {
                while (QTcpSocket *client = p->server->nextPendingConnection()) {
                    ++p->connections;
                    new Pipe(*p, client, p->server);
                }
            });
        }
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
