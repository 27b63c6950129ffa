/*
 * Drives a terminal through framed request and reply exchanges over a socket to log on, dial,
 * report status and hang up. Each public call posts a closure to a named queue, and that closure
 * begins a run with beginRun. Every later step then happens in a socket callback or in a closure
 * from later, which is dropped once the run ends or a newer one begins. sendRequest records the
 * pending step and writes its frame after pacingSeconds. socketDidWrite then schedules readReply,
 * and socketDidRead assembles the reply for handleReply, which picks the next request from the
 * step and from nextSelectorToFire. m_connectionState, m_deviceState, bConnecting, idleCount and
 * isDisconnecting carry what each reply learned into the later dial and hang-up decisions.
 */
#include "ipDialAPX.h"

#include <QLoggingCategory>

// Only malformed replies and a missing firewall template are logged here; progress goes through
// addLine and addDiagnostic.
Q_LOGGING_CATEGORY(lcApx, "quillon.link.apx")

namespace {

// logon, HangUp and disconnect run here, as does every closure from later; each socket made by
// connectToDevice is also given this queue.
const QString kControlQueue = QStringLiteral("com.harbrookline.controlQueueAPX");
// Only getStatus posts here.
const QString kStatusQueue = QStringLiteral("com.harbrookline.statusQueue");

} // namespace

// The object must be owned by a shared_ptr, because connectToDevice hands shared_from_this to the
// socket as its delegate.
std::shared_ptr<ipDialAPX> ipDialAPX::create(DialerProfile profile, DialerEnvironment environment)
{
    return std::shared_ptr<ipDialAPX>(new ipDialAPX(std::move(profile), std::move(environment)));
}

ipDialAPX::ipDialAPX(DialerProfile profile, DialerEnvironment environment)
    : ipDialBase(std::move(profile), std::move(environment))
{
}

ipDialAPX::~ipDialAPX()
{
    m_socket.reset();
}

void ipDialAPX::post(const QString &queueName, std::function<void(ipDialAPX &)> fn)
{
    // The caller does not wait; fn runs later with this object on the named queue.
    onQueue(queueName, [this, fn = std::move(fn)] { fn(*this); });
}

void ipDialAPX::later(double seconds, std::function<void()> fn)
{
    // The run id is captured now, so fn is dropped if no run is active or m_runId has changed by
    // the time the delay is over; a stale write, read or poll then never acts on a newer run.
    onQueueAfter(kControlQueue, seconds, [this, run = m_runId, fn = std::move(fn)] {
        if (m_runId == run && m_run != Run::None)
            fn();
    });
}

// ---- public calls: posted to the queue ----

void ipDialAPX::logon(const QString &host, quint16 port)
{
    // When shutdownConnection holds, this log-on becomes a hang-up run. It uses the open socket at
    // once, or logs on again, in which case doChat turns to hangUpNow.
    post(kControlQueue, [host, port](ipDialAPX &d) {
        if (d.shutdownConnection()) {
            d.beginRun(Run::HangUp, host, port);
            if (d.socketConnected())
                d.hangUpNow();
            else
                d.connectToDevice();
            return;
        }
        d.beginRun(Run::Dial, host, port);
        // A device connection kept from an earlier dial belongs to that run;
        // this one logs on afresh.
        d.dropSocket();
        d.connectToDevice();
    });
}

void ipDialAPX::getStatus(const QString &host, quint16 port)
{
    // A status query always logs on afresh and never reuses a socket left from a dial.
    post(kStatusQueue, [host, port](ipDialAPX &d) {
        d.beginRun(Run::Status, host, port);
        d.addDiagnostic(d.m_socket ? QStringLiteral("socket for connection status already open")
                                   : QStringLiteral("created socket for connection status check"));
        d.dropSocket();
        d.connectToDevice();
    });
}

void ipDialAPX::HangUp()
{
    // hangUpRequested decides, on the control queue, whether this starts a hang-up run or only
    // marks the running one.
    post(kControlQueue, [](ipDialAPX &d) { d.hangUpRequested(); });
}

