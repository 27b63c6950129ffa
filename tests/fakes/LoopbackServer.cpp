/*
 * Runs fake TCP peers on a thread of their own. A SerialQueue owns the listener, and every
 * accepted socket gets a Connection from the subclass's makeConnection, numbered in arrival order,
 * together with a transcript at the same index. Incoming bytes are recorded and handed to
 * received(); replies are split into queued Out items that pump() writes, with timer delays and
 * optional close. Transcripts, port and error text are shared with the test's thread under
 * m_mutex, while the listener and connection list are touched only inside the queue. A disconnect
 * marks the transcript finished and removes the connection later through forget.
 */
#include "LoopbackServer.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

LoopbackServer::Connection::Connection(LoopbackServer &server, QTcpSocket *socket, int index)
    : m_server(server)
    , m_socket(socket)
    , m_index(index)
{
    // The socket is the context object, so both handlers run on the socket's thread and are
    // dropped when the socket is deleted.
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this] { onReadyRead(); });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [this] { onDisconnected(); });
}

LoopbackServer::Connection::~Connection()
{
    if (m_socket) {
        // Signals are cut before abort, so the abort cannot call onDisconnected on a connection
        // that is being destroyed. m_socket is a QPointer and is null if the socket is already
        // gone.
        m_socket->disconnect();
        m_socket->abort();
        delete m_socket;
    }
}

void LoopbackServer::Connection::record(bool fromClient, const QByteArray &bytes)
{
    std::lock_guard lock(m_server.m_mutex);
    LoopbackTranscript &t = m_server.m_transcripts[m_index];
    (fromClient ? t.fromClient : t.fromServer) += bytes;
    t.pieces.append({fromClient, bytes});
}

void LoopbackServer::Connection::onReadyRead()
{
    // Read even after a close so the socket's buffer drains; those late bytes are neither recorded
    // nor passed on.
    const QByteArray data = m_socket->readAll();
    if (m_closed)
        return;
    record(true, data);
    m_input += data;
    received();
}

void LoopbackServer::Connection::send(const QByteArray &bytes, Delivery delivery)
{
    // Example: 10 bytes with pieceBytes 4 make pieces of 4, 4 and 2 bytes. The first waits delayMs
    // and the others pieceDelayMs, and only the last carries onSent and close. Empty output still
    // queues one empty item, so onSent and close still happen.
    const QByteArray out = delivery.stopAfter >= 0 ? bytes.left(delivery.stopAfter) : bytes;
    const qsizetype step = delivery.pieceBytes > 0 ? delivery.pieceBytes : std::max<qsizetype>(out.size(), 1);
    qsizetype at = 0;
    do {
        const bool last = at + step >= out.size();
        m_out.push_back({out.mid(at, step), at == 0 ? delivery.delayMs : delivery.pieceDelayMs,
                         last ? delivery.onSent : nullptr, last && delivery.close});
        at += step;
    } while (at < out.size());
    pump();
}

void LoopbackServer::Connection::pump()
{
    while (!m_waiting && !m_out.empty() && m_socket && m_socket->state() == QAbstractSocket::ConnectedState) {
        // The delay is zeroed before the timer starts, so the retry sends the item at once.
        // m_waiting keeps other send calls from overtaking it in the meantime.
        if (m_out.front().delayMs > 0) {
            const int delay = m_out.front().delayMs;
            m_out.front().delayMs = 0;
            m_waiting = true;
            QTimer::singleShot(delay, m_socket, [this] {
                m_waiting = false;
                pump();
            });
            return;
        }
        // Copied before pop_front, because onSent or closeByServer below may change m_out.
        const Out item = m_out.front();
        m_out.pop_front();
        if (!item.bytes.isEmpty()) {
            m_socket->write(item.bytes);
            record(false, item.bytes);
        }
        if (item.onSent)
            item.onSent();
        if (item.closeAfter) {
            closeByServer();
            return;
        }
    }
}

void LoopbackServer::Connection::closeByServer()
{
    m_closed = true;
    // Clearing m_out drops every reply not yet written.
    m_out.clear();
    {
        std::lock_guard lock(m_server.m_mutex);
        m_server.m_transcripts[m_index].closedByServer = true;
    }
    if (m_socket)
        m_socket->disconnectFromHost();
}

void LoopbackServer::Connection::onDisconnected()
{
    // closedByClient runs only when the server had not closed first.
    if (!m_closed)
        closedByClient();
    m_closed = true;
    {
        std::lock_guard lock(m_server.m_mutex);
        m_server.m_transcripts[m_index].finished = true;
    }
    m_server.forget(this);
}

LoopbackServer::LoopbackServer(const QString &threadName)
    : m_queue(threadName)
{
}

LoopbackServer::~LoopbackServer()
{
    shutdown();
}

void LoopbackServer::shutdown()
{
    // sync: when shutdown returns, no connection is left to run on the server's thread. A second
    // call finds nothing to delete.
    m_queue.sync([this] {
        m_connections.clear();
        delete m_server;
        m_server = nullptr;
    });
}

bool LoopbackServer::listen(const QHostAddress &address, quint16 port)
{
    bool ok = false;
    m_queue.sync([&] {
        if (!m_server) {
            // Created on the first listen, inside the queue, so it belongs to the server's thread;
            // later calls reuse it.
            m_server = new QTcpServer(m_queue.context());
            QObject::connect(m_server, &QTcpServer::newConnection, m_server, [this] { accept(); });
        }
        ok = m_server->listen(address, port);
        std::lock_guard lock(m_mutex);
        m_port = m_server->serverPort();
        m_error = m_server->errorString();
    });
    return ok;
}

void LoopbackServer::close()
{
    m_queue.sync([this] {
        if (m_server)
            m_server->close();
    });
}

quint16 LoopbackServer::port() const
{
    std::lock_guard lock(m_mutex);
    return m_port;
}

QString LoopbackServer::errorString() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

QList<LoopbackTranscript> LoopbackServer::transcripts() const
{
    std::lock_guard lock(m_mutex);
    return m_transcripts;
}

void LoopbackServer::accept()
{
    // Several clients may be pending at one signal, so all are taken.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        int index = 0;
        {
            std::lock_guard lock(m_mutex);
            // The index is the transcript's position, which record and closeByServer use to find
            // it.
            index = int(m_transcripts.size());
            m_transcripts.append(LoopbackTranscript{});
        }
        m_connections.push_back(makeConnection(socket, index));
    }
}

void LoopbackServer::forget(Connection *connection)
{
    // Not from inside the connection's own signal: later, on the same thread.
    m_queue.async([this, connection] {
        std::erase_if(m_connections, [connection](const auto &c) { return c.get() == connection; });
    });
}
