#include "mailCommanderiPhoneVC.h"

#include "mail/OutboxPacker.h"
#include "relay/socketCommander.h"
#include "screens/mail/HeldMailList.h"
#include "screens/mail/bigMailVC.h"
#include "ui/AlertView.h"
#include "ui/ElidingLabel.h"
#include "ui/OutcomeAnnouncement.h"
#include "ui/Popover.h"
#include "ui/StatusLogView.h"
#include "ui/ViewTag.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString cancelTitle = QStringLiteral("Cancel");
const QString cancelingTitle = QStringLiteral("Canceling...");
const QString doneTitle = QStringLiteral("Done");
const QString leaveWhileCancelingText = QStringLiteral("Closes this screen; the connection is still taken down");

// The progress bar's steps: a float from 0 to 1 shown in thousandths.
constexpr int progressSteps = 1000;

} // namespace

mailCommanderiPhoneVC::mailCommanderiPhoneVC(MailScreenServices services, std::shared_ptr<Reachability> reachability,
                                             QWidget *parent)
    : ViewController(parent)
    , m_services(std::move(services))
{
    MailSession::Environment environment = m_services;
    if (reachability)
        environment.reachability = std::move(reachability);
    m_session = std::make_unique<MailSession>(std::move(environment), *this);
    setTitle(QStringLiteral("Send/Receive Mail"));
}

mailCommanderiPhoneVC::~mailCommanderiPhoneVC()
{
    if (m_alert)
        m_alert->setDelegate(nullptr);
    // Ends whatever still runs before the screen it reports to goes.
    m_session.reset();
}

void mailCommanderiPhoneVC::loadView()
{
    m_statusLabel = new ElidingLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    // The step itself is what a screen reader says; what it is, the description.
    m_statusLabel->setAccessibleDescription(QStringLiteral("Current step"));
    // The last line says what the session came to, or why nothing came: it
    // wraps, so it can be read whole on either layout.
    m_statusLabel->setWordWrap(true);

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
    m_statusTextView->clearLog();
    showHeadline({});
    m_progressView->setValue(0);
    setButton(cancelTitle, Running);
    if (isTablet())
        setHidesBackButton(true);
}

void mailCommanderiPhoneVC::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    if (isViewLoaded() && isTablet())
        layoutForTablet();
}

void mailCommanderiPhoneVC::layoutForTablet()
{
    // The portrait frames (window 768 x 1024): a one-line headline 30 high at
    // y 20, log 800 high at y 71, button 74 high at y 923; in other sizes the
    // log takes what the button leaves. A headline of more lines grows down,
    // and the bar and the log move down with it; it never takes more than a
    // third of the room the log would have, so the log and the button stay.
    const int width = qMax(0, this->width() - 40);
    const int height = this->height();
    const int logRoom = qMax(0, height - 224);
    const int headline = qBound(30, m_statusLabel->heightForWidth(width), qMax(30, logRoom / 3));
    const int below = headline - 30;
    m_statusLabel->setGeometry(20, 20, width, headline);
    m_progressView->setGeometry(20, 54 + below, width, 9);
    m_statusTextView->setGeometry(20, 71 + below, width, qMax(0, logRoom - below));
    m_cancelButton->setGeometry(20, qMax(71, height - 101), width, 74);
}

void mailCommanderiPhoneVC::showHeadline(const QString &text)
{
    m_statusLabel->setText(text);
    // The frames are set by hand on the tablet: a headline of more or fewer
    // lines moves what lies below it.
    if (isTablet())
        layoutForTablet();
}

int mailCommanderiPhoneVC::cancelButtonTag() const
{
    return m_cancelButton ? ViewTag::of(m_cancelButton) : Running;
}

void mailCommanderiPhoneVC::setButton(const QString &title, int tag)
{
    m_cancelButton->setText(title);
    ViewTag::set(m_cancelButton, tag);
    // "Canceling..." does not say what pressing it again does.
    m_cancelButton->setAccessibleDescription(title == cancelingTitle ? leaveWhileCancelingText : QString());
    m_cancelButton->setToolTip(m_cancelButton->accessibleDescription());
}

void mailCommanderiPhoneVC::sendAndReceiveMail()
{
    loadViewIfNeeded();
    m_session->start();
}

// ---- What the session reports ------------------------------------------------------

void mailCommanderiPhoneVC::sessionLine(const QString &line)
{
    loadViewIfNeeded();
    m_statusTextView->appendStampedLine(line);
}

void mailCommanderiPhoneVC::sessionProgress(float progress)
{
    loadViewIfNeeded();
    m_progressView->setValue(qBound(0, int(progress * progressSteps), progressSteps));
}

void mailCommanderiPhoneVC::sessionProgressLabel(const QString &label)
{
    loadViewIfNeeded();
    if (cancelButtonTag() == Finished)
        return; // a late step of a session already over
    showHeadline(label);
}

