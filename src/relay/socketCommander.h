#pragma once

#include "platform/AsyncSocket.h"
#include "platform/Dispatch.h"
#include "relay/socketCommandDelegate.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class Bundle;
class NetworkConfiguration;
class UserDefaults;

// The integer carried by every read and write of a relay session; it names the
// step (statusText gives the name for logs).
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

// Bounds on what the relay announces before it sizes or offsets anything.
struct RelayLimits
{
    qint32 maxBundleBytes = 64 * 1024 * 1024;
    qint32 maxWaitingMessages = 100000;
    // A reply line (log-on, header, size line) longer than this ends the session.
    qint32 maxReplyBytes = 64 * 1024;
    // The compressed network configuration ("qini").
    qint32 maxIniBytes = 1024 * 1024;
    // The network configuration once unpacked (a few kilobytes in practice).
    qint64 maxUnpackedIniBytes = 1024 * 1024;
    // The message list at the head of an unpacked inbound bundle.
    qint64 maxMessageListBytes = 16 * 1024 * 1024;
    // An unpacked inbound bundle may grow to no more than this, nor to more
    // than maxUnpackRatio times the bytes downloaded, nor past half of the
    // free disk space less freeDiskMarginBytes (its messages are copied out
    // of it while it is still there).
    qint64 maxUnpackedBundleBytes = 512 * 1024 * 1024;
    qint64 maxUnpackRatio = 1000;
    qint64 freeDiskMarginBytes = 64 * 1024 * 1024;
    // The wait for the bundle's body grows with the announced message count
    // up to this; from then on only bytes that keep arriving extend it.
    double maxBodyWaitSeconds = 30 * 60;
};

// What a session is handed by whoever creates it.
struct RelayEnvironment
{
    UserDefaults &defaults;
    const Bundle &bundle;
    Timing timing = {};
    RelayLimits limits = {};
    // The Application Support folder, with "outbound" (queued bundles) and
    // "inbound" (received messages) in it. Empty: a session without files
    // only logs on and off.
    QString applicationSupport = {};
    // The application delegate's network configuration, which parses a
    // downloaded "Net.Ini"; none: a downloaded one is not installed.
    NetworkConfiguration *networkConfiguration = nullptr;
    // The application delegate's import of the ".eml" files in "inbound".
    // Run on a queue of its own after a bundle was split and acknowledged.
    std::function<void()> processEMLFiles = {};
};

// The five numbers of the relay's "chk" reply, in their order on the wire.
struct RelayCounters
{
    qint32 serverCheckPoint = 0;
    qint32 clientCheckPoint = 0;
    qint32 serverNumberOfEmails = 0;
    qint32 clientPreviousDownloadCheckSum = 0; // the checksum of the previous UPLOAD
    qint32 serverIniCheckSum = 0;

    bool operator==(const RelayCounters &) const = default;
};

