/*
 * Plays the access point's side of a framed request protocol for tests. Each connection buffers
 * bytes and cuts them into frames of a 20-byte big-endian header and a body. It maps each frame to
 * a step number, checks the body that step must carry, and answers from the current script.
 * Script, faults, the request log, violations, the last firewall text and the call-state sequence
 * live in one State shared by all connections and guarded by the server's state mutex, while
 * log-on and connect progress are kept per connection. Tests call setScript and setFaults, drive a
 * client, then read requests, steps, violations and firewallText.
 */
#include "FakeAccessPoint.h"

#include "StateSequence.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QtEndian>

namespace {

// Five 32-bit words in order: kind, command, version, result and body length; replies use the same
// layout.
constexpr int kHeaderBytes = 20;
// A request body longer than this ends the connection.
constexpr quint32 kMaxBody = 64 * 1024;

// Encodes a value as four big-endian bytes, e.g. word(2) gives 00 00 00 02, the same order the
// request parser reads back with qFromBigEndian.
QByteArray word(quint32 value)
{
    QByteArray out(4, '\0');
    qToBigEndian(value, out.data());
    return out;
}

// The step a request is, by its kind and command (and, for the two Config
// requests that share them, by its body).
int stepOf(quint32 kind, quint32 command, const QByteArray &body)
{
    struct Known
    {
        quint32 kind, command;
        int step;
    };
    // Each entry reads {kind, command, step}: a request of kind 2 and command 3 is step 0. Steps 6
    // and 10 have no entry, so no request maps to them.
    static const Known known[] = {{2, 3, 0}, {1, 0, 1}, {3, 6, 2}, {2, 2, 3}, {2, 7, 4},
                                  {3, 8, 8}, {3, 5, 9}, {4, 4, 11}, {5, 4, 12}};
    // Kind 3 command 1 serves both the dial parameters (step 5) and the firewall text (step 7);
    // only the connectMode prefix tells them apart, so any other body counts as step 7.
    if (kind == 3 && command == 1)
        return body.startsWith("<Config><var name=\"connectMode\">") ? 5 : 7;
    for (const Known &k : known)
        if (k.kind == kind && k.command == command)
            return k.step;
    // -1 marks an unknown request; handle logs it and answers with result 1.
    return -1;
}

} // namespace

// Everything a test sets or reads; connections hold a reference to it and touch it only under
// stateMutex().
struct FakeAccessPoint::State
{
    FakeAccessPointScript script;
    FakeAccessPointFaults faults;
    QList<FakeApRequest> requests;
    QStringList violations;
    QByteArray firewallText;
    // Started in the constructor; each request's atMs is read from it.
    QElapsedTimer clock;
    // The device's state sequence outlives connections: a call stays up.
    StateSequence<FakeApState> states;
};

namespace {

// One client connection, holding the log-on and connect progress of this connection only, so a new
// connection must log on again while the shared call-state sequence carries on.
class AccessPointConnection : public LoopbackServer::Connection
{
public:
    AccessPointConnection(FakeAccessPoint &server, FakeAccessPoint::State &state, QTcpSocket *socket, int index)
        : Connection(server, socket, index)
        , m_server(server)
        , m_state(state)
    {
    }

private:
    void received() override
    {
        QByteArray &in = input();
        // Parses as many whole frames as the buffer holds; a partial header or body stays in
        // input() until more bytes arrive.
        while (!isClosed() && in.size() >= kHeaderBytes) {
            const char *p = in.constData();
            const quint32 kind = qFromBigEndian<quint32>(p);
            const quint32 command = qFromBigEndian<quint32>(p + 4);
            const quint32 version = qFromBigEndian<quint32>(p + 8);
            const quint32 result = qFromBigEndian<quint32>(p + 12);
            const quint32 length = qFromBigEndian<quint32>(p + 16);
            // Checked before waiting for the body, so an oversized length ends the connection at
            // once instead of leaving the parser waiting for bytes that never come.
            if (length > kMaxBody) {
                violation(QStringLiteral("length %1 beyond any request").arg(length));
                closeByServer();
                return;
            }
            if (in.size() < kHeaderBytes + qsizetype(length))
                return;
            const QByteArray body = in.mid(kHeaderBytes, length);
            in.remove(0, kHeaderBytes + length);
            // A bad version or result word is logged, but the request is still handled.
            if (version != 2 || result != 0)
                violation(QStringLiteral("header words version %1 result %2").arg(version).arg(result));
            handle(kind, command, body);
        }
    }

    void violation(const QString &what)
    {
        std::lock_guard lock(m_server.stateMutex());
        m_state.violations.append(what);
    }

