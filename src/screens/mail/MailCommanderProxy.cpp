#include "MailCommanderProxy.h"

#include "platform/Dispatch.h"
#include "relay/RelayLog.h"
#include "screens/mail/mailCommanderiPhoneVC.h"

#include <QDebug>

MailCommanderProxy::MailCommanderProxy(mailCommanderiPhoneVC *screen)
    : m_screen(screen)
{
}

void MailCommanderProxy::onScreen(std::function<void(mailCommanderiPhoneVC &)> message)
{
    // The guard is set once, on main, and only copied here; it clears itself
    // on main when the screen goes, so the block checks it there. One queue
    // for every report keeps them in the order they were sent.
    MainQueue::async([screen = m_screen, message = std::move(message)] {
        if (screen)
            message(*screen);
    });
}

void MailCommanderProxy::addDiagnostic(const QString &line)
{
    if (m_showDiagnostics)
        addStringToStatus(line);
}

void MailCommanderProxy::setStatus(const QVariantMap &report)
{
    // A dialer's device report says nothing this screen shows.
    Q_UNUSED(report)
}

void MailCommanderProxy::addStringToStatus(const QString &line)
{
    qCInfo(lcRelay).noquote() << "*" << line;
    onScreen([line](mailCommanderiPhoneVC &screen) { screen.appendStatusLine(line); });
}

void MailCommanderProxy::setProgress(float progress)
{
    if (!m_applicationActive)
        return;
    onScreen([progress](mailCommanderiPhoneVC &screen) { screen.showProgress(progress); });
}

void MailCommanderProxy::setProgressLabel(const QString &label)
{
    if (!m_applicationActive)
        return;
    onScreen([label](mailCommanderiPhoneVC &screen) { screen.showProgressLabel(label); });
}

void MailCommanderProxy::driverLinkUp()
{
    addDiagnostic(QStringLiteral("connectToMailServer command issued"));
}

void MailCommanderProxy::driverFinished()
{
    onScreen([](mailCommanderiPhoneVC &screen) { screen.isDone(); });
}

void MailCommanderProxy::moveMessagesToSentFolder(int bundleNumber)
{
    onScreen([bundleNumber](mailCommanderiPhoneVC &screen) { screen.moveMessagesToSentFolder(bundleNumber); });
}

void MailCommanderProxy::resetOutboundQueue(const QString &fileName)
{
    onScreen([fileName](mailCommanderiPhoneVC &screen) { screen.resetOutboundQueue(fileName); });
}

void MailCommanderProxy::showAttachmentWarning()
{
    onScreen([](mailCommanderiPhoneVC &screen) { screen.showAttachmentWarning(); });
}