void ipDialAPX::disconnect()
{
    // Closes the device connection without sending any disconnect request; an active run ends as
    // having no link.
    post(kControlQueue, [](ipDialAPX &d) {
        d.dropSocket();
        if (d.m_run != Run::None)
            d.endWithoutLink();
    });
}

// ---- runs ----

void ipDialAPX::beginRun(Run run, const QString &host, quint16 port)
{
    // Resets the per-run state, but m_connectionState and macAddr are kept, because
    // hangUpRequested and deviceKey still read them after a run ends.
    startRun(run);
    m_host = host;
    m_port = port;
    m_pendingStep = -1;
    m_hangUpPending = false;
    isDisconnecting = false;
    nextSelectorToFire = Next::Nothing;
    if (run == Run::Status)
        m_deviceState = 0; // until this query reads it
}

void ipDialAPX::connectToDevice()
{
    // One socket serves every step of a run; a new one is made only when none is kept, for example
    // after dropSocket.
    if (!m_socket)
        m_socket = std::make_unique<AsyncSocket>(std::static_pointer_cast<ipDialAPX>(shared_from_this()), queue(kControlQueue), environment().timing);
    // A failed connection attempt ends the run at once; a status run logs it only as a diagnostic.
    if (!m_socket->connectToHost(m_host, m_port, logon_timeout)) {
        if (m_run == Run::Status)
            addDiagnostic(QStringLiteral("status check failed, can't connect to host"));
        else
            addLine(QStringLiteral("socket connectToHost failed to connect"));
        endFailed();
    }
}

bool ipDialAPX::socketConnected() const
{
    return m_socket && m_socket->isConnected();
}

void ipDialAPX::dropSocket()
{
    // Clearing m_pendingStep makes every pending write or read closure from sendRequest and
    // socketDidWrite find no match and do nothing.
    if (!m_socket)
        return;
    addDiagnostic(QStringLiteral("disconnecting from OrvanePoint Wi-Fi"));
    m_socket.reset();
    m_pendingStep = -1;
}

// With linkUp the socket stays open, so a later hang-up can find it through socketConnected.
// Otherwise the connecting flag is cleared and the socket closed.
void ipDialAPX::runEnded(bool linkUp)
{
    if (linkUp) {
        m_pendingStep = -1;
        return;
    }
    bConnecting = false;
    dropSocket();
}

bool ipDialAPX::isHangingUp() const
{
    // Also true from hangUpThePhone on, while this object's own disconnect request is under way.
    return ipDialBase::isHangingUp() || isDisconnecting;
}

void ipDialAPX::failAndHangUp()
{
    // A status run never hangs up and only reports what it read. A failure during the disconnect
    // exchange cannot send that request again, so the run ends unconfirmed.
    if (m_run == Run::Status) {
        endStatus();
    } else if (isDisconnecting) {
        endHangUpUnconfirmed();
    } else {
        hangUpNow();
    }
}

void ipDialAPX::sendStatusToCommander()
{
    // Reports the last states read, then closes the socket.
    sendReport({m_connectionState, m_deviceState});
    dropSocket();
}

// ---- the exchange ----

void ipDialAPX::sendRequest(int step, const QByteArray &body)
{
    // The frame is built now but written only after pacingSeconds. Every later callback compares
    // its tag with m_pendingStep, so a newer sendRequest or a dropSocket in between cancels this
    // write.
    const QByteArray frame = ApxProtocol::frame(step, body);
    m_pendingStep = step;
    later(pacingSeconds, [this, step, frame] {
        if (m_pendingStep == step && m_socket)
            m_socket->write(frame, connectTimeout(), step);
    });
}

void ipDialAPX::socketDidWrite(int tag)
{
    if (m_run == Run::None || tag != m_pendingStep)
        return;
    // No reply is read for a reboot request; the run ends closed as soon as its frame is written.
    if (tag == ApxStep::doReboot) {
        addLine(QStringLiteral("Reboot command sent, closing the connection; please try again in a minute"));
        endClosed();
        return;
    }
    // From here waitForDisconnect counts its state polls in idleCount.
    if (tag == ApxStep::startDisconnecting)
        idleCount = 0;
    // The reply is read after a second pacing delay, and only if no other step was sent in the
    // meantime.
    later(pacingSeconds, [this, tag] {
        if (m_pendingStep == tag)
            readReply(tag);
    });
}

