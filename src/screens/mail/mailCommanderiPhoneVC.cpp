#include "mailCommanderiPhoneVC.h"

#include "common/UserDefaultKeys.h"
#include "mail/OutboundSettlement.h"
#include "mail/OutboxPacker.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "relay/OutboundFolder.h"
#include "relay/OutboundLedger.h"
#include "relay/RelayLog.h"
#include "relay/socketForMail.h"
#include "screens/mail/HeldMailList.h"
#include "screens/mail/MailCommanderProxy.h"
#include "screens/mail/bigMailVC.h"
#include "session/SessionDriver.h"
#include "store/MailStore.h"
#include "store/remoteServer.h"
#include "ui/AlertView.h"
#include "ui/ElidingLabel.h"
#include "ui/MainWindow.h"
#include "ui/StatusLogView.h"
#include "ui/Popover.h"
#include "ui/ViewTag.h"

#include <QDebug>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString &diagnosticsKey = UserDefaultKeys::showDiagnosticMessages;
const QString &restartUploadKey = UserDefaultKeys::restartUpload;
const QString &resetServerKey = UserDefaultKeys::resetServer;

const QString cancelTitle = QStringLiteral("Cancel");
const QString cancelingTitle = QStringLiteral("Canceling...");
const QString doneTitle = QStringLiteral("Done");

// The progress bar's steps: a float from 0 to 1 shown in thousandths.
constexpr int progressSteps = 1000;

// On a desktop the application is in the background only while its window
// is hidden or minimised; an unfocused window still shows the session.
bool isActiveState(Qt::ApplicationState state)
{
    return state != Qt::ApplicationHidden && state != Qt::ApplicationSuspended;
}

// What an import of received mail came to, as lines of the session's log.
// Mail left from an earlier session is named when it arrives; any session
// tells of mail that waits for room and of mail set aside.
ImportReport reportOnScreen(const std::shared_ptr<MailCommanderProxy> &proxy, bool leftOver)
{
    return [proxy, leftOver](const ImportOutcome &outcome) {
        if (leftOver && outcome.stored > 0)
            proxy->addStringToStatus(
                QStringLiteral("%1 received message(s) left from an earlier session imported").arg(outcome.stored));
        if (outcome.waitingForRoom > 0)
            proxy->addStringToStatus(QStringLiteral("The disk is full: %1 received message(s) could not be stored "
                                                    "yet; they are imported as soon as there is room")
                                         .arg(outcome.waitingForRoom));
        for (const QString &kept : outcome.setAside)
            proxy->addStringToStatus(QStringLiteral("A received message could not be read; it is kept as %1").arg(kept));
    };
}

} // namespace

// ---- The worker ------------------------------------------------------------

// What runs on the worker queue: the packing and the bundle. It never touches
// the screen: everything for the screen goes through the proxy, which drops it
// once the screen is gone.
struct mailCommanderiPhoneVC::Worker
{
    std::shared_ptr<OutboxPacker> packer;
    std::shared_ptr<MailCommanderProxy> proxy;

    void run() const
    {
        proxy->addDiagnostic(QStringLiteral("starting threaded mail process"));
        const bool held = packer->convertOutboxMessages();
        if (proxy->isCancelled()) {
            packer->cleanupOutboundFiles();
            finish();
            return;
        }
        if (held && proxy->isApplicationActive()) {
            // The user decides about held mail; the decision resumes the
            // worker (decided). In the background nobody can be asked: the
            // held messages wait in the Outbox for a later session.
            proxy->onScreen([](mailCommanderiPhoneVC &screen) { screen.showBigMailVC(); });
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
            finish();
            return;
        }
        bundle();
    }

    void bundle() const
    {
        switch (packer->processMail()) {
        case OutboxPacker::BundleResult::Compressed:
        case OutboxPacker::BundleResult::NothingToSend:
            proxy->onScreen([skipACKCheck = packer->skipACKCheck()](mailCommanderiPhoneVC &screen) {
                screen.startConnectionProcess(skipACKCheck);
            });
            return;
        case OutboxPacker::BundleResult::Failed:
        case OutboxPacker::BundleResult::Cancelled:
            finish();
            return;
        }
    }

