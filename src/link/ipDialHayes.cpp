/*
 * Drives a device that takes AT commands over TCP through a chat script of alternating commands
 * and awaited replies. The profile's dial script brings the call up and its hang-up script (or
 * "ATH0 OK") takes it down, after $dialno and $localip are filled in. Once the socket connects,
 * deviceReady starts the chat or, for a status query, probes the relay host on a second socket.
 * Each command is written tagged with its chat position; its write completion starts the read, and
 * a matching reply sends the next command until the script ends. A dial that brings the link up
 * keeps the device connection for the later hang-up.
 */
#include "ipDialHayes.h"

namespace {

const QString kQueue = QStringLiteral("com.harbrookline.controlQueueAT");
const QString kDialNumberPlaceholder = QStringLiteral("$dialno");
const QString kLocalAddressPlaceholder = QStringLiteral("$localip");

} // namespace

const QString ipDialHayes::defaultHangUpScript = QStringLiteral("ATH0 OK");

// The relay probe reports to its own small delegate, so its reports are never
// taken for the device connection's.
class ipDialHayes::ProbeDelegate : public AsyncSocketDelegate
{
public:
    explicit ProbeDelegate(ipDialHayes &dialer)
        : m_dialer(dialer)
    {
    }

    void socketDidConnect(const QString &host, quint16) override { m_dialer.probeConnected(host); }
    void socketDidDisconnect(const std::optional<SocketError> &error) override { m_dialer.probeFailed(error); }

private:
    // The dialer owns this delegate and drops it with the probe socket.
    ipDialHayes &m_dialer;
};

std::shared_ptr<ipDialHayes> ipDialHayes::create(DialerProfile profile, DialerEnvironment environment)
{
    return std::shared_ptr<ipDialHayes>(new ipDialHayes(std::move(profile), std::move(environment), kQueue, 0));
}

ipDialHayes::ipDialHayes(DialerProfile profile, DialerEnvironment environment, QString queueName,
                         double deviceConnectTimeout)
    : ipDialBase(std::move(profile), std::move(environment))
    , m_queueName(std::move(queueName))
    , m_deviceConnectTimeout(deviceConnectTimeout)
{
}

ipDialHayes::~ipDialHayes()
{
    heartbeatSocket.reset();
    m_socket.reset();
}

// ---- public calls: posted to the queue ----

void ipDialHayes::logon(const QString &host, quint16 port)
{
    onQueue(m_queueName, [this, host, port] {
        // A cancelled or vanished commander gets no run and so no final message.
        if (commanderIsCancelled())
            return;
        addDiagnostic(QStringLiteral("logging into %1, port %2").arg(host).arg(port));
        beginRun(shutdownConnection() ? Run::HangUp : Run::Dial, host, port);
        if (socketConnected())
            deviceReady(); // the connection kept from the last dial serves this run too
        else
            connectToDevice();
    });
}

void ipDialHayes::getStatus(const QString &host, quint16 port)
{
    onQueue(m_queueName, [this, host, port] {
        addDiagnostic(statusQueryLine(host));
        beginRun(Run::Status, host, port);
        if (socketConnected())
            deviceReady();
        else
            connectToDevice();
    });
}

void ipDialHayes::HangUp()
{
    onQueue(m_queueName, [this] {
        addDiagnostic(QStringLiteral("hanging up now"));
        if (m_run == Run::HangUp)
            return; // the hang-up already running answers for this one too
        if (m_run == Run::Status)
            endStatus();
        // A dial still going gives way: the hang-up's one final message ends it.
        const bool dialing = m_run == Run::Dial;
        // Clearing the run first keeps startRun from sending a dial still going its own closed
        // message; that dial's commander hears only the hang-up's ending.
        m_run = Run::None;
        beginRun(Run::HangUp, m_host, m_port);
        // When connected, the hang-up script goes out now. When a call is marked up but its
        // connection was lost and no dial is under way, the device is reached again and
        // socketDidConnect starts the script. Otherwise nothing is taken down.
        if (socketConnected())
            doChat(2);
        else if (m_isConnected && !dialing)
            connectToDevice(); // the call is up but the device connection was lost: reach it again
        else
            endClosed();
    });
}

void ipDialHayes::disconnect()
{
    onQueue(m_queueName, [this] {
        // Nothing goes to the device: the sockets are dropped, then any run still going ends
        // without a link.
        m_holdsLink = false;
        dropProbe();
        dropSocket();
        if (m_run != Run::None)
            endWithoutLink();
    });
}

