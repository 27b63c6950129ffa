/*
 * Implements AsyncSocket as a public face that posts every call to a SerialQueue, where a shared
 * Core owns the QTcpSocket and its three single-shot timers. Core keeps FIFO queues of reads and
 * writes; only the front of each is active, and its completion, partial progress, timeouts and the
 * disconnect go to a weakly held delegate. Received bytes collect in a read-ahead buffer that
 * delimiter and available reads scan and consume from the front. Every error, remote close or
 * explicit disconnect ends in teardown, which drops all queued work and returns Core to Idle;
 * requestClose silences reports from the caller's thread before the posted close runs.
 */
#include "AsyncSocket.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>

Q_LOGGING_CATEGORY(lcSocket, "quillon.socket")

namespace {

// At most this much of a write waits in the socket's own buffer, so that write
// progress and write timeouts follow what the network actually takes.
constexpr qint64 kWriteWindow = 256 * 1024;
// The read-ahead buffer gives back its consumed front once it is this large.
constexpr qint64 kCompactThreshold = 64 * 1024;
// A read into a buffer reserves its whole length up front, up to this much.
constexpr qint64 kMaxReserve = qint64(1) << 28;

} // namespace

// Code::Other keeps the caller's text, here the socket's own error string; every other code gets
// its fixed text and otherText is ignored.
SocketError SocketError::make(Code code, const QString &otherText)
{
    return SocketError{code, code == Code::Other ? otherText : textFor(code)};
}

QString SocketError::textFor(Code code)
{
    switch (code) {
    case Code::ConnectionRefused:
        return QStringLiteral("Connection refused");
    case Code::ConnectTimeout:
        return QStringLiteral("Attempt to connect to host timed out");
    case Code::HostNotFound:
        return QStringLiteral("Host not found");
    case Code::ReadTimeout:
        return QStringLiteral("Read operation timed out");
    case Code::WriteTimeout:
        return QStringLiteral("Write operation timed out");
    case Code::ClosedByRemote:
        return QStringLiteral("Socket closed by remote peer");
    case Code::ReadMaxLengthExceeded:
        return QStringLiteral("Read maximum length exceeded");
    case Code::InvalidReadBuffer:
        return QStringLiteral("Read buffer offset beyond its end");
    case Code::Other:
        break;
    }
    // Only Code::Other reaches this, and make never asks for it, so only a direct caller sees this
    // generic text.
    return QStringLiteral("Socket error");
}

namespace {

// One queued read. length and target/offset serve Length reads, delimiter and maxLength Delimiter
// reads; done is the count gathered so far, scanFrom is where the delimiter search resumes in the
// read-ahead buffer, and elapsed sums the timer periods already run.
struct ReadOp
{
    enum class Kind { Delimiter, Length, Available };

    Kind kind = Kind::Available;
    QByteArray delimiter;
    qint64 maxLength = 0;
    qint64 length = 0;
    std::shared_ptr<QByteArray> target; // the caller's buffer, if any
    qint64 offset = 0;
    QByteArray bytes; // the result, unless it lands in target
    qint64 done = 0;
    qint64 scanFrom = 0;
    double timeout = 0;
    int tag = 0;
    double elapsed = 0;
    bool started = false;
};

// One queued write; it completes only when done, counted from bytesWritten, reaches the data's
// size, not when all of it is handed.
struct WriteOp
{
    QByteArray data;
    qint64 handed = 0; // given to the socket's buffer
    qint64 done = 0;   // taken by the network
    double timeout = 0;
    int tag = 0;
    double elapsed = 0;
    bool started = false;
};

} // namespace

// Shared ownership lets posted tasks keep the Core alive after the AsyncSocket that made it is
// gone.
class AsyncSocket::Core : public std::enable_shared_from_this<AsyncSocket::Core>
{
public:
    Core(std::weak_ptr<AsyncSocketDelegate> delegate, SerialQueue &queue, Timing timing)
        : m_queue(queue)
        , m_timing(timing)
        , m_delegate(std::move(delegate))
    {
    }

    void post(std::function<void(Core &)> fn)
    {
        // The captured shared_from_this keeps Core alive until the task has run; the destructor's
        // posted shutdown relies on this.
        m_queue.async([core = shared_from_this(), fn = std::move(fn)] { fn(*core); });
    }

