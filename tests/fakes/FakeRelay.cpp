#include "FakeRelay.h"

#include "platform/Bzip2.h"
#include "platform/Dispatch.h"
#include "relay/RelayChecksum.h"

#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <deque>
#include <mutex>
#include <vector>

namespace {

// A command line longer than this without its "\r\n" ends the connection.
constexpr qsizetype kMaxCommandLine = 4096;
// The largest upload or weather request the relay takes.
constexpr qint64 kMaxUpload = qint64(256) * 1024 * 1024;

const QByteArray kCrlf = QByteArrayLiteral("\r\n");

QByteArray number(qint64 n)
{
    return QByteArray::number(n);
}

class Connection;

} // namespace

qint32 FakeRelayAccount::iniChecksum() const
{
    if (iniChecksumOverride)
        return *iniChecksumOverride;
    return ini.isEmpty() ? 0 : RelayChecksum::of(ini);
}

QByteArray FakeRelayAccount::chkReply() const
{
    return "chk " + number(serverCheckpoint) + ' ' + number(clientCheckpoint()) + ' ' + number(waitingCount()) + ' '
           + number(prevUploadCsum) + ' ' + number(iniChecksum()) + "\r\n\r\n";
}

struct FakeRelay::Private
{
    SerialQueue queue{QStringLiteral("com.test.fakerelay")};

    // Shared with the test's thread.
    mutable std::mutex mutex;
    QMap<QString, FakeRelayAccount> accounts;
    bool acceptAny = false;
    FakeRelayFaults faults;
    QList<FakeRelayTranscript> transcripts;
    std::function<void(const QString &, FakeRelayAccount &)> logonHook;
    std::function<void(const QString &, const QByteArray &)> uploadHook;
    quint16 port = 0;
    QString error;

    // On the relay's thread only.
    QTcpServer *server = nullptr;
    std::vector<std::unique_ptr<Connection>> connections;

    FakeRelayFaults currentFaults() const
    {
        std::lock_guard lock(mutex);
        return faults;
    }

    void accept();
    void forget(Connection *connection);
};

namespace {

// One client connection: reads commands, keeps the account's state, answers
// with the exact bytes of the protocol and records everything it carries.
class Connection
{
public:
    Connection(FakeRelay::Private &relay, QTcpSocket *socket, int index)
        : m_relay(relay)
        , m_socket(socket)
        , m_index(index)
    {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this] { onReadyRead(); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this] { onDisconnected(); });
    }

    ~Connection()
    {
        if (m_socket) {
            m_socket->disconnect();
            m_socket->abort();
            delete m_socket;
        }
    }

