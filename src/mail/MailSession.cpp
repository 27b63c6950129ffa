#include "MailSession.h"

#include "common/UnreadableMail.h"
#include "common/UserDefaultKeys.h"
#include "mail/MailCommanderProxy.h"
#include "mail/OutboundSettlement.h"
#include "mail/OutboxPacker.h"
#include "platform/AppLifecycle.h"
#include "platform/UserDefaults.h"
#include "relay/MailDownload.h"
#include "relay/OutboundFolder.h"
#include "relay/OutboundLedger.h"
#include "relay/ReceivedMailInbox.h"
#include "relay/RelayLog.h"
#include "relay/socketForMail.h"
#include "session/LinkKeeper.h"
#include "session/SessionDriver.h"
#include "store/MailStore.h"
#include "store/remoteServer.h"

#include <QDebug>
#include <QFile>

namespace {

// What an import of received mail came to, as lines of the session's log.
// Mail left from an earlier session is named when it arrives; any session
// tells of mail that waits for room and of mail set aside.
ImportReport reportInLog(const std::shared_ptr<MailCommanderProxy> &proxy, bool leftOver)
{
    return [proxy, leftOver](const ImportOutcome &outcome) {
        if (leftOver && outcome.stored > 0)
            proxy->addStringToStatus(
                QStringLiteral("%1 received message(s) left from an earlier session imported").arg(outcome.stored));
        if (outcome.waitingForRoom > 0)
            proxy->addStringToStatus(QStringLiteral("The disk is full: %1 received message(s) could not be stored "
                                                    "yet; they are imported as soon as there is room")
                                         .arg(outcome.waitingForRoom));
        for (const ImportOutcome::SetAside &kept : outcome.setAside)
            proxy->addStringToStatus(QStringLiteral("%1 received message(s) could not be read; they are kept in %2")
                                         .arg(kept.files)
                                         .arg(kept.path));
    };
}

} // namespace

// ---- The session's inbox ------------------------------------------------------

// The inbox as the session's relay session sees it: every import it hands
// over is counted by the session until its report has come, so the session
// ends after the import's lines. The relay session may outlive the mail
// session on its queue: it holds this inbox, and through it the application's
// lease, as its own lease.
struct MailSession::SessionInbox : ReceivedMailInbox
{
    SessionInbox(ReceivedMailInbox &inbox, std::shared_ptr<MailCommanderProxy> proxy, std::shared_ptr<const void> lease)
        : inbox(inbox)
        , proxy(std::move(proxy))
        , lease(std::move(lease))
    {
    }

    // Any thread; the count reaches the session before any report the
    // caller sends after this.
    void importWaitingMail(ImportReport report) override
    {
        proxy->onScreen([](MailSession &session) { session.importStarted(); });
        inbox.importWaitingMail(counted(proxy, std::move(report)));
    }

    // Any thread. The session keeps what the store was refused for: its
    // ending says so without checking the whole store again on main.
    QString refusal() override
    {
        QString why = inbox.refusal();
        if (!why.isEmpty())
            proxy->onScreen([why](MailSession &session) { session.m_storeRefusal = why; });
        return why;
    }

    // Any thread; reaches the session before the relay session's end.
    void bundleKeptAside(const QString &path, qsizetype announced, bool tooLarge) override
    {
        proxy->onScreen([path, announced, tooLarge](MailSession &session) {
            session.bundleKeptAside(path, announced, tooLarge);
        });
    }

    // Any thread; reaches the session before the relay session's end. The
    // download's own lines say where the bundle is kept.
    void entriesNotImported(const QString &, qsizetype entries) override
    {
        proxy->onScreen([entries](MailSession &session) { session.m_unreadable += entries; });
    }

    // The report, then the end of the import, after the report's lines.
    static ImportReport counted(std::shared_ptr<MailCommanderProxy> proxy, ImportReport report)
    {
        return [proxy = std::move(proxy), report = std::move(report)](const ImportOutcome &outcome) {
            if (report)
                report(outcome);
            qsizetype unreadable = 0;
            for (const ImportOutcome::SetAside &kept : outcome.setAside)
                unreadable += kept.files;
            proxy->onScreen([outcome, unreadable](MailSession &session) {
                session.importEnded(outcome.stored, outcome.alreadyStored, outcome.waitingForRoom, unreadable);
            });
        };
    }

    ReceivedMailInbox &inbox;
    const std::shared_ptr<MailCommanderProxy> proxy;
    const std::shared_ptr<const void> lease;
};

// ---- The worker ------------------------------------------------------------