void ipDialAPX::readReply(int step)
{
    const auto info = ApxProtocol::stepInfo(step);
    // A step with no info, or one whose reply is read as a first frame, gets an empty terminator;
    // any other step collects data until its terminator.
    m_reply = ApxReplyAssembler(info && info->read != ApxReplyRead::FirstFrame ? info->terminator : QByteArray());
    if (m_socket)
        m_socket->readAvailable(connectTimeout(), step);
}

void ipDialAPX::socketDidRead(const QByteArray &data, int tag)
{
    if (m_run == Run::None || tag != m_pendingStep)
        return;
    // Incomplete keeps reading under the same tag. Only Complete clears m_pendingStep before
    // handling, so a late read tagged with this step is ignored.
    switch (m_reply.feed(data)) {
    case ApxReplyAssembler::Status::Incomplete:
        m_socket->readAvailable(connectTimeout(), tag);
        return;
    case ApxReplyAssembler::Status::Malformed:
        qCWarning(lcApx) << "reply to step" << tag << "announces an impossible length";
        addLine(QStringLiteral("invalid response, closing down the phone"));
        endFailed();
        return;
    case ApxReplyAssembler::Status::Complete:
        m_pendingStep = -1;
        handleReply(tag, m_reply.header(), m_reply.payload());
        return;
    }
}

double ipDialAPX::socketShouldTimeoutRead(int tag, double elapsed, qint64 bytesDone)
{
    // Only logs which step stalled, with an extra diagnostic for the firewall step; elapsed and
    // bytesDone play no part, and the result is always 0.
    Q_UNUSED(elapsed) Q_UNUSED(bytesDone)
    if (tag == ApxStep::setFirewallRules)
        addDiagnostic(QStringLiteral("timeout configuring the firewall"));
    addLine(QStringLiteral("--> Failed to read data from the OrvanePoint Wi-Fi at step %1 (%2)?")
                .arg(tag)
                .arg(ApxProtocol::stateString(tag)));
    return 0;
}

void ipDialAPX::socketDidConnect(const QString &host, quint16 port)
{
    Q_UNUSED(port)
    if (m_run == Run::None)
        return;
    // Every log-on starts with the authorization request, whose reply goes to processAuthResponse.
    addLine(QStringLiteral("connected to %1").arg(host));
    sendRequest(ApxStep::authStart, ApxProtocol::authStartBody());
}

void ipDialAPX::socketDidDisconnect(const std::optional<SocketError> &error)
{
    // The socket is gone whether or not there was an error. A clean close ends no run by itself;
    // only an error ends the run as failed.
    m_socket.reset();
    m_pendingStep = -1;
    if (!error)
        return;
    addLine(socketErrorLine(error->text));
    endFailed();
}