// The client side of one TCP session with the relay: connect, log on, learn the
// server's counters, run the session's steps, log off, and tell the commander
// that the transfer is over.
//
// The session lives on its own serial queue: every socket report and every step
// runs there, one at a time, so the session's fields need no lock. The public
// calls may come from any thread; they are posted to the queue. The commander
// is held weakly and read anew for every message; transferComplete and the
// download progress reach it on the main queue.
//
// A session must be owned by a std::shared_ptr (use create()).
//
// After the first log-on a mail session runs, in this order: the optional
// server reset ("resetServer" user default), the configuration check and
// refresh ("qini"), the upload of every queued bundle "outbound/outbound%i.bz2"
// in the order of their numbers (each acknowledged one followed by a log-on),
// then the download of the inbound bundle, its split into "inbound/*.eml"
// files and its acknowledgement, and the log-off.
//
// Steps are routed by tag: a completed write goes to didWriteCommand, a
// completed read to didReadReply; subclasses handle their own tags there and
// hand the rest on.
class socketCommander : public AsyncSocketDelegate, public std::enable_shared_from_this<socketCommander>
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
    // Throws the upload queue away: the connection is dropped without a
    // report, every queued bundle is deleted, "bRestartUpload" becomes false
    // and the commander gets transferComplete.
    void deleteQueuedFiles();

    int status() const { return m_status; }
    bool skipACKCheck() const { return m_skipACKCheck; }
    void setSkipACKCheck(bool skip) { m_skipACKCheck = skip; }

    // The counters of the last "chk" reply (waits for the queue).
    RelayCounters counters() const;

    static QString statusText(int tag);
    // The relay checksum of a file (0 when it cannot be opened).
    static qint32 csum(const QString &path);
    // The number in a bundle's name ("outbound12.bz2" gives 12); -1 when the
    // name is not of that form.
    static int bzFileNumber(const QString &path);
    // Whether an upload reply accepts the bundle (it holds "ACK").
    static bool parseSendAck(const QString &reply);
    // The queued bundles in "outbound", in the order of their numbers.
    QStringList filesByModDate() const;

    // Reads a log-on reply's text into the counters; false (with a status line)
    // when it is not a "chk" reply or its counters are out of range. Runs on
    // the session's queue.
    bool parseLoginReply(const QString &text);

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
    // Where a good log-on leads: the first one to the reset, configuration
    // check and uploads; the one after the last upload to the download or the
    // log-off.
    virtual void continueAfterLogon();

    virtual QByteArray makeLogonCommand();
    void goodBye();

    // Server reset, configuration refresh and upload.
    void resetServer();
    void getINIFile();
    void processNetINI(const QByteArray &compressed);
    void sendFiles();
    void sendFile(const QString &fileName);
    void beginSendingFile(const QByteArray &bytes);
    // Deletes the current bundle and its list entry; the next name, or empty.
    QString nextFileToSend();
    void moveMessagesToSentFolder(int bundleNumber);

    // Download and inbound bundle.
    void receiveMail();
    bool parseIncomingHeader(const QString &text);
    void processInboundFile();
    bool divideInboundIntoEMLFiles();

    // Socket operations with the session's own limits.
    void writeCommand(const QByteArray &bytes, int tag, double timeoutSeconds);
    void readReply(int tag, const QByteArray &delimiter = QByteArrayLiteral("\r\n\r\n"));

    // Messages to the commander.
    void addStringToStatus(const QString &line);
    void addDiagnostic(const QString &line); // only with "showDiagnosticMessages"
    bool isCancelled() const;
    void setProgressLabel(const QString &label);
    void setProgressOnMain(float progress);
    void transferCompleteOnMain();
    // Any commander message, asynchronously on the main queue.
    void onMain(std::function<void(socketCommandDelegate &)> message);

    bool isReviewMode() const;
    QString outboundDirectory() const;
    QString inboundDirectory() const;
    SerialQueue &queue() { return *m_queue; }
    // Runs fn on the session's queue with the session kept alive.
    void post(std::function<void(socketCommander &)> fn);

    RelayEnvironment m_env;

    // Fields of the session; touched on its queue only.
    std::unique_ptr<AsyncSocket> m_socket;
    QString userName;
    QString userPassword;
    qint32 m_ServerCheckPoint = 0;
    qint32 m_ClientCheckPoint = 0;
    qint32 m_ServerNumberOfEmails = 0;
    qint32 m_ClientPreviousDownloadCheckSum = 0;
    qint32 m_ServerIniCheckSum = 0;
    // Names of the queued bundles in "outbound", the one being sent first.
    QStringList bz2Files;
    qint32 transferFileSize = 0;
    qint32 runningTransferTotal = 0;
    std::shared_ptr<QByteArray> buffer;
    // Progress mark for timeout extensions (reads and writes); -1 = no mark.
    qint32 lastByteCountReceived = -1;
    qint32 ipTransferTimeout = defaultTransferTimeout;
    qint32 ipConnectionTimeout = defaultConnectionTimeout;
    qint32 connectionType = 0;
    qint32 bufLen = 0;
    bool ignoreError = false;
    bool showDiagnostics = false;
    bool bRepeatedLogin = false;

private:
    void endOfQueue();
    void didReadUploadReply(const QString &text);
    void didReadRepeatLogon(const QString &text);
    void didReadIniSize(const QString &text);
    void didReadDownloadHeader(const QString &text);
    void didReadInboundBundle();
    void handOverReceivedMail();
    bool saveInboundBundle(const QByteArray &bytes);
    void forgetQueuedFile(const QString &fileName);

    // The bundle whose upload began and got no answer yet (user default
    // "unacknowledgedUpload"): only that bundle may be continued from the
    // server's checkpoint or taken as already delivered.
    void rememberUploadInFlight(const QString &fileName, qint64 size);
    void forgetUploadInFlight();
    bool isUploadInFlight(const QString &fileName, qint64 size) const;

    void logonOnQueue(const QString &userName, const QString &password);
    void logonToHost(const QString &host, quint16 port, const QString &userName, const QString &password);
    void setSocketOptions();
    void readConnectionProfile();

    // The bundle's body is being read (tag 17): a cut keeps what arrived.
    bool m_receivingBody = false;

    std::shared_ptr<SerialQueue> m_queue;
    mutable std::mutex m_commanderMutex;
    std::weak_ptr<socketCommandDelegate> m_commander;
    std::atomic<int> m_status{RelayStatus::New};
    std::atomic<bool> m_skipACKCheck{false};
};
