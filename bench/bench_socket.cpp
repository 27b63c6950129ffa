// Moves 50 MB over loopback through AsyncSocket (one read-to-length, into its
// own buffer and into a caller's buffer at an offset) and through a plain
// blocking socket, and prints the throughput of each.

#include "platform/AsyncSocket.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <limits>
#include <mutex>
#include <thread>

namespace {

// Each run moves the payload kRounds times and reports only its fastest round, so one slow round
// from other load on the machine does not count.
constexpr qint64 kPayload = 50 * 1024 * 1024;
constexpr int kRounds = 3;

// A loopback listener that sends the payload to its first client and closes.
class Sender
{
public:
    // Binding with the zero-initialised port lets the kernel choose a free one, which getsockname
    // reads back. The thread holds `payload` by reference until the destructor joins it, so the
    // caller's array must outlive the Sender.
    explicit Sender(const QByteArray &payload)
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (bind(m_listener, reinterpret_cast<sockaddr *>(&address), size) != 0 || listen(m_listener, 1) != 0
            || getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &size) != 0) {
            std::perror("sender");
            std::exit(1);
        }
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this, &payload] {
            const int peer = accept(m_listener, nullptr, nullptr);
            qint64 sent = 0;
            // send may take fewer bytes than asked, so the loop resumes at `sent`; a failed or
            // zero send ends it early and the receiver gets a short stream.
            while (sent < payload.size()) {
                const ssize_t n = send(peer, payload.constData() + sent, size_t(payload.size() - sent), 0);
                if (n <= 0)
                    break;
                sent += n;
            }
            // Closing right after the last byte is the end of stream that the receiving side sees.
            close(peer);
        });
    }

    // Blocks until the thread has sent everything or failed, so a Sender whose client never
    // connects never returns from here.
    ~Sender()
    {
        m_thread.join();
        close(m_listener);
    }

    quint16 port() const { return m_port; }

private:
    int m_listener = -1;
    quint16 m_port = 0;
    std::thread m_thread;
};

class Receiver : public AsyncSocketDelegate
{
public:
    // `m_finished` lets only the first outcome set the promise, since setting a std::promise twice
    // throws. A disconnect without an error sets nothing, so a read that has already arrived
    // stands.
    void socketDidRead(const QByteArray &data, int) override
    {
        if (!m_finished.exchange(true))
            m_done.set_value(data);
    }
    void socketDidDisconnect(const std::optional<SocketError> &error) override
    {
        if (error && !m_finished.exchange(true))
            m_done.set_value(QByteArray());
    }

    // A std::promise hands out its future only once, so this may be called just once per Receiver.
    std::future<QByteArray> result() { return m_done.get_future(); }

private:
    std::promise<QByteArray> m_done;
    std::atomic<bool> m_finished{false};
};

double megabytesPerSecond(qint64 bytes, qint64 nanoseconds)
{
    // Megabytes here are MiB: 50 MiB in 0.5 s gives 100.
    return double(bytes) / (1024.0 * 1024.0) / (double(nanoseconds) / 1e9);
}

// Bytes received through AsyncSocket; with a caller's buffer they land after a
// prefix that the read keeps.
qint64 viaAsyncSocket(const QByteArray &payload, bool callerBuffer, bool &correct)
{
    Sender sender(payload);
    SerialQueue queue(QStringLiteral("bench.socket"));
    auto receiver = std::make_shared<Receiver>();
    auto done = receiver->result();
    AsyncSocket socket(receiver, queue);
    // The buffer starts as the six bytes "PREFIX", and its size (6) is the offset passed to
    // readToLength, so the check below expects the payload right after it.
    auto buffer = std::make_shared<QByteArray>("PREFIX");
    QElapsedTimer timer;
    // The time includes connecting, as the blocking run's does.
    timer.start();
    socket.connectToHost(QStringLiteral("127.0.0.1"), sender.port(), 10);
    if (callerBuffer)
        socket.readToLength(payload.size(), 30, 1, buffer, buffer->size());
    else
        socket.readToLength(payload.size(), 30, 1);
    // Waits on this thread until the delegate fulfils the promise; an error disconnect yields an
    // empty array, which fails the comparison.
    const QByteArray data = done.get();
    const qint64 elapsed = timer.nsecsElapsed();
    correct = callerBuffer ? data.mid(6) == payload && data.startsWith("PREFIX") : data == payload;
    return elapsed;
}

qint64 viaBlockingSocket(const QByteArray &payload, bool &correct)
{
    Sender sender(payload);
    // The buffer is allocated before the timer starts, so only connecting and copying are timed.
    QByteArray received(payload.size(), Qt::Uninitialized);
    QElapsedTimer timer;
    timer.start();
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(sender.port());
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        std::perror("connect");
        std::exit(1);
    }
    qint64 got = 0;
    while (got < received.size()) {
        const ssize_t n = recv(fd, received.data() + got, size_t(received.size() - got), 0);
        // The loop stops when the sender closes or on error; a short read leaves the rest of
        // `received` unfilled and the comparison fails.
        if (n <= 0)
            break;
        got += n;
    }
    const qint64 elapsed = timer.nsecsElapsed();
    close(fd);
    correct = received == payload;
    return elapsed;
}

void report(const char *name, qint64 bestNanoseconds, bool correct)
{
    std::printf("%-40s %8.1f MB/s  (best of %d: %.1f ms)%s\n", name, megabytesPerSecond(kPayload, bestNanoseconds),
                kRounds, double(bestNanoseconds) / 1e6, correct ? "" : "  BYTES DIFFER");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Each run ends with the sender closing; that is expected, not news.
    QLoggingCategory::setFilterRules(QStringLiteral("quillon.socket.info=false"));
    QByteArray payload(kPayload, Qt::Uninitialized);
    for (qint64 i = 0; i < payload.size(); ++i)
        payload[i] = char((i * 2654435761u) >> 13);

    struct Run
    {
        const char *name;
        std::function<qint64(bool &)> once;
    };
    const Run runs[] = {
        {"AsyncSocket read-to-length", [&](bool &ok) { return viaAsyncSocket(payload, false, ok); }},
        {"AsyncSocket read-to-length, caller buffer", [&](bool &ok) { return viaAsyncSocket(payload, true, ok); }},
        {"blocking socket copy", [&](bool &ok) { return viaBlockingSocket(payload, ok); }},
    };
    std::printf("moving %lld MB over loopback\n", kPayload / (1024 * 1024));
    for (const Run &run : runs) {
        // Starting at the largest value makes the first round always the best so far.
        qint64 best = std::numeric_limits<qint64>::max();
        bool allCorrect = true;
        for (int i = 0; i < kRounds; ++i) {
            bool correct = false;
            best = std::min(best, run.once(correct));
            // One wrong round marks the whole run as differing.
            allCorrect = allCorrect && correct;
        }
        report(run.name, best, allCorrect);
    }
    return 0;
}