// What runs on the worker queue: the packing and the bundle. It never touches
// the session: everything for it goes through the proxy, which drops it once
// the session is gone.
struct MailSession::Worker
{
    std::shared_ptr<OutboxPacker> packer;
    std::shared_ptr<MailCommanderProxy> proxy;

    void run() const
    {
        proxy->addDiagnostic(QStringLiteral("starting threaded mail process"));
        const bool held = packer->convertOutboxMessages();
        if (proxy->isCancelled()) {
            packer->cleanupOutboundFiles();
            finish(SessionEnd::Cancelled);
            return;
        }
        if (held && proxy->isApplicationActive()) {
            // The user decides about held mail; the decision resumes the
            // worker (decided). In the background nobody can be asked: the
            // held messages wait in the Outbox for a later session.
            proxy->onScreen([](MailSession &session) { session.holdsBigMail(); });
            return;
        }
        if (held) {
            const qsizetype count = packer->bigMailArray().size();
            proxy->addStringToStatus(
                QStringLiteral("%1 message(s) above the size limit stay in the Outbox").arg(count));
        }
        bundle();
    }

    // After the decision about held mail: the bundle, or the packing undone.
    void decided(bool send) const
    {
        if (!send || proxy->isCancelled()) {
            packer->cleanupOutboundFiles();
            finish(SessionEnd::Cancelled);
            return;
        }
        bundle();
    }

    void bundle() const
    {
        switch (packer->processMail()) {
        case OutboxPacker::BundleResult::Compressed:
        case OutboxPacker::BundleResult::NothingToSend:
            proxy->onScreen([skipACKCheck = packer->skipACKCheck()](MailSession &session) {
                session.startConnectionProcess(skipACKCheck);
            });
            return;
        case OutboxPacker::BundleResult::Failed:
            finish(SessionEnd::Unprepared);
            return;
        case OutboxPacker::BundleResult::Cancelled:
            finish(SessionEnd::Cancelled);
            return;
        }
    }

    void finish(SessionEnd why) const
    {
        proxy->onScreen([why](MailSession &session) { session.finish(why); });
    }
};

// ---- The session -------------------------------------------------------------

MailSession::MailSession(Environment environment, MailSessionObserver &observer, QObject *parent)
    : QObject(parent)
    , m_env(std::move(environment))
    , m_observer(observer)
    , m_proxy(std::make_shared<MailCommanderProxy>(this))
{
    m_driver = SessionDriver::create(
        {{m_env.defaults, m_env.bundle, m_env.timing, m_env.firewall, m_env.devicePassword},
         m_env.reachability,
         DialerFactory::make,
         [&store = m_env.mailStore] { return !store.password().isEmpty(); }},
        m_proxy,
        [session = QPointer<MailSession>(this)](std::weak_ptr<socketCommandDelegate> commander) {
            return session ? session->connectToMailServer(std::move(commander)) : nullptr;
        },
        m_proxy);
    m_proxy->setShowDiagnostics(m_env.defaults.boolean(UserDefaultKeys::showDiagnosticMessages));
    if (m_env.lifecycle) {
        m_proxy->setApplicationActive(m_env.lifecycle->isActive());
        connect(m_env.lifecycle, &AppLifecycle::activeChanged, this,
                [proxy = m_proxy](bool active) { proxy->setApplicationActive(active); });
    }
}

MailSession::~MailSession()
{
    // Whatever still runs stops at its next check, and the worker is waited
    // for before the packing it uses goes.
    m_proxy->cancel();
    m_worker.reset();
    m_packer.reset();
    m_bgTask.end();
    m_driver->cancel();
    // A device call still up or hanging up is seen down by the keeper; cut
    // off here, it could stay up and billed.
    if (m_env.linkKeeper)
        m_env.linkKeeper->keep(std::move(m_driver));
}

bool MailSession::isCancelled() const
{
    return m_proxy->isCancelled();
}

int MailSession::relayStatus() const
{
    const std::shared_ptr<socketForMail> session = m_sockCommand.lock();
    return session ? session->status() : RelayStatus::New;
}

bool MailSession::isLoggingOn() const
{
    const std::shared_ptr<socketForMail> session = m_sockCommand.lock();
    return session && (session->status() == RelayStatus::New || session->status() == RelayStatus::Connected);
}

int MailSession::outboundIndex() const
{
    return m_packer ? m_packer->outboundIndex() : -1;
}

void MailSession::addStringToStatus(const QString &line)
{
    m_proxy->addStringToStatus(line);
}

void MailSession::addDiagnostic(const QString &line)
{
    m_proxy->addDiagnostic(line);
}