void ipDialAPX::handleReply(int step, const ReqRespHeader &header, const QByteArray &payload)
{
    // A hang-up asked for mid-run takes over at the next reply, and so does
    // one for a dial whose commander is gone: nobody would hear of its call.
    const bool abandoned = m_run == Run::Dial && !commander();
    // This check is skipped once isDisconnecting is set, because hangUpThePhone would refuse to
    // send a second request.
    if ((m_hangUpPending || abandoned) && !isDisconnecting) {
        m_hangUpPending = false;
        hangUpNow();
        return;
    }
    // Any nonzero result goes to stepFailed, whatever the step.
    if (header.result != 0) {
        stepFailed(step);
        return;
    }
    // Each case sends the next request or ends the run; replies to the state query go on through
    // nextSelectorToFire.
    switch (step) {
    case ApxStep::authStart:
        return processAuthResponse(payload);
    case ApxStep::authCredentials:
        return loggedOn();
    case ApxStep::killOtherConnections:
        addLine(QStringLiteral("We have connected to the OrvanePoint Wi-Fi, after terminating other connections."));
        return doChat();
    case ApxStep::getConnectionState:
        return parseConnectionState(header, payload);
    case ApxStep::getDiagnostics:
        return parseDiagnostics(payload);
    case ApxStep::doDialScript:
        return parseDialScript(payload);
    case ApxStep::setFirewallRules:
        addLine(QStringLiteral("initializing the firewall"));
        return sendRequest(ApxStep::initFireWall);
    case ApxStep::initFireWall:
        addDiagnostic(QStringLiteral("firewall running with new settings"));
        // Marks the firewall as set for this device key, so later dials skip the firewall steps in
        // dialStateA and setFilters.
        environment().firewall->markSet(deviceKey());
        nextSelectorToFire = Next::CheckForReboot;
        return sendRequest(ApxStep::getConnectionState, ApxProtocol::connectionStateBody());
    case ApxStep::connectToNet:
        return parseConnectingCommand(payload);
    case ApxStep::startDisconnecting:
        addLine(QStringLiteral("Shutting down the satellite phone, stand by..."));
        nextSelectorToFire = Next::WaitForDisconnect;
        // The first check uses the state read before the disconnect request went out;
        // waitForDisconnect polls from there.
        return waitForDisconnect();
    default:
        addLine(QStringLiteral("an unknown error has occurred, cancelling connection..."));
        return endFailed();
    }
}

void ipDialAPX::stepFailed(int step)
{
    switch (step) {
    case ApxStep::authStart:
        addLine(QStringLiteral("failed to authorize with the OrvanePoint Wi-Fi"));
        return endFailed();
    case ApxStep::authCredentials:
        // Not logged on: there is nothing to hang up through this device.
        addLine(QStringLiteral("failed to authorize with the OrvanePoint Wi-Fi, invalid credentials?"));
        // -2 marks a failed log-on: hangUpNow later ends at once on it, and hangUpRequested
        // contacts no device for it.
        m_connectionState = -2;
        m_deviceState = 0;
        if (m_run == Run::Dial)
            sendReport({m_connectionState, m_deviceState});
        return endFailed();
    case ApxStep::killOtherConnections:
        addLine(QStringLiteral("unable to take control of the OrvanePoint Wi-Fi"));
        return endFailed();
    case ApxStep::getConnectionState:
        addLine(QStringLiteral("failed to get the connection state"));
        return failAndHangUp();
    case ApxStep::getDiagnostics:
        addLine(QStringLiteral("an error occurred in getDiagnostics, result is not ok."));
        return failAndHangUp();
    case ApxStep::doDialScript:
        addLine(QStringLiteral("an error occurred when setting the OrvanePoint Wi-Fi parameters"));
        return failAndHangUp();
    case ApxStep::setFirewallRules:
        addLine(QStringLiteral("an error occurred while setting firewall parameters."));
        return failAndHangUp();
    case ApxStep::initFireWall:
        addLine(QStringLiteral("An error occurred while initializing the firewall."));
        return failAndHangUp();
    case ApxStep::connectToNet:
        addLine(QStringLiteral("An error occurred while trying to connect to the network"));
        bConnecting = false; // refused: no call is being placed
        return failAndHangUp();
    case ApxStep::startDisconnecting:
        // The disconnect request is not sent again; the run ends unconfirmed with this warning.
        return endHangUpUnconfirmed(
            QStringLiteral("An error occurred while trying to hang up the phone; you should do this manually!"));
    default:
        addLine(QStringLiteral("an unknown error has occurred, cancelling connection..."));
        return endFailed();
    }
}

// ---- log-on ----

