/*
 * Drives the terminal's SOAP service in three sequences, each run on the dialer's queue with a
 * fresh client. Dial and hang-up first switch the internet connection on or off. All three then
 * poll through figureStatus, which loops on getStatus, maps the last answer through evaluate into
 * connectionState, deviceState and isConnected, and returns how polling ended. The hang-up flag is
 * set on the caller's thread and read by pause between polls, so a dial in progress gives way to a
 * hang-up posted behind it.
 */
#include "ipDialKestrel.h"

#include "link/KestrelSoapClient.h"

#include <QElapsedTimer>

#include <thread>

namespace {

const QString kKestrelQueue = QStringLiteral("com.harbrookline.controlQueueKestrel");

// The terminal's answers while its connection is still changing.
bool isTransitional(int answer)
{
    return answer == 1 || answer == 2 || answer == 3 || answer == 5;
}

} // namespace

std::shared_ptr<ipDialKestrel> ipDialKestrel::create(DialerProfile profile, DialerEnvironment environment)
{
    return std::shared_ptr<ipDialKestrel>(new ipDialKestrel(std::move(profile), std::move(environment)));
}

ipDialKestrel::ipDialKestrel(DialerProfile profile, DialerEnvironment environment)
    : ipDialBase(std::move(profile), std::move(environment))
{
}

std::unique_ptr<KestrelSoapClient> ipDialKestrel::newClient() const
{
    return std::make_unique<KestrelSoapClient>(profile().ipdialno, transferTimeoutSeconds);
}

QString ipDialKestrel::password() const
{
    return profile().devicePassword(QStringLiteral("password"), QString());
}

QString ipDialKestrel::firewallExceptions() const
{
    return KestrelSoapClient::firewallExceptions(environment().relayHost, quint16(environment().relayPort));
}

// ---- public calls: posted to the queue ----

void ipDialKestrel::logon(const QString &host, quint16 port)
{
    onQueue(kKestrelQueue, [this, host, port] {
        addDiagnostic(QStringLiteral("logging into %1, port %2").arg(host).arg(port));
        m_getConnectionStatus = false;
        isDisconnecting = false;
        // When shutdownConnection() returns true, the logon becomes a hang-up. Otherwise, a HangUp
        // already called, whose flag is set before it posts, keeps the dial from starting.
        if (shutdownConnection())
            hangUpSequence();
        else if (!m_hangUpRequested)
            dialSequence();
        // else: a hang-up is queued behind this call and ends the attempt.
    });
}

void ipDialKestrel::getStatus(const QString &host, quint16 port)
{
    Q_UNUSED(port)
    onQueue(kKestrelQueue, [this, host] {
        addDiagnostic(QStringLiteral("getting status for Kestrel type device at %1").arg(host));
        m_getConnectionStatus = true;
        isDisconnecting = false;
        // The report goes out whatever figureStatus returns, even after a timeout or cancel,
        // carrying the last evaluated answer.
        auto client = newClient();
        figureStatus(*client, Poll::Status);
        sendStatusToCommander();
    });
}

void ipDialKestrel::HangUp()
{
    // Seen at once by a dial still polling, which then gives way.
    m_hangUpRequested = true;
    onQueue(kKestrelQueue, [this] { hangUpSequence(); });
}

void ipDialKestrel::sendStatusToCommander()
{
    sendReport({m_connectionState, m_deviceState});
}

// ---- sequences ----

void ipDialKestrel::dialSequence()
{
    auto client = newClient();
    const QString pw = password();
    if (profile().dialNumberOverridden) {
        addDiagnostic(QStringLiteral("overriding phone: %1").arg(profile().dialno));
        client->setPhone(KestrelSoapClient::guestUser, pw, profile().dialno);
    }
    client->toggleInternetConnection(KestrelSoapClient::guestUser, pw, true, firewallExceptions());
    Outcome outcome = figureStatus(*client, Poll::Dial);
    // A connected terminal is given connectedSettleSeconds more; a cancel or hang-up during that
    // wait turns the outcome into Stopped, which switches the terminal off again.
    if (outcome == Outcome::Settled && m_isConnected && !pause(connectedSettleSeconds, Poll::Dial))
        outcome = Outcome::Stopped;
    if (m_hangUpRequested)
        return; // the hang-up queued behind this dial ends it
    switch (outcome) {
    case Outcome::Stopped:
        addLine(QStringLiteral("Cancelling connection..."));
        return switchOffAndConfirm(*client);
    case Outcome::TimedOut:
        addLine(QStringLiteral("The terminal did not connect in time, hanging up now!"));
        return switchOffAndConfirm(*client);
    case Outcome::Lost:
        addLine(QStringLiteral("The terminal stopped answering while connecting, hanging up now!"));
        return switchOffAndConfirm(*client);
    // E.g. answers 2, 2, 0: the 0 settles with connectionState 0, so the dial ends closed without
    // switching off.
    case Outcome::Settled:
        if (m_isConnected)
            spawnProcess();
        else
            sendClosed();
        return;
    }
}