private:
    enum class Mode { Commands, Upload, Weather, Closed };

    struct Out
    {
        QByteArray bytes;
        int delayMs = 0;
        std::optional<qint32> checkpointAfter; // the account's server checkpoint once written
        bool closeAfter = false;
    };

    template<typename F>
    auto withAccount(F &&fn)
    {
        std::lock_guard lock(m_relay.mutex);
        return fn(m_relay.accounts[m_user]);
    }

    template<typename F>
    void editTranscript(F &&fn)
    {
        std::lock_guard lock(m_relay.mutex);
        fn(m_relay.transcripts[m_index]);
    }

    void record(bool fromClient, const QByteArray &bytes)
    {
        editTranscript([&](FakeRelayTranscript &t) {
            (fromClient ? t.fromClient : t.fromServer) += bytes;
            t.pieces.append({fromClient, bytes});
        });
    }

    void onReadyRead()
    {
        const QByteArray data = m_socket->readAll();
        if (m_mode == Mode::Closed)
            return;
        record(true, data);
        m_input += data;
        processInput();
    }

    void processInput()
    {
        while (!m_input.isEmpty() && m_mode != Mode::Closed) {
            if (m_mode == Mode::Upload || m_mode == Mode::Weather) {
                if (!takeBody())
                    return;
                continue;
            }
            const qsizetype end = m_input.indexOf(kCrlf);
            if (end < 0) {
                if (m_input.size() > kMaxCommandLine)
                    closeByServer();
                return;
            }
            const QByteArray line = m_input.left(end);
            m_input.remove(0, end + 2);
            handleLine(line);
        }
    }

    // Takes body bytes of an upload or weather request; true when the body is
    // complete and commands follow.
    bool takeBody()
    {
        qint64 wanted = m_expected - m_received.size();
        const qint64 cut = m_relay.currentFaults().cutUploadAfter;
        const bool cutting = m_mode == Mode::Upload && cut >= 0 && cut < m_expected;
        if (cutting)
            wanted = std::max<qint64>(0, cut - m_received.size());
        const qint64 n = std::min<qint64>(wanted, m_input.size());
        m_received += m_input.left(n);
        m_input.remove(0, n);
        if (cutting && m_received.size() >= cut) {
            keepPartialUpload();
            closeByServer();
            return false;
        }
        if (m_received.size() < m_expected)
            return false;
        if (m_mode == Mode::Upload)
            finishUpload();
        else
            finishWeather();
        return true;
    }

    void handleLine(const QByteArray &line)
    {
        const QList<QByteArray> words = line.split(' ');
        const QByteArray command = words.value(0);
        const FakeRelayFaults faults = m_relay.currentFaults();
        if (faults.unanswered.contains(command))
            return;
        if (command == "login") {
            if (faults.logonsAnswered >= 0 && m_logons >= faults.logonsAnswered)
                return;
            ++m_logons;
            return login(words);
        }
        if (command == "BYE")
            return send(command, QByteArrayLiteral("BYE\r\n"), std::nullopt, true);
        if (m_user.isEmpty())
            return send(command, QByteArrayLiteral("ERR not logged on\r\n\r\n"));
        if (command == "qsvrrst")
            return serverReset();
        if (command == "qini")
            return sendIni();
        if (command == "qsend")
            return beginUpload(words);
        if (command == "qack")
            return acknowledgeByCount(words);
        if (command == "qget")
            return sendBundle(words);
        if (command == "ACK" && words.size() == 1)
            return acknowledgeDownload();
        if (command == "wx")
            return beginWeather(words);
        send(command, QByteArrayLiteral("ERR unknown command\r\n\r\n"));
    }

    void login(const QList<QByteArray> &words)
    {
        bool kindOk = false;
        const int kind = words.value(4).toInt(&kindOk);
        if (words.size() != 6 || !words[3].startsWith('i') || !kindOk || words[5] != "0")
            return send("login", QByteArrayLiteral("ERR bad command\r\n\r\n"));
        editTranscript([&](FakeRelayTranscript &t) { t.logonKinds.append(kind); });
        const QString user = QString::fromLatin1(words[1]);
        const QString password = QString::fromLatin1(words[2]);
        const FakeRelayFaults faults = m_relay.currentFaults();
        QByteArray reply;
        {
            std::lock_guard lock(m_relay.mutex);
            if (!m_relay.accounts.contains(user) && m_relay.acceptAny)
                m_relay.accounts[user].password = password;
            auto it = m_relay.accounts.find(user);
            const bool accepted = it != m_relay.accounts.end() && it->password == password && !faults.refuseLogon
                                  && !(kind == 99 && !it->webAccess);
            if (accepted) {
                m_user = user;
                m_relay.transcripts[m_index].user = user;
                if (m_relay.logonHook)
                    m_relay.logonHook(user, *it);
                reply = faults.logonReplyOverride.isEmpty() ? it->chkReply() : faults.logonReplyOverride;
            } else {
                reply = faults.logonRefusal;
            }
        }
        send("login", reply);
    }

    void serverReset()
    {
        withAccount([](FakeRelayAccount &a) {
            a.partialUpload.clear();
            a.serverCheckpoint = 0;
            ++a.resets;
        });
        send("qsvrrst", QByteArrayLiteral("OK\r\n"));
    }

    void sendIni()
    {
        const bool corrupt = m_relay.currentFaults().corruptIniBody;
        const QByteArray ini = withAccount([](FakeRelayAccount &a) { return a.ini; });
        QByteArray body;
        if (corrupt)
            body = QByteArrayLiteral("this is not a bzip2 stream");
        else if (!ini.isEmpty())
            body = Bzip2::compress(ini).data;
        send("qini", number(body.size()) + "\r\n\r\n" + body);
    }

    // Reads a byte count word; false for anything but a decimal in range.
    static bool byteCount(const QByteArray &word, qint64 &count)
    {
        bool ok = false;
        count = word.toLongLong(&ok);
        return ok && count >= 0 && count <= kMaxUpload;
    }

    void beginUpload(const QList<QByteArray> &words)
    {
        qint64 count = 0;
        const QByteArray restart = words.value(3);
        if (words.size() != 4 || !byteCount(words[2], count) || (restart != "0" && restart != "1"))
            return send("qsend", QByteArrayLiteral("ERR bad command\r\n\r\n"));
        m_base = withAccount([&](FakeRelayAccount &a) {
            if (restart == "0")
                a.partialUpload.clear();
            return a.partialUpload;
        });
        m_expected = count;
        m_received.clear();
        m_mode = Mode::Upload;
        if (count == 0)
            finishUpload();
    }

    void keepPartialUpload()
    {
        const QByteArray partial = m_base + m_received;
        withAccount([&](FakeRelayAccount &a) { a.partialUpload = partial; });
    }

    void finishUpload()
    {
        m_mode = Mode::Commands;
        const QByteArray upload = m_base + m_received;
        m_base.clear();
        m_received.clear();
        const FakeRelayFaults faults = m_relay.currentFaults();
        if (!faults.uploadReplyOverride.isEmpty()) {
            withAccount([](FakeRelayAccount &a) { a.partialUpload.clear(); });
            return send("qsend", faults.uploadReplyOverride);
        }
        {
            std::lock_guard lock(m_relay.mutex);
            FakeRelayAccount &a = m_relay.accounts[m_user];
            a.uploads.append(upload);
            a.prevUploadCsum = RelayChecksum::of(upload);
            a.partialUpload.clear();
            if (m_relay.uploadHook)
                m_relay.uploadHook(m_user, upload);
        }
        if (faults.loseUploadAck)
            return send("qsend", {}, std::nullopt, true);
        send("qsend", QByteArrayLiteral("ACK\r\n\r\n"));
    }

    void acknowledgeByCount(const QList<QByteArray> &words)
    {
        bool ok = false;
        const qint64 count = words.value(1).toLongLong(&ok);
        if (!ok || words.size() != 2)
            return;
        withAccount([&](FakeRelayAccount &a) {
            if (!a.bundle.isEmpty() && count == a.bundle.size())
                deliver(a);
        });
    }

    void acknowledgeDownload()
    {
        if (m_relay.currentFaults().ignoreDownloadAck)
            return;
        withAccount([](FakeRelayAccount &a) {
            if (!a.bundle.isEmpty())
                deliver(a);
        });
    }

    static void deliver(FakeRelayAccount &a)
    {
        a.delivered += a.bundleMessages;
        a.bundle.clear();
        a.bundleMessages.clear();
        a.serverCheckpoint = 0;
    }

    static void pack(FakeRelayAccount &a)
    {
        a.bundle = Bzip2::compress(FakeRelay::inboundBundle(a.waiting)).data;
        a.bundleMessages = a.waiting;
        a.waiting.clear();
        a.serverCheckpoint = 0;
    }

    void sendBundle(const QList<QByteArray> &words)
    {
        bool ok = false;
        const qint64 offset = words.value(1).toLongLong(&ok);
        if (!ok || offset < 0 || words.size() != 2)
            return send("qget", QByteArrayLiteral("ERR bad offset\r\n\r\n"));
        const FakeRelayFaults faults = m_relay.currentFaults();
        QByteArray bundle;
        qsizetype count = 0;
        withAccount([&](FakeRelayAccount &a) {
            if (a.bundle.isEmpty() && offset == 0 && !a.waiting.isEmpty())
                pack(a);
            bundle = a.bundle;
            count = a.bundleMessages.size();
        });
        if (!faults.downloadHeaderOverride.isEmpty())
            return send("qget", faults.downloadHeaderOverride);
        if (bundle.isEmpty() || offset >= bundle.size())
            return send("qget", QByteArrayLiteral("inbound.bz2 0 0\r\n\r\n"));

        QByteArray body = bundle.mid(offset);
        const QByteArray header = "inbound.bz2 " + number(body.size()) + ' ' + number(offset == 0 ? count : -1)
                                  + "\r\n\r\n";
        bool close = false;
        if (faults.cutDownloadAfter >= 0 && faults.cutDownloadAfter < body.size()) {
            body.truncate(faults.cutDownloadAfter);
            close = true;
        } else if (faults.stallDownloadAfter >= 0 && faults.stallDownloadAfter < body.size()) {
            body.truncate(faults.stallDownloadAfter);
        }
        send("qget", header + body, qint32(offset + body.size()), close);
    }

    void beginWeather(const QList<QByteArray> &words)
    {
        qint64 count = 0;
        if (words.size() != 2 || !byteCount(words[1], count))
            return send("wx", QByteArrayLiteral("ERR bad command\r\n\r\n"));
        m_expected = count;
        m_received.clear();
        m_mode = Mode::Weather;
        if (count == 0)
            finishWeather();
    }

    void finishWeather()
    {
        m_mode = Mode::Commands;
        const QByteArray request = m_received;
        m_received.clear();
        const QByteArray reply = withAccount([&](FakeRelayAccount &a) {
            a.weatherRequests.append(request);
            return a.weatherReply;
        });
        const QByteArray body = reply.isEmpty() ? QByteArray() : Bzip2::compress(reply).data;
        send("wx", "incoming_weather.bz2 " + number(body.size()) + "\r\n\r\n" + body);
    }

    // Queues a reply, in pieces when the faults say so, and starts sending.
    void send(const QByteArray &command, const QByteArray &bytes, std::optional<qint32> checkpointAfter = std::nullopt,
              bool closeAfter = false)
    {
        const FakeRelayFaults faults = m_relay.currentFaults();
        const bool split = faults.splitPieceBytes > 0 && !bytes.isEmpty()
                           && (faults.splitCommand.isEmpty() || faults.splitCommand == command);
        if (!split) {
            m_out.push_back({bytes, 0, checkpointAfter, closeAfter});
        } else {
            for (qsizetype at = 0; at < bytes.size(); at += faults.splitPieceBytes) {
                const bool last = at + faults.splitPieceBytes >= bytes.size();
                m_out.push_back({bytes.mid(at, faults.splitPieceBytes), at == 0 ? 0 : faults.splitDelayMs,
                                 last ? checkpointAfter : std::nullopt, last && closeAfter});
            }
        }
        pump();
    }

    void pump()
    {
        while (!m_waiting && !m_out.empty() && m_socket && m_socket->state() == QAbstractSocket::ConnectedState) {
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
            const Out item = m_out.front();
            m_out.pop_front();
            if (!item.bytes.isEmpty()) {
                m_socket->write(item.bytes);
                record(false, item.bytes);
            }
            if (item.checkpointAfter)
                withAccount([&](FakeRelayAccount &a) { a.serverCheckpoint = *item.checkpointAfter; });
            if (item.closeAfter) {
                closeByServer();
                return;
            }
        }
    }

    void closeByServer()
    {
        m_mode = Mode::Closed;
        m_out.clear();
        editTranscript([](FakeRelayTranscript &t) { t.closedByServer = true; });
        if (m_socket)
            m_socket->disconnectFromHost();
    }

    void onDisconnected()
    {
        if (m_mode == Mode::Upload)
            keepPartialUpload();
        m_mode = Mode::Closed;
        editTranscript([](FakeRelayTranscript &t) { t.finished = true; });
        m_relay.forget(this);
    }

    FakeRelay::Private &m_relay;
    QPointer<QTcpSocket> m_socket;
    const int m_index;
    QString m_user;
    QByteArray m_input;
    Mode m_mode = Mode::Commands;
    qint64 m_expected = 0;
    QByteArray m_received;
    QByteArray m_base;
    std::deque<Out> m_out;
    bool m_waiting = false;
    int m_logons = 0;
};

} // namespace

