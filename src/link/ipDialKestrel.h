#pragma once

#include "link/ipDialBase.h"

#include <atomic>
#include <memory>

class KestrelSoapClient;

// The dialer of the Wi-Fi satellite terminal (connection kind "kestrel"),
// which it drives through its SOAP service (KestrelSoapClient): a dial
// optionally sets the number the terminal dials, switches its internet
// connection on and polls its status until it is up; a hang-up switches it off
// and polls until the terminal no longer says "connected"; a status query
// polls until the state settles and reports it.
//
// Every sequence runs on the dialer's own queue
// ("com.harbrookline.controlQueueKestrel"), never on the caller's thread; the
// public calls only post there. Polls are a pause apart and end at a deadline;
// a dial also ends when its commander cancels or a hang-up is asked for. The
// terminal's service password is the one the user typed ("DevicePassword"),
// else the profile's "password".
//
// One final message per run: a dial ends with connectionToPhoneEstablished or
// connectionToPhoneClosed (a dial that gives up after switching the terminal
// on, or loses it while it connects, switches it off and ends as a hang-up
// does); a hang-up with connectionToPhoneClosed once the terminal confirms the
// link is down, otherwise with a status report and a line asking the user to
// turn it off; a status query with one report.
class ipDialKestrel : public ipDialBase
{
public:
    static constexpr double pollSeconds = 1.0;
    static constexpr double statusDeadlineSeconds = 120.0;
    static constexpr double connectedSettleSeconds = 3.0;
    static constexpr double transferTimeoutSeconds = 15.0;

    static std::shared_ptr<ipDialKestrel> create(DialerProfile profile, DialerEnvironment environment);

    void logon(const QString &host, quint16 port) override;
    void getStatus(const QString &host, quint16 port) override;
    void HangUp() override;
    // The terminal keeps no connection of ours; nothing to drop.
    void disconnect() override {}

    qint32 connectionState() const { return m_connectionState; }
    bool isConnected() const { return m_isConnected; }

protected:
    void sendStatusToCommander() override;

private:
    enum class Poll { Dial, Status, HangUp };
    // Lost: during a dial, the terminal gave no usable answer after it had
    // said its connection was changing, so the call may be up.
    enum class Outcome { Settled, TimedOut, Stopped, Lost };

    ipDialKestrel(DialerProfile profile, DialerEnvironment environment);

    std::unique_ptr<KestrelSoapClient> newClient() const;
    QString password() const;
    QString firewallExceptions() const;

    void dialSequence();
    void hangUpSequence();
    // Switches the terminal off and ends the run by what it then says.
    void switchOffAndConfirm(KestrelSoapClient &client);
    Outcome figureStatus(KestrelSoapClient &client, Poll poll);
    void evaluate(int answer);
    // Waits the scaled seconds; false when the run was told to stop meanwhile.
    bool pause(double seconds, Poll poll) const;
    bool shouldStop(Poll poll) const;

    std::atomic<qint32> m_connectionState{0};
    std::atomic<bool> m_isConnected{false};
    std::atomic<bool> isDisconnecting{false};
    std::atomic<bool> m_hangUpRequested{false};
};
