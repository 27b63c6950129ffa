#include "socketForWeb.h"

#include "platform/Dispatch.h"
#include "relay/RelayLog.h"
#include "relay/RelayText.h"

namespace {

// The reply as ASCII text up to the first NUL, line end kept.
QString rawReply(const QByteArray &data)
{
    const qsizetype nul = data.indexOf('\0');
    return QString::fromLatin1(nul < 0 ? data : data.left(nul));
}

} // namespace

std::shared_ptr<socketForWeb> socketForWeb::create(std::weak_ptr<socketCommandDelegate> commander,
                                                   RelayEnvironment environment,
                                                   std::weak_ptr<WebAccessObserver> observer)
{
    return std::shared_ptr<socketForWeb>(new socketForWeb(std::move(commander), environment, std::move(observer)));
}

socketForWeb::socketForWeb(std::weak_ptr<socketCommandDelegate> commander, RelayEnvironment environment,
                           std::weak_ptr<WebAccessObserver> observer)
    : socketCommander(std::move(commander), environment, QStringLiteral("com.harbrookline.socketForWeb"))
    , m_observer(std::move(observer))
{
}

void socketForWeb::sessionWillStart()
{
    m_verdictGiven = false;
}

QByteArray socketForWeb::makeLogonCommand()
{
    // The relay tells the web check from a mail session by this kind alone,
    // whatever link carries it.
    return logonLine(99);
}

void socketForWeb::writeCommand(const QByteArray &bytes, int tag, double timeoutSeconds)
{
    // The log-on line is short: it waits no longer than a connection does.
    socketCommander::writeCommand(bytes, tag, tag == RelayTag::Logon ? ipConnectionTimeout : timeoutSeconds);
}

bool socketForWeb::checkAbandoned() const
{
    return !m_verdictGiven && (!commander() || isCancelled());
}

bool socketForWeb::didWriteCommand(int tag)
{
    if (checkAbandoned()) {
        cancelCheck();
        return true;
    }
    switch (tag) {
    case RelayTag::Logon:
        // One line: the grant is judged on the first line alone.
        readReply(RelayTag::Logon, QByteArrayLiteral("\r\n"));
        return true;
    case RelayTag::Logoff:
        readReply(RelayTag::LogoffAck, QByteArrayLiteral("\r\n"));
        return true;
    default:
        return true;
    }
}

void socketForWeb::socketDidRead(const QByteArray &data, int tag)
{
    if (checkAbandoned()) {
        cancelCheck();
        return;
    }
    didReadReply(tag, data, rawReply(data));
}

bool socketForWeb::parseLoginReply(const QString &text)
{
    if (RelayText::firstWordIs(text, QLatin1StringView("chk")))
        return true;
    // The relay's words, as the mail session tells them: its line end and
    // any character that cannot be shown stay out of the log.
    addStringToStatus(QStringLiteral("Failed to log on to the server: %1").arg(RelayText::logonRefusal(text)));
    noteEnd(RelayEnd::LogonRefused);
    return false;
}

bool socketForWeb::didReadReply(int tag, const QByteArray &data, const QString &text)
{
    switch (tag) {
    case RelayTag::Logon:
        if (parseLoginReply(rawReply(data))) {
            addStringToStatus(QStringLiteral("Logged onto the server."));
            noteEnd(RelayEnd::LoggedOff);
            grant();
            goodBye();
        } else {
            disconnect();
            addStringToStatus(QStringLiteral("failed to authenticate with the server, web proxy access is denied."));
            deny();
            endTransfer();
        }
        return true;
    case RelayTag::LogoffAck:
        // The relay's answer to "BYE" ends the check, whatever it says.
        return socketCommander::didReadReply(tag, data, text);
    default:
        return true;
    }
}

void socketForWeb::grant()
{
    m_verdictGiven = true;
    m_keepAlive = shared_from_this();
    MainQueue::async([observer = m_observer] {
        if (auto o = observer.lock())
            o->proxyAccessGranted();
    });
}

void socketForWeb::deny()
{
    if (m_verdictGiven)
        return;
    m_verdictGiven = true;
    // Whatever ended the check has been noted by now; a denial without a
    // cause of its own is a failure its line explains.
    noteEnd(RelayEnd::Failed);
    MainQueue::async([observer = m_observer, why = endReason()] {
        if (auto o = observer.lock())
            o->proxyAccessDenied(why);
    });
}

void socketForWeb::cancelCheck()
{
    noteEnd(RelayEnd::Cancelled);
    addStringToStatus(QStringLiteral("cancelling server verification."));
    deny();
    disconnect();
    endTransfer();
}

double socketForWeb::readTimedOut(int tag, qint64 bytesDone)
{
    Q_UNUSED(bytesDone)
    qCInfo(lcRelay).noquote() << "read timeout in socketForWeb!" << statusText(tag);
    return 0;
}

double socketForWeb::socketShouldTimeoutWrite(int tag, double elapsed, qint64 bytesDone)
{
    Q_UNUSED(elapsed) Q_UNUSED(bytesDone)
    qCInfo(lcRelay).noquote() << "write timeout in socketForweb!" << statusText(tag);
    return 0;
}

void socketForWeb::socketDidDisconnect(const std::optional<SocketError> &error)
{
    const bool cancelled = isCancelled();
    socketCommander::socketDidDisconnect(error);
    if (!m_verdictGiven) {
        if (error) {
            deny();
        } else if (cancelled || !commander()) {
            noteEnd(RelayEnd::Cancelled);
            addStringToStatus(QStringLiteral("cancelling server verification."));
            deny();
        }
        endTransfer();
    }
    // Released by a block of its own, after this callback has returned.
    if (m_keepAlive)
        queue().async([keep = std::move(m_keepAlive)] {});
}