    void setDelegate(std::weak_ptr<AsyncSocketDelegate> delegate)
    {
        // Guarded because setDelegate runs on the caller's thread while the queue reads the
        // delegate.
        std::lock_guard lock(m_delegateMutex);
        m_delegate = std::move(delegate);
    }

    // Stops every report until the posted close has run.
    void requestClose() { m_closeRequested = true; }

    // Atomics, so these can be read from any thread; they may lag the queue.
    bool isConnected() const { return m_connected; }
    qintptr descriptor() const { return m_descriptor; }

    void doConnect(const QString &host, quint16 port, double timeout);
    void enqueueRead(ReadOp op);
    void enqueueWrite(WriteOp op);
    void doDisconnect();
    void shutdown();

private:
    enum class State { Idle, Connecting, Connected };

    std::shared_ptr<AsyncSocketDelegate> delegate()
    {
        std::lock_guard lock(m_delegateMutex);
        // Locked anew for each report, so a delegate that has been destroyed simply stops
        // receiving reports.
        return m_delegate.lock();
    }

    template<typename F>
    void notify(F &&fn)
    {
        // Checked before each report, so a disconnect or destruction requested on another thread
        // silences the rest.
        if (m_closeRequested)
            return;
        if (auto d = delegate())
            fn(*d);
    }


    void ensureTimers();
    void onConnected();
    void onReadyRead();
    void onBytesWritten(qint64 count);
    void onError(QAbstractSocket::SocketError error);
    void onRemoteClosed();
    void finishRemoteClose();
    void onConnectTimeout();
    void onReadTimeout();
    void onWriteTimeout();

    void processReads();
    bool startRead(ReadOp &op);
    bool fill(ReadOp &op);
    QByteArray takeResult(ReadOp &op);
    void pullSocketIntoAhead();
    void compactAhead();
    void processWrites();

    void closeWithError(SocketError::Code code, const QString &otherText = {});
    void teardown(const std::optional<SocketError> &error, bool report);

    SerialQueue &m_queue;
    const Timing m_timing;

    std::mutex m_delegateMutex;
    std::weak_ptr<AsyncSocketDelegate> m_delegate;

    std::atomic<bool> m_closeRequested{false};
    std::atomic<bool> m_connected{false};
    std::atomic<qintptr> m_descriptor{-1};

    // Everything below is touched on the queue only.
    State m_state = State::Idle;
    QString m_host;
    quint16 m_port = 0;
    QPointer<QTcpSocket> m_socket;
    QPointer<QTimer> m_connectTimer;
    QPointer<QTimer> m_readTimer;
    QPointer<QTimer> m_writeTimer;
    double m_readPeriod = 0;
    double m_writePeriod = 0;

    std::deque<ReadOp> m_reads;
    std::deque<WriteOp> m_writes;
    QByteArray m_ahead;
    qint64 m_aheadPos = 0;
    bool m_remoteClosed = false;
    bool m_inWrites = false;
    quint64 m_completedReads = 0;
};

// Created once per Core and kept across connections; the presence of the connect timer stands for
// all three.
void AsyncSocket::Core::ensureTimers()
{
    if (m_connectTimer)
        return;
    QObject *context = m_queue.context();
    auto make = [context](auto slot) {
        // Parented to the queue's context object so the timers fire on the queue's thread.
        auto timer = new QTimer(context);
        timer->setSingleShot(true);
        // The timer is the connection's context, so deleting the timer in shutdown also drops its
        // slot.
        QObject::connect(timer, &QTimer::timeout, timer, slot);
        return timer;
    };
    m_connectTimer = make([this] { onConnectTimeout(); });
    m_readTimer = make([this] { onReadTimeout(); });
    m_writeTimer = make([this] { onWriteTimeout(); });
}