void ipDialAPX::processAuthResponse(const QByteArray &payload)
{
    // A dial or hang-up whose commander has cancelled stops here, before credentials are sent; a
    // status run goes on regardless.
    if (m_run != Run::Status && commanderIsCancelled()) {
        hangUpNow();
        return;
    }
    const ApxProtocol::RouterInfoResult router = ApxProtocol::parseRouterInfo(payload);
    if (!router.info) {
        addLine(QStringLiteral("failed to get router information, %1").arg(router.error));
        failAndHangUp();
        return;
    }
    macAddr = router.info->hardwareAddress;
    isFirst = router.info->first;
    // age is firstTime minus secondTime as a signed 64-bit value; for example, 100 and 40 give 60.
    // A holder younger than takeOverAge keeps the router and the run fails. An older holder is
    // taken over with killOtherConnections in loggedOn. Status runs never stop here.
    const qint64 age = qint64(router.info->firstTime) - router.info->secondTime;
    if (m_run != Run::Status && isFirst == 0 && age < takeOverAge) {
        addLine(QStringLiteral("Another device has control of the router"));
        endFailed();
        return;
    }
    // A DevicePassword setting wins; an absent or empty one falls back to defaultPassword of the
    // hardware address just read.
    const QString devicePassword = profile().settings.value(QStringLiteral("DevicePassword")).toString();
    const QByteArray password =
        devicePassword.isEmpty() ? ApxProtocol::defaultPassword(macAddr) : devicePassword.toUtf8();
    sendRequest(ApxStep::authCredentials,
                ApxProtocol::credentialsBody(ApxProtocol::credential(router.info->salt, password)));
}

void ipDialAPX::loggedOn()
{
    // isFirst 1 needs no takeover. Any other value first sends killOtherConnections, whose reply
    // also leads to doChat.
    if (isFirst == 1) {
        addLine(QStringLiteral("We have connected to the OrvanePoint Wi-Fi."));
        doChat();
        return;
    }
    addLine(QStringLiteral("We have to take control of the OrvanePoint Wi-Fi"));
    sendRequest(ApxStep::killOtherConnections);
}

void ipDialAPX::doChat()
{
    // A hang-up run logs on only to reach this point, and hangs up here.
    if (m_run == Run::HangUp) {
        addDiagnostic(QStringLiteral("doing disconnect chat"));
        hangUpNow();
        return;
    }
    if (m_run == Run::Dial && commanderIsCancelled()) {
        endClosed();
        return;
    }
    addDiagnostic(QStringLiteral("doing dial chat"));
    // The first state reply ends a status run with its report, or starts the dial in dialStateA.
    nextSelectorToFire = m_run == Run::Status ? Next::ReportStatus : Next::DialStateA;
    sendRequest(ApxStep::getConnectionState, ApxProtocol::connectionStateBody());
}

// ---- the dial ----

void ipDialAPX::parseConnectionState(const ReqRespHeader &header, const QByteArray &payload)
{
    // Only a reply whose header kind is 2 carries a state; any other is treated like a failed
    // step.
    if (header.kind != 2) {
        addLine(QStringLiteral("failed to get the connection state"));
        failAndHangUp();
        return;
    }
    needsReboot = false;
    // 8 stands until this reply is parsed. If parsing fails, hangUpRequested and hangUpNow treat 8
    // as a state that needs a disconnect request.
    m_connectionState = 8;
    const ApxProtocol::ConnectionStatus status = ApxProtocol::parseConnectionStatus(payload);
    // A reply with no reboot flag, or one missing either state, ends the run without any hang-up.
    if (!status.rebootNeeded) {
        addLine(QStringLiteral("Can't get the connection state"));
        if (m_run != Run::Status)
            addLine(QStringLiteral("closing connection; please try again"));
        endFailed();
        return;
    }
    if (!status.connectionState || !status.deviceState) {
        addDiagnostic(QStringLiteral("unable to validate the connection state"));
        addLine(QStringLiteral("Unable to check the connection state"));
        endFailed();
        return;
    }
    // Any nonzero reboot flag makes checkForReboot send the reboot request instead of connecting.
    needsReboot = *status.rebootNeeded != 0;
    m_connectionState = *status.connectionState;
    m_deviceState = *status.deviceState;
    // A device state of 0 ends the run without a hang-up, since no call can be up.
    if (m_deviceState == 0) {
        addLine(QStringLiteral("There is no phone connected to the OrvanePoint Wi-Fi"));
        bConnecting = false; // without a phone there is no call
        endFailed();
        return;
    }
    // Whichever step sent this query set nextSelectorToFire; Nothing here means no step expected a
    // reply.
    switch (nextSelectorToFire) {
    case Next::Nothing:
        addLine(QStringLiteral("--> We're in a bad state and I don't know what to do!"));
        return failAndHangUp();
    case Next::ReportStatus:
        return endStatus();
    case Next::DialStateA:
        return dialStateA();
    case Next::CheckForReboot:
        return checkForReboot();
    case Next::WaitForConnection:
        return waitForConnection();
    case Next::WaitForDisconnect:
        return waitForDisconnect();
    }
}

