#pragma once

#include "link/ApxProtocol.h"
#include "link/ipDialBase.h"
#include "platform/AsyncSocket.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

// The dialer of the Wi-Fi access point that carries a satellite phone on its
// interface "USB1". Over the framed protocol (ApxProtocol) it logs on, takes
// control from another client when it may, checks the phone, the signal and
// the reboot flag, sets the dial parameters and, once per run of the
// application, the firewall, starts the call and waits for it; it takes the
// call down again and answers status queries.
//
// Every step runs on the dialer's serial queue ("com.harbrookline.controlQueueAPX",
// or "com.harbrookline.statusQueue" when a status query came first): the
// public calls only post there. Each request waits one pacing second before
// it is written, and its reply is read one second after the write.
//
// One run at a time: a dial ends with exactly one connectionToPhoneEstablished
// or connectionToPhoneClosed, a hang-up with one connectionToPhoneClosed once
// the device has confirmed the call down (otherwise with one setStatus of the
// state it last gave, after a line asking the user to turn the phone off), a
// status query with one setStatus. A run that ends without a live link drops
// the device connection, so the next run starts afresh.
class ipDialAPX : public ipDialBase, public AsyncSocketDelegate
{
public:
    static constexpr double pacingSeconds = 1.0;
    static constexpr double repollSeconds = 4.0;
    // Polls while waiting for the call: up to ten more after the first.
    static constexpr int maxConnectionAttempts = 9;
    static constexpr int maxIdleReplies = 10;
    static constexpr int minimumSignal = 50;
    // A client that logged on this long (seconds) before the other's last
    // sign of life may take control.
    static constexpr qint64 takeOverAge = 900;

    static std::shared_ptr<ipDialAPX> create(DialerProfile profile, DialerEnvironment environment);
    ~ipDialAPX() override;

    void logon(const QString &host, quint16 port) override;
    void getStatus(const QString &host, quint16 port) override;
    void HangUp() override;
    void disconnect() override;

    // The device's connection state as last parsed (8: unreadable, -2: refused
    // credentials).
    qint32 connectionState() const { return m_connectionState; }
protected:
    void sendStatusToCommander() override;

    void socketDidConnect(const QString &host, quint16 port) override;
    void socketDidRead(const QByteArray &data, int tag) override;
    void socketDidWrite(int tag) override;
    double socketShouldTimeoutRead(int tag, double elapsed, qint64 bytesDone) override;
    void socketDidDisconnect(const std::optional<SocketError> &error) override;

private:
    // What the next good state reply leads to.
    enum class Next { Nothing, ReportStatus, DialStateA, CheckForReboot, WaitForConnection, WaitForDisconnect };

    ipDialAPX(DialerProfile profile, DialerEnvironment environment);

    void post(const QString &queueName, std::function<void(ipDialAPX &)> fn);
    // Runs fn after the delay, unless the run it belongs to has ended.
    void later(double seconds, std::function<void()> fn);

    void beginRun(Run run, const QString &host, quint16 port);
    void connectToDevice();
    bool socketConnected() const;
    void dropSocket();
    // A dial or hang-up ended: a link left up keeps the device connection.
    void runEnded(bool linkUp) override;
    // A run is taking the link down from the moment the disconnect request
    // goes out, whatever run asked for it.
    bool isHangingUp() const override;
    // From the connect request on, until the call is seen up or refused.
    bool callMayBeUp() const override { return bConnecting; }
    // A failure mid-run: a status query reports, a hang-up gives up, a dial hangs up.
    void failAndHangUp();

    void sendRequest(int step, const QByteArray &body = {});
    void readReply(int step);
    void handleReply(int step, const ReqRespHeader &header, const QByteArray &payload);
    void stepFailed(int step);

    void processAuthResponse(const QByteArray &payload);
    void loggedOn();
    void doChat();
    void parseConnectionState(const ReqRespHeader &header, const QByteArray &payload);
    void dialStateA();
    void parseDiagnostics(const QByteArray &payload);
    void dialStateB();
    void parseDialScript(const QByteArray &payload);
    void setFilters();
    void setFirewallRulesBlocking(bool blocking);
    void checkForReboot();
    void parseConnectingCommand(const QByteArray &payload);
    void waitForConnection();
    // Whether a Config reply accepts; says why not and ends the attempt if it does not.
    bool configAccepted(const QByteArray &payload);

    // The key of this device's firewall flag.
    QString deviceKey() const;

    void hangUpRequested();
    void hangUpNow();
    void hangUpThePhone();
    void waitForDisconnect();

    // Everything below is touched on the queue only.
    std::unique_ptr<AsyncSocket> m_socket;
    QString m_host;
    quint16 m_port = 0;
    int m_pendingStep = -1;
    ApxReplyAssembler m_reply;
    bool m_hangUpPending = false;

    Next nextSelectorToFire = Next::Nothing;
    QByteArray macAddr;
    qint32 isFirst = 0;
    std::atomic<qint32> m_connectionState{0};
    bool needsReboot = false;
    qint32 signal = 0;
    qint32 idleCount = 0;
    qint32 connectionAttempts = 0;
    bool bConnecting = false;
    bool isDisconnecting = false;
};
