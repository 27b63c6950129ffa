/*
 * Serves a line-based relay protocol over a loopback server and keeps per-account state between
 * connections. Private holds the accounts, faults, per-connection extras and hooks. These are
 * shared with FakeRelay's public methods, and both sides take stateMutex() before touching them.
 * Each accepted socket gets a RelayConnection, which splits its input into "\r\n" command lines
 * and dispatches them through a table. After "qsend" or "wx" it switches to reading a body of an
 * exact byte count. Fault switches are copied fresh at each decision, so a test can change them in
 * the middle of a session. Uploads can resume across connections through partialUpload. Downloads
 * pack the waiting messages into one bzip2 bundle, and an acknowledgement moves that bundle to
 * delivered.
 */
#include "FakeRelay.h"

#include "formats/Bzip2.h"
#include "platform/Dispatch.h"
#include "relay/RelayChecksum.h"

#include <QHash>
#include <QMap>

#include <mutex>

namespace {

// A command line longer than this without its "\r\n" ends the connection.
constexpr qsizetype kMaxCommandLine = 4096;
// The largest upload or weather request the relay takes.
constexpr qint64 kMaxUpload = qint64(256) * 1024 * 1024;

// Frames command lines and also separates the lines of an inbound bundle.
const QByteArray kCrlf = QByteArrayLiteral("\r\n");

QByteArray number(qint64 n)
{
    return QByteArray::number(n);
}

} // namespace

qint32 FakeRelayAccount::iniChecksum() const
{
    // The override wins even when ini is empty; otherwise an empty ini is announced as 0 without
    // computing a checksum.
    if (iniChecksumOverride)
        return *iniChecksumOverride;
    return ini.isEmpty() ? 0 : RelayChecksum::of(ini);
}

QByteArray FakeRelayAccount::chkReply() const
{
    // Fields in order: server checkpoint, partial upload size, bundled plus waiting message count,
    // last upload checksum, ini checksum. For example, 3 partial bytes with 2 bundled messages and
    // 1 waiting gives "chk 0 3 3 P I".
    return "chk " + number(serverCheckpoint) + ' ' + number(clientCheckpoint()) + ' ' + number(waitingCount()) + ' '
           + number(prevUploadCsum) + ' ' + number(iniChecksum()) + "\r\n\r\n";
}

struct FakeRelay::Private : LoopbackServer
{
    Private()
        : LoopbackServer(QStringLiteral("com.test.fakerelay"))
    {
    }
    // Shut down here, not in the base, because by the time the base destructor runs, the accounts,
    // faults and hooks that connections use are already destroyed.
    ~Private() override { shutdown(); }

    // Shared with the test's thread, under stateMutex().
    QMap<QString, FakeRelayAccount> accounts;
    bool acceptAny = false;
    FakeRelayFaults faults;
    // Keyed by connection index, the same index transcripts() uses to pair these with the byte
    // transcripts.
    QMap<int, FakeRelayTranscript> extras; // user and log-on kinds per connection
    std::function<void(const QString &, FakeRelayAccount &)> logonHook;
    std::function<void(const QString &, const QByteArray &)> uploadHook;
    std::function<QByteArray(const QString &, const QByteArray &)> weatherHook;

    // Returns a copy, so a caller reads one consistent set of switches without holding the lock.
    FakeRelayFaults currentFaults() const
    {
        std::lock_guard lock(stateMutex());
        return faults;
    }

    std::unique_ptr<Connection> makeConnection(QTcpSocket *socket, int index) override;
};

namespace {

// One client connection: reads commands, keeps the account's state, answers
// with the exact bytes of the protocol.
class RelayConnection : public LoopbackServer::Connection
{
public:
    RelayConnection(FakeRelay::Private &relay, QTcpSocket *socket, int index)
        : Connection(relay, socket, index)
        , m_relay(relay)
    {
    }

private:
    enum class Mode { Commands, Upload, Weather };

    // What a command word leads to; commands other than log-on and log-off
    // need a logged-on user.
    struct Handler
    {
        void (RelayConnection::*handle)(const QList<QByteArray> &words);
        bool needsLogon = true;
    };