void FakeRelay::Private::accept()
{
    while (QTcpSocket *socket = server->nextPendingConnection()) {
        int index = 0;
        {
            std::lock_guard lock(mutex);
            index = int(transcripts.size());
            transcripts.append(FakeRelayTranscript{});
        }
        connections.push_back(std::make_unique<Connection>(*this, socket, index));
    }
}

void FakeRelay::Private::forget(Connection *connection)
{
    // Not from inside the connection's own signal: later, on the same thread.
    queue.async([this, connection] {
        std::erase_if(connections, [connection](const auto &c) { return c.get() == connection; });
    });
}

FakeRelay::FakeRelay()
    : d(std::make_unique<Private>())
{
}

FakeRelay::~FakeRelay()
{
    d->queue.sync([this] {
        d->connections.clear();
        delete d->server;
        d->server = nullptr;
    });
}

bool FakeRelay::listen(const QHostAddress &address, quint16 port)
{
    bool ok = false;
    d->queue.sync([&] {
        if (!d->server) {
            d->server = new QTcpServer(d->queue.context());
            QObject::connect(d->server, &QTcpServer::newConnection, d->server, [this] { d->accept(); });
        }
        ok = d->server->listen(address, port);
        std::lock_guard lock(d->mutex);
        d->port = d->server->serverPort();
        d->error = d->server->errorString();
    });
    return ok;
}