void AsyncSocket::Core::doConnect(const QString &host, quint16 port, double timeout)
{
    // A new connect while connected or connecting ends the old connection first and reports its
    // disconnect.
    if (m_state != State::Idle)
        teardown(std::nullopt, true);
    ensureTimers();
    m_host = host;
    m_port = port;
    m_state = State::Connecting;

    // Each handler is connected with the socket as context, so once teardown disconnects and
    // deletes it, no handler reaches this Core.
    auto socket = new QTcpSocket(m_queue.context());
    m_socket = socket;
    QObject::connect(socket, &QTcpSocket::connected, socket, [this] { onConnected(); });
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this] { onReadyRead(); });
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this](qint64 n) { onBytesWritten(n); });
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket,
                     [this](QAbstractSocket::SocketError e) { onError(e); });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [this] { onRemoteClosed(); });

    // A timeout of zero or less sets no connect timer.
    if (timeout > 0)
        m_connectTimer->start(m_timing.timeoutMs(timeout));
    socket->connectToHost(host, port);
}

void AsyncSocket::Core::enqueueRead(ReadOp op)
{
    // Only Idle drops the read; while Connecting it queues and starts when onConnected calls
    // processReads.
    if (m_state == State::Idle) {
        qCDebug(lcSocket) << "read dropped, not connected; tag" << op.tag;
        return;
    }
    m_reads.push_back(std::move(op));
    processReads();
}

void AsyncSocket::Core::enqueueWrite(WriteOp op)
{
    if (m_state == State::Idle) {
        qCDebug(lcSocket) << "write dropped, not connected; tag" << op.tag;
        return;
    }
    m_writes.push_back(std::move(op));
    processWrites();
}

void AsyncSocket::Core::doDisconnect()
{
    // disconnect() set the flag to silence reports at once; clearing it here lets teardown report
    // socketDidDisconnect without an error and lets a later connection report again.
    m_closeRequested = false;
    teardown(std::nullopt, true);
}

void AsyncSocket::Core::shutdown()
{
    // Reports nothing, since the destructor has already cleared the delegate; the socket itself
    // goes through teardown's deleteLater.
    teardown(std::nullopt, false);
    delete m_connectTimer;
    delete m_readTimer;
    delete m_writeTimer;
}

void AsyncSocket::Core::onConnected()
{
    if (m_closeRequested || m_state != State::Connecting)
        return;
    m_connectTimer->stop();
    m_state = State::Connected;
    // Published as atomics for isConnected and nativeDescriptor on other threads.
    m_descriptor = m_socket->socketDescriptor();
    m_connected = true;
    notify([&](AsyncSocketDelegate &d) { d.socketDidConnect(m_host, m_port); });
    // Reads and writes queued while connecting start now.
    processReads();
    processWrites();
}

void AsyncSocket::Core::onReadyRead()
{
    if (m_closeRequested)
        return;
    processReads();
}

void AsyncSocket::Core::onBytesWritten(qint64 count)
{
    if (m_closeRequested || m_writes.empty())
        return;
    WriteOp &op = m_writes.front();
    // Clamped to what this op handed, so done never passes the bytes it gave the socket.
    op.done = std::min(op.done + count, op.handed);
    // The full write is reported as socketDidWrite by processWrites, not as a partial.
    if (op.done < op.data.size()) {
        const int tag = op.tag;
        notify([&](AsyncSocketDelegate &d) { d.socketDidWritePartial(count, tag); });
    }
    processWrites();
}

void AsyncSocket::Core::onError(QAbstractSocket::SocketError error)
{
    if (m_closeRequested || m_state == State::Idle)
        return;
    // Handled like the disconnected signal, so bytes already received can still complete reads.
    if (error == QAbstractSocket::RemoteHostClosedError) {
        onRemoteClosed();
        return;
    }
    // Once a remote close is under way, later errors are ignored and the close ends with
    // ClosedByRemote.
    if (m_remoteClosed)
        return;
    const QString systemText = m_socket ? m_socket->errorString() : QString();
    // Only while connecting do these errors get their own codes; everything else becomes Other
    // with the system's text.
    if (m_state == State::Connecting) {
        switch (error) {
        case QAbstractSocket::ConnectionRefusedError:
            closeWithError(SocketError::Code::ConnectionRefused);
            return;
        case QAbstractSocket::HostNotFoundError:
            closeWithError(SocketError::Code::HostNotFound);
            return;
        case QAbstractSocket::SocketTimeoutError:
            closeWithError(SocketError::Code::ConnectTimeout);
            return;
        default:
            break;
        }
    }
    closeWithError(SocketError::Code::Other, systemText);
}