    static const QHash<QByteArray, Handler> &handlers()
    {
        // Built once. Only "login" and "BYE" skip the logon check.
        static const QHash<QByteArray, Handler> table{
            {"login", {&RelayConnection::login, false}},
            {"BYE", {&RelayConnection::bye, false}},
            {"qsvrrst", {&RelayConnection::serverReset}},
            {"qini", {&RelayConnection::sendIni}},
            {"qsend", {&RelayConnection::beginUpload}},
            {"qack", {&RelayConnection::acknowledgeByCount}},
            {"qget", {&RelayConnection::sendBundle}},
            {"ACK", {&RelayConnection::acknowledgeDownload}},
            {"wx", {&RelayConnection::beginWeather}},
        };
        return table;
    }

    template<typename F>
    auto withAccount(F &&fn)
    {
        std::lock_guard lock(m_relay.stateMutex());
        // operator[] creates an empty account for m_user if it is missing. fn runs under the lock,
        // and its result is returned after the lock is released.
        return fn(m_relay.accounts[m_user]);
    }

    void received() override
    {
        QByteArray &in = input();
        // Handles as much buffered input as it can: body bytes in Upload or Weather mode,
        // otherwise one command line at a time.
        while (!in.isEmpty() && !isClosed()) {
            if (m_mode == Mode::Upload || m_mode == Mode::Weather) {
                // false means the body is incomplete or a fault stopped it, so the loop waits for
                // more input.
                if (!takeBody())
                    return;
                continue;
            }
            const qsizetype end = in.indexOf(kCrlf);
            if (end < 0) {
                // A partial line up to kMaxCommandLine bytes is kept until more input arrives; a
                // longer one ends the connection.
                if (in.size() > kMaxCommandLine)
                    closeByServer();
                return;
            }
            const QByteArray line = in.left(end);
            // The line and its two separator bytes are removed before handling, so a handler that
            // switches to body mode sees only the bytes that follow.
            in.remove(0, end + 2);
            handleLine(line);
        }
    }

    void closedByClient() override
    {
        // An upload cut off by the client is saved so a later "qsend" with restart "1" resumes it.
        if (m_mode == Mode::Upload)
            keepPartialUpload();
    }