    void finish() const
    {
        proxy->onScreen([](mailCommanderiPhoneVC &screen) { screen.isDone(); });
    }
};

// ---- The screen --------------------------------------------------------------

mailCommanderiPhoneVC::mailCommanderiPhoneVC(MailScreenServices services, std::shared_ptr<Reachability> reachability,
                                             QWidget *parent)
    : ViewController(parent)
    , m_services(std::move(services))
    , m_reachability(std::move(reachability))
    , m_proxy(std::make_shared<MailCommanderProxy>(this))
{
    m_driver = SessionDriver::create(
        {{m_services.defaults, m_services.bundle, m_services.timing, m_services.firewall, m_services.devicePassword},
         m_reachability},
        m_proxy,
        [screen = QPointer<mailCommanderiPhoneVC>(this)](std::weak_ptr<socketCommandDelegate> commander) {
            return screen ? screen->connectToMailServer(std::move(commander)) : nullptr;
        },
        m_proxy);
    setTitle(QStringLiteral("Send/Receive Mail"));
    if (auto app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        m_proxy->setApplicationActive(isActiveState(QGuiApplication::applicationState()));
        connect(app, &QGuiApplication::applicationStateChanged, this,
                [proxy = m_proxy](Qt::ApplicationState state) { proxy->setApplicationActive(isActiveState(state)); });
    }
}

mailCommanderiPhoneVC::~mailCommanderiPhoneVC()
{
    // Whatever still runs stops at its next check, and the worker is waited
    // for before the packing it uses goes.
    m_proxy->cancel();
    m_worker.reset();
    m_packer.reset();
    m_bgTask.end();
    if (m_alert)
        m_alert->setDelegate(nullptr);
    m_driver->cancel();
}

void mailCommanderiPhoneVC::loadView()
{
    m_statusLabel = new ElidingLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    m_statusLabel->setAccessibleName(QStringLiteral("Current step"));

    m_progressView = new QProgressBar(this);
    m_progressView->setObjectName(QStringLiteral("progressView"));
    m_progressView->setAccessibleName(QStringLiteral("Progress"));
    m_progressView->setRange(0, progressSteps);
    m_progressView->setTextVisible(false);

    m_statusTextView = new StatusLogView(this);
    m_statusTextView->setObjectName(QStringLiteral("statusTextView"));
    m_statusTextView->setAccessibleName(QStringLiteral("Session log"));

    m_cancelButton = new QPushButton(cancelTitle, this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    connect(m_cancelButton, &QPushButton::clicked, this, &mailCommanderiPhoneVC::cancel);

    if (isTablet()) {
        QFont large = m_cancelButton->font();
        large.setPointSize(24);
        m_cancelButton->setFont(large);
        layoutForTablet();
        return;
    }
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_statusLabel);
    layout->addWidget(m_progressView);
    layout->addWidget(m_statusTextView, 1);
    layout->addWidget(m_cancelButton);
}

void mailCommanderiPhoneVC::viewDidLoad()
{
    m_showDiagnostics = m_services.defaults.boolean(diagnosticsKey);
    m_proxy->setShowDiagnostics(m_showDiagnostics);
    m_statusTextView->clearLog();
    m_statusLabel->clear();
    m_progressView->setValue(0);
    setButton(cancelTitle, Running);
    if (isTablet())
        setHidesBackButton(true);
}

bool mailCommanderiPhoneVC::isTablet() const
{
    return m_services.isTablet;
}

void mailCommanderiPhoneVC::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    if (isViewLoaded() && isTablet())
        layoutForTablet();
}

void mailCommanderiPhoneVC::layoutForTablet()
{
    // The portrait frames (window 768 x 1024): log 800 high at y 71, button 74
    // high at y 923; in other sizes the log takes what the button leaves.
    const int width = qMax(0, this->width() - 40);
    const int height = this->height();
    m_statusLabel->setGeometry(20, 20, width, 30);
    m_progressView->setGeometry(20, 54, width, 9);
    m_statusTextView->setGeometry(20, 71, width, qMax(0, height - 224));
    m_cancelButton->setGeometry(20, qMax(71, height - 101), width, 74);
}