quint16 FakeRelay::port() const
{
    std::lock_guard lock(d->mutex);
    return d->port;
}

QString FakeRelay::errorString() const
{
    std::lock_guard lock(d->mutex);
    return d->error;
}

void FakeRelay::addAccount(const QString &user, const QString &password)
{
    std::lock_guard lock(d->mutex);
    d->accounts[user].password = password;
}

void FakeRelay::setAcceptAnyAccount(bool accept)
{
    std::lock_guard lock(d->mutex);
    d->acceptAny = accept;
}

void FakeRelay::updateAccount(const QString &user, const std::function<void(FakeRelayAccount &)> &edit)
{
    std::lock_guard lock(d->mutex);
    edit(d->accounts[user]);
}

void FakeRelay::queueMessage(const QString &user, const QString &id, const QByteArray &message)
{
    updateAccount(user, [&](FakeRelayAccount &a) { a.waiting.append({id, message}); });
}

std::optional<FakeRelayAccount> FakeRelay::account(const QString &user) const
{
    std::lock_guard lock(d->mutex);
    auto it = d->accounts.constFind(user);
    if (it == d->accounts.constEnd())
        return std::nullopt;
    return *it;
}

void FakeRelay::setFaults(const FakeRelayFaults &faults)
{
    std::lock_guard lock(d->mutex);
    d->faults = faults;
}