// ---- Starting ----------------------------------------------------------------

void MailSession::start()
{
    if (m_started)
        return;
    m_started = true;
    addDiagnostic(QStringLiteral("starting mail process"));

    m_bgTask.begin([this] { backgroundTimeExpired(); });
    // Mail received before and not yet imported (the program ended half-way,
    // or the disk was full) comes in before anything else is paid for.
    importStarted();
    m_env.inbox.importWaitingMail(SessionInbox::counted(m_proxy, reportInLog(m_proxy, true)));

    m_packer = std::make_shared<OutboxPacker>(
        OutboxPacker::Environment{m_env.mailStore.managedObjectContext(), m_env.defaults, m_env.applicationSupport(),
                                  m_env.domain,
                                  [&store = m_env.mailStore](const remoteServer &mailbox) {
                                      return store.remotePassword(mailbox);
                                  }},
        m_proxy);
    // A queue of its own: the worker waits for the main thread while it packs,
    // and a busy shared pool must never hold it up.
    m_worker = std::make_unique<SerialQueue>(QStringLiteral("mailCommanderWorker"));
    m_worker->async([worker = Worker{m_packer, m_proxy}] { worker.run(); });
}

void MailSession::decide(bool send)
{
    if (m_decided || !m_worker)
        return;
    m_decided = true;
    m_worker->async([worker = Worker{m_packer, m_proxy}, send] { worker.decided(send); });
}

void MailSession::startConnectionProcess(bool skipACKCheck)
{
    m_skipACKCheck = skipACKCheck;
    if (isCancelled()) {
        finish(SessionEnd::Cancelled);
        return;
    }
    m_driver->start();
}

std::shared_ptr<socketCommander> MailSession::connectToMailServer(std::weak_ptr<socketCommandDelegate> commander)
{
    addStringToStatus(QStringLiteral("looking for the mail server"));
    RelayEnvironment environment{m_env.defaults, m_env.bundle, m_env.timing};
    environment.applicationSupport = m_env.applicationSupport();
    environment.networkConfiguration = &m_env.networkConfiguration;
    auto inbox = std::make_shared<SessionInbox>(m_env.inbox, m_proxy, m_env.lease);
    environment.inbox = inbox.get();
    environment.importReport = reportInLog(m_proxy, false);
    environment.lease = std::move(inbox);
    environment.documents = m_env.documents;
    environment.bytesAvailable = m_env.bytesAvailable;
    const std::shared_ptr<socketForMail> session = socketForMail::create(std::move(commander), environment);
    session->setSkipACKCheck(m_skipACKCheck);
    session->logon(m_env.mailStore.accountEmail(), m_env.mailStore.password());
    m_sockCommand = session;
    return session;
}

// ---- Reports -----------------------------------------------------------------

void MailSession::driverProgress(float progress)
{
    m_proxy->setProgress(progress);
}

void MailSession::driverProgressLabel(const QString &label)
{
    m_proxy->setProgressLabel(label);
}

void MailSession::driverFinished()
{
    // After every report handed over before it, as the other ends come.
    m_proxy->onScreen([](MailSession &session) { session.finish(); });
}

void MailSession::importEnded(qsizetype stored, qsizetype alreadyStored, qsizetype waitingForRoom,
                              qsizetype unreadable)
{
    m_received += stored;
    m_alreadyHeld += alreadyStored;
    m_waitingForRoom += waitingForRoom;
    m_unreadable += unreadable;
    if (--m_importsUnderWay == 0 && m_ending)
        finish();
}

void MailSession::bundleKeptAside(const QString &path, qsizetype announced, bool tooLarge)
{
    m_keptBundles.append({UnreadableMail::shownPath(path, m_env.documents), announced, tooLarge});
}

void MailSession::line(const QString &line)
{
    // A report the relay's queue handed over after the end (the system took
    // the time away in the middle of a step) must not follow what the
    // session came to; the diagnostic log has it already.
    if (m_logClosed)
        return;
    m_observer.sessionLine(line);
}

void MailSession::progress(float progress)
{
    m_observer.sessionProgress(progress);
}

void MailSession::progressLabel(const QString &label)
{
    m_observer.sessionProgressLabel(label);
}

void MailSession::attachmentWarning()
{
    m_observer.sessionAttachmentWarning();
}

void MailSession::holdsBigMail()
{
    if (!m_decided)
        m_observer.sessionHoldsBigMail();
}

// ---- The relay's answers to uploads ---------------------------------------------

