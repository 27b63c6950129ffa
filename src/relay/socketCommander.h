#pragma once

#include "platform/AsyncSocket.h"
#include "platform/Dispatch.h"
#include "relay/RelayEnd.h"
#include "relay/RelayEnvironment.h"
#include "relay/RelayExchange.h"
#include "relay/socketCommandDelegate.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

// The integer carried by every read and write of a relay session; it names the
// step (statusText gives the name for logs). Every session kind shares the
// scheme: the weather exchange and the web check reuse 16 and 17.
namespace RelayTag {
enum : int {
    NoResponseNeeded = 0,
    Unconnected = 10,
    Logon = 11,
    ServerCommandSend = 12,
    SentFile = 13,
    AckSend = 14,
    RepeatLogon = 15,
    ServerCommandReceive = 16,
    ReceivingFile = 17,
    AckReceived = 18,
    Logoff = 19,
    LogoffAck = 20,
    RequestNetINI = 100,
    DownloadingNetINISize = 101,
    DownloadingNetINI = 102,
    ServerReset = 200,
    ServerResetACK = 201,
};
}

// A session's state, as the session screen reads it to choose its cancel alert.
namespace RelayStatus {
enum : int { New = 0, Connected = 1, Sending = 2, Receiving = 3, LoggingOff = 4 };
}

