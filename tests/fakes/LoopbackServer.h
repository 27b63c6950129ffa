#pragma once

#include "platform/Dispatch.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QTcpServer;
class QTcpSocket;

// Everything one connection carried, byte for byte, in both directions.
struct LoopbackTranscript
{
    struct Piece
    {
        bool fromClient = false;
        QByteArray bytes;
    };

    QByteArray fromClient;
    QByteArray fromServer;
    QList<Piece> pieces; // in the order they crossed
    bool closedByServer = false;
    bool finished = false; // the connection is gone
};

// How one reply leaves a fake peer; the defaults send it whole, at once.
struct Delivery
{
    int delayMs = 0;       // before its first byte
    int pieceBytes = 0;    // above 0: in pieces of this many bytes ...
    int pieceDelayMs = 0;  // ... this far apart
    qint64 stopAfter = -1; // only this many bytes leave (a stall; a cut with close)
    bool close = false;    // the server closes once the bytes have left
    std::function<void()> onSent = {}; // runs once the last byte was handed to the socket
};

// The shared part of every fake peer (relay, access point, AT devices, SOAP
// terminal): one listener, loopback unless told otherwise, on a thread of its
// own, so a client on its own queue and a test waiting on the main thread never
// block it. It keeps a transcript of every connection and sends replies as a
// Delivery says (whole, split, delayed, stopped short, cut).
//
// A fake derives from it, answers makeConnection with its own Connection, and
// calls shutdown() first thing in its destructor, so no connection reaches the
// fake's state once that state is being destroyed.
class LoopbackServer
{
public:
    // One client connection, living on the server's thread.
    class Connection
    {
    public:
        Connection(LoopbackServer &server, QTcpSocket *socket, int index);
        virtual ~Connection();

        Connection(const Connection &) = delete;
        Connection &operator=(const Connection &) = delete;

        int index() const { return m_index; }

    protected:
        // New bytes were appended to input(); take what forms whole requests.
        virtual void received() = 0;
        // The client closed (or lost) the connection before the server did.
        virtual void closedByClient() {}

        QByteArray &input() { return m_input; }
        void send(const QByteArray &bytes, Delivery delivery = {});
        void closeByServer();
        bool isClosed() const { return m_closed; }

    private:
        struct Out
        {
            QByteArray bytes;
            int delayMs = 0;
            std::function<void()> onSent;
            bool closeAfter = false;
        };

        void onReadyRead();
        void onDisconnected();
        void pump();
        void record(bool fromClient, const QByteArray &bytes);

        LoopbackServer &m_server;
        QPointer<QTcpSocket> m_socket;
        const int m_index;
        QByteArray m_input;
        std::deque<Out> m_out;
        bool m_waiting = false;
        bool m_closed = false;
    };

    explicit LoopbackServer(const QString &threadName);
    virtual ~LoopbackServer();

    LoopbackServer(const LoopbackServer &) = delete;
    LoopbackServer &operator=(const LoopbackServer &) = delete;

    bool listen(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);
    quint16 port() const;
    QString errorString() const;
    // Stops listening; connections already open carry on.
    void close();

    QList<LoopbackTranscript> transcripts() const;

    // Guards what the server's thread and the test's thread share: the
    // transcripts here and whatever state the fake keeps.
    std::mutex &stateMutex() const { return m_mutex; }

protected:
    // On the server's thread, for every accepted connection; index numbers
    // connections (and transcripts) from 0 in the order they came.
    virtual std::unique_ptr<Connection> makeConnection(QTcpSocket *socket, int index) = 0;

    // Closes every connection and the listener; safe to call twice.
    void shutdown();


private:
    void accept();
    void forget(Connection *connection);

    SerialQueue m_queue;
    mutable std::mutex m_mutex;
    QList<LoopbackTranscript> m_transcripts;
    quint16 m_port = 0;
    QString m_error;

    // On the server's thread only.
    QTcpServer *m_server = nullptr;
    std::vector<std::unique_ptr<Connection>> m_connections;
};