void MailSession::moveMessagesToSentFolder(int bundleNumber)
{
    OutboundSettlement settlement(m_env.mailStore.managedObjectContext(), m_env.applicationSupport());
    if (!settlement.moveMessagesToSentFolder(bundleNumber))
        qCWarning(lcRelay) << "bundle" << bundleNumber << "accepted, but its messages could not all be settled";
    m_sent += settlement.movedToSentMail();
}

void MailSession::resetOutboundQueue(const QString &fileName)
{
    OutboundSettlement settlement(m_env.mailStore.managedObjectContext(), m_env.applicationSupport());
    if (!settlement.resetOutboundQueue(fileName))
        qCWarning(lcRelay).noquote() << "refused bundle" << fileName << "could not be settled";
}

// ---- The end -----------------------------------------------------------------------

void MailSession::finish(std::optional<SessionEnd> why)
{
    if (m_finished)
        return;
    if (!m_end)
        m_end = why;
    m_ending = true;
    if (m_importsUnderWay > 0)
        return; // importEnded ends it
    end();
}

void MailSession::end()
{
    if (m_finished)
        return;
    m_finished = true;
    m_bgTask.end();
    const MailEnding ending = this->ending();
    m_observer.sessionFinished(ending);
    addStringToStatus(QStringLiteral("Finished with mail"));
    addStringToStatus(EndingWords::mail(ending));
    // After the two lines, in the order of everything handed over before.
    m_proxy->onScreen([](MailSession &session) { session.m_logClosed = true; });
}

MailEnding MailSession::ending() const
{
    MailEnding ending;
    ending.end = m_end.value_or(m_driver->outcome());
    ending.sent = m_sent;
    ending.received = m_received;
    ending.waitingForRoom = m_waitingForRoom;
    ending.unreadable = m_unreadable;
    ending.alreadyHeld = m_alreadyHeld;
    ending.keptBundles = m_keptBundles;
    if (ending.end == SessionEnd::StoreRefused)
        ending.storeRefusal = m_storeRefusal;
    if (m_hangUpUnconfirmed) {
        ending.hangUpUnconfirmed = true;
        ending.dialerLines = m_dialerLines;
    }
    return ending;
}

void MailSession::backgroundTimeExpired()
{
    // The session cannot go on once the system takes the time away: nothing
    // that still waits may start another step.
    if (!m_end)
        m_end = SessionEnd::Interrupted;
    stop();
    m_bgTask.end();
    end();
}

void MailSession::stop()
{
    m_proxy->cancel();
    m_driver->cancel();
}

void MailSession::close()
{
    m_bgTask.end();
    stop();
}

// ---- The cancel choices ------------------------------------------------------------

void MailSession::continueLater()
{
    stop();
    // The next session continues the upload from what the relay holds.
    m_env.defaults.set(UserDefaultKeys::restartUpload, true, UserDefaults::Writer::Program);
}

void MailSession::resetOutboundQueueChoice()
{
    // The relay session throws the queue away on its own queue, the only
    // place that knows whether the relay has answered the bundle on its way;
    // the messages of each bundle thrown away come back through
    // resetOutboundQueue.
    if (const std::shared_ptr<socketForMail> session = m_sockCommand.lock()) {
        session->deleteQueuedFiles();
    } else {
        const QString support = m_env.applicationSupport();
        OutboundSettlement settlement(m_env.mailStore.managedObjectContext(), support);
        if (!settlement.resetAllPackedMessages(
                OutboundLedger::bundleInFlight(m_env.defaults, OutboundFolder::path(support))))
            qCWarning(lcRelay) << "packed messages could not all be returned to the Outbox";
    }
    stop();
}

void MailSession::resetTheServerChoice()
{
    const QString &resetServerKey = UserDefaultKeys::resetServer;
    const QString partial = MailDownload::partialPath(m_env.applicationSupport());
    if (QFile::exists(partial)) {
        if (QFile::remove(partial)) {
            m_env.defaults.set(resetServerKey, resetServerKey, UserDefaults::Writer::Program);
            m_env.defaults.synchronize(UserDefaults::Writer::Program);
        } else {
            qCWarning(lcRelay).noquote() << "cannot delete the partial download" << partial;
        }
    }
    stop();
}

void MailSession::undoBigMailChoice()
{
    const QString command = QStringLiteral("move %1").arg(m_env.defaults.integer(UserDefaultKeys::inboundSizeLimit));
    if (!m_env.sendControlMessage(command, command, QStringLiteral("purgeInboxControlMessage")))
        addStringToStatus(QStringLiteral("the request to the server could not be queued"));
}
