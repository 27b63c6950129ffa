#pragma once

#include "mail/OutboxPackingDelegate.h"
#include "relay/socketCommandDelegate.h"
#include "session/SessionScreenProxy.h"

#include <QString>

#include <atomic>

class MailSession;

// A mail session as the session driver, the relay session and the Outbox
// packing see it from their own threads. They hold it weakly; the mail
// session owns it and lets go of it when it ends, so a report that arrives
// later simply goes nowhere.
//
// What must be answered at once on any thread lives here (the cancel flag,
// whether the application is active); everything else is handed to the main
// queue in the order it came (onScreen), and dropped there when the mail
// session is gone. The driver's reports reach the session as it hears them
// itself (SessionScreenProxy).
class MailCommanderProxy : public SessionScreenProxy<MailSession>, public socketCommandDelegate,
                           public OutboxPackingDelegate
{
public:
    // Main thread.
    using SessionScreenProxy::SessionScreenProxy;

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

private:
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_applicationActive{true};
    std::atomic<bool> m_showDiagnostics{false};
};
