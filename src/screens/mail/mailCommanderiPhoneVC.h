#pragma once

#include "mail/MailSession.h"
#include "platform/BackgroundTask.h"
#include "screens/mail/MailScreenServices.h"
#include "screens/mail/bigMailVC.h"
#include "ui/AlertViewDelegate.h"
#include "ui/StatusLogView.h"
#include "ui/ViewController.h"

#include <QPointer>
#include <QString>

#include <memory>

class AlertView;
class HeldMailList;
class Popover;
class bigMailVC;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// The send/receive screen: shows one mail session (MailSession) from start to
// end, its log, the progress of the current step and one button.
//
// sendAndReceiveMail (once the screen is presented) starts the session. The
// button reads "Cancel" (tag 0) while the session runs: during the upload or
// the download it offers the cancel choices, during the log-on it ends the
// session at once, at other steps it does nothing; once cancelled it reads
// "Canceling..." and closes the screen without waiting for the link to go
// down; it reads "Done" (tag 1) at the end and then closes the screen. When
// the session holds big mail back, the screen asks about it (bigMailVC).
//
// Closing the screen ends the session with it. Main thread only.
class mailCommanderiPhoneVC : public ViewController, public AlertViewDelegate, public MailSessionObserver
{
    Q_OBJECT

public:
    // Tags of the cancel alert.
    enum AlertTag { OutboundAlert = 0, InboundAlert = 1 };
    // Tags of the cancel button.
    enum ButtonTag { Running = 0, Finished = 1 };

    // reachability, when given, tests the network path instead of the services' test.
    explicit mailCommanderiPhoneVC(MailScreenServices services, std::shared_ptr<Reachability> reachability = {},
                                   QWidget *parent = nullptr);
    ~mailCommanderiPhoneVC() override;

    QPlainTextEdit *statusTextView() const { return m_statusTextView; }
    QProgressBar *progressView() const { return m_progressView; }
    QLabel *statusLabel() const { return m_statusLabel; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    int cancelButtonTag() const;
    // The whole log, "[time] line\n" per line.
    QString statusText() const { return m_statusTextView ? m_statusTextView->statusText() : QString(); }
    bool isCancelled() const { return m_session->isCancelled(); }
    // This session's bundle number; -1 while none was taken.
    int outboundIndex() const { return m_session->outboundIndex(); }
    BackgroundTask &backgroundTask() { return m_session->backgroundTask(); }

    // Starts the session; a second call does nothing.
    void sendAndReceiveMail();

    // One line for the log; any thread.
    void addStringToStatus(const QString &line) { m_session->addStringToStatus(line); }
    // A status line only while diagnostics are shown.
    void addDiagnostic(const QString &line) { m_session->addDiagnostic(line); }

    // The button's action.
    void cancel();
    void clickedButtonAtIndex(AlertView *alert, int index) override;

    // Closes the screen, ending whatever still runs.
    void dismissMe();

    // Held big mail: the dialog that lists it (fed by heldMailList()) and
    // the decision. setContinue resumes the session once: with the held mail
    // chosen (true) or the packing undone (false).
    bigMailVC *bigVC() const { return m_bigVC; }
    HeldMailList *heldMailList() const { return m_heldMailList.get(); }
    void concatenateBigMailFiles();
    void removeBigFiles();
    void setContinue(bool send) { m_session->decide(send); }
    void closeBigMail();

    // MailSessionObserver: what the screen shows of its session.
    void sessionLine(const QString &line) override;
    void sessionProgress(float progress) override;
    void sessionProgressLabel(const QString &label) override;
    void sessionAttachmentWarning() override;
    void sessionHoldsBigMail() override;
    void sessionFinished(const MailEnding &ending) override;

    void loadView() override;
    void viewDidLoad() override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutForTablet();
    // The step under way, or what the session came to.
    void showHeadline(const QString &text);
    void setButton(const QString &title, int tag);
    void showCancelAlert(int tag, const QStringList &choices);
    void closeCancelAlert();
    // Closes whichever alert the screen shows, unanswered.
    void closeAlert();
    bool isTablet() const { return m_services.isTablet; }

    MailScreenServices m_services;
    std::unique_ptr<MailSession> m_session;

    StatusLogView *m_statusTextView = nullptr;
    QProgressBar *m_progressView = nullptr;
    QLabel *m_statusLabel = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QPointer<AlertView> m_alert;

    std::unique_ptr<HeldMailList> m_heldMailList;
    QPointer<bigMailVC> m_bigVC;
    QPointer<Popover> m_pop;
};