void ipDialKestrel::hangUpSequence()
{
    // Cleared first because this is the run the flag asked for; left set, the next logon would not
    // dial.
    m_hangUpRequested = false;
    isDisconnecting = true;
    addDiagnostic(QStringLiteral("hanging up now"));
    auto client = newClient();
    switchOffAndConfirm(*client);
}

void ipDialKestrel::switchOffAndConfirm(KestrelSoapClient &client)
{
    client.toggleInternetConnection(KestrelSoapClient::guestUser, password(), false, firewallExceptions());
    const Outcome outcome = figureStatus(client, Poll::HangUp);
    // Only a terminal that answers, and no longer says "connected", is down.
    if (outcome == Outcome::Settled && m_connectionState == 0) {
        sendClosed();
        return;
    }
    addLine(QStringLiteral("The terminal did not drop the connection; turn it off manually"));
    sendUnconfirmedHangUpReport();
}

ipDialKestrel::Outcome ipDialKestrel::figureStatus(KestrelSoapClient &client, Poll poll)
{
    QElapsedTimer clock;
    clock.start();
    // The deadline spans the whole poll, pauses included, and is scaled by the environment's
    // timing like each pause.
    const qint64 deadlineMs = environment().timing.timeoutMs(statusDeadlineSeconds);
    bool changing = false;
    for (;;) {
        const int answer = client.getStatus(KestrelSoapClient::guestUser, password());
        addDiagnostic(QStringLiteral("got connection status response: %1").arg(answer));
        // Switched on and connecting, then silent or refusing: the terminal
        // may be bringing the call up all the same.
        if (poll == Poll::Dial && answer == -2 && changing) {
            evaluate(answer);
            return Outcome::Lost;
        }
        // changing stays true once any answer was transitional. A -2 before that settles the poll
        // instead of giving Lost, so a dial then ends closed.
        changing = changing || isTransitional(answer);
        // After switching off, "connected" is as unsettled as "connecting".
        const bool unsettled = isTransitional(answer) || (poll == Poll::HangUp && answer == 4);
        // Settled here also means keep polling: an unsettled answer whose pause ran to its end
        // loops again without evaluating.
        Outcome outcome = Outcome::Settled;
        if (unsettled)
            outcome = clock.elapsed() >= deadlineMs ? Outcome::TimedOut
                                                    : (pause(pollSeconds, poll) ? Outcome::Settled : Outcome::Stopped);
        if (!unsettled || outcome != Outcome::Settled) {
            evaluate(answer);
            return outcome;
        }
    }
}

void ipDialKestrel::evaluate(int answer)
{
    // Only answer 4 makes isConnected true; -2 is the one answer that sets deviceState 0.
    if (answer == 4) {
        m_deviceState = 1;
        m_connectionState = 2;
    } else if (answer == -2) {
        m_deviceState = 0;
        m_connectionState = -2;
    } else if (isTransitional(answer)) {
        m_deviceState = 1;
        m_connectionState = 1;
    } else {
        m_deviceState = 1;
        m_connectionState = 0;
    }
    m_isConnected = m_deviceState == 1 && m_connectionState == 2;
    addDiagnostic(QStringLiteral("connection status: %1")
                      .arg(m_isConnected ? QStringLiteral("CONNECTED") : QStringLiteral("NOT CONNECTED")));
}

bool ipDialKestrel::shouldStop(Poll poll) const
{
    switch (poll) {
    case Poll::Dial:
        return m_hangUpRequested || commanderIsCancelled();
    case Poll::Status:
        // A status query stops only for a commander cancel; a hang-up request does not cut it
        // short.
        return commanderIsCancelled();
    case Poll::HangUp:
        return false; // a hang-up runs to its end, bounded by the deadline
    }
    return false;
}

bool ipDialKestrel::pause(double seconds, Poll poll) const
{
    // Waited in short slices so a cancel or hang-up is seen at once; the
    // queue's thread is this dialer's own, so nothing else waits on it.
    constexpr qint64 sliceMs = 10;
    QElapsedTimer clock;
    clock.start();
    const qint64 totalMs = environment().timing.ms(seconds);
    while (clock.elapsed() < totalMs) {
        if (shouldStop(poll))
            return false;
        // The extra millisecond lets the last slice reach past totalMs so the loop ends: with 1000
        // ms total and 995 elapsed it sleeps 6 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(sliceMs, totalMs - clock.elapsed() + 1)));
    }
    // Checked once more so that a stop asked for during the final slice still counts.
    return !shouldStop(poll);
}