int mailCommanderiPhoneVC::cancelButtonTag() const
{
    return m_cancelButton ? ViewTag::of(m_cancelButton) : Running;
}

void mailCommanderiPhoneVC::setButton(const QString &title, int tag)
{
    m_cancelButton->setText(title);
    ViewTag::set(m_cancelButton, tag);
}

bool mailCommanderiPhoneVC::isCancelled() const
{
    return m_proxy->isCancelled();
}

int mailCommanderiPhoneVC::outboundIndex() const
{
    return m_packer ? m_packer->outboundIndex() : -1;
}

// ---- The log and progress ------------------------------------------------------

void mailCommanderiPhoneVC::addStringToStatus(const QString &line)
{
    m_proxy->addStringToStatus(line);
}

void mailCommanderiPhoneVC::appendStatusLine(const QString &line)
{
    loadViewIfNeeded();
    m_statusTextView->appendStampedLine(line);
}

void mailCommanderiPhoneVC::showProgress(float progress)
{
    loadViewIfNeeded();
    m_progressView->setValue(qBound(0, int(progress * progressSteps), progressSteps));
}

void mailCommanderiPhoneVC::showProgressLabel(const QString &label)
{
    loadViewIfNeeded();
    if (cancelButtonTag() == Finished)
        return; // a late step of a session already over
    m_statusLabel->setText(label);
}

void mailCommanderiPhoneVC::showAttachmentWarning()
{
    if (m_alert)
        m_alert->dismissWithClickedButtonIndex(0, false);
    m_alert = new AlertView(OutboxPackingDelegate::attachmentWarningTitle(),
                            OutboxPackingDelegate::attachmentWarningMessage(), nullptr,
                            OutboxPackingDelegate::attachmentWarningButton());
    m_alert->show(this);
}

// ---- Starting --------------------------------------------------------------------

void mailCommanderiPhoneVC::sendAndReceiveMail()
{
    if (m_started)
        return;
    m_started = true;
    loadViewIfNeeded();
    m_proxy->addDiagnostic(QStringLiteral("starting mail process"));

    m_bgTask.begin([this] { backgroundTimeExpired(); });
    // Mail received before and not yet imported (the program ended half-way,
    // or the disk was full) comes in before anything else is paid for.
    if (m_services.processEMLFiles)
        m_services.processEMLFiles(reportOnScreen(m_proxy, true));

    const QString support = m_services.applicationSupport();
    m_packer = std::make_shared<OutboxPacker>(
        OutboxPacker::Environment{m_services.mailStore.managedObjectContext(), m_services.defaults, support,
                                  m_services.domain,
                                  [&store = m_services.mailStore](const remoteServer &mailbox) {
                                      return store.remotePassword(mailbox);
                                  }},
        m_proxy);
    // A queue of its own: the worker waits for the main thread while it packs,
    // and a busy shared pool must never hold it up.
    m_worker = std::make_unique<SerialQueue>(QStringLiteral("mailCommanderWorker"));
    m_worker->async([worker = Worker{m_packer, m_proxy}] { worker.run(); });
}

void mailCommanderiPhoneVC::startConnectionProcess(bool skipACKCheck)
{
    m_skipACKCheck = skipACKCheck;
    if (isCancelled()) {
        isDone();
        return;
    }
    m_driver->start();
}

std::shared_ptr<socketCommander> mailCommanderiPhoneVC::connectToMailServer(
    std::weak_ptr<socketCommandDelegate> commander)
{
    addStringToStatus(QStringLiteral("looking for the mail server"));
    RelayEnvironment environment{m_services.defaults, m_services.bundle, m_services.timing};
    environment.applicationSupport = m_services.applicationSupport();
    environment.networkConfiguration = &m_services.networkConfiguration;
    if (const auto import = m_services.processEMLFiles)
        environment.processEMLFiles = [import, report = reportOnScreen(m_proxy, false)] { import(report); };
    environment.documents = m_services.documents;
    environment.bytesAvailable = m_services.bytesAvailable;
    const std::shared_ptr<socketForMail> session = socketForMail::create(std::move(commander), environment);
    session->setSkipACKCheck(m_skipACKCheck);
    session->logon(m_services.mailStore.accountEmail(), m_services.mailStore.password());
    m_sockCommand = session;
    return session;
}