QList<FakeRelayTranscript> FakeRelay::transcripts() const
{
    std::lock_guard lock(d->mutex);
    return d->transcripts;
}

void FakeRelay::setLogonHook(std::function<void(const QString &, FakeRelayAccount &)> hook)
{
    std::lock_guard lock(d->mutex);
    d->logonHook = std::move(hook);
}

void FakeRelay::setUploadHook(std::function<void(const QString &, const QByteArray &)> hook)
{
    std::lock_guard lock(d->mutex);
    d->uploadHook = std::move(hook);
}

QByteArray FakeRelay::inboundBundle(const QList<FakeRelayMessage> &messages)
{
    QByteArray list;
    QByteArray bodies;
    for (const auto &m : messages) {
        list += m.id.toLatin1() + ' ' + number(m.bytes.size()) + kCrlf;
        bodies += m.bytes;
    }
    return list + kCrlf + bodies;
}

std::optional<QList<std::pair<QByteArray, QByteArray>>> FakeRelay::outboundRecords(const QByteArray &plain)
{
    QList<std::pair<QByteArray, QByteArray>> records;
    qsizetype pos = 0;
    while (pos < plain.size()) {
        const qsizetype end = plain.indexOf('\n', pos);
        if (end < 0)
            return std::nullopt;
        const QByteArray header = plain.mid(pos, end - pos);
        const QList<QByteArray> words = header.split(' ');
        bool ok = false;
        const qint64 length = words.value(1).toLongLong(&ok);
        if (words.size() < 2 || !ok || length < 0 || end + 1 + length > plain.size())
            return std::nullopt;
        records.append({header, plain.mid(end + 1, length)});
        pos = end + 1 + length;
    }
    return records;
}
