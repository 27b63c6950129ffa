/*
 * Exercises an asynchronous TCP client whose delegate reports come on a serial queue, against a
 * loopback QTcpServer the test drives. Recorder logs each report as an Event under a mutex,
 * stamped with whether it ran on that queue, and passes reads, partial reads and timeout queries
 * to hooks a test sets. Fixture builds the queue, recorder and socket in that order and listens;
 * connect() waits for both the accepted peer and the Connect report. Each test then queues reads
 * or writes, feeds or withholds bytes from the peer, and waits on recorder counts before checking
 * data, timeouts and disconnect errors.
 */
#include "platform/AsyncSocket.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

// count holds a partial length or, for timeout queries, the bytes done so far; elapsed comes only
// from timeout queries and error only from Disconnect.
struct Event
{
    enum Kind { Connect, Read, ReadPartial, Write, WritePartial, ReadTimeout, WriteTimeout, Disconnect };

    Kind kind;
    int tag = 0;
    QByteArray data;
    qint64 count = 0;
    double elapsed = 0;
    std::optional<SocketError> error;
    bool onQueue = false;

    static Event make(Kind kind, int tag = 0, const QByteArray &data = {}, qint64 count = 0, double elapsed = 0)
    {
        Event e;
        e.kind = kind;
        e.tag = tag;
        e.data = data;
        e.count = count;
        e.elapsed = elapsed;
        return e;
    }
};

// Records every report; answers timeout queries and reacts to reads through
// hooks the test sets before connecting.
class Recorder : public AsyncSocketDelegate
{
public:
    explicit Recorder(SerialQueue &queue)
        : m_queue(queue)
    {
    }

    // The return is the extra time to grant. With no hook the answer is 0, and the tests expect 0
    // to close the socket with a timeout error.
    std::function<double(int tag, double elapsed, qint64 done)> readTimeoutAnswer;
    std::function<double(int tag, double elapsed, qint64 done)> writeTimeoutAnswer;
    // Hooks run inside the callback on the socket's queue, after the event is logged, so they may
    // queue further calls on the socket.
    std::function<void(const QByteArray &data, int tag)> onRead;
    std::function<void(qint64 count, int tag)> onReadPartial;

    void socketDidConnect(const QString &, quint16) override { add(Event::make(Event::Connect)); }
    void socketDidRead(const QByteArray &data, int tag) override
    {
        add(Event::make(Event::Read, tag, data));
        if (onRead)
            onRead(data, tag);
    }
    void socketDidReadPartial(qint64 length, int tag) override
    {
        add(Event::make(Event::ReadPartial, tag, {}, length));
        if (onReadPartial)
            onReadPartial(length, tag);
    }
    void socketDidWrite(int tag) override { add(Event::make(Event::Write, tag)); }
    void socketDidWritePartial(qint64 length, int tag) override { add(Event::make(Event::WritePartial, tag, {}, length)); }
    double socketShouldTimeoutRead(int tag, double elapsed, qint64 done) override
    {
        add(Event::make(Event::ReadTimeout, tag, {}, done, elapsed));
        return readTimeoutAnswer ? readTimeoutAnswer(tag, elapsed, done) : 0;
    }
    double socketShouldTimeoutWrite(int tag, double elapsed, qint64 done) override
    {
        add(Event::make(Event::WriteTimeout, tag, {}, done, elapsed));
        return writeTimeoutAnswer ? writeTimeoutAnswer(tag, elapsed, done) : 0;
    }
    void socketDidDisconnect(const std::optional<SocketError> &error) override
    {
        Event e = Event::make(Event::Disconnect);
        e.error = error;
        add(e);
    }

