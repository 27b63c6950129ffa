#pragma once

#include "platform/Dispatch.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

// Why a connection ended. The texts are fixed so that status lines and tests
// can rely on them.
struct SocketError
{
    enum class Code {
        ConnectionRefused,
        ConnectTimeout,
        HostNotFound,
        ReadTimeout,
        WriteTimeout,
        ClosedByRemote,
        ReadMaxLengthExceeded,
        InvalidReadBuffer,
        Other,
    };

    Code code = Code::Other;
    QString text;

    // The error with its fixed text; Other carries the system's text.
    static SocketError make(Code code, const QString &otherText = {});
    static QString textFor(Code code);
};

// The receiver of a socket's reports. Every method is called on the socket's
// queue, one at a time, and never after the delegate has gone.
class AsyncSocketDelegate
{
public:
    virtual ~AsyncSocketDelegate() = default;

    virtual void socketDidConnect(const QString &host, quint16 port) { Q_UNUSED(host) Q_UNUSED(port) }
    // A read is complete: data holds its bytes (for a delimiter read, the
    // delimiter included). For a read into a caller's buffer, data is that
    // whole buffer, shared rather than copied: the bytes before the offset and
    // the new ones.
    virtual void socketDidRead(const QByteArray &data, int tag) { Q_UNUSED(data) Q_UNUSED(tag) }
    // Bytes arrived for a read that is not complete yet.
    virtual void socketDidReadPartial(qint64 length, int tag) { Q_UNUSED(length) Q_UNUSED(tag) }
    virtual void socketDidWrite(int tag) { Q_UNUSED(tag) }
    // Bytes of a write that is not complete yet left for the network.
    virtual void socketDidWritePartial(qint64 length, int tag) { Q_UNUSED(length) Q_UNUSED(tag) }
    // A read or write ran out of time. elapsed counts the seconds granted so
    // far (the first timeout plus every extension); bytesDone what the
    // operation moved. Return the seconds to add, or 0 to let it time out,
    // which closes the connection with an error.
    virtual double socketShouldTimeoutRead(int tag, double elapsed, qint64 bytesDone)
    {
        Q_UNUSED(tag) Q_UNUSED(elapsed) Q_UNUSED(bytesDone)
        return 0;
    }
    virtual double socketShouldTimeoutWrite(int tag, double elapsed, qint64 bytesDone)
    {
        Q_UNUSED(tag) Q_UNUSED(elapsed) Q_UNUSED(bytesDone)
        return 0;
    }
    // The connection is gone: with an error, or none after disconnect().
    virtual void socketDidDisconnect(const std::optional<SocketError> &error) { Q_UNUSED(error) }
};

// A TCP client socket whose work and reports all run on its owner's serial
// queue. Every public call may come from any thread: it is posted to the queue,
// so calls from one thread keep their order and no report ever runs inside the
// call that caused it.
//
// Reads and writes each form a first-in first-out queue, independent of each
// other. Bytes that arrive beyond a completed read wait in a read-ahead buffer
// for the next read. Each operation has its own timeout, started when it
// becomes the current one; a timeout of 0 or less means none. All delays
// (timeouts and extensions) are scaled by the given Timing's time-out scale.
//
// The queue must outlive the socket.
class AsyncSocket
{
public:
    AsyncSocket(std::weak_ptr<AsyncSocketDelegate> delegate, SerialQueue &queue, Timing timing = {});
    // Closes the connection without reporting it.
    ~AsyncSocket();

    AsyncSocket(const AsyncSocket &) = delete;
    AsyncSocket &operator=(const AsyncSocket &) = delete;

    // Takes effect at once: no report reaches the old delegate afterwards.
    void setDelegate(std::weak_ptr<AsyncSocketDelegate> delegate);

    // False at once when the attempt cannot start (no host, port 0);
    // otherwise socketDidConnect or socketDidDisconnect(error) follows.
    // Connecting while connected drops the old connection first.
    bool connectToHost(const QString &host, quint16 port, double timeoutSeconds);

    void write(const QByteArray &data, double timeoutSeconds, int tag);

    // Reads up to and including the first occurrence of delimiter. With
    // maxLength above 0, a reply longer than that closes the connection.
    void readToDelimiter(const QByteArray &delimiter, double timeoutSeconds, int tag, qint64 maxLength = 0);
    // Reads exactly length bytes (0 completes at once).
    void readToLength(qint64 length, double timeoutSeconds, int tag);
    // Reads exactly length bytes into buffer from offset on: the buffer is cut
    // to offset when the read starts and grows as bytes arrive. An offset
    // beyond the buffer's end closes the connection with an error.
    void readToLength(qint64 length, double timeoutSeconds, int tag, std::shared_ptr<QByteArray> buffer,
                      qint64 offset);
    // Reads everything already waiting, or else the next bytes that arrive.
    void readAvailable(double timeoutSeconds, int tag);

    // Closes at once, dropping pending operations; socketDidDisconnect with no
    // error follows when a connection was open or being made.
    void disconnect();

    bool isConnected() const;
    // The native descriptor while connected (for socket options), else -1.
    qintptr nativeDescriptor() const;

    class Core;

private:
    std::shared_ptr<Core> m_core;
};