// The peer closed its side. Reads that the bytes already received satisfy still
// complete (also reads the delegate asks for in response); then the connection
// ends with an error.
void AsyncSocket::Core::onRemoteClosed()
{
    if (m_closeRequested || m_remoteClosed || m_state == State::Idle)
        return;
    // A close before the connection was made ends it at once; there is nothing buffered to
    // deliver.
    if (m_state == State::Connecting) {
        closeWithError(SocketError::Code::ClosedByRemote);
        return;
    }
    // Pulled before the flag is set, because once m_remoteClosed is true neither this nor fill
    // reads the socket again.
    pullSocketIntoAhead();
    m_remoteClosed = true;
    processReads();
    // Posted, not run inline, so reads the delegate posts while handling the reads above are
    // queued ahead of it.
    post([](Core &c) { c.finishRemoteClose(); });
}

void AsyncSocket::Core::finishRemoteClose()
{
    if (m_closeRequested || !m_remoteClosed || m_state != State::Connected)
        return;
    // Compared after the pass to see whether any read completed in it.
    const quint64 before = m_completedReads;
    processReads();
    if (m_state != State::Connected)
        return;
    // The loop ends only after a pass completes no read; then the close is reported.
    if (m_completedReads != before) {
        // The delegate may have asked for more reads that buffered bytes answer.
        post([](Core &c) { c.finishRemoteClose(); });
        return;
    }
    closeWithError(SocketError::Code::ClosedByRemote);
}

void AsyncSocket::Core::onConnectTimeout()
{
    if (m_closeRequested || m_state != State::Connecting)
        return;
    closeWithError(SocketError::Code::ConnectTimeout);
}

void AsyncSocket::Core::onReadTimeout()
{
    if (m_closeRequested || m_state != State::Connected || m_reads.empty())
        return;
    ReadOp &op = m_reads.front();
    // elapsed adds the period that just ran: a 30-second timeout extended twice by 10 reports 30,
    // then 40, then 50.
    op.elapsed += m_readPeriod;
    const int tag = op.tag;
    const double elapsed = op.elapsed;
    const qint64 done = op.done;
    double extension = 0;
    notify([&](AsyncSocketDelegate &d) { extension = d.socketShouldTimeoutRead(tag, elapsed, done); });
    // The delegate may have called disconnect from within the report; then nothing more is done
    // here.
    if (m_closeRequested)
        return;
    // A positive answer restarts the timer for that many seconds; zero or less closes with
    // ReadTimeout.
    if (extension > 0) {
        m_readPeriod = extension;
        m_readTimer->start(m_timing.timeoutMs(extension));
        return;
    }
    closeWithError(SocketError::Code::ReadTimeout);
}

void AsyncSocket::Core::onWriteTimeout()
{
    if (m_closeRequested || m_state != State::Connected || m_writes.empty())
        return;
    WriteOp &op = m_writes.front();
    op.elapsed += m_writePeriod;
    const int tag = op.tag;
    const double elapsed = op.elapsed;
    const qint64 done = op.done;
    double extension = 0;
    notify([&](AsyncSocketDelegate &d) { extension = d.socketShouldTimeoutWrite(tag, elapsed, done); });
    if (m_closeRequested)
        return;
    // Same rule as for reads: a positive extension restarts the timer, otherwise WriteTimeout.
    if (extension > 0) {
        m_writePeriod = extension;
        m_writeTimer->start(m_timing.timeoutMs(extension));
        return;
    }
    closeWithError(SocketError::Code::WriteTimeout);
}

void AsyncSocket::Core::processReads()
{
    // Only the front read runs; after a completion the loop goes on, since buffered bytes may
    // already answer the next.
    while (!m_reads.empty() && m_state == State::Connected && !m_closeRequested) {
        ReadOp &op = m_reads.front();
        if (!op.started && !startRead(op))
            return;
        const qint64 before = op.done;
        const bool complete = fill(op);
        // fill may have closed the connection (maximum length exceeded), which cleared m_reads and
        // left op dangling.
        if (m_state != State::Connected)
            return;
        const int tag = op.tag;
        if (complete) {
            QByteArray data = takeResult(op);
            m_reads.pop_front();
            // One timer serves all reads; the next read's startRead restarts it with its own
            // timeout.
            m_readTimer->stop();
            ++m_completedReads;
            notify([&](AsyncSocketDelegate &d) { d.socketDidRead(data, tag); });
            continue;
        }
        // Partial progress is reported only when done grew in this pass.
        if (op.done > before) {
            const qint64 arrived = op.done - before;
            notify([&](AsyncSocketDelegate &d) { d.socketDidReadPartial(arrived, tag); });
        }
        return;
    }
}