    // Runs fn on the shared state under the state mutex and passes its result back, so a value can
    // be copied out in one locked step.
    template<typename F>
    auto locked(F &&fn)
    {
        std::lock_guard lock(m_server.stateMutex());
        return fn(m_state);
    }

    void expectBody(int step, const QByteArray &body, const QByteArray &expected)
    {
        if (body != expected)
            violation(QStringLiteral("step %1 carried %2").arg(step).arg(QString::fromLatin1(body)));
    }

    void handle(quint32 kind, quint32 command, const QByteArray &body)
    {
        const int step = stepOf(kind, command, body);
        // The request is logged before any check, so unknown, cut and stalled requests all show up
        // in requests(). Script and faults are copied here, so the rest of the handling uses one
        // snapshot even if a test changes them meanwhile.
        const auto [script, faults] = locked([&](FakeAccessPoint::State &s) {
            s.requests.append({step, kind, command, body, s.clock.elapsed()});
            return std::make_pair(s.script, s.faults);
        });
        if (step < 0) {
            violation(QStringLiteral("unknown request kind %1 command %2").arg(kind).arg(command));
            return reply(step, kind, command, 1, {}, faults);
        }
        // Steps 0 and 1 may come before the log-on; a later step is flagged yet still answered.
        if (step > 1 && !m_loggedOn)
            violation(QStringLiteral("step %1 before the log-on").arg(step));
        // Fault steps default to -1, which never matches here because step is at least 0 past the
        // unknown-request check. A cut closes without any reply.
        if (step == faults.cutStep || (m_connectAnswered && faults.cutAfterConnect)) {
            closeByServer();
            return;
        }
        // Neither a reply nor a close, so the client sees the connection stay open and silent.
        // Step 9 is never answered.
        if (step == faults.stallStep || step == 9 || (m_connectAnswered && faults.silentAfterConnect))
            return;

        // The step's scripted result code, 0 unless the script names one.
        quint32 result = script.results.value(step, 0);
        QByteArray payload;
        switch (step) {
        case 0:
            expectBody(step, body, "<Info><Router/><Interface name=\"all\" refresh=\"1\"/></Info>");
            payload = "<Info><Router><Salt>" + script.salt + "</Salt><HWAddr>" + script.hwAddr + "</HWAddr><First>"
                      + script.first + "</First></Router></Info>";
            break;
        case 1: {
            // With the default script, hwAddr 00D0C9AABBCC gives the password AABBCC.
            const QByteArray password = script.password.isEmpty() ? script.hwAddr.right(6) : script.password;
            const QByteArray expected = "<Auth><Credentials>"
                                        + FakeAccessPoint::expectedCredential(script.salt, password)
                                        + "</Credentials></Auth>";
            // A wrong credential turns a success result into 1, while a result the script already
            // made nonzero stays as given. This result alone decides m_loggedOn.
            if (body != expected && result == 0)
                result = 1;
            m_loggedOn = result == 0;
            break;
        }
        case 2:
        case 8:
            expectBody(step, body, {});
            break;
        case 3:
            expectBody(step, body, "<Status><Router/><Interface name=\"USB1\"/></Status>");
            payload = stateReply(script);
            break;
        case 4:
            expectBody(step, body,
                       "<Diag><Interface name=\"USB1\" refresh=\"1\"><var name=\"SS\"/><var name=\"CS\"/>"
                       "</Interface></Diag>");
            payload = "<Diag><Interface name=\"USB1\"><var name=\"SS\">" + script.signal
                      + "</var><var name=\"CS\">" + script.carrier + "</var></Interface></Diag>";
            break;
        case 5:
            if (!QRegularExpression(QStringLiteral("^<Config><var name=\"connectMode\">-?\\d+</var>"
                                                   "<var name=\"userLogin\">(true|false)</var></Config>$"))
                     .match(QString::fromLatin1(body))
                     .hasMatch())
                violation(QStringLiteral("dial parameters %1").arg(QString::fromLatin1(body)));
            payload = script.dialReply;
            break;
        case 7:
            if (body.contains('\r') || body.contains('\n') || !body.startsWith("<Config>"))
                violation(QStringLiteral("firewall text %1").arg(QString::fromLatin1(body)));
            // Stored even when flagged, so a test can inspect exactly what the client sent.
            locked([&](FakeAccessPoint::State &s) { s.firewallText = body; });
            payload = script.firewallReply;
            break;
        case 11:
            expectBody(step, body, "<Interface name=\"USB1\"/>");
            payload = script.connectReply;
            // Only a successful connect restarts the shared state sequence. m_connectAnswered is
            // set either way and arms the after-connect faults for the next request.
            if (result == 0)
                startStates(script.afterConnect);
            m_connectAnswered = true;
            break;
        case 12:
            expectBody(step, body, "<Interface name=\"USB1\"/>");
            if (result == 0)
                startStates(script.afterDisconnect);
            break;
        }
        // A scripted payload replaces whatever the switch built, including for steps that built
        // none.
        if (script.payloads.contains(step))
            payload = script.payloads.value(step);
        reply(step, step == 3 ? 2 : kind, command, result, payload, faults);
    }

