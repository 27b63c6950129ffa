#include "MailCommanderProxy.h"

#include "mail/MailSession.h"
#include "platform/Dispatch.h"
#include "relay/RelayLog.h"

#include <QDebug>

MailCommanderProxy::MailCommanderProxy(MailSession *session)
    : m_session(session)
{
}

void MailCommanderProxy::onSession(std::function<void(MailSession &)> message)
{
    // The guard is set once, on main, and only copied here; it clears itself
    // on main when the session goes, so the block checks it there. One queue
    // for every report keeps them in the order they were sent.
    MainQueue::async([session = m_session, message = std::move(message)] {
        if (session)
            message(*session);
    });
}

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
    qCInfo(lcRelay).noquote() << "*" << line;
    onSession([line](MailSession &session) { session.line(line); });
}

void MailCommanderProxy::setProgress(float progress)
{
    if (!m_applicationActive)
        return;
    onSession([progress](MailSession &session) { session.progress(progress); });
}

void MailCommanderProxy::setProgressLabel(const QString &label)
{
    if (!m_applicationActive)
        return;
    onSession([label](MailSession &session) { session.progressLabel(label); });
}

void MailCommanderProxy::driverLinkUp()
{
    addDiagnostic(QStringLiteral("connectToMailServer command issued"));
}

void MailCommanderProxy::driverFinished()
{
    onSession([](MailSession &session) { session.finish(); });
}

void MailCommanderProxy::moveMessagesToSentFolder(int bundleNumber)
{
    onSession([bundleNumber](MailSession &session) { session.moveMessagesToSentFolder(bundleNumber); });
}

void MailCommanderProxy::resetOutboundQueue(const QString &fileName)
{
    onSession([fileName](MailSession &session) { session.resetOutboundQueue(fileName); });
}

void MailCommanderProxy::showAttachmentWarning()
{
    onSession([](MailSession &session) { session.attachmentWarning(); });
}