    // Takes body bytes of an upload or weather request; true when the body is
    // complete and commands follow.
    bool takeBody()
    {
        QByteArray &in = input();
        qint64 wanted = m_expected - m_received.size();
        const FakeRelayFaults faults = m_relay.currentFaults();
        // The cut and stall faults apply only to uploads, and only when k is inside the body. A k
        // at or past m_expected lets the body arrive whole.
        const auto limits = [&](qint64 after) { return m_mode == Mode::Upload && after >= 0 && after < m_expected; };
        const bool cutting = limits(faults.cutUploadAfter);
        const bool stalling = !cutting && limits(faults.stallUploadAfter);
        const qint64 last = cutting ? faults.cutUploadAfter : faults.stallUploadAfter;
        // Example: m_expected 1000, cutUploadAfter 300, 500 bytes buffered gives wanted 300. Those
        // 300 are taken, the partial upload is kept and the connection closes.
        if (cutting || stalling)
            wanted = std::max<qint64>(0, last - m_received.size());
        const qint64 n = std::min<qint64>(wanted, in.size());
        m_received += in.left(n);
        in.remove(0, n);
        if ((cutting || stalling) && m_received.size() >= last) {
            keepPartialUpload();
            if (cutting)
                closeByServer();
            else
                in.clear(); // the rest goes unread; the client waits for an answer that never comes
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
        // Checked before the logon test, so an ignored or closing command acts the same whether or
        // not anyone is logged on.
        if (m_relay.currentFaults().unanswered.contains(command))
            return;
        if (m_relay.currentFaults().closedOn.contains(command))
            return closeByServer();
        const auto it = handlers().constFind(command);
        const bool known = it != handlers().constEnd();
        // An unknown command from a connection that is not logged on gets "not logged on", not
        // "unknown command".
        if ((!known || it->needsLogon) && m_user.isEmpty())
            return send(command, QByteArrayLiteral("ERR not logged on\r\n\r\n"));
        if (!known)
            return unknownCommand(command);
        (this->*(it->handle))(words);
    }

    void unknownCommand(const QByteArray &command) { send(command, QByteArrayLiteral("ERR unknown command\r\n\r\n")); }

    // The reply is sent and then the connection closes.
    void bye(const QList<QByteArray> &) { send("BYE", QByteArrayLiteral("BYE\r\n"), std::nullopt, true); }

    void login(const QList<QByteArray> &words)
    {
        const FakeRelayFaults faults = m_relay.currentFaults();
        // m_logons counts per connection. Once it reaches the limit, further log-on lines get no
        // reply, and the connection stays open.
        if (faults.logonsAnswered >= 0 && m_logons >= faults.logonsAnswered)
            return;
        ++m_logons;
        bool kindOk = false;
        const int kind = words.value(4).toInt(&kindOk);
        // Takes exactly six words, with the fourth starting with 'i', the fifth an integer kind
        // and the sixth "0"; malformed lines are refused before their kind is recorded.
        if (words.size() != 6 || !words[3].startsWith('i') || !kindOk || words[5] != "0")
            return send("login", QByteArrayLiteral("ERR bad command\r\n\r\n"));
        const QString user = QString::fromLatin1(words[1]);
        const QString password = QString::fromLatin1(words[2]);
        QByteArray reply;
        {
            std::lock_guard lock(m_relay.stateMutex());
            m_relay.extras[index()].logonKinds.append(kind);
            // Creates the unknown user with this password, so later log-ons must repeat it.
            if (!m_relay.accounts.contains(user) && m_relay.acceptAny)
                m_relay.accounts[user].password = password;
            auto it = m_relay.accounts.find(user);
            // Kind 99 is refused when the account's webAccess is off.
            const bool accepted = it != m_relay.accounts.end() && it->password == password && !faults.refuseLogon
                                  && !(kind == 99 && !it->webAccess);
            if (accepted) {
                m_user = user;
                m_relay.extras[index()].user = user;
                // The hook runs before the reply is built, so any edits it makes to the account
                // appear in the "chk" line.
                if (m_relay.logonHook)
                    m_relay.logonHook(user, *it);
                reply = faults.logonReplyOverride.isEmpty() ? it->chkReply() : faults.logonReplyOverride;
            } else {
                // A refused log-on leaves m_user as it was.
                reply = faults.logonRefusal;
            }
        }
        send("login", reply);
    }

    void serverReset(const QList<QByteArray> &)
    {
        // Drops the partial upload and the download checkpoint, and counts the reset.
        withAccount([](FakeRelayAccount &a) {
            a.partialUpload.clear();
            a.serverCheckpoint = 0;
            ++a.resets;
        });
        send("qsvrrst", QByteArrayLiteral("OK\r\n"));
    }

    void sendIni(const QList<QByteArray> &)
    {
        const bool corrupt = m_relay.currentFaults().corruptIniBody;
        const QByteArray ini = withAccount([](FakeRelayAccount &a) { return a.ini; });
        QByteArray body;
        // The corrupt fault wins. An empty ini is answered with "0\r\n\r\n" and no body.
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
        // Rejects non-numeric words, negative counts and anything over 256 MiB.
        return ok && count >= 0 && count <= kMaxUpload;
    }

    void beginUpload(const QList<QByteArray> &words)
    {
        qint64 count = 0;
        const QByteArray restart = words.value(3);
        // Expects "qsend <word> <count> <restart>" with restart "0" or "1"; the second word is not
        // read. No reply comes until the body is complete.
        if (words.size() != 4 || !byteCount(words[2], count) || (restart != "0" && restart != "1"))
            return send("qsend", QByteArrayLiteral("ERR bad command\r\n\r\n"));
        m_base = withAccount([&](FakeRelayAccount &a) {
            // Restart "0" throws away any stored partial upload. With "1", the body is appended to
            // it through m_base.
            if (restart == "0")
                a.partialUpload.clear();
            return a.partialUpload;
        });
        m_expected = count;
        m_received.clear();
        m_mode = Mode::Upload;
        // A zero-length body completes at once, because received() would never call takeBody()
        // with no bytes.
        if (count == 0)
            finishUpload();
    }

    void keepPartialUpload()
    {
        // Everything received so far across connections, so the next resume continues from its
        // end.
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
            // An override reply refuses the upload: nothing is recorded and the partial upload is
            // cleared.
            withAccount([](FakeRelayAccount &a) { a.partialUpload.clear(); });
            return send("qsend", faults.uploadReplyOverride);
        }
        {
            std::lock_guard lock(m_relay.stateMutex());
            FakeRelayAccount &a = m_relay.accounts[m_user];
            a.uploads.append(upload);
            // The checksum covers the whole upload, resumed part included, and is announced in the
            // next "chk" reply.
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
            // N must equal the compressed bundle's byte count. A mismatch or malformed line
            // changes nothing and gets no reply.
            if (!a.bundle.isEmpty() && count == a.bundle.size())
                deliver(a);
        });
    }