void ipDialAPX::dialStateA()
{
    // Cleared so that a stray state reply cannot enter the dial again.
    nextSelectorToFire = Next::Nothing;
    // State 2 means already connected. If the firewall is marked for this device the run ends
    // established at once. Otherwise signal is set to 100 instead of being read, so the dial
    // script and firewall are set without getDiagnostics.
    if (m_connectionState == 2) {
        addDiagnostic(QStringLiteral("!!! We are already connected; will set firewall rules for proper mail/web access."));
        if (environment().firewall->isSet(deviceKey())) {
            endEstablished();
            return;
        }
        signal = 100;
        dialStateB();
        return;
    }
    sendRequest(ApxStep::getDiagnostics, ApxProtocol::diagnosticsBody());
}

void ipDialAPX::parseDiagnostics(const QByteArray &payload)
{
    const ApxProtocol::Diagnostics d = ApxProtocol::parseDiagnostics(payload);
    // Both fields must be present, and a signal reading of "invalid" is refused. Either failure
    // ends the run closed, without a hang-up.
    bool ok = d.signal && d.carrier;
    if (!ok)
        addDiagnostic(QStringLiteral("diagnostics can't be retrieved, %1").arg(d.error));
    else if (*d.signal == QLatin1String("invalid")) {
        addDiagnostic(QStringLiteral("cs is invalid"));
        ok = false;
    }
    if (!ok) {
        addLine(QStringLiteral("an error occurred when getting diagnostic information; try power cycling the phone "
                               "to get it to response to us again."));
        endClosed();
        return;
    }
    // cInteger turns the signal text into the percentage that dialStateB checks.
    signal = ApxProtocol::cInteger(*d.signal);
    addDiagnostic(QStringLiteral("signal value is %1, carrier state is %2").arg(signal).arg(*d.carrier));
    dialStateB();
}

void ipDialAPX::dialStateB()
{
    // State 4 ends the run before dialing. A signal equal to minimumSignal is refused as well,
    // because the test is <=.
    if (m_connectionState == 4) {
        addLine(QStringLiteral("\nThe satellite phone is not responding. Power the phone off and then on, and try "
                               "again."));
        endClosed();
        return;
    }
    if (signal <= minimumSignal) {
        addLine(QStringLiteral("--> Signal strength of %1% is not sufficient to sustain the connection, try again "
                               "later.")
                    .arg(signal));
        endClosed();
        return;
    }
    addLine(QStringLiteral("satellite phone signal level is %1%").arg(signal));
    addLine(QStringLiteral("connecting to the phone"));
    sendRequest(ApxStep::doDialScript,
                ApxProtocol::dialScriptBody(environment().reconnectMode, environment().requireLogin));
}

bool ipDialAPX::configAccepted(const QByteArray &payload)
{
    // On rejection the run ends closed; false tells the caller to stop.
    const ApxProtocol::ConfigVerdict verdict = ApxProtocol::parseConfig(payload);
    if (verdict.accepted)
        return true;
    addLine(QStringLiteral("%1 is not correct, error is '%2'").arg(verdict.name, verdict.text));
    addLine(QStringLiteral("closing connection; please try again as something is wrong but I don't know what!"));
    endClosed();
    return false;
}

void ipDialAPX::parseDialScript(const QByteArray &payload)
{
    if (configAccepted(payload))
        setFilters();
}