    // Copies matching events under the lock, since the queue may append while the test thread
    // reads; count() and reads() build on it.
    std::vector<Event> events(Event::Kind kind) const
    {
        std::lock_guard lock(m_mutex);
        std::vector<Event> out;
        for (const auto &e : m_events)
            if (e.kind == kind)
                out.push_back(e);
        return out;
    }
    int count(Event::Kind kind) const { return int(events(kind).size()); }
    bool allOnQueue() const
    {
        std::lock_guard lock(m_mutex);
        return std::all_of(m_events.begin(), m_events.end(), [](const Event &e) { return e.onQueue; });
    }
    QList<QByteArray> reads() const
    {
        QList<QByteArray> out;
        for (const auto &e : events(Event::Read))
            out << e.data;
        return out;
    }

private:
    // Stamps the event with whether the current thread is the socket's queue, then appends under
    // the mutex that events() also takes.
    void add(Event e)
    {
        e.onQueue = m_queue.isCurrent();
        std::lock_guard lock(m_mutex);
        m_events.push_back(std::move(e));
    }

    // Held by reference, so the queue must outlive the recorder; Fixture declares the queue first.
    SerialQueue &m_queue;
    mutable std::mutex m_mutex;
    std::vector<Event> m_events;
};

// One socket on its own queue against a loopback server driven by the test.
struct Fixture
{
    // Members initialise in declaration order, so the queue exists before the recorder that refers
    // to it; one scale serves both Timing values.
    explicit Fixture(double timingScale = 1.0)
        : queue(QStringLiteral("com.test.asyncsocket"))
        , recorder(std::make_shared<Recorder>(queue))
        , socket(std::make_unique<AsyncSocket>(recorder, queue, Timing{timingScale, timingScale}))
    {
        server.listen(QHostAddress::LocalHost);
    }

    // Destroys the socket ahead of the server, which, as the last declared member, would otherwise
    // go first.
    ~Fixture() { socket.reset(); }

    // Connects and returns the server's side of the connection.
    QTcpSocket *connect()
    {
        // The Connect report is polled for up to 500 × 10 ms, and the peer is returned only when
        // exactly one arrived.
        if (!socket->connectToHost(QStringLiteral("127.0.0.1"), server.serverPort(), 5))
            return nullptr;
        if (!server.waitForNewConnection(5000))
            return nullptr;
        QTcpSocket *peer = server.nextPendingConnection();
        for (int i = 0; i < 500 && recorder->count(Event::Connect) == 0; ++i)
            QTest::qWait(10);
        return recorder->count(Event::Connect) == 1 ? peer : nullptr;
    }

    // Writes each piece in its own segment: the next goes only once the
    // client has reported the previous one (or after a second at most).
    void sendInSegments(QTcpSocket *peer, const QList<QByteArray> &pieces)
    {
        for (const auto &piece : pieces) {
            // Partial and complete reads both count, because a piece that finishes a read yields
            // Read, not ReadPartial. The wait's result is ignored, so a piece that completes
            // nothing is followed by the next one once the wait runs out.
            const int before = recorder->count(Event::ReadPartial) + recorder->count(Event::Read);
            peer->write(piece);
            peer->flush();
            (void)QTest::qWaitFor(
                [&] { return recorder->count(Event::ReadPartial) + recorder->count(Event::Read) > before; }, 30000);
        }
    }

    SerialQueue queue;
    std::shared_ptr<Recorder> recorder;
    std::unique_ptr<AsyncSocket> socket;
    QTcpServer server;
};

} // namespace

class AsyncSocketTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The same stream three ways: whole; with the blank-line delimiter spread over four segments
    // and the body split; and one byte per segment.
    void framingKeepsReadAhead_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::newRow("one segment") << QList<QByteArray>{"HEAD 5\r\n\r\nhellotail\r\nEXTRA"};
        QTest::newRow("delimiter split over segments")
            << QList<QByteArray>{"HEAD 5\r", "\n", "\r", "\nhel", "lo", "tail\r", "\nEXTRA"};
        QTest::newRow("byte by byte") << [] {
            QList<QByteArray> bytes;
            for (char c : QByteArray("HEAD 5\r\n\r\nhellotail\r\nEXTRA"))
                bytes << QByteArray(1, c);
            return bytes;
        }();
    }

    // A header, a sized body and a line, asked for before any byte arrives:
    // each read takes exactly its own bytes, whatever the segmenting, and what
    // lies beyond waits for the next read.
    void framingKeepsReadAhead()
    {
        QFETCH(QList<QByteArray>, pieces);
        Fixture f;
        QTcpSocket *peer = f.connect();
        QVERIFY(peer);
        // All three reads are queued before any data, each with timeout 5: up to and including the
        // blank line (tag 1), exactly 5 bytes (tag 2), and up to \r\n (tag 3). The delimiters stay
        // in the data.
        f.socket->readToDelimiter("\r\n\r\n", 5, 1);
        f.socket->readToLength(5, 5, 2);
        f.socket->readToDelimiter("\r\n", 5, 3);
        f.sendInSegments(peer, pieces);
        QTRY_COMPARE_WITH_TIMEOUT(f.recorder->count(Event::Read), 3, 30000);
        QCOMPARE(f.recorder->reads(), (QList<QByteArray>{"HEAD 5\r\n\r\n", "hello", "tail\r\n"}));

        // "EXTRA" arrived with no read pending, so it must still be buffered for this read.
        f.socket->readAvailable(5, 4);
        QTRY_COMPARE_WITH_TIMEOUT(f.recorder->count(Event::Read), 4, 30000);
        QCOMPARE(f.recorder->reads().last(), QByteArray("EXTRA"));
        if (pieces.size() > 1)
            QVERIFY(f.recorder->count(Event::ReadPartial) > 0);
        QVERIFY(f.recorder->allOnQueue());
    }

    // The caller's buffer keeps what lies before the offset and grows with
    // every piece, so a stalled transfer can be saved from it at any moment.
    void callerBufferGrowsAsBytesArrive()
    {
        Fixture f;
        QTcpSocket *peer = f.connect();
        QVERIFY(peer);
        // Offset 5 keeps "SAVED" and drops "-and-stale"; the 10 requested bytes are appended after
        // it.
        auto buffer = std::make_shared<QByteArray>("SAVED-and-stale");
        std::mutex mutex;
        QList<qint64> sizesSeen;
        // After "0123" the buffer holds 5 + 4 = 9 bytes. The second piece completes the read, so
        // no further partial report comes.
        f.recorder->onReadPartial = [&](qint64, int) {
            std::lock_guard lock(mutex);
            sizesSeen << buffer->size();
        };
        f.socket->readToLength(10, 5, 17, buffer, 5);
        f.sendInSegments(peer, {"0123", "456789NEXT"});
        QTRY_COMPARE_WITH_TIMEOUT(f.recorder->count(Event::Read), 1, 30000);
        // The read reports the whole buffer, kept prefix included, as 15 bytes; "NEXT" lies beyond
        // the 10 requested and waits for the next read.
        QCOMPARE(f.recorder->reads().first(), QByteArray("SAVED0123456789"));
        // Compared inside queue.sync, so the check runs on the queue that writes into the buffer.
        f.queue.sync([&] { QCOMPARE(*buffer, QByteArray("SAVED0123456789")); });
        {
            std::lock_guard lock(mutex);
            QCOMPARE(sizesSeen, QList<qint64>{9});
        }
        f.socket->readAvailable(5, 2);
        QTRY_COMPARE_WITH_TIMEOUT(f.recorder->count(Event::Read), 2, 30000);
        QCOMPARE(f.recorder->reads().last(), QByteArray("NEXT"));
    }

    void bufferOffsetBeyondItsEndIsRefused()
    {
        Fixture f;
        QVERIFY(f.connect());
        auto buffer = std::make_shared<QByteArray>("abc");
        // Offset 4 lies past the end of the 3-byte buffer: the socket closes with
        // InvalidReadBuffer and leaves the buffer as it was.
        f.socket->readToLength(4, 5, 17, buffer, 4);
        QTRY_COMPARE_WITH_TIMEOUT(f.recorder->count(Event::Disconnect), 1, 30000);
        const auto error = f.recorder->events(Event::Disconnect).front().error;
        QVERIFY(error);
        QCOMPARE(error->code, SocketError::Code::InvalidReadBuffer);
        f.queue.sync([&] { QCOMPARE(*buffer, QByteArray("abc")); });
    }

    // Timeouts run on scaled time: a 1 s timeout with two 2 s extensions
    // reports 1, 3 and 5 granted seconds, then closes with the fixed text.
    void readTimeoutAsksForExtensions()
    {
        Fixture f(0.01);
        QVERIFY(f.connect());
        // Grants 2 more while elapsed is under 5: queried at 1 it extends to 3, queried at 3 to 5,
        // and at 5 it returns 0, so the read closes.
        f.recorder->readTimeoutAnswer = [](int, double elapsed, qint64) { return elapsed < 5 ? 2.0 : 0.0; };
        f.socket->readToDelimiter("\r\n", 1, 11);
        QTRY_COMPARE_WITH_TIMEOUT(f.recorder->count(Event::Disconnect), 1, 30000);
        QList<double> elapsed;
        for (const auto &e : f.recorder->events(Event::ReadTimeout)) {
            QCOMPARE(e.tag, 11);
            elapsed << e.elapsed;
        }
        QCOMPARE(elapsed, (QList<double>{1, 3, 5}));
        const auto error = f.recorder->events(Event::Disconnect).front().error;
        QVERIFY(error);
        QCOMPARE(error->code, SocketError::Code::ReadTimeout);
        QCOMPARE(error->text, QStringLiteral("Read operation timed out"));
    }

    void extendedReadStillCompletes()
    {
        Fixture f(0.01);
        QTcpSocket *peer = f.connect();
        QVERIFY(peer);
        std::atomic<int> queries{0};
        // Every query grants 60 more, so the read stays pending. The peer writes only after the
        // first query, and the read still completes with no disconnect.
        f.recorder->readTimeoutAnswer = [&](int, double, qint64) {
            ++queries;
            return 60.0;
        };
        f.socket->readToDelimiter("\r\n", 1, 11);
        QTRY_VERIFY_WITH_TIMEOUT(queries.load() >= 1, 30000);
        peer->write("late\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(f.recorder->count(Event::Read), 1, 30000);
        QCOMPARE(f.recorder->reads().first(), QByteArray("late\r\n"));
        QCOMPARE(f.recorder->count(Event::Disconnect), 0);
    }

    // A peer that stops reading stalls a large write: progress is reported
    // while the kernel takes bytes, then the write times out.
    void writeTimesOutWhenPeerStopsReading()
    {
        Fixture f(0.01);
        QTcpSocket *peer = f.connect();
        QVERIFY(peer);
        // Qt then buffers at most one byte for the peer, which never reads it, so the kernel
        // buffers fill and the 48 MiB write stalls.
        peer->setReadBufferSize(1);
        std::atomic<qint64> lastDone{-1};
        // Extends while done has moved since the last query. lastDone starts at -1, so the first
        // query always extends and at least two queries occur.
        f.recorder->writeTimeoutAnswer = [&](int, double, qint64 done) {
            const qint64 previous = lastDone.exchange(done);
            return done != previous ? 20.0 : 0.0;
        };
        const QByteArray big(48 * 1024 * 1024, 'x');
        f.socket->write(big, 20, 13);
        QTRY_COMPARE_WITH_TIMEOUT(f.recorder->count(Event::Disconnect), 1, 30000);
        const auto error = f.recorder->events(Event::Disconnect).front().error;
        QVERIFY(error);
        QCOMPARE(error->code, SocketError::Code::WriteTimeout);
        // Timed out partway: there is no Write report, and the last query's done lies strictly
        // between 0 and the full size.
        QCOMPARE(f.recorder->count(Event::Write), 0);
        const auto timeouts = f.recorder->events(Event::WriteTimeout);
        QVERIFY(timeouts.size() >= 2);
        QVERIFY(timeouts.back().count > 0);
        QVERIFY(timeouts.back().count < big.size());
        QVERIFY(f.recorder->count(Event::WritePartial) > 0);
    }

    // The peer sends two lines and closes. The first read completes; the read
    // the delegate asks for in response is still answered from what arrived;
    // only then does the close report an error.
    void remoteCloseDrainsReceivedBytesFirst()
    {
        Fixture f;
        QTcpSocket *peer = f.connect();
        QVERIFY(peer);
        AsyncSocket *socket = f.socket.get();
        // Queued from inside the tag-1 report; it must be served from bytes already received,
        // although the peer has closed by then.
        f.recorder->onRead = [socket](const QByteArray &, int tag) {
            if (tag == 1)
                socket->readToDelimiter("\r\n", 5, 2);
        };
        f.socket->readToDelimiter("\r\n", 5, 1);
        f.queue.sync([] {}); // the read is pending before any byte arrives
        peer->write("one\r\ntwo\r\n");
        peer->flush();
        peer->disconnectFromHost();
        QTRY_COMPARE_WITH_TIMEOUT(f.recorder->count(Event::Disconnect), 1, 30000);
        QCOMPARE(f.recorder->reads(), (QList<QByteArray>{"one\r\n", "two\r\n"}));
        const auto error = f.recorder->events(Event::Disconnect).front().error;
        QVERIFY(error);
        QCOMPARE(error->text, QStringLiteral("Socket closed by remote peer"));
    }

    void remoteCloseAfterPartialRead()
    {
        Fixture f;
        QTcpSocket *peer = f.connect();
        QVERIFY(peer);
        // Asks for 10 bytes, but only 3 arrive before the close: one partial report of 3, no Read,
        // and ClosedByRemote, so the 3 bytes are never delivered as a read.
        f.socket->readToLength(10, 5, 17);
        f.sendInSegments(peer, {"abc"});
        QTRY_COMPARE_WITH_TIMEOUT(f.recorder->count(Event::ReadPartial), 1, 30000);
        peer->disconnectFromHost();
        QTRY_COMPARE_WITH_TIMEOUT(f.recorder->count(Event::Disconnect), 1, 30000);
        QCOMPARE(f.recorder->count(Event::Read), 0);
        QCOMPARE(f.recorder->events(Event::ReadPartial).front().count, qint64(3));
        QCOMPARE(f.recorder->events(Event::Disconnect).front().error->code, SocketError::Code::ClosedByRemote);
    }

    void refusedConnectionAndBadArguments()
    {
        Fixture f;
        const quint16 port = f.server.serverPort();
        f.server.close();
        // An empty host and port 0 are refused at once with false. A valid request to the closed
        // port returns true, and the refusal arrives later as a Disconnect.
        QVERIFY(!f.socket->connectToHost(QString(), port, 5));
        QVERIFY(!f.socket->connectToHost(QStringLiteral("127.0.0.1"), 0, 5));
        QVERIFY(f.socket->connectToHost(QStringLiteral("127.0.0.1"), port, 5));
        QTRY_COMPARE_WITH_TIMEOUT(f.recorder->count(Event::Disconnect), 1, 30000);
        const auto error = f.recorder->events(Event::Disconnect).front().error;
        QVERIFY(error);
        QCOMPARE(error->text, QStringLiteral("Connection refused"));
    }

    // Calls from two foreign threads at once: each thread's writes reach the
    // peer in its own order, and every report arrives on the socket's queue.
    void callsFromForeignThreadsKeepTheirOrder()
    {
        Fixture f;
        QTcpSocket *peer = f.connect();
        QVERIFY(peer);
        // Each thread queues 200 writes of its letter, an index and ';', with tags 1000+i or
        // 2000+i, and nothing orders the two threads.
        auto writer = [&](char letter, int firstTag) {
            for (int i = 0; i < 200; ++i)
                f.socket->write(QByteArray(1, letter) + QByteArray::number(i) + ';', 5, firstTag + i);
        };
        std::thread a(writer, 'a', 1000);
        std::thread b(writer, 'b', 2000);
        a.join();
        b.join();
        QTRY_COMPARE_WITH_TIMEOUT(f.recorder->count(Event::Write), 400, 30000);
        QByteArray received;
        QTRY_VERIFY_WITH_TIMEOUT((received += peer->readAll()).count(';') == 400, 30000);
        for (char letter : {'a', 'b'}) {
            int expected = 0;
            // The two letters may interleave, but each letter's indexes must run 0 to 199 in
            // order; the empty item after the last ';' starts with neither letter.
            for (const QByteArray &item : received.split(';')) {
                if (item.startsWith(letter)) {
                    QCOMPARE(item.mid(1).toInt(), expected);
                    ++expected;
                }
            }
            QCOMPARE(expected, 200);
        }
        QVERIFY(f.recorder->allOnQueue());
    }

    void disconnectReportsNoError()
    {
        Fixture f;
        QVERIFY(f.connect());
        QVERIFY(f.socket->isConnected());
        // A pending read does not turn a disconnect that the caller asked for into an error.
        f.socket->readToDelimiter("\r\n", 5, 20);
        f.socket->disconnect();
        QTRY_COMPARE_WITH_TIMEOUT(f.recorder->count(Event::Disconnect), 1, 30000);
        QVERIFY(!f.recorder->events(Event::Disconnect).front().error);
        QVERIFY(!f.socket->isConnected());
        QCOMPARE(f.socket->nativeDescriptor(), qintptr(-1));
    }

    // A delegate that is gone gets nothing, also for bytes already on their way.
    void goneDelegateGetsNoReports()
    {
        struct Counting : AsyncSocketDelegate
        {
            explicit Counting(std::atomic<int> &calls)
                : calls(calls)
            {
            }
            void socketDidConnect(const QString &, quint16) override { ++calls; }
            void socketDidRead(const QByteArray &, int) override { ++calls; }
            void socketDidReadPartial(qint64, int) override { ++calls; }
            void socketDidDisconnect(const std::optional<SocketError> &) override { ++calls; }
            std::atomic<int> &calls;
        };
        SerialQueue queue(QStringLiteral("com.test.gone"));
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        std::atomic<int> calls{0};
        auto delegate = std::make_shared<Counting>(calls);
        // Declared after the queue, the counter and the delegate, so the socket is destroyed
        // before them.
        AsyncSocket socket(delegate, queue, Timing{});
        QVERIFY(socket.connectToHost(QStringLiteral("127.0.0.1"), server.serverPort(), 5));
        QVERIFY(server.waitForNewConnection(5000));
        QTcpSocket *peer = server.nextPendingConnection();
        QTRY_COMPARE_WITH_TIMEOUT(calls.load(), 1, 30000);
        socket.readToLength(8, 5, 1);
        // Drops the test's handle to the delegate while an 8-byte read is pending. "data" and
        // "more" then arrive and the peer closes, yet no call beyond the first may be counted.
        delegate.reset();
        peer->write("data");
        peer->flush();
        QTest::qWait(30);
        peer->write("more");
        peer->disconnectFromHost();
        QTest::qWait(50);
        // An empty block on the queue lets any report already queued run before the count is read;
        // the one call counted is the Connect.
        queue.sync([] {});
        QCOMPARE(calls.load(), 1);
    }

    void nativeDescriptorTakesSocketOptions()
    {
        Fixture f;
        QVERIFY(f.connect());
        const qintptr fd = f.socket->nativeDescriptor();
        QVERIFY(fd >= 0);
        int on = 1;
        // TCP_NODELAY set on the descriptor with setsockopt reads back as on through getsockopt,
        // so the descriptor is the live socket.
        QCOMPARE(setsockopt(int(fd), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on), 0);
        int value = 0;
        socklen_t size = sizeof value;
        QCOMPARE(getsockopt(int(fd), IPPROTO_TCP, TCP_NODELAY, &value, &size), 0);
        QVERIFY(value != 0);
    }
};

QTEST_MAIN(AsyncSocketTest)
#include "tst_asyncsocket.moc"