// ---- The end -----------------------------------------------------------------------

void mailCommanderiPhoneVC::isDone()
{
    loadViewIfNeeded();
    if (cancelButtonTag() == Finished)
        return;
    setButton(doneTitle, Finished);
    m_bgTask.end();
    const QString finished = QStringLiteral("Finished with mail");
    // However the session ended, no step is under way any more: the label
    // must not go on naming the one it was at (the log says how it ended).
    m_statusLabel->setText(finished);
    addStringToStatus(finished);
}

void mailCommanderiPhoneVC::dismissMe()
{
    m_proxy->addDiagnostic(QStringLiteral("removing this view"));
    if (m_alert) {
        m_alert->setDelegate(nullptr);
        m_alert->dismissWithClickedButtonIndex(0, false);
        m_alert = nullptr;
    }
    m_bgTask.end();
    stopSession();
    dismissViewController(true);
}

void mailCommanderiPhoneVC::backgroundTimeExpired()
{
    // The session cannot go on once the system takes the time away: nothing
    // that still waits may start another step.
    stopSession();
    m_bgTask.end();
    isDone();
}

// ---- The relay's answers to uploads -----------------------------------------------

void mailCommanderiPhoneVC::moveMessagesToSentFolder(int bundleNumber)
{
    OutboundSettlement settlement(m_services.mailStore.managedObjectContext(), m_services.applicationSupport());
    if (!settlement.moveMessagesToSentFolder(bundleNumber))
        qCWarning(lcRelay) << "bundle" << bundleNumber << "accepted, but its messages could not all be settled";
}

void mailCommanderiPhoneVC::resetOutboundQueue(const QString &fileName)
{
    OutboundSettlement settlement(m_services.mailStore.managedObjectContext(), m_services.applicationSupport());
    if (!settlement.resetOutboundQueue(fileName))
        qCWarning(lcRelay).noquote() << "refused bundle" << fileName << "could not be settled";
}

// ---- Held big mail -------------------------------------------------------------------

void mailCommanderiPhoneVC::addDiagnostic(const QString &line)
{
    m_proxy->addDiagnostic(line);
}

void mailCommanderiPhoneVC::showBigMailVC()
{
    if (m_bigVC || m_continued)
        return;
    m_heldMailList = std::make_unique<HeldMailList>(m_packer, [this] {
        // Every held message was skipped: the rest goes, a moment after the
        // list has closed.
        closeBigMail();
        QTimer::singleShot(m_services.timing.ms(0.3), this, [this] { setContinue(true); });
    });
    auto *dialog = new bigMailVC(this);
    m_bigVC = dialog;
    if (isTablet()) {
        // Built before the popover shows it: widgets made inside a shown
        // box would stay hidden.
        dialog->loadViewIfNeeded();
        m_pop = new Popover(dialog);
        m_pop->setContentSize(QSize(320, 480));
        // A tap beside the dialog answers it as Cancel does.
        connect(m_pop, &Popover::didDismiss, this, [this] {
            m_pop = nullptr;
            if (m_continued)
                return;
            addStringToStatus(QStringLiteral("canceling sending of mail..."));
            removeBigFiles();
            m_proxy->cancel();
            setContinue(false);
        });
        // Pointed at the whole screen, the box stands in its middle where
        // every other question of the application shows, not over the log's
        // corner.
        m_pop->presentFromRect(rect(), this, true);
    } else {
        presentViewController(dialog, true);
    }
}

void mailCommanderiPhoneVC::concatenateBigMailFiles()
{
    m_packer->concatenateBigMailFiles();
}

void mailCommanderiPhoneVC::removeBigFiles()
{
    m_packer->removeBigFiles();
}

void mailCommanderiPhoneVC::setContinue(bool send)
{
    if (m_continued)
        return;
    m_continued = true;
    m_worker->async([worker = Worker{m_packer, m_proxy}, send] { worker.decided(send); });
}

