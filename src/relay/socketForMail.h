#pragma once

#include "relay/MailConfigurationRefresh.h"
#include "relay/MailDownload.h"
#include "relay/MailUpload.h"
#include "relay/socketCommander.h"

// The mail session: after the first log-on, the optional server reset and the
// configuration refresh (MailConfigurationRefresh), the upload of every queued
// bundle (MailUpload), then the download, split and acknowledgement of the
// inbound bundle (MailDownload), and the log-off. The relay session core
// (connection, log-on, tags, time-outs, the one end) is socketCommander's.
//
// Its commander also answers moveMessagesToSentFolder and resetOutboundQueue.
class socketForMail : public socketCommander
{
public:
    static std::shared_ptr<socketForMail> create(std::weak_ptr<socketCommandDelegate> commander,
                                                 RelayEnvironment environment);

    bool skipACKCheck() const { return m_upload.skipACKCheck(); }
    void setSkipACKCheck(bool skip) { m_upload.setSkipACKCheck(skip); }

    // Throws the upload queue away: the connection is dropped without a
    // report, every queued bundle is deleted, "bRestartUpload" becomes false
    // and the commander gets transferComplete.
    void deleteQueuedFiles();

    // The queued bundles in "outbound", in the order of their numbers.
    QStringList filesByModDate() const { return m_upload.filesByModDate(); }
    static int bzFileNumber(const QString &path) { return MailUpload::bzFileNumber(path); }
    static bool parseSendAck(const QString &reply) { return MailUpload::parseSendAck(reply); }

protected:
    socketForMail(std::weak_ptr<socketCommandDelegate> commander, RelayEnvironment environment,
                  const QString &queueName);

    bool didWriteCommand(int tag) override;
    bool didReadReply(int tag, const QByteArray &data, const QString &text) override;
    // The first log-on leads to the reset, configuration check and uploads;
    // the one after the last upload to the download or the log-off.
    void continueAfterLogon() override;
    void sessionWillStart() override;
    double readTimedOut(int tag, qint64 bytesDone) override;
    void connectionLost(const std::optional<SocketError> &error) override;

private:
    void logOnToReceive();

    MailConfigurationRefresh m_refresh;
    MailUpload m_upload;
    MailDownload m_download;
    // Set once the uploads are done and the session logged on again to receive.
    bool bRepeatedLogin = false;
};