bool AsyncSocket::Core::startRead(ReadOp &op)
{
    op.started = true;
    // The delimiter search starts at the unread front of the read-ahead buffer.
    op.scanFrom = m_aheadPos;
    if (op.target) {
        // The offset must lie within the caller's buffer; it is cut back to offset so the read
        // lands right after, e.g. offset 10 in a 100-byte buffer keeps the first 10 bytes.
        if (op.offset < 0 || op.offset > op.target->size()) {
            closeWithError(SocketError::Code::InvalidReadBuffer);
            return false;
        }
        op.target->truncate(op.offset);
        // The reserve is capped at kMaxReserve so a huge declared length does not allocate all of
        // it up front.
        op.target->reserve(op.offset + std::min(op.length, kMaxReserve));
    } else if (op.kind == ReadOp::Kind::Length) {
        op.bytes.reserve(std::min(op.length, kMaxReserve));
    }
    // m_readPeriod records what the running timer was started with, so onReadTimeout can add it to
    // elapsed.
    m_readPeriod = op.timeout;
    if (op.timeout > 0)
        m_readTimer->start(m_timing.timeoutMs(op.timeout));
    return true;
}

bool AsyncSocket::Core::fill(ReadOp &op)
{
    switch (op.kind) {
    case ReadOp::Kind::Length: {
        // Buffered bytes are taken first to keep their order; the rest is read from the socket
        // straight into the destination.
        QByteArray &dst = op.target ? *op.target : op.bytes;
        const qint64 base = op.target ? op.offset : 0;
        qint64 need = op.length - op.done;
        const qint64 fromAhead = std::min(need, qint64(m_ahead.size()) - m_aheadPos);
        if (fromAhead > 0) {
            dst.resize(base + op.done);
            dst.append(m_ahead.constData() + m_aheadPos, fromAhead);
            m_aheadPos += fromAhead;
            op.done += fromAhead;
            need -= fromAhead;
            compactAhead();
        }
        // After a remote close only the read-ahead buffer is used, since onRemoteClosed pulled
        // everything into it.
        if (need > 0 && !m_remoteClosed && m_socket) {
            const qint64 n = std::min(need, m_socket->bytesAvailable());
            if (n > 0) {
                const qint64 at = base + op.done;
                dst.resize(at + n);
                // A failed read returns -1, counted as 0, and the destination is shrunk back to
                // what actually arrived.
                const qint64 got = std::max<qint64>(m_socket->read(dst.data() + at, n), 0);
                dst.resize(at + got);
                op.done += got;
            }
        }
        return op.done == op.length;
    }
    case ReadOp::Kind::Delimiter: {
        pullSocketIntoAhead();
        // Resumes where the last scan stopped rather than rescanning bytes already searched.
        const qint64 from = std::max(op.scanFrom, m_aheadPos);
        const qint64 found = m_ahead.indexOf(op.delimiter, from);
        if (found >= 0) {
            // The length includes the delimiter: with "ab\r\nc" buffered at position 0 and
            // delimiter "\r\n" found at 2, length is 4, the result is "ab\r\n" and the position
            // moves to 4.
            const qint64 length = found + op.delimiter.size() - m_aheadPos;
            // A maxLength of 0 or less means no limit.
            if (op.maxLength > 0 && length > op.maxLength) {
                closeWithError(SocketError::Code::ReadMaxLengthExceeded);
                return false;
            }
            op.bytes = m_ahead.mid(m_aheadPos, length);
            m_aheadPos += length;
            op.done = length;
            compactAhead();
            return true;
        }
        const qint64 held = m_ahead.size() - m_aheadPos;
        // Without a delimiter yet, once the held bytes pass maxLength no match can fit any more.
        if (op.maxLength > 0 && held > op.maxLength) {
            closeWithError(SocketError::Code::ReadMaxLengthExceeded);
            return false;
        }
        // Steps back delimiter.size()-1 bytes so a delimiter split across arrivals is still found,
        // e.g. a trailing "\r" is rescanned when "\n" arrives.
        op.scanFrom = std::max(m_aheadPos, qint64(m_ahead.size()) - (op.delimiter.size() - 1));
        // done counts the held bytes, for partial reports and the timeout callback.
        op.done = held;
        return false;
    }
    case ReadOp::Kind::Available:
        pullSocketIntoAhead();
        // Completes only with at least one byte; with none it waits.
        if (m_ahead.size() > m_aheadPos) {
            op.bytes = m_ahead.mid(m_aheadPos);
            op.done = op.bytes.size();
            m_aheadPos = m_ahead.size();
            compactAhead();
            return true;
        }
        return false;
    }
    return false;
}