    void acknowledgeDownload(const QList<QByteArray> &words)
    {
        // "ACK" with arguments is treated as an unknown command.
        if (words.size() != 1)
            return unknownCommand(words.value(0));
        if (m_relay.currentFaults().ignoreDownloadAck)
            return;
        withAccount([](FakeRelayAccount &a) {
            if (!a.bundle.isEmpty())
                deliver(a);
        });
    }

    static void deliver(FakeRelayAccount &a)
    {
        // Moves the bundle's messages to delivered and resets the checkpoint, so the next "qget 0"
        // packs a new bundle.
        a.delivered += a.bundleMessages;
        a.bundle.clear();
        a.bundleMessages.clear();
        a.serverCheckpoint = 0;
    }

    static void pack(FakeRelayAccount &a)
    {
        // Packs every waiting message; messages queued after this wait for the next bundle.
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
            // Packs only at offset 0 with no current bundle, so a resumed request gets the same
            // bundle bytes.
            if (a.bundle.isEmpty() && offset == 0 && !a.waiting.isEmpty())
                pack(a);
            bundle = a.bundle;
            count = a.bundleMessages.size();
        });
        // The override comes after packing, so waiting messages are still moved into the bundle.
        if (!faults.downloadHeaderOverride.isEmpty())
            return send("qget", faults.downloadHeaderOverride);
        // No bundle, or an offset at or past its end, gives a zero-size header and no body.
        if (bundle.isEmpty() || offset >= bundle.size())
            return send("qget", QByteArrayLiteral("inbound.bz2 0 0\r\n\r\n"));

        QByteArray body = bundle.mid(offset);
        // The message count is sent only at offset 0; resumed requests announce -1.
        const QByteArray header = "inbound.bz2 " + number(body.size()) + ' ' + number(offset == 0 ? count : -1)
                                  + "\r\n\r\n";
        bool close = false;
        // Example: a 500-byte bundle at offset 200 announces 300 bytes. With cutDownloadAfter 100,
        // only 100 are sent, the checkpoint becomes 300 and the connection closes.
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
        // Expects "wx <count>"; the body follows like an upload body but is never resumed.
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
            if (m_relay.weatherHook) {
                // The hook gets the decompressed request. A request that does not decompress gives
                // an empty reply.
                const auto plain = Bzip2::decompress(request, kMaxUpload);
                return plain ? m_relay.weatherHook(m_user, plain.data) : QByteArray();
            }
            return a.weatherReply;
        });
        const FakeRelayFaults faults = m_relay.currentFaults();
        if (!faults.weatherHeaderOverride.isEmpty())
            return send("wx", faults.weatherHeaderOverride);
        // An empty reply is announced as size 0 with no body.
        QByteArray body = reply.isEmpty() ? QByteArray() : Bzip2::compress(reply).data;
        // The replacement keeps the length, so the header still matches the number of bytes sent.
        if (faults.corruptWeatherBody)
            body = QByteArray(body.size(), 'x');
        const QByteArray header = "incoming_weather.bz2 " + number(body.size()) + "\r\n\r\n";
        // The header announces the full size, so the client waits for bytes that never come.
        if (faults.stallWeatherAfter >= 0 && faults.stallWeatherAfter < body.size())
            body.truncate(faults.stallWeatherAfter);
        send("wx", header + body);
    }

    // Sends a reply, in pieces when the faults say so for this command.
    void send(const QByteArray &command, const QByteArray &bytes, std::optional<qint32> checkpointAfter = std::nullopt,
              bool closeAfter = false)
    {
        const FakeRelayFaults faults = m_relay.currentFaults();
        Delivery delivery;
        // An empty splitCommand splits every reply.
        if (faults.splitPieceBytes > 0 && (faults.splitCommand.isEmpty() || faults.splitCommand == command)) {
            delivery.pieceBytes = faults.splitPieceBytes;
            delivery.pieceDelayMs = faults.splitDelayMs;
        }
        delivery.close = closeAfter;
        if (checkpointAfter)
            delivery.onSent = [this, checkpoint = *checkpointAfter] {
                withAccount([&](FakeRelayAccount &a) { a.serverCheckpoint = checkpoint; });
            };
        Connection::send(bytes, std::move(delivery));
    }

    FakeRelay::Private &m_relay;
    QString m_user;
    Mode m_mode = Mode::Commands;
    qint64 m_expected = 0;
    QByteArray m_received;
    // The stored partial upload being resumed, kept in front of m_received.
    QByteArray m_base;
    // Per connection, so logonsAnswered limits each connection separately.
    int m_logons = 0;
};

} // namespace