QString ipDialHayes::statusQueryLine(const QString &host) const
{
    return QStringLiteral("getting status for AT type device at %1").arg(host);
}

// ---- runs ----

void ipDialHayes::beginRun(Run run, const QString &host, quint16 port)
{
    startRun(run);
    m_host = host;
    m_port = port;
    // A tag of -1 matches no completion, so replies to the last run's command are ignored;
    // direction 0 keeps callMayBeUp false until a dial chat starts.
    m_pendingTag = -1;
    m_chatDirection = 0;
    isDisconnecting = run == Run::HangUp;
}

void ipDialHayes::connectToDevice()
{
    // The socket is made once, with this dialer as delegate on its queue, and reused for later
    // connects until dropSocket releases it.
    if (!m_socket)
        m_socket = std::make_unique<AsyncSocket>(std::static_pointer_cast<ipDialHayes>(shared_from_this()),
                                                 queue(m_queueName), environment().timing);
    const double timeout = m_deviceConnectTimeout > 0 ? m_deviceConnectTimeout : connectTimeout();
    if (!m_socket->connectToHost(m_host, m_port, timeout))
        connectFailedAtOnce();
}

void ipDialHayes::connectFailedAtOnce()
{
    if (m_run == Run::Status) {
        addDiagnostic(QStringLiteral("can't connect to device at %1").arg(m_host));
        endStatus();
        return;
    }
    addLine(QStringLiteral("failed to log onto the device, canceling..."));
    endFailed();
}

bool ipDialHayes::socketConnected() const
{
    return m_socket && m_socket->isConnected();
}

void ipDialHayes::dropSocket()
{
    m_socket.reset();
    m_pendingTag = -1;
    m_lines.clear();
}

void ipDialHayes::dropProbe()
{
    heartbeatSocket.reset();
    m_probeDelegate.reset();
}

void ipDialHayes::runEnded(bool linkUp)
{
    // A call this dialer brought up keeps its device connection for the hang-up.
    m_holdsLink = linkUp;
    // A link kept up keeps the socket but clears the pending tag, so a read still in flight is not
    // taken as a reply.
    if (linkUp)
        m_pendingTag = -1;
    else
        dropSocket();
}

void ipDialHayes::sendStatusToCommander()
{
    sendReport({m_connectionState, m_deviceState});
    // A call this dialer brought up keeps its device connection for the hang-up.
    if (!m_holdsLink)
        dropSocket();
    // During a status query this is also sendHeartbeat's interim report, so the probe is dropped
    // only once the run has ended.
    if (m_run == Run::None)
        dropProbe();
}

// ---- the exchange ----

void ipDialHayes::sendCommand(const QString &text, int tag)
{
    if (!m_socket)
        return;
    // Stale lines are dropped and the tag is recorded, so only this command's completions and
    // replies count; the text goes out followed by CR LF.
    m_lines.clear();
    m_lastCommand = text;
    m_pendingTag = tag;
    m_socket->write(text.toLatin1() + "\r\n", connectTimeout(), tag);
}

void ipDialHayes::socketDidWrite(int tag)
{
    if (m_run == Run::None || tag != m_pendingTag || !m_socket)
        return;
    // A chat script that ends in a send has nothing to wait for.
    if (m_chatDirection != 0 && tag < 100 && state_index >= state_count) {
        // state_index already points past the command just written, so at or beyond state_count
        // that command was the script's last token. Example: "ATZ OK ATD5" has 3 tokens; after
        // ATD5 goes out, state_index is 3, so the chat completes on the write.
        chatComplete();
        return;
    }
    m_socket->readAvailable(connectTimeout(), tag);
}

void ipDialHayes::socketDidRead(const QByteArray &data, int tag)
{
    if (m_run == Run::None || tag != m_pendingTag)
        return;
    // The run id is taken before the loop, so a line that ends this run or starts another stops
    // the remaining lines from being handled.
    const quint64 run = m_runId;
    for (const QString &line : m_lines.feed(data)) {
        // A device that echoes commands repeats the line we sent.
        if (line.compare(m_lastCommand, Qt::CaseInsensitive) == 0)
            continue;
        addDiagnostic(QStringLiteral("got a response of %1").arg(line));
        if (tag < 100)
            chatReply(line);
        else
            extensionReply(tag, line);
        // The line finished the step: what else came was sent before the next
        // command and is no reply to it.
        if (m_runId != run || m_run == Run::None || m_pendingTag != tag)
            return;
    }
    if (m_socket)
        m_socket->readAvailable(connectTimeout(), tag);
}

