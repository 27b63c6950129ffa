#pragma once

#include "platform/BackgroundTask.h"
#include "platform/Reachability.h"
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
class MailCommanderProxy;
class OutboxPacker;
class SessionDriver;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class SerialQueue;
class socketCommandDelegate;
class socketCommander;
class socketForMail;

// The send/receive screen: runs one mail session from start to end and shows
// its log, the progress of the current step and one button.
//
// sendAndReceiveMail (once the screen is presented) packs the Outbox on a
// worker queue; a SessionDriver then tests the network path, brings the link
// up (directly or through the profile's dialer), runs the mail session
// (socketForMail) and takes the link down again; "Done" comes once the link
// is closed. The button reads "Cancel" (tag 0) while the session
// runs: during the upload or the download it offers the cancel choices, at
// other steps it does nothing; it reads "Done" (tag 1) at the end and then
// closes the screen.
//
// The driver, the session's mail messages, the packing and the worker report
// through a proxy the screen owns (MailCommanderProxy): every change of the screen is made on the main
// thread, and once the screen is closed their reports go nowhere. All public
// methods are for the main thread unless they say otherwise.
class mailCommanderiPhoneVC : public ViewController, public AlertViewDelegate
{
    Q_OBJECT

public:
    // Tags of the cancel alert.
    enum AlertTag { OutboundAlert = 0, InboundAlert = 1 };
    // Tags of the cancel button.
    enum ButtonTag { Running = 0, Finished = 1 };

    explicit mailCommanderiPhoneVC(MailScreenServices services,
                                   std::shared_ptr<Reachability> reachability = std::make_shared<InterfaceReachability>(),
                                   QWidget *parent = nullptr);
    ~mailCommanderiPhoneVC() override;

    QPlainTextEdit *statusTextView() const { return m_statusTextView; }
    QProgressBar *progressView() const { return m_progressView; }
    QLabel *statusLabel() const { return m_statusLabel; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    int cancelButtonTag() const;
    // The whole log, "[time] line\n" per line.
    QString statusText() const { return m_statusTextView ? m_statusTextView->statusText() : QString(); }
    bool isCancelled() const;
    // This session's bundle number; -1 while none was taken.
    int outboundIndex() const;
    BackgroundTask &backgroundTask() { return m_bgTask; }

    // Starts the session; a second call does nothing.
    void sendAndReceiveMail();

    // One line for the log; any thread.
    void addStringToStatus(const QString &line);

    // The button's action.
    void cancel();
    void clickedButtonAtIndex(AlertView *alert, int index) override;

    // The end of the session: "Done" and the last log line, once.
    void isDone();
    // Closes the screen, ending whatever still runs.
    void dismissMe();

    // The link is up: the mail session, logged on, reporting to commander.
    std::shared_ptr<socketCommander> connectToMailServer(std::weak_ptr<socketCommandDelegate> commander);
    // The relay's answer to an uploaded bundle: settles its messages.
    void moveMessagesToSentFolder(int bundleNumber);
    void resetOutboundQueue(const QString &fileName);
    void showAttachmentWarning();

    // Held big mail: the dialog that lists it (fed by heldMailList()) and
    // the decision. setContinue resumes the packing once: with the bundle
    // (true) or undone (false).
    void showBigMailVC();
    bigMailVC *bigVC() const { return m_bigVC; }
    HeldMailList *heldMailList() const { return m_heldMailList.get(); }
    void concatenateBigMailFiles();
    void removeBigFiles();
    void setContinue(bool send);
    void closeBigMail();
    // A status line only while diagnostics are shown.
    void addDiagnostic(const QString &line);

    // The main-thread halves of the proxy's reports.
    void appendStatusLine(const QString &line);
    void showProgress(float progress);
    void showProgressLabel(const QString &label);
    // The packing is done: the driver brings the link up.
    void startConnectionProcess(bool skipACKCheck);

    void loadView() override;
    void viewDidLoad() override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Worker;

    void layoutForTablet();
    void setButton(const QString &title, int tag);
    void showCancelAlert(int tag, const QStringList &choices);
    void continueLater();
    void resetOutboundQueueChoice();
    void resetTheServerChoice();
    void undoBigMailChoice();
    // isCancelled set, the session disconnected, the link taken down.
    void stopSession();
    void backgroundTimeExpired();
    bool isTablet() const;

    MailScreenServices m_services;
    std::shared_ptr<Reachability> m_reachability;
    std::shared_ptr<MailCommanderProxy> m_proxy;

    StatusLogView *m_statusTextView = nullptr;
    QProgressBar *m_progressView = nullptr;
    QLabel *m_statusLabel = nullptr;
    QPushButton *m_cancelButton = nullptr;

    std::shared_ptr<SessionDriver> m_driver;
    // The driver owns the session; the screen asks it for its state and its
    // queue's deletion.
    std::weak_ptr<socketForMail> m_sockCommand;
    QPointer<AlertView> m_alert;
    BackgroundTask m_bgTask;
    bool m_skipACKCheck = false;
    bool m_showDiagnostics = false;
    bool m_started = false;

    std::unique_ptr<HeldMailList> m_heldMailList;
    QPointer<bigMailVC> m_bigVC;
    QPointer<Popover> m_pop;
    bool m_continued = false;

    // The packing outlives no worker block: the worker queue is stopped first.
    std::shared_ptr<OutboxPacker> m_packer;
    std::unique_ptr<SerialQueue> m_worker;
};
