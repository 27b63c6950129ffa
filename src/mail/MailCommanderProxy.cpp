/*
 * Passes what the relay session, the driver and the Outbox packing report from their threads on to
 * the mail session: each report is handed to the main queue through onScreen, progress only while
 * the application is active, and device status reports are ignored.
 */
#include "MailCommanderProxy.h"

#include "mail/MailSession.h"
#include "relay/RelayLog.h"

#include <QDebug>

void MailCommanderProxy::addDiagnostic(const QString &line)
{
    if (m_showDiagnostics)
        addStringToStatus(line);
}

void MailCommanderProxy::setStatus(const QVariantMap &report)
{
    // A dialer's device report says nothing a mail session shows.
    Q_UNUSED(report)
}

void MailCommanderProxy::addStringToStatus(const QString &line)
{
    // Logged here first, on the caller's thread, so the diagnostic log keeps the line even when
    // onScreen drops it because the session is gone.
    qCInfo(lcRelay).noquote() << "*" << line;
    onScreen([line](MailSession &session) { session.line(line); });
}

void MailCommanderProxy::setProgress(float progress)
{
    // In the background, progress reports are not even queued for the main thread.
    if (!m_applicationActive)
        return;
    onScreen([progress](MailSession &session) { session.progress(progress); });
}

void MailCommanderProxy::setProgressLabel(const QString &label)
{
    if (!m_applicationActive)
        return;
    onScreen([label](MailSession &session) { session.progressLabel(label); });
}

void MailCommanderProxy::moveMessagesToSentFolder(int bundleNumber)
{
    onScreen([bundleNumber](MailSession &session) { session.moveMessagesToSentFolder(bundleNumber); });
}

void MailCommanderProxy::resetOutboundQueue(const QString &fileName)
{
    onScreen([fileName](MailSession &session) { session.resetOutboundQueue(fileName); });
}

void MailCommanderProxy::showAttachmentWarning()
{
    onScreen([](MailSession &session) { session.attachmentWarning(); });
}
