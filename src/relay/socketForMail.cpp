/*
 * Runs one mail session by passing socketCommander's callbacks to three helpers that share the
 * session's exchange: a configuration refresh, an upload and a download. Each write, reply or
 * time-out is offered to them in turn, and goes to the base class only when none claims its tag.
 * The helpers chain through callbacks set in the constructor. bRepeatedLogin tells the first
 * log-on from the one made after the uploads.
 */
#include "socketForMail.h"

#include "relay/RelayLog.h"

std::shared_ptr<socketForMail> socketForMail::create(std::weak_ptr<socketCommandDelegate> commander,
                                                     RelayEnvironment environment)
{
    return std::shared_ptr<socketForMail>(
        new socketForMail(std::move(commander), environment, QStringLiteral("com.harbrookline.MyQueue")));
}

socketForMail::socketForMail(std::weak_ptr<socketCommandDelegate> commander, RelayEnvironment environment,
                             const QString &queueName)
    : socketCommander(std::move(commander), environment, queueName)
    , m_refresh(exchange(), [this] { m_upload.sendFiles(); })
    , m_upload(exchange(), {[this] { m_download.receiveMail(); }, [this] { logOnToReceive(); }})
    , m_download(exchange())
{
}

void socketForMail::deleteQueuedFiles()
{
    post([](socketCommander &base) {
        auto &s = static_cast<socketForMail &>(base);
        s.dropConnectionQuietly();
        s.m_download.reset();
        s.m_upload.deleteQueuedFiles();
        s.endTransfer();
    });
}

void socketForMail::sessionWillStart()
{
    bRepeatedLogin = false;
    m_upload.reset();
    m_download.reset();
}

void socketForMail::continueAfterLogon()
{
    if (m_env.applicationSupport.isEmpty()) {
        qCInfo(lcRelay) << "no Application Support folder: nothing to transfer";
        goodBye();
        return;
    }
    // Only the first log-on starts the refresh chain. After the repeated log-on, a server count
    // below 1 means there is nothing to fetch, so the session logs off.
    if (!bRepeatedLogin)
        m_refresh.resetServer();
    else if (m_counters.serverNumberOfEmails < 1)
        goodBye();
    else
        m_download.receiveMail();
}

void socketForMail::logOnToReceive()
{
    bRepeatedLogin = true;
    writeCommand(makeLogonCommand(), RelayTag::Logon, ipConnectionTimeout);
}

bool socketForMail::didWriteCommand(int tag)
{
    if (tag == RelayTag::AckReceived) {
        goodBye();
        return true;
    }
    // The order matters: the first handler that claims the tag ends the chain, so a tag the upload
    // takes never reaches the download, the refresh or the base.
    return m_upload.didWriteCommand(tag) || m_download.didWriteCommand(tag) || m_refresh.didWriteCommand(tag)
           || socketCommander::didWriteCommand(tag);
}

bool socketForMail::didReadReply(int tag, const QByteArray &data, const QString &text)
{
    return m_upload.didReadReply(tag, text) || m_download.didReadReply(tag, text)
           || m_refresh.didReadReply(tag, data, text) || socketCommander::didReadReply(tag, data, text);
}

double socketForMail::readTimedOut(int tag, qint64 bytesDone)
{
    switch (tag) {
    case RelayTag::ReceivingFile:
        return m_download.bodyTimedOut();
    case RelayTag::AckSend:
        // The bundle stays queued; the next session's counters tell whether
        // the relay holds it.
        m_upload.replyTimedOut();
        return 0;
    default:
        return socketCommander::readTimedOut(tag, bytesDone);
    }
}

void socketForMail::connectionLost(const std::optional<SocketError> &error)
{
    m_download.connectionLost(error, isCancelled());
}
