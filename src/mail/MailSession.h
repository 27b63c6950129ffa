#pragma once

#include "platform/BackgroundTask.h"
#include "platform/Dispatch.h"
#include "session/SessionDriverDelegate.h"
#include "session/SessionEnd.h"
#include "platform/DiskSpace.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AppLifecycle;
class Bundle;
class FirewallFlag;
class LinkKeeper;
class MailCommanderProxy;
class MailStore;
class NetworkConfiguration;
class OutboxPacker;
class ReceivedMailInbox;
class Reachability;
class SerialQueue;
class SessionDriver;
class UserDefaults;
class socketCommandDelegate;
class socketCommander;
class socketForMail;

// What a mail session tells whoever shows it. Every call comes on the main
// thread, in the order the session's parts sent them.
class MailSessionObserver
{
public:
    virtual ~MailSessionObserver() = default;

    // One line for the session's log.
    virtual void sessionLine(const QString &line) = 0;
    // Progress of the current step, 0.0 to 1.0, and its short label; neither
    // comes while the application is in the background.
    virtual void sessionProgress(float progress) { Q_UNUSED(progress) }
    virtual void sessionProgressLabel(const QString &label) { Q_UNUSED(label) }
    // Messages stayed in the Outbox because an attachment could not be added.
    virtual void sessionAttachmentWarning() {}
    // The packing held messages back as too big and waits for decide(): the
    // user chooses (heldMail() lists them). Without an answer the session
    // waits.
    virtual void sessionHoldsBigMail() {}
    // The session is over: how it ended and what it moved. "Finished with
    // mail" and then the ending in plain words follow as its last lines; once.
    virtual void sessionFinished(const MailEnding &ending) { Q_UNUSED(ending) }
};

// One mail session, without any widget: packs the Outbox on a worker queue,
// lets the user decide about held big mail, brings the link up (SessionDriver),
// uploads the outbound bundle and downloads the inbound one (socketForMail),
// hands what arrived to the inbox's import, settles the relay's answers in the
// store, and takes the link down. Mail left in the inbox from an earlier
// session is imported before anything else is paid for.
//
// The session screen, the tests and the benchmarks drive it alike: start(),
// decide() when asked, the cancel choices while it runs, and the observer's
// reports until sessionFinished and the two lines that follow it ("Finished
// with mail" and the last line). Everything reaches the session through one
// proxy (MailCommanderProxy) on the main queue, so a session that is gone
// simply stops hearing; its destruction cancels whatever still runs, waits
// for its worker and hands a link still up to the keeper. The session ends
// once its link is down and the import of what it received has ended, so the
// import's lines come before "Finished with mail", and the last line says in
// plain words what the session came to (EndingWords). Main thread only.
class MailSession : public QObject, public SessionDriverDelegate
{
    Q_OBJECT

public:
    // What a session is handed by the application; everything outlives it
    // except what its relay session holds the lease for.
    struct Environment
    {
        UserDefaults &defaults;
        const Bundle &bundle;
        Timing timing;
        // Parses a "Net.Ini" the relay sends.
        NetworkConfiguration &networkConfiguration;
        // The account, its relay credentials and the store context (open).
        MailStore &mailStore;
        // The Application Support folder; "outbound" and the inbox folder are made when missing.
        std::function<QString()> applicationSupport;
        // The mail domain of the user's address.
        QString domain;
        // Where the relay's split messages go to be imported.
        ReceivedMailInbox &inbox;
        // Held by the relay session, which may outlive this one on its queue.
        std::shared_ptr<const void> lease;
        // Whether the access point's firewall was configured in this run.
        std::shared_ptr<FirewallFlag> firewall;
        // Queues a command for the relay's robot; false when it could not be queued.
        std::function<bool(const QString &subject, const QString &text, const QString &file)> sendControlMessage;
        // The password the user set for the active profile's device; empty: the device's default.
        std::function<QString()> devicePassword = {};
        // The user's Documents folder: received mail that cannot be used is kept there.
        QString documents = {};
        // The room left on the disk of a folder (-1: unknown).
        std::function<qint64(const QString &folder)> bytesAvailable = DiskSpace::bytesAvailable;
        // Whether the application is active; none: always.
        AppLifecycle *lifecycle = nullptr;
        // The network path test.
        std::shared_ptr<Reachability> reachability;
        // Takes over a link still up or hanging up when the session goes, so
        // that the hang-up runs to its end; none: the link is cut off with it.
        std::shared_ptr<LinkKeeper> linkKeeper = {};
    };

    MailSession(Environment environment, MailSessionObserver &observer, QObject *parent = nullptr);
    ~MailSession() override;

    // Starts the session; a second call does nothing.
    void start();
    // The answer about held big mail: send it with this session, or send
    // nothing (the packing is undone and the session ends). Once.
    void decide(bool send);