double ipDialHayes::socketShouldTimeoutRead(int tag, double elapsed, qint64 bytesDone)
{
    Q_UNUSED(elapsed) Q_UNUSED(bytesDone)
    if (tag == 1 && extended_timeout_count < maxReadExtensions) {
        // Only the read after a chat's first command gets more time, at most maxReadExtensions
        // times; the count restarts with each connection and each chat.
        ++extended_timeout_count;
        return readExtensionSeconds;
    }
    addLine(QStringLiteral("\nFailed to read data from the device at step %1?").arg(tag));
    return 0;
}

double ipDialHayes::socketShouldTimeoutWrite(int tag, double elapsed, qint64 bytesDone)
{
    Q_UNUSED(elapsed) Q_UNUSED(bytesDone)
    addLine(QStringLiteral("\nFailed to write data to the device at step %1?").arg(tag));
    return 0;
}

void ipDialHayes::socketDidConnect(const QString &host, quint16 port)
{
    Q_UNUSED(port)
    if (m_run == Run::None)
        return;
    m_deviceState = 1;
    extended_timeout_count = 0;
    addLine(QStringLiteral("connected to %1").arg(host));
    deviceReady();
}

void ipDialHayes::socketDidDisconnect(const std::optional<SocketError> &error)
{
    m_socket.reset();
    m_pendingTag = -1;
    m_holdsLink = false;
    if (!error || m_run == Run::None)
        return;
    addLine(socketErrorLine(error->text));
    if (m_run == Run::Dial && callMayBeUp()) {
        // The dial went out and its answer was lost: the hang-up script, on a
        // fresh connection, makes sure no call is left up; a device that
        // cannot be reached for it leaves the hang-up unconfirmed.
        addLine(QStringLiteral("no answer to the dial, hanging up in case the call is up"));
        // The run turns into a hang-up in place, without startRun, so the dial's commander still
        // gets one final message. The new connection leads through deviceReady to the hang-up
        // script; a connect that cannot start ends the run unconfirmed through endFailed.
        m_run = Run::HangUp;
        isDisconnecting = true;
        m_chatDirection = 0;
        connectToDevice();
        return;
    }
    endFailed();
}

bool ipDialHayes::callMayBeUp() const
{
    // This is true once the command before the last awaited token has gone out. Example: "ATZ OK
    // ATD5 CONNECT" has 4 tokens, and sending ATD5 makes state_index 3 = 4 - 1. A one-token script
    // makes it true from the first send.
    return m_chatDirection == 1 && state_count > 0 && state_index >= state_count - 1;
}

void ipDialHayes::deviceReady()
{
    if (m_run == Run::Status)
        sendHeartbeat();
    else
        doChat(m_run == Run::HangUp ? 2 : 1);
}

void ipDialHayes::extensionReply(int tag, const QString &line)
{
    Q_UNUSED(tag) Q_UNUSED(line)
}

// ---- chats ----

void ipDialHayes::doChat(int direction)
{
    addDiagnostic(QStringLiteral("starting chat, direction is %1").arg(direction));
    m_chatDirection = direction;
    // No command of this chat has gone out yet.
    state_index = 0;
    state_count = 0;
    if (direction == 2)
        isDisconnecting = true;
    extended_timeout_count = 0;
    // The dial uses ipdialchat; a hang-up uses ipdischat, or the default when that is empty.
    QString script = direction == 1 ? profile().ipdialchat
                                    : (profile().ipdischat.isEmpty() ? defaultHangUpScript : profile().ipdischat);

    const QString number = profile().dialno;
    // The number is checked only when the script uses it; a rejected number ends the run before
    // anything is sent.
    if (script.contains(kDialNumberPlaceholder) && !AtChat::isSafeArgument(number, false)) {
        addLine(QStringLiteral("the dial number \"%1\" can't be sent to the device").arg(number));
        endFailed();
        return;
    }
    if (AtChat::replacePlaceholder(script, kDialNumberPlaceholder, number))
        addDiagnostic(QStringLiteral("replaced $dialno with %1").arg(number));
    if (script.contains(kLocalAddressPlaceholder)) {
        const std::optional<QString> address = getIPAddress();
        if (!address) {
            addLine(QStringLiteral("no IP address on the device's network for $localip"));
            endFailed();
            return;
        }
        AtChat::replacePlaceholder(script, kLocalAddressPlaceholder, *address);
        addDiagnostic(QStringLiteral("replaced $localip with %1").arg(*address));
    }

    // Even positions are sent and odd ones awaited, so state_index 1 is both the first awaited
    // token and the first command's tag.
    currentChatSequence = AtChat::tokens(script);
    state_count = qint32(currentChatSequence.size());
    state_index = 1;
    addDiagnostic(QStringLiteral("sent %1").arg(currentChatSequence.first()));
    sendCommand(currentChatSequence.first(), state_index);
}