void mailCommanderiPhoneVC::sessionAttachmentWarning()
{
    if (m_alert)
        m_alert->dismissWithClickedButtonIndex(0, false);
    m_alert = new AlertView(OutboxPackingDelegate::attachmentWarningTitle(),
                            OutboxPackingDelegate::attachmentWarningMessage(), nullptr,
                            OutboxPackingDelegate::attachmentWarningButton());
    m_alert->show(this);
}

void mailCommanderiPhoneVC::sessionFinished(const MailEnding &ending)
{
    loadViewIfNeeded();
    // A cancel choice left open would act on a session that is over.
    closeCancelAlert();
    setButton(doneTitle, Finished);
    // However the session ended, no step is under way any more: the label
    // must not go on naming the one it was at, but say what came of it.
    const QString lastLine = EndingWords::mail(ending);
    showHeadline(lastLine);
    // A full bar says the session went through; one that stopped short must
    // not look done.
    m_progressView->setValue(ending.end == SessionEnd::Completed ? progressSteps : 0);
    // A screen reader says the last line with Done, and Return presses Done,
    // unless the user is elsewhere (an alert, another screen).
    OutcomeAnnouncement::announce(this, m_cancelButton, lastLine);
    if (ending.hangUpUnconfirmed) {
        auto *alert = new AlertView(EndingWords::unconfirmedHangUpTitle(),
                                    EndingWords::unconfirmedHangUp(ending.dialerLines), nullptr, QStringLiteral("Ok"));
        alert->show(this);
    }
}

void mailCommanderiPhoneVC::dismissMe()
{
    addDiagnostic(QStringLiteral("removing this view"));
    closeAlert();
    m_session->close();
    dismissViewController(true);
}

// ---- Held big mail -------------------------------------------------------------------

void mailCommanderiPhoneVC::sessionHoldsBigMail()
{
    if (m_bigVC)
        return;
    m_heldMailList = std::make_unique<HeldMailList>(m_session->packer(), [this] {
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
        // The session waits for the answer: the screen under the panel is
        // dimmed, and the panel's Cancel is the one Cancel (the session's own
        // could not be pressed while the panel asks).
        m_pop->setDimsBackground(true);
        m_cancelButton->hide();
        connect(m_pop, &QObject::destroyed, m_cancelButton, &QWidget::show);
        // A tap beside the dialog answers it as Cancel does.
        connect(m_pop, &Popover::didDismiss, this, [this] {
            m_pop = nullptr;
            if (m_session->hasDecided())
                return;
            addStringToStatus(QStringLiteral("canceling sending of mail..."));
            removeBigFiles();
            m_session->stop();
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
    m_session->packer()->concatenateBigMailFiles();
}

void mailCommanderiPhoneVC::removeBigFiles()
{
    m_session->packer()->removeBigFiles();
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
        // The session is over but for taking the link down, which a device
        // may take minutes over or never confirm: the user need not wait. The
        // hang-up goes on without the screen, and the application tells the
        // user when the device does not confirm it.
        dismissMe();
        return;
    }
    const int status = m_session->relayStatus();
    if (status == RelayStatus::Sending) {
        showCancelAlert(OutboundAlert, {QStringLiteral("Continue later"), QStringLiteral("Reset Outbound Queue")});
    } else if (status == RelayStatus::Receiving) {
        showCancelAlert(InboundAlert, {QStringLiteral("Continue later"), QStringLiteral("Reset The Server"),
                                       QStringLiteral("Undo BigMail")});
    } else if (m_session->isLoggingOn()) {
        // Nothing has moved yet, so there is nothing to choose; a relay that
        // took the connection and does not answer would hold the session
        // until the log-on times out. The connection is closed now.
        m_session->stop();
        setButton(cancelingTitle, Running);
    }
    // Packing, dialing and logging off cannot be interrupted halfway.
}

void mailCommanderiPhoneVC::closeCancelAlert()
{
    // The attachment warning has no delegate: it stays to be read.
    if (m_alert && m_alert->delegate() == this)
        closeAlert();
}

void mailCommanderiPhoneVC::closeAlert()
{
    if (!m_alert)
        return;
    m_alert->setDelegate(nullptr);
    m_alert->dismissWithClickedButtonIndex(0, false);
    m_alert = nullptr;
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
        m_session->continueLater();
        setButton(cancelingTitle, Running);
        break;
    case 2:
        setButton(cancelingTitle, Running);
        if (tag == OutboundAlert)
            m_session->resetOutboundQueueChoice();
        else
            m_session->resetTheServerChoice();
        break;
    case 3:
        m_session->undoBigMailChoice();
        break;
    default:
        break; // "Continue Now"
    }
}
