#pragma once

#include "mail/OutboxPackingDelegate.h"
#include "relay/socketCommandDelegate.h"
#include "session/SessionDriverDelegate.h"

#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>

class MailSession;

// A mail session as the session driver, the relay session and the Outbox
// packing see it from their own threads. They hold it weakly; the mail
// session owns it and lets go of it when it ends, so a report that arrives
// later simply goes nowhere.
//
// What must be answered at once on any thread lives here (the cancel flag,
// whether the application is active); everything else is handed to the main
// queue in the order it came, and dropped there when the mail session is gone.
class MailCommanderProxy : public socketCommandDelegate, public OutboxPackingDelegate, public SessionDriverDelegate
{
public:
    // Main thread.
    explicit MailCommanderProxy(MailSession *session);

    // Set on the main thread; once set it stays set.
    void cancel() { m_cancelled = true; }
    void setApplicationActive(bool active) { m_applicationActive = active; }
    bool isApplicationActive() const { return m_applicationActive; }
    void setShowDiagnostics(bool show) { m_showDiagnostics = show; }
    // A status line only while diagnostics are shown.
    void addDiagnostic(const QString &line);

    // socketCommandDelegate and OutboxPackingDelegate, any thread. The
    // session's commander is the driver, which hands on the mail messages;
    // the link and the session's end reach the mail session as the driver's reports.
    void setStatus(const QVariantMap &report) override;
    void addStringToStatus(const QString &line) override;
    bool isCancelled() override { return m_cancelled; }
    void setProgress(float progress) override;
    void setProgressLabel(const QString &label) override;
    void connectionToPhoneEstablished() override {}
    void connectionToPhoneClosed() override {}
    void moveMessagesToSentFolder(int bundleNumber) override;
    void resetOutboundQueue(const QString &fileName) override;
    void showAttachmentWarning() override;

    // SessionDriverDelegate, main thread.
    void driverAddLine(const QString &line) override { addStringToStatus(line); }
    void driverProgress(float progress) override { setProgress(progress); }
    void driverProgressLabel(const QString &label) override { setProgressLabel(label); }
    void driverLinkUp() override;
    void driverFinished() override;

    // Runs message with the mail session on the main queue, after every
    // report handed over before it; nothing when the session is gone by then.
    void onSession(std::function<void(MailSession &)> message);

private:
    QPointer<MailSession> m_session; // read on the main thread only
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_applicationActive{true};
    std::atomic<bool> m_showDiagnostics{false};
};