void mailCommanderiPhoneVC::closeBigMail()
{
    if (m_pop) {
        Popover *pop = m_pop;
        m_pop = nullptr;
        pop->dismiss(true);
    } else if (m_bigVC) {
        m_bigVC->dismissViewController(true);
    }
}

// ---- Cancelling ------------------------------------------------------------------

void mailCommanderiPhoneVC::cancel()
{
    if (cancelButtonTag() == Finished) {
        dismissViewController(true);
        return;
    }
    if (isCancelled()) {
        stopSession();
        return;
    }
    const std::shared_ptr<socketForMail> session = m_sockCommand.lock();
    const int status = session ? session->status() : RelayStatus::New;
    if (status == RelayStatus::Sending) {
        showCancelAlert(OutboundAlert, {QStringLiteral("Continue later"), QStringLiteral("Reset Outbound Queue")});
    } else if (status == RelayStatus::Receiving) {
        showCancelAlert(InboundAlert, {QStringLiteral("Continue later"), QStringLiteral("Reset The Server"),
                                       QStringLiteral("Undo BigMail")});
    }
    // Packing, dialing, logging on and off cannot be interrupted halfway.
}

void mailCommanderiPhoneVC::showCancelAlert(int tag, const QStringList &choices)
{
    if (m_alert)
        return; // one question at a time
    m_alert = new AlertView(QStringLiteral("Select an option"), QStringLiteral("Select an option to continue"), this,
                            QStringLiteral("Continue Now"), choices);
    m_alert->setTag(tag);
    m_alert->show(this);
}

void mailCommanderiPhoneVC::clickedButtonAtIndex(AlertView *alert, int index)
{
    const int tag = alert->tag();
    m_alert = nullptr;
    switch (index) {
    case 1:
        continueLater();
        break;
    case 2:
        if (tag == OutboundAlert)
            resetOutboundQueueChoice();
        else
            resetTheServerChoice();
        break;
    case 3:
        undoBigMailChoice();
        break;
    default:
        break; // "Continue Now"
    }
}

void mailCommanderiPhoneVC::stopSession()
{
    m_proxy->cancel();
    m_driver->cancel();
}

void mailCommanderiPhoneVC::continueLater()
{
    stopSession();
    // The next session continues the upload from what the relay holds.
    m_services.defaults.set(restartUploadKey, true);
    setButton(cancelingTitle, Running);
}

void mailCommanderiPhoneVC::resetOutboundQueueChoice()
{
    setButton(cancelingTitle, Running);
    // The session throws the queue away on its own queue, the only place that
    // knows whether the relay has answered the bundle on its way; the
    // messages of each bundle thrown away come back through resetOutboundQueue.
    if (const std::shared_ptr<socketForMail> session = m_sockCommand.lock()) {
        session->deleteQueuedFiles();
    } else {
        const QString support = m_services.applicationSupport();
        OutboundSettlement settlement(m_services.mailStore.managedObjectContext(), support);
        if (!settlement.resetAllPackedMessages(
                OutboundLedger::bundleInFlight(m_services.defaults, OutboundFolder::path(support))))
            qCWarning(lcRelay) << "packed messages could not all be returned to the Outbox";
    }
    stopSession();
}

void mailCommanderiPhoneVC::resetTheServerChoice()
{
    setButton(cancelingTitle, Running);
    const QString partial = m_services.applicationSupport() + QStringLiteral("/inbound/inbound.bz2");
    if (QFile::exists(partial)) {
        if (QFile::remove(partial)) {
            m_services.defaults.set(resetServerKey, resetServerKey);
            m_services.defaults.synchronize();
        } else {
            qCWarning(lcRelay).noquote() << "cannot delete the partial download" << partial;
        }
    }
    stopSession();
}

void mailCommanderiPhoneVC::undoBigMailChoice()
{
    const QString command =
        QStringLiteral("move %1").arg(m_services.defaults.integer(UserDefaultKeys::inboundSizeLimit));
    if (!m_services.sendControlMessage(command, command, QStringLiteral("purgeInboxControlMessage")))
        addStringToStatus(QStringLiteral("the request to the server could not be queued"));
}