void ipDialAPX::setFilters()
{
    addDiagnostic(QStringLiteral("setting filters"));
    // With no firewall mark for this device, firewallSetting picks the rules: absent means 2, 1 or
    // 3 opens, and 2 blocks all. Any other value, such as 5, skips straight to the state query, as
    // a marked firewall does.
    if (!environment().firewall->isSet(deviceKey())) {
        const qint32 setting =
            profile().settings.contains(QStringLiteral("firewallSetting"))
                ? ApxProtocol::cInteger(profile().settings.value(QStringLiteral("firewallSetting")).toString())
                : 2;
        if (setting == 1 || setting == 3) {
            addDiagnostic(QStringLiteral("set firewall to open"));
            return setFirewallRulesBlocking(false);
        }
        if (setting == 2) {
            addDiagnostic(QStringLiteral("set firewall to block all"));
            return setFirewallRulesBlocking(true);
        }
    } else {
        addDiagnostic(QStringLiteral("firewall was already set"));
    }
    addDiagnostic(QStringLiteral("firewall not applicable"));
    // CheckForReboot routes the state reply to checkForReboot, the same path taken after
    // initFireWall.
    nextSelectorToFire = Next::CheckForReboot;
    sendRequest(ApxStep::getConnectionState, ApxProtocol::connectionStateBody());
}

void ipDialAPX::setFirewallRulesBlocking(bool blocking)
{
    const auto &templateText = environment().firewallTemplate;
    // Without a template no rules are sent, and the dial is given up through failAndHangUp.
    if (!templateText) {
        qCWarning(lcApx) << "can't find firewallDefaultConfig.txt";
        addLine(QStringLiteral("an error occurred while setting firewall parameters."));
        failAndHangUp();
        return;
    }
    sendRequest(ApxStep::setFirewallRules,
                ApxProtocol::firewallText(*templateText, blocking, environment().relayPort));
}

void ipDialAPX::checkForReboot()
{
    if (needsReboot) {
        addLine(QStringLiteral("--> The OrvanePoint Wi-Fi is rebooting. Please try connecting again in one minute."));
        addLine(QStringLiteral("--> Note that connection to the OrvanePoint Wi-Fi hotspot will be lost which may "
                               "require you to manually reconnect before attempting to dial"));
        sendRequest(ApxStep::doReboot);
        return;
    }
    addLine(QStringLiteral("Configuring the OrvanePoint Wi-Fi"));
    // Set before the connect request, so that any hang-up from here on sends a disconnect request,
    // whatever state was last read.
    bConnecting = true;
    sendRequest(ApxStep::connectToNet, ApxProtocol::interfaceBody());
}

void ipDialAPX::parseConnectingCommand(const QByteArray &payload)
{
    if (!configAccepted(payload))
        return;
    // waitForConnection's idle and attempt counters start from zero here.
    idleCount = 0;
    nextSelectorToFire = Next::WaitForConnection;
    connectionAttempts = 0;
    sendRequest(ApxStep::getConnectionState, ApxProtocol::connectionStateBody());
    addLine(QStringLiteral("Attempting to connect to the network..."));
}

void ipDialAPX::waitForConnection()
{
    addDiagnostic(QStringLiteral("waiting for the connection to come up"));
    const qint32 state = m_connectionState;
    if (state == 1)
        bConnecting = true;
    if (state == 0)
        ++idleCount;
    // Waiting is allowed while connectionAttempts is at most maxConnectionAttempts, the state is 2
    // or below, and the device has not given maxIdleReplies idle replies while connecting. The
    // limit is tested before state 2, so with maxConnectionAttempts 3, replies one to four may
    // wait and the fifth hangs up whatever it says.
    const bool mayWait = connectionAttempts <= maxConnectionAttempts && state <= 2
                         && !(bConnecting && state == 0 && idleCount >= maxIdleReplies);
    if (!mayWait) {
        bConnecting = false;
        addLine(QStringLiteral("Unable to connect to the network, hanging up now!"));
        hangUpNow();
        return;
    }
    // Connected. A commander that cancelled in the meantime gets a hang-up instead of the link.
    if (state == 2) {
        nextSelectorToFire = Next::Nothing;
        bConnecting = false;
        if (commanderIsCancelled()) {
            addLine(QStringLiteral("Cancelling connection..."));
            hangUpNow();
            return;
        }
        addLine(QStringLiteral("connected to the net"));
        endEstablished();
        return;
    }
    addDiagnostic(QStringLiteral("not yet connected, still waiting"));
    ++connectionAttempts;
    addLine(QStringLiteral("waiting for connection to go live, attempts to connect is %1").arg(connectionAttempts));
    // The next poll waits repollSeconds and then sendRequest's own pacingSeconds; later drops it
    // if the run ends first.
    later(repollSeconds, [this] { sendRequest(ApxStep::getConnectionState, ApxProtocol::connectionStateBody()); });
}