QByteArray AsyncSocket::Core::takeResult(ReadOp &op)
{
    if (op.target)
        return *op.target; // shared: a bundle of many megabytes is not copied
    return std::move(op.bytes);
}

void AsyncSocket::Core::pullSocketIntoAhead()
{
    // Skipped after a remote close, which already pulled every byte.
    if (!m_remoteClosed && m_socket && m_socket->bytesAvailable() > 0)
        m_ahead.append(m_socket->readAll());
}

void AsyncSocket::Core::compactAhead()
{
    // Fully consumed frees the buffer; otherwise the front is removed only past the threshold and
    // past half the buffer, e.g. position 70,000 of 120,000 compacts but 70,000 of 150,000 does
    // not.
    if (m_aheadPos == m_ahead.size()) {
        m_ahead.clear();
        m_aheadPos = 0;
    } else if (m_aheadPos > kCompactThreshold && m_aheadPos * 2 > m_ahead.size()) {
        m_ahead.remove(0, m_aheadPos);
        m_aheadPos = 0;
    }
}

void AsyncSocket::Core::processWrites()
{
    // Keeps a nested call, e.g. from a handler reached during the loop, from interleaving with the
    // running pass.
    if (m_inWrites)
        return;
    m_inWrites = true;
    while (!m_writes.empty() && m_state == State::Connected && !m_remoteClosed && !m_closeRequested) {
        WriteOp &op = m_writes.front();
        if (!op.started) {
            op.started = true;
            m_writePeriod = op.timeout;
            if (op.timeout > 0)
                m_writeTimer->start(m_timing.timeoutMs(op.timeout));
        }
        while (op.handed < op.data.size()) {
            // The window counts what the socket still holds: with 200 KiB waiting in it, 56 KiB
            // more is handed.
            const qint64 room = kWriteWindow - m_socket->bytesToWrite();
            if (room <= 0)
                break;
            const qint64 n = std::min(room, qint64(op.data.size()) - op.handed);
            const qint64 written = m_socket->write(op.data.constData() + op.handed, n);
            if (written <= 0)
                break; // the socket reports its error through errorOccurred
            op.handed += written;
        }
        // The op stays at the front until the network has taken all of it; onBytesWritten comes
        // back here to hand more and to finish it.
        if (op.done < op.data.size())
            break;
        const int tag = op.tag;
        m_writes.pop_front();
        m_writeTimer->stop();
        notify([&](AsyncSocketDelegate &d) { d.socketDidWrite(tag); });
    }
    m_inWrites = false;
}

void AsyncSocket::Core::closeWithError(SocketError::Code code, const QString &otherText)
{
    const SocketError error = SocketError::make(code, otherText);
    qCInfo(lcSocket).noquote() << "closing:" << error.text;
    teardown(error, true);
}