// The client side of one TCP session with the relay, whatever it carries:
// connect, log on, learn the server's counters, hand over to the transfer of
// the session's kind, log off, and tell the commander that the transfer is
// over, exactly once, whatever mix of log-off, error, cancel and disconnection
// ends it. It knows the tags and time-outs of the protocol but no file of any
// transfer: the mail session (socketForMail) and the weather and web sessions
// derive from it.
//
// The session lives on its own serial queue: every socket report and every step
// runs there, one at a time, so the session's fields need no lock. The public
// calls may come from any thread; they are posted to the queue. The commander
// is held weakly and read anew for every message; transferComplete and the
// download progress reach it on the main queue.
//
// A session must be owned by a std::shared_ptr (use create()). Made by this
// class's create(), a session logs on and straight off again.
//
// Steps are routed by tag: a completed write goes to didWriteCommand, a
// completed read to didReadReply; subclasses handle their own tags there and
// hand the rest on.
class socketCommander : public AsyncSocketDelegate,
                        protected RelayExchange,
                        public std::enable_shared_from_this<socketCommander>
{
public:
    static constexpr quint16 reviewPort = 3333;
    static constexpr const char *reviewHost = "127.0.0.1";
    // Extension granted to a transfer that still moves bytes.
    static constexpr double progressExtensionSeconds = 60.0;
    // Used when the connection profile has no usable "ipconto" / "ipxferto".
    static constexpr qint32 defaultConnectionTimeout = 60;
    static constexpr qint32 defaultTransferTimeout = 120;

    static std::shared_ptr<socketCommander> create(std::weak_ptr<socketCommandDelegate> commander,
                                                   RelayEnvironment environment);
    ~socketCommander() override;

    socketCommander(const socketCommander &) = delete;
    socketCommander &operator=(const socketCommander &) = delete;

    void setCommander(std::weak_ptr<socketCommandDelegate> commander);
    std::shared_ptr<socketCommandDelegate> commander() const;

    // Logs on to the relay of "serverSettings" (or the review endpoint).
    void logon(const QString &userName, const QString &password);
    void logon(const QString &host, quint16 port, const QString &userName, const QString &password);
    // Closes the connection; the disconnection report follows on the queue.
    void disconnect();

    int status() const { return m_status; }
    // Why the last log-on ended; Running until it has. Any thread: it is
    // settled before transferComplete leaves the session's queue.
    RelayEnd endReason() const { return m_end; }

    // The counters of the last "chk" reply (waits for the queue).
    RelayCounters counters() const;

    static QString statusText(int tag);
    // The relay checksum of a file (0 when it cannot be opened).
    static qint32 csum(const QString &path);

    // Reads a log-on reply's text into the counters; false (with a status line)
    // when it is not a "chk" reply or its counters are out of range. Runs on
    // the session's queue.
    bool parseLoginReply(const QString &text) override;

protected:
    socketCommander(std::weak_ptr<socketCommandDelegate> commander, RelayEnvironment environment,
                    const QString &queueName);

    // AsyncSocketDelegate, all on the session's queue.
    void socketDidConnect(const QString &host, quint16 port) override;
    void socketDidRead(const QByteArray &data, int tag) override;
    void socketDidReadPartial(qint64 length, int tag) override;
    void socketDidWrite(int tag) override;
    void socketDidWritePartial(qint64 length, int tag) override;
    double socketShouldTimeoutRead(int tag, double elapsed, qint64 bytesDone) override;
    double socketShouldTimeoutWrite(int tag, double elapsed, qint64 bytesDone) override;
    void socketDidDisconnect(const std::optional<SocketError> &error) override;

    // Step routers: return false for a tag they do not know. An override
    // handles its own tags and hands the rest to the base.
    virtual bool didWriteCommand(int tag);
    // text is the reply's first line (RelayText::replyText); empty for the
    // bytes of a file (tags 17 and 102).
    virtual bool didReadReply(int tag, const QByteArray &data, const QString &text);
    // Where a good log-on leads; here straight to the log-off.
    virtual void continueAfterLogon();
    // A new log-on begins: a subclass forgets what the last session left.
    virtual void sessionWillStart() {}
    // A read of the subclass's ran out of time (the session is not
    // cancelled): the seconds to add, or 0 to let it time out.
    virtual double readTimedOut(int tag, qint64 bytesDone);
    // The connection is gone, before the session's end is reported.
    virtual void connectionLost(const std::optional<SocketError> &error) { Q_UNUSED(error) }

    // RelayExchange: what the subclass's steps use.
    const RelayEnvironment &environment() const override { return m_env; }
    qint32 transferTimeout() const override { return ipTransferTimeout; }
    qint32 connectionTimeout() const override { return ipConnectionTimeout; }
    RelayCounters &serverCounters() override { return m_counters; }
    void setSessionStatus(int status) override { m_status = status; }
    void writeCommand(const QByteArray &bytes, int tag, double timeoutSeconds) override;
    void readReply(int tag, const QByteArray &delimiter = QByteArrayLiteral("\r\n\r\n")) override;
    void readBody(qint64 length, double timeoutSeconds, int tag, std::shared_ptr<QByteArray> buffer = {},
                  qint64 offset = 0) override;
    void beginFileProgress(qint32 size, qint32 done) override;
    QByteArray makeLogonCommand() override;
    // "login <user> <password> i<version> <kind> 0\r\n"
    QByteArray logonLine(qint32 kind) const;
    void goodBye() override;
    void endTransfer() override;
    void noteEnd(RelayEnd why) override;
    void closeConnection() override { disconnect(); }
    void addStringToStatus(const QString &line) override;
    void addDiagnostic(const QString &line) override;
    bool isCancelled() const override;
    void setProgressLabel(const QString &label) override;
    void setProgressOnMain(float progress) override;
    void onMain(std::function<void(socketCommandDelegate &)> message) override;
    std::weak_ptr<socketCommandDelegate> weakCommander() const override;

    // Drops the connection without any report: the session's end is the
    // caller's to tell.
    void dropConnectionQuietly();
    bool isReviewMode() const;
    RelayExchange &exchange() { return *this; }
    SerialQueue &queue() { return *m_queue; }
    // Runs fn on the session's queue with the session kept alive.
    void post(std::function<void(socketCommander &)> fn);

    RelayEnvironment m_env;

    // Fields of the session; touched on its queue only.
    std::unique_ptr<AsyncSocket> m_socket;
    QString userName;
    QString userPassword;
    RelayCounters m_counters;
    qint32 transferFileSize = 0;
    qint32 runningTransferTotal = 0;
    // Progress mark for write time-out extensions; -1 = no mark.
    qint32 lastByteCountReceived = -1;
    qint32 ipTransferTimeout = defaultTransferTimeout;
    qint32 ipConnectionTimeout = defaultConnectionTimeout;
    qint32 connectionType = 0;
    qint32 bufLen = 0;
    bool ignoreError = false;
    bool showDiagnostics = false;

private:
    void logonOnQueue(const QString &userName, const QString &password);
    void logonToHost(const QString &host, quint16 port, const QString &userName, const QString &password);
    void setSocketOptions();
    void readConnectionProfile();

    // transferComplete has gone out for this log-on: nothing that follows
    // (the disconnection after a log-off, an error meeting a cancel) is a
    // second end.
    bool m_transferEnded = false;
    std::atomic<RelayEnd> m_end{RelayEnd::Running};

    std::shared_ptr<SerialQueue> m_queue;
    mutable std::mutex m_commanderMutex;
    std::weak_ptr<socketCommandDelegate> m_commander;
    std::atomic<int> m_status{RelayStatus::New};
};
