#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class RelayExchange;

// The first steps of a mail session after its first log-on: the server reset
// the user asked for ("resetServer" user default, "qsvrrst"), then the check
// of the installed "Net.Ini" against the relay's checksum and, when they
// differ, the download ("qini") and installation of the relay's copy. Every
// road ends in exactly one call of then (the upload), except a size the relay
// announces beyond any configuration file, which ends the session.
class MailConfigurationRefresh
{
public:
    MailConfigurationRefresh(RelayExchange &session, std::function<void()> then);

    void resetServer();
    // Routers for the tags of these steps (100, 101, 102, 200, 201).
    bool didWriteCommand(int tag);
    bool didReadReply(int tag, const QByteArray &data, const QString &text);

private:
    void getINIFile();
    void didReadIniSize(const QString &text);
    void processNetINI(const QByteArray &compressed);

    RelayExchange &m_session;
    std::function<void()> m_then;
};