    void startStates(const QList<FakeApState> &states)
    {
        locked([&](FakeAccessPoint::State &s) {
            s.states.start(states);
        });
    }

    QByteArray stateReply(const FakeAccessPointScript &script)
    {
        // Takes this reply's state from the shared sequence, with the script's own states passed
        // in; setScript resets the sequence.
        const FakeApState s = locked([&](FakeAccessPoint::State &state) {
            return state.states.next(script.states);
        });
        return "<Status><Router><RebootNeeded>" + QByteArray::number(script.rebootNeeded)
               + "</RebootNeeded></Router><Interface name=\"USB1\"><ConnState>" + QByteArray::number(s.connState)
               + "</ConnState><DevState>" + QByteArray::number(s.devState) + "</DevState></Interface></Status>";
    }

    void reply(int step, quint32 kind, quint32 command, quint32 result, const QByteArray &payload,
               const FakeAccessPointFaults &faults)
    {
        // Mirrors the request header, with the version word always 2 and the length counting only
        // the payload.
        QByteArray frame = word(kind) + word(command) + word(2) + word(result) + word(quint32(payload.size())) + payload;
        // Appended after the frame, so its length word does not count the newline.
        if (faults.trailingNewline)
            frame += '\n';
        Delivery delivery;
        delivery.pieceBytes = faults.splitPieceBytes;
        delivery.pieceDelayMs = faults.splitDelayMs;
        // Only the slowed step's reply gets the extra delay, while the split settings apply to
        // every reply.
        if (step == faults.slowStep)
            delivery.delayMs = faults.slowDelayMs;
        send(frame, delivery);
    }

    FakeAccessPoint &m_server;
    FakeAccessPoint::State &m_state;
    // Set only by step 1 on this connection.
    bool m_loggedOn = false;
    bool m_connectAnswered = false;
};

} // namespace

FakeAccessPoint::FakeAccessPoint()
    : LoopbackServer(QStringLiteral("com.test.fakeaccesspoint"))
    , d(std::make_unique<State>())
{
    // Request times count from here, the server's creation.
    d->clock.start();
}

FakeAccessPoint::~FakeAccessPoint()
{
    // Runs while d still exists; members such as d are destroyed after this body, before the base
    // destructor.
    shutdown();
}

std::unique_ptr<LoopbackServer::Connection> FakeAccessPoint::makeConnection(QTcpSocket *socket, int index)
{
    return std::make_unique<AccessPointConnection>(*this, *d, socket, index);
}

void FakeAccessPoint::setScript(const FakeAccessPointScript &script)
{
    std::lock_guard lock(stateMutex());
    d->script = script;
    // A new script also restarts the call-state sequence, while requests, violations and firewall
    // text are kept.
    d->states.reset();
}

void FakeAccessPoint::setFaults(const FakeAccessPointFaults &faults)
{
    std::lock_guard lock(stateMutex());
    d->faults = faults;
}

QList<FakeApRequest> FakeAccessPoint::requests() const
{
    std::lock_guard lock(stateMutex());
    return d->requests;
}

// Reads through requests(), so the lock is taken only once.
QList<int> FakeAccessPoint::steps() const
{
    QList<int> steps;
    for (const FakeApRequest &r : requests())
        steps.append(r.step);
    return steps;
}

QStringList FakeAccessPoint::violations() const
{
    std::lock_guard lock(stateMutex());
    return d->violations;
}

QByteArray FakeAccessPoint::firewallText() const
{
    std::lock_guard lock(stateMutex());
    return d->firewallText;
}

QByteArray FakeAccessPoint::expectedCredential(const QByteArray &salt, const QByteArray &password)
{
    char block[64];
    // Salt and password fill the front of a 64-byte block, and the rest keeps credentialFill;
    // longer text is cut at 64 bytes. E.g. the default 8-byte salt with a 6-byte password leaves
    // 50 fill bytes, and the whole block is hashed.
    std::fill(std::begin(block), std::end(block), credentialFill);
    const QByteArray text = salt + password;
    std::copy_n(text.constData(), std::min<qsizetype>(text.size(), 64), block);
    // The result is the salt followed by 32 hex characters.
    return salt + QCryptographicHash::hash(QByteArray(block, 64), QCryptographicHash::Md5).toHex();
}
