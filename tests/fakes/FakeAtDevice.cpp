/*
 * Plays a line-based AT-command device for tests. Each connection splits its input at line feeds,
 * strips the carriage return, and answers each command under the server's state mutex, either from
 * a scripted override or from the device's own rules. The checksum, dial number, call state,
 * status-poll count, command log and violations are shared by all connections in State, while the
 * log-on is kept per connection. Replies are framed and sent after the lock is dropped, in the
 * split pattern the script chooses. A silent connection type backs the probe listener, which
 * accepts connections and never answers.
 */
#include "FakeAtDevice.h"

#include <QCryptographicHash>

struct FakeAtDevice::State
{
    FakeAtDeviceScript script;
    QList<QByteArray> commands;
    QStringList violations;
    // Starts as the script's checksum and is rehashed by every accepted at+firewall command.
    QByteArray checksum;
    QByteArray dialNumber;
    bool callUp = false;
    // Status polls since the last rule-handled dial; compared with statusPollsUntilUp.
    int statusPolls = 0;
};

namespace {

// Case-insensitive prefix test, used for every script key.
bool startsWith(const QByteArray &line, const QByteArray &prefix)
{
    return line.toLower().startsWith(prefix.toLower());
}

class AtConnection : public LoopbackServer::Connection
{
public:
    AtConnection(FakeAtDevice &server, FakeAtDevice::State &state, QTcpSocket *socket, int index)
        : Connection(server, socket, index)
        , m_server(server)
        , m_state(state)
    {
    }

private:
    void received() override
    {
        QByteArray &in = input();
        qsizetype end;
        // A line with no LF stays buffered; one with an LF but no CR is flagged and still handled.
        while (!isClosed() && (end = in.indexOf('\n')) >= 0) {
            QByteArray line = in.left(end);
            in.remove(0, end + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            else
                violation(QStringLiteral("line without CR: %1").arg(QString::fromLatin1(line)));
            handle(line);
        }
    }

    void violation(const QString &what)
    {
        std::lock_guard lock(m_server.stateMutex());
        m_state.violations.append(what);
    }

    // The device's own answer to a command line, by its rules.
    QList<QByteArray> answer(const QByteArray &line, FakeAtDevice::State &s)
    {
        const QByteArray lower = line.toLower();
        if (line.isEmpty())
            return {}; // a bare line end: nothing to do
        if (lower.startsWith("at+login=")) {
            // The password is compared in the case it was sent, unlike the command word.
            m_loggedOn = line.mid(9) == s.script.password;
            return {m_loggedOn ? "OK" : "ERROR"};
        }
        // Only at+ commands need the log-on; plain at, atd and ath work without it.
        if (lower.startsWith("at+") && !m_loggedOn)
            return {"ERROR"};
        if (lower == "at+sum")
            return {s.checksum, "OK"};
        if (lower.startsWith("at+firewall=")) {
            const QByteArray rules = lower.mid(12);
            if (rules != "enable,enable,enable" && rules != "disable,disable,disable")
                return {"ERROR"};
            // Chains the hash: the new checksum is the hex MD5 of the old checksum plus the
            // lowered rule text, so it depends on the order of firewall commands.
            s.checksum = QCryptographicHash::hash(s.checksum + rules, QCryptographicHash::Md5).toHex();
            return {"OK"};
        }
        if (lower.startsWith("at+dp=") && lower.endsWith(",,,")) {
            // Drops the 6-byte prefix and the 3 trailing commas: at+dp=5551234,,, gives 5551234,
            // kept in the case sent.
            s.dialNumber = line.mid(6, line.size() - 9);
            return {"OK"};
        }
        if (lower == "at+status") {
            // Polls count only while a call is up, because the increment is skipped when callUp is
            // false. With statusPollsUntilUp 2, the first two polls after a dial answer
            // disconnected and the third answers connected; with 0, the first one does.
            const bool up = s.callUp && s.statusPolls++ >= s.script.statusPollsUntilUp;
            return {up ? "connected" : "disconnected", "OK"};
        }
        // Checked before the generic at rule, so dial and hang-up change the call state.
        if (lower.startsWith("atd")) {
            s.callUp = true;
            s.statusPolls = 0;
            return {s.script.dialReply};
        }
        if (lower.startsWith("ath")) {
            s.callUp = false;
            return {"OK"};
        }
        // Any other plain at command succeeds; an unrecognised at+ command after the log-on gets
        // ERROR.
        if (lower.startsWith("at") && !lower.startsWith("at+"))
            return {"OK"};
        return {"ERROR"};
    }

    void handle(const QByteArray &line)
    {
        // Decided under the lock; sent after it, since sending records the
        // transcript under the same lock.
        QList<QByteArray> lines;
        int delay = 0;
        bool close = false;
        FakeAtDeviceScript script;
        {
            std::lock_guard lock(m_server.stateMutex());
            FakeAtDevice::State &s = m_state;
            s.commands.append(line);
            script = s.script;
            // A line matching closeAfter gets no reply and skips the rules, so it changes no
            // device state.
            close = !script.closeAfter.isEmpty() && startsWith(line, script.closeAfter);
            bool scripted = false;
            // Every matching key is tried, so among overlapping keys the last one in QMap key
            // order wins. An empty list leaves lines empty, and nothing is sent. A scripted
            // non-error dial sets callUp but leaves statusPolls as it was.
            for (auto it = script.replies.cbegin(); it != script.replies.cend(); ++it)
                if (startsWith(line, it.key())) {
                    lines = it.value();
                    scripted = true;
                    // A scripted dial reply still brings the call up unless it
                    // is an error: a device that says nothing to the dial, or
                    // something we do not await, may have placed the call.
                    if (startsWith(line, "atd") && !it.value().value(0).contains("ERROR"))
                        s.callUp = true;
                }
            if (!scripted && !close)
                lines = answer(line, s);
            // Delay keys match like reply keys, and the last matching one wins.
            for (auto it = script.delays.cbegin(); it != script.delays.cend(); ++it)
                if (startsWith(line, it.key()))
                    delay = it.value();
        }
        if (close)
            closeByServer();
        else if (!lines.isEmpty())
            reply(line, lines, delay, script);
    }

    void reply(const QByteArray &command, const QList<QByteArray> &lines, int delayMs, const FakeAtDeviceScript &script)
    {
        QByteArray all;
        for (const QByteArray &l : lines)
            all += "\r\n" + l + "\r\n";
        switch (script.split) {
        case FakeAtSplit::Apart:
            // The first line waits the command's delay; each later one waits pauseMs.
            for (qsizetype i = 0; i < lines.size(); ++i)
                send("\r\n" + lines[i] + "\r\n", {i == 0 ? delayMs : script.pauseMs});
            return;
        case FakeAtSplit::Together:
            send(all, {delayMs});
            return;
        case FakeAtSplit::Echoed:
            // The echo carries the command without its line end, then a bare CRLF before the
            // framed lines.
            send(command + "\r\n" + all, {delayMs});
            return;
        // One byte per write, 1 ms apart, after the command's delay.
        case FakeAtSplit::SingleBytes: {
            Delivery d;
            d.delayMs = delayMs;
            d.pieceBytes = 1;
            d.pieceDelayMs = 1;
            send(all, d);
            return;
        }
        }
    }

    FakeAtDevice &m_server;
    FakeAtDevice::State &m_state;
    bool m_loggedOn = false;
};

class SilentConnection : public LoopbackServer::Connection
{
public:
    using Connection::Connection;

private:
    // Discards every byte and never writes, so the peer sees an open, silent connection.
    void received() override { input().clear(); }
};

} // namespace

FakeAtDevice::FakeAtDevice()
    : LoopbackServer(QStringLiteral("com.test.fakeatdevice"))
    , d(std::make_unique<State>())
{
    // The shared checksum starts from the default script's value.
    d->checksum = d->script.checksum;
}

FakeAtDevice::~FakeAtDevice()
{
    shutdown();
}

std::unique_ptr<LoopbackServer::Connection> FakeAtDevice::makeConnection(QTcpSocket *socket, int index)
{
    return std::make_unique<AtConnection>(*this, *d, socket, index);
}

void FakeAtDevice::setScript(const FakeAtDeviceScript &script)
{
    std::lock_guard lock(stateMutex());
    d->script = script;
    // A new script resets the checksum, while the call state, dial number, command log and
    // violations are kept.
    d->checksum = script.checksum;
}

QList<QByteArray> FakeAtDevice::commands() const
{
    std::lock_guard lock(stateMutex());
    return d->commands;
}

QByteArray FakeAtDevice::checksum() const
{
    std::lock_guard lock(stateMutex());
    return d->checksum;
}

QByteArray FakeAtDevice::dialNumber() const
{
    std::lock_guard lock(stateMutex());
    return d->dialNumber;
}

bool FakeAtDevice::callUp() const
{
    std::lock_guard lock(stateMutex());
    return d->callUp;
}

QStringList FakeAtDevice::violations() const
{
    std::lock_guard lock(stateMutex());
    return d->violations;
}

FakeProbeListener::FakeProbeListener()
    : LoopbackServer(QStringLiteral("com.test.fakeprobelistener"))
{
}

FakeProbeListener::~FakeProbeListener()
{
    shutdown();
}

std::unique_ptr<LoopbackServer::Connection> FakeProbeListener::makeConnection(QTcpSocket *socket, int index)
{
    // Every accepted connection is silent.
    return std::make_unique<SilentConnection>(*this, socket, index);
}