void ipDialHayes::chatReply(const QString &line)
{
    const bool hasError = line.contains(QLatin1String("ERROR"), Qt::CaseInsensitive);
    const bool hasToken = AtChat::matches(line, currentChatSequence.value(state_index));
    // An error line ends the exchange even when it also holds the awaited token; a line with
    // neither is skipped and reading goes on.
    if (hasError) {
        chatError(line);
        return;
    }
    if (!hasToken)
        return; // read on
    ++state_index;
    // Only the first awaited token of a hang-up script matters.
    if (m_chatDirection == 2 || state_index >= state_count) {
        chatComplete();
        return;
    }
    const QString next = currentChatSequence.at(state_index);
    addDiagnostic(QStringLiteral("sending %1").arg(next));
    // state_index now points at the token this command awaits and becomes its tag; the waiting
    // line shows when that token is the last.
    ++state_index;
    if (state_index == state_count - 1)
        addLine(QStringLiteral("waiting for the connection to go live"));
    sendCommand(next, state_index);
}

void ipDialHayes::chatComplete()
{
    // Later reads carry a tag that no longer matches and are ignored.
    m_pendingTag = -1;
    if (m_chatDirection == 2) {
        endClosed();
        return;
    }
    addLine(QStringLiteral("connected to the device"));
    m_isConnected = true;
    m_connectionState = 2;
    if (m_run == Run::Status)
        sendHeartbeat();
    else
        endEstablished();
}

void ipDialHayes::chatError(const QString &line)
{
    // A dial that the device answers with a session in progress counts as already connected and
    // ends established.
    if (m_chatDirection == 1 && line.contains(QLatin1String("Session in progress"))) {
        addLine(QStringLiteral("The phone already is active."));
        m_connectionState = 2;
        m_isConnected = true;
        endEstablished();
        return;
    }
    addLine(QStringLiteral("Recieved an error from the device"));
    if (m_chatDirection == 2) {
        // The device refused to hang up: the call may still be up.
        endHangUpUnconfirmed();
    } else if (m_isConnected) {
        // With a call known up, the error leads to hanging up over the same connection; otherwise
        // a report with state 6 goes out before the closed message.
        hangUpOverDevice();
    } else {
        m_connectionState = 6;
        sendReport({m_connectionState, m_deviceState});
        endClosed();
    }
}

void ipDialHayes::hangUpOverDevice()
{
    // As in socketDidDisconnect, the run becomes a hang-up in place, so its one final message
    // comes from the end of the hang-up script.
    m_run = Run::HangUp;
    isDisconnecting = true;
    doChat(2);
}

// ---- the status query's relay probe ----

void ipDialHayes::sendHeartbeat()
{
    addDiagnostic(QStringLiteral("creating socket to mail server"));
    const QString host = environment().relayHost;
    const qint32 port = environment().relayPort;
    addDiagnostic(QStringLiteral("socketCommander logging onto server %1").arg(host));
    // The state 1 report goes out before the probe starts; it also drops the device socket unless
    // a dial of this dialer holds it.
    m_connectionState = 1;
    sendStatusToCommander();
    m_probeDelegate = std::make_shared<ProbeDelegate>(*this);
    heartbeatSocket = std::make_unique<AsyncSocket>(m_probeDelegate, queue(m_queueName), environment().timing);
    // A relay port outside 1..65535, or a connect that cannot start, reports state 0 at once;
    // otherwise probeConnected or probeFailed ends the run.
    const bool started = port > 0 && port <= 65535 && heartbeatSocket->connectToHost(host, quint16(port), connectTimeout());
    if (!started) {
        addLine(QStringLiteral("can't connect to the mail server"));
        m_connectionState = 0;
        endStatus();
    }
}

void ipDialHayes::probeConnected(const QString &host)
{
    if (m_run != Run::Status)
        return;
    addLine(QStringLiteral("connected to %1").arg(host));
    m_connectionState = 2;
    m_isConnected = true;
    endStatus();
}

void ipDialHayes::probeFailed(const std::optional<SocketError> &error)
{
    // A probe closed without an error, or after the status run ended, changes nothing.
    if (!error || m_run != Run::Status)
        return;
    addLine(socketErrorLine(error->text));
    m_connectionState = 0;
    endStatus();
}