void AsyncSocket::Core::teardown(const std::optional<SocketError> &error, bool report)
{
    // Timers are only stopped, and are reused by the next connection.
    for (QTimer *timer : {m_connectTimer.data(), m_readTimer.data(), m_writeTimer.data()})
        if (timer)
            timer->stop();
    m_reads.clear();
    m_writes.clear();
    m_ahead.clear();
    m_aheadPos = 0;
    // Reset so a later connection starts without the old remote close.
    m_remoteClosed = false;
    if (m_socket) {
        QTcpSocket *socket = m_socket;
        m_socket = nullptr;
        // Dropping every connection first keeps abort's own signals from reaching the handlers;
        // deleteLater because this may run inside one of the socket's signals.
        socket->disconnect();
        socket->abort();
        socket->deleteLater();
    }
    // Reported only when a connection or attempt existed, so disconnecting twice reports once.
    const bool wasActive = m_state != State::Idle;
    m_state = State::Idle;
    m_connected = false;
    m_descriptor = -1;
    if (report && wasActive)
        notify([&](AsyncSocketDelegate &d) { d.socketDidDisconnect(error); });
}

// ---- the public face: every call is posted to the queue ----

AsyncSocket::AsyncSocket(std::weak_ptr<AsyncSocketDelegate> delegate, SerialQueue &queue, Timing timing)
    : m_core(std::make_shared<Core>(std::move(delegate), queue, timing))
{
}

AsyncSocket::~AsyncSocket()
{
    // The delegate is cleared and reports stopped at once, so nothing is reported after
    // destruction; the Core lives on until its posted shutdown runs.
    m_core->setDelegate({});
    m_core->requestClose();
    m_core->post([](Core &c) { c.shutdown(); });
}

void AsyncSocket::setDelegate(std::weak_ptr<AsyncSocketDelegate> delegate)
{
    m_core->setDelegate(std::move(delegate));
}

bool AsyncSocket::connectToHost(const QString &host, quint16 port, double timeoutSeconds)
{
    // Rejected on the caller's thread; false means nothing was posted and the delegate hears
    // nothing.
    if (host.trimmed().isEmpty() || port == 0)
        return false;
    m_core->post([host, port, timeoutSeconds](Core &c) { c.doConnect(host, port, timeoutSeconds); });
    return true;
}

void AsyncSocket::write(const QByteArray &data, double timeoutSeconds, int tag)
{
    WriteOp op;
    op.data = data;
    op.timeout = timeoutSeconds;
    op.tag = tag;
    m_core->post([op = std::move(op)](Core &c) mutable { c.enqueueWrite(std::move(op)); });
}

void AsyncSocket::readToDelimiter(const QByteArray &delimiter, double timeoutSeconds, int tag, qint64 maxLength)
{
    ReadOp op;
    // An empty delimiter turns the read into one for whatever bytes are available.
    op.kind = delimiter.isEmpty() ? ReadOp::Kind::Available : ReadOp::Kind::Delimiter;
    op.delimiter = delimiter;
    op.maxLength = maxLength;
    op.timeout = timeoutSeconds;
    op.tag = tag;
    m_core->post([op = std::move(op)](Core &c) mutable { c.enqueueRead(std::move(op)); });
}

void AsyncSocket::readToLength(qint64 length, double timeoutSeconds, int tag)
{
    readToLength(length, timeoutSeconds, tag, nullptr, 0);
}

void AsyncSocket::readToLength(qint64 length, double timeoutSeconds, int tag, std::shared_ptr<QByteArray> buffer,
                               qint64 offset)
{
    ReadOp op;
    op.kind = ReadOp::Kind::Length;
    // A negative length becomes 0, and a read of 0 bytes completes at once with nothing.
    op.length = std::max<qint64>(length, 0);
    op.target = std::move(buffer);
    op.offset = offset;
    op.timeout = timeoutSeconds;
    op.tag = tag;
    m_core->post([op = std::move(op)](Core &c) mutable { c.enqueueRead(std::move(op)); });
}

void AsyncSocket::readAvailable(double timeoutSeconds, int tag)
{
    ReadOp op;
    op.kind = ReadOp::Kind::Available;
    op.timeout = timeoutSeconds;
    op.tag = tag;
    m_core->post([op = std::move(op)](Core &c) mutable { c.enqueueRead(std::move(op)); });
}

void AsyncSocket::disconnect()
{
    // Set before posting so reports stop at once, also for tasks already queued ahead of the
    // close.
    m_core->requestClose();
    m_core->post([](Core &c) { c.doDisconnect(); });
}

bool AsyncSocket::isConnected() const
{
    return m_core->isConnected();
}

qintptr AsyncSocket::nativeDescriptor() const
{
    return m_core->descriptor();
}