std::unique_ptr<LoopbackServer::Connection> FakeRelay::Private::makeConnection(QTcpSocket *socket, int index)
{
    return std::make_unique<RelayConnection>(*this, socket, index);
}

FakeRelay::FakeRelay()
    : d(std::make_unique<Private>())
{
}

FakeRelay::~FakeRelay() = default;

bool FakeRelay::listen(const QHostAddress &address, quint16 port)
{
    return d->listen(address, port);
}

quint16 FakeRelay::port() const
{
    return d->port();
}

QString FakeRelay::errorString() const
{
    return d->errorString();
}

void FakeRelay::addAccount(const QString &user, const QString &password)
{
    std::lock_guard lock(d->stateMutex());
    d->accounts[user].password = password;
}

void FakeRelay::setAcceptAnyAccount(bool accept)
{
    std::lock_guard lock(d->stateMutex());
    d->acceptAny = accept;
}

void FakeRelay::updateAccount(const QString &user, const std::function<void(FakeRelayAccount &)> &edit)
{
    std::lock_guard lock(d->stateMutex());
    // Creates the account, without a password, if it is missing.
    edit(d->accounts[user]);
}

void FakeRelay::queueMessage(const QString &user, const QString &id, const QByteArray &message)
{
    updateAccount(user, [&](FakeRelayAccount &a) { a.waiting.append({id, message}); });
}

std::optional<FakeRelayAccount> FakeRelay::account(const QString &user) const
{
    std::lock_guard lock(d->stateMutex());
    auto it = d->accounts.constFind(user);
    if (it == d->accounts.constEnd())
        return std::nullopt;
    // Returns a copy taken under the lock.
    return *it;
}

void FakeRelay::setFaults(const FakeRelayFaults &faults)
{
    std::lock_guard lock(d->stateMutex());
    d->faults = faults;
}

QList<FakeRelayTranscript> FakeRelay::transcripts() const
{
    // Extras are merged by index. A connection that never logged on gets an empty user and no
    // kinds.
    const QList<LoopbackTranscript> bytes = d->transcripts();
    std::lock_guard lock(d->stateMutex());
    QList<FakeRelayTranscript> all;
    for (int i = 0; i < bytes.size(); ++i) {
        FakeRelayTranscript t = d->extras.value(i);
        static_cast<LoopbackTranscript &>(t) = bytes[i];
        all.append(t);
    }
    return all;
}

void FakeRelay::setLogonHook(std::function<void(const QString &, FakeRelayAccount &)> hook)
{
    std::lock_guard lock(d->stateMutex());
    d->logonHook = std::move(hook);
}

void FakeRelay::setWeatherHook(std::function<QByteArray(const QString &, const QByteArray &)> hook)
{
    std::lock_guard lock(d->stateMutex());
    d->weatherHook = std::move(hook);
}

void FakeRelay::setUploadHook(std::function<void(const QString &, const QByteArray &)> hook)
{
    std::lock_guard lock(d->stateMutex());
    d->uploadHook = std::move(hook);
}

QByteArray FakeRelay::inboundBundle(const QList<FakeRelayMessage> &messages)
{
    QByteArray list;
    QByteArray bodies;
    for (const auto &m : messages) {
        // Example: messages "a" with 3 bytes and "b" with 2 bytes give "a 3\r\nb 2\r\n\r\n"
        // followed by the 5 bytes.
        list += m.id.toLatin1() + ' ' + number(m.bytes.size()) + kCrlf;
        bodies += m.bytes;
    }
    return list + kCrlf + bodies;
}

std::optional<QList<std::pair<QByteArray, QByteArray>>> FakeRelay::outboundRecords(const QByteArray &plain)
{
    QList<std::pair<QByteArray, QByteArray>> records;
    qsizetype pos = 0;
    // Headers end at '\n' and their second word is the body length; "x 3\nabc" gives one record.
    // Empty input gives an empty list.
    while (pos < plain.size()) {
        const qsizetype end = plain.indexOf('\n', pos);
        if (end < 0)
            return std::nullopt;
        const QByteArray header = plain.mid(pos, end - pos);
        const QList<QByteArray> words = header.split(' ');
        bool ok = false;
        const qint64 length = words.value(1).toLongLong(&ok);
        // A header without a length word, or a body running past the end, makes the whole bundle
        // malformed.
        if (words.size() < 2 || !ok || length < 0 || end + 1 + length > plain.size())
            return std::nullopt;
        records.append({header, plain.mid(end + 1, length)});
        pos = end + 1 + length;
    }
    return records;
}
