#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class RelayExchange;

// The upload of a mail session: every bundle queued in "outbound"
// ("outbound<N>.bz2", oldest number first) is sent, continued from the relay's
// checkpoint when it is the one that was cut, or taken as delivered when the
// relay already holds it; each acknowledged bundle is followed by a log-on.
// The commander hears which bundles the relay accepted or refused.
//
// Where it leads: receive() when the relay has mail waiting after the last
// bundle (or when nothing is queued), logOnToReceive() after the last bundle
// was acknowledged (the log-on that learns what waits), or the session's
// log-off.
class MailUpload
{
public:
    struct Next
    {
        std::function<void()> receive;
        std::function<void()> logOnToReceive;
    };

    MailUpload(RelayExchange &session, Next next);

    // The queued bundles in "outbound", in the order of their numbers.
    QStringList filesByModDate() const;
    // The number in a bundle's name ("outbound12.bz2" gives 12); -1 when the
    // name is not of that form.
    static int bzFileNumber(const QString &path);
    // Whether an upload reply accepts the bundle (it holds "ACK").
    static bool parseSendAck(const QString &reply);

    bool skipACKCheck() const { return m_skipACKCheck; }
    void setSkipACKCheck(bool skip) { m_skipACKCheck = skip; }

    // A new session: bundles packed since the last one go out in this one.
    void reset();
    void sendFiles();
    // Routers for the tags of the upload (13, 14, 15).
    bool didWriteCommand(int tag);
    bool didReadReply(int tag, const QString &text);
    // The reply to an upload did not come in time.
    void replyTimedOut();
    // Throws the queue away: every queued bundle is deleted and the next
    // session starts a fresh upload.
    void deleteQueuedFiles();

private:
    QString outboundDirectory() const;
    void sendFile(const QString &fileName);
    void beginSendingFile(const QByteArray &bytes);
    void endOfQueue();
    // Deletes the current bundle and its list entry; the next name, or empty.
    QString nextFileToSend();
    void forgetQueuedFile(const QString &fileName);
    void moveMessagesToSentFolder(int bundleNumber);
    void didReadUploadReply(const QString &text);
    void didReadRepeatLogon(const QString &text);

    // The bundle whose upload began and got no answer yet (user default
    // "unacknowledgedUpload"): only that bundle may be continued from the
    // server's checkpoint or taken as already delivered.
    void rememberUploadInFlight(const QString &fileName, qint64 size);
    void forgetUploadInFlight();
    bool isUploadInFlight(const QString &fileName, qint64 size) const;

    RelayExchange &m_session;
    Next m_next;
    // Names of the queued bundles in "outbound", the one being sent first.
    QStringList bz2Files;
    std::atomic<bool> m_skipACKCheck{false};
};