QString ipDialAPX::deviceKey() const
{
    // The hardware address names the device itself; the address and port
    // stand in until the device has said it.
    return macAddr.isEmpty() ? QStringLiteral("%1:%2").arg(m_host).arg(m_port) : QString::fromLatin1(macAddr);
}

// ---- the hang-up ----

void ipDialAPX::hangUpRequested()
{
    if (m_run != Run::None) {
        // A hang-up already running answers for this one too; otherwise the
        // run stops at its next reply, whatever step it was on.
        if (!isDisconnecting)
            m_hangUpPending = true;
        return;
    }
    // With no run active, a hang-up run begins using the host and port of the last run.
    beginRun(Run::HangUp, m_host, m_port);
    const qint32 state = m_connectionState;
    // A device is contacted only for states other than 0, -2 and 4 to 6. For example, state 2 logs
    // on again to send the disconnect request, while state 5 goes straight to hangUpNow, which
    // ends the run unconfirmed.
    const bool deviceNeeded = state != 0 && state != -2 && (state < 4 || state > 6);
    if (socketConnected() || !deviceNeeded)
        hangUpNow();
    else
        connectToDevice(); // log on again, then hang up
}

void ipDialAPX::hangUpNow()
{
    if (bConnecting) {
        addDiagnostic(QStringLiteral("disconnecting..."));
        addDiagnostic(QStringLiteral("in hangup, phone is still connecting. How did we get here?"));
    }
    // Once the connect request has gone out the device may be placing the
    // call whatever the last state reply said: only a disconnect request makes
    // sure no call is left up.
    const bool callRequested = bConnecting;
    bConnecting = false;
    idleCount = 0;
    const qint32 state = m_connectionState;
    // For example, bConnecting with a last state of 0 still sends the disconnect request, while
    // without bConnecting state 0 ends the run closed. States 4 to 6 never get a request.
    if (callRequested && state != -2 && (state < 4 || state > 6)) {
        hangUpThePhone();
        return;
    }
    if (state == 0 || state == -2) {
        endClosed();
        return;
    }
    if (state >= 4 && state <= 6) {
        // The device cannot be told to hang up: the call may still be up.
        endHangUpUnconfirmed(
            QStringLiteral("--> Severe error while controlling the satellite phone, turn it off manually!"));
        setCommander({});
        return;
    }
    hangUpThePhone();
}

void ipDialAPX::hangUpThePhone()
{
    // The disconnect request goes out at most once per run; beginRun clears the flag.
    if (isDisconnecting)
        return;
    isDisconnecting = true;
    addDiagnostic(QStringLiteral("Hanging up the phone now"));
    sendRequest(ApxStep::startDisconnecting, ApxProtocol::interfaceBody());
}

void ipDialAPX::waitForDisconnect()
{
    addDiagnostic(QStringLiteral("waiting for disconnect to occur"));
    const qint32 state = m_connectionState;
    // States above 3, or more than maxIdleReplies polls, end the run unconfirmed. With
    // maxIdleReplies 2, three polls of state 2 are sent and the fourth check ends the run.
    if (state > 3 || idleCount > maxIdleReplies) {
        endHangUpUnconfirmed();
        return;
    }
    if (state == 0) {
        endClosed();
        return;
    }
    if (state == 2 || state == 3) {
        ++idleCount;
        sendRequest(ApxStep::getConnectionState, ApxProtocol::connectionStateBody());
        return;
    }
    // State 1 and negative states count as hung up, like state 0.
    addLine(QStringLiteral("satellite phone is disconnected"));
    endClosed();
}