    bool isStarted() const { return m_started; }
    bool hasDecided() const { return m_decided; }
    bool isFinished() const { return m_finished; }
    bool isCancelled() const;
    // The relay session's RelayStatus; New while none runs.
    int relayStatus() const;
    // A relay session connects or logs on and has not begun a transfer.
    bool isLoggingOn() const;
    // This session's bundle number; -1 while none was taken.
    int outboundIndex() const;
    // The packing (and with it the held big mail) once started.
    const std::shared_ptr<OutboxPacker> &packer() const { return m_packer; }
    BackgroundTask &backgroundTask() { return m_bgTask; }

    // A line for the log; with diagnostics, only while they are shown. Any thread.
    void addStringToStatus(const QString &line);
    void addDiagnostic(const QString &line);

    // Stops whatever runs: the session disconnects and the link goes down;
    // sessionFinished follows.
    void stop();
    // The session's owner goes: stop(), and no background time is held.
    void close();
    // The cancel choices while a transfer runs; each stops the session.
    // The upload continues from what the relay holds next time.
    void continueLater();
    // The queued bundles are thrown away and their messages return to the Outbox.
    void resetOutboundQueueChoice();
    // The partial download is thrown away and the relay is told to start over.
    void resetTheServerChoice();
    // Asks the relay to move the big mail waiting for this account aside; the
    // session goes on.
    void undoBigMailChoice();

    // SessionDriverDelegate: the driver's reports, through the proxy. They
    // join the session's own, in the order they came.
    void driverAddLine(const QString &line) override { addStringToStatus(line); }
    void driverProgress(float progress) override;
    void driverProgressLabel(const QString &label) override;
    void driverLinkUp() override { addDiagnostic(QStringLiteral("connectToMailServer command issued")); }
    void driverHangUpUnconfirmed(const QStringList &dialerLines) override
    {
        m_hangUpUnconfirmed = true;
        m_dialerLines = dialerLines;
    }
    void driverFinished() override;

private:
    friend class MailCommanderProxy;
    struct Worker;
    struct SessionInbox;

    // The main-thread halves of the proxy's reports.
    void line(const QString &line);
    void progress(float progress);
    void progressLabel(const QString &label);
    void attachmentWarning();
    void holdsBigMail();
    void moveMessagesToSentFolder(int bundleNumber);
    void resetOutboundQueue(const QString &fileName);
    // The packing is done: the driver brings the link up.
    void startConnectionProcess(bool skipACKCheck);
    std::shared_ptr<socketCommander> connectToMailServer(std::weak_ptr<socketCommandDelegate> commander);
    void importStarted() { ++m_importsUnderWay; }
    // An import has ended: the messages it added to the store (mail left
    // from an earlier session included: the user has it now), those the
    // store held already, those that wait for room, and those it could not read.
    void importEnded(qsizetype stored, qsizetype alreadyStored, qsizetype waitingForRoom, qsizetype unreadable);
    // The relay's bundle could not be unpacked (tooLarge: for its size only)
    // and was kept at path.
    void bundleKeptAside(const QString &path, qsizetype announced, bool tooLarge);
    // Nothing more runs for the session: it ends once no import of its mail
    // is under way. why, when given, is how it ended; otherwise the link's
    // and the relay's account (the driver's) stands.
    void finish(std::optional<SessionEnd> why = std::nullopt);
    MailEnding ending() const;
    void end();
    void backgroundTimeExpired();

    Environment m_env;
    MailSessionObserver &m_observer;
    std::shared_ptr<MailCommanderProxy> m_proxy;
    std::shared_ptr<SessionDriver> m_driver;
    // The driver owns the relay session; this one asks it for its state and
    // for its queue's deletion.
    std::weak_ptr<socketForMail> m_sockCommand;
    BackgroundTask m_bgTask;
    bool m_skipACKCheck = false;
    bool m_started = false;
    bool m_decided = false;
    bool m_finished = false;
    bool m_ending = false;
    // The log on screen has its last word, what the session came to.
    bool m_logClosed = false;
    int m_importsUnderWay = 0;
    std::optional<SessionEnd> m_end;
    qsizetype m_sent = 0;
    qsizetype m_received = 0;
    qsizetype m_waitingForRoom = 0;
    qsizetype m_unreadable = 0;
    qsizetype m_alreadyHeld = 0;
    QList<MailEnding::KeptBundle> m_keptBundles;
    // Why the store refused received mail, as the relay session was told.
    QString m_storeRefusal;
    // Whether the device left the hang-up unconfirmed, and the dialer's last
    // lines then: the ending quotes them.
    bool m_hangUpUnconfirmed = false;
    QStringList m_dialerLines;

    // The packing outlives no worker block: the worker queue is stopped first.
    std::shared_ptr<OutboxPacker> m_packer;
    std::unique_ptr<SerialQueue> m_worker;
};
