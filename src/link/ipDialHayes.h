#pragma once

#include "link/AtChat.h"
#include "link/ipDialBase.h"
#include "platform/AsyncSocket.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

// The dialer of a satellite device that takes AT commands over a plain TCP
// connection (connection kind "at"). It only runs the profile's chat scripts:
// the dial script brings the data call up, the hang-up script ("ATH0 OK" when
// the profile has none) takes it down. A status query cannot ask such a
// device, so it reaches the relay through it: {1, 1} once the device answers,
// then {2, 1} when the relay can be reached or {0, 1} when not.
//
// A chat script is split at single blanks; tokens at even positions are sent
// with "\r\n", tokens at odd positions awaited in the reply lines, ignoring
// case. "$dialno" stands for the profile's telephone number ("dialno"),
// "$localip" for our address on the device's network. A reply line holding
// "ERROR" ends the chat; "ERROR" with "Session in progress" means the call is
// already up. A script that ends in a send is complete once that write is.
//
// Every step runs on the dialer's serial queue ("com.harbrookline.controlQueueAT");
// the public calls only post there. A dial ends with exactly one
// connectionToPhoneEstablished or connectionToPhoneClosed, a hang-up with one
// connectionToPhoneClosed once the device has confirmed it. A hang-up the
// device refuses, does not answer in time, or cannot be reached for ends
// instead with a status report after a line asking the user to turn the device
// off: the call may still be up. A dial whose last command went out and was
// never answered (the device fell silent or dropped the connection) may have
// placed the call all the same: the dialer then runs the hang-up script on a
// fresh connection, and ends as that hang-up does. The device connection stays
// open while a call this dialer brought up lasts, so the hang-up script can run
// on it; every run that ends without a live link drops it.
class ipDialHayes : public ipDialBase, public AsyncSocketDelegate
{
public:
    // The first reply of a chat may take this much longer, this many times.
    static constexpr double readExtensionSeconds = 30.0;
    static constexpr int maxReadExtensions = 4;
    static const QString defaultHangUpScript;

    static std::shared_ptr<ipDialHayes> create(DialerProfile profile, DialerEnvironment environment);
    ~ipDialHayes() override;

    void logon(const QString &host, quint16 port) override;
    void getStatus(const QString &host, quint16 port) override;
    void HangUp() override;
    void disconnect() override;

    // "connectionState" of the next report.
    qint32 connectionState() const { return m_connectionState; }
    // Whether the device reported the call up in this dialer's life.
    bool isConnected() const { return m_isConnected; }

protected:
    ipDialHayes(DialerProfile profile, DialerEnvironment environment, QString queueName,
                double deviceConnectTimeout);

    // The device accepted the TCP connection (or one was kept): the run's
    // first step.
    virtual void deviceReady();
    // A status query or dial cannot even start connecting to the device.
    virtual void connectFailedAtOnce();
    // A reply line to one of the extension commands (tags from 100 on).
    virtual void extensionReply(int tag, const QString &line);
    virtual QString statusQueryLine(const QString &host) const;

    void sendStatusToCommander() override;

    // Sends one command line; its reply lines are read with this tag. Lines
    // still unread belong to the previous command and are dropped.
    void sendCommand(const QString &text, int tag);
    // Runs a chat: direction 1 the dial script, 2 the hang-up script.
    void doChat(int direction);
    // The dial gives way to the hang-up script on the same connection.
    void hangUpOverDevice();

    void runEnded(bool linkUp) override;
    // The dial script's last command (the dial itself) has gone out.
    bool callMayBeUp() const override;

    QString m_host;

    std::atomic<qint32> m_connectionState{0};
    std::atomic<bool> m_isConnected{false};
    bool isDisconnecting = false;

private:
    class ProbeDelegate;

    void beginRun(Run run, const QString &host, quint16 port);
    void connectToDevice();
    bool socketConnected() const;
    void dropSocket();
    void dropProbe();

    void chatReply(const QString &line);
    void chatComplete();
    void chatError(const QString &line);

    void sendHeartbeat();
    void probeConnected(const QString &host);
    void probeFailed(const std::optional<SocketError> &error);

    void socketDidConnect(const QString &host, quint16 port) override;
    void socketDidRead(const QByteArray &data, int tag) override;
    void socketDidWrite(int tag) override;
    double socketShouldTimeoutRead(int tag, double elapsed, qint64 bytesDone) override;
    double socketShouldTimeoutWrite(int tag, double elapsed, qint64 bytesDone) override;
    void socketDidDisconnect(const std::optional<SocketError> &error) override;

    const QString m_queueName;
    const double m_deviceConnectTimeout;

    // Everything below is touched on the queue only.
    std::unique_ptr<AsyncSocket> m_socket;
    std::shared_ptr<ProbeDelegate> m_probeDelegate;
    std::unique_ptr<AsyncSocket> heartbeatSocket;
    quint16 m_port = 0;
    int m_pendingTag = -1;
    QString m_lastCommand;
    AtReplyLines m_lines;
    // A call brought up by this dialer is live on the device connection.
    bool m_holdsLink = false;

    QStringList currentChatSequence;
    qint32 state_index = 0;
    qint32 state_count = 0;
    qint32 extended_timeout_count = 0;
    int m_chatDirection = 0; // 0 none, 1 dial, 2 hang-up
};
