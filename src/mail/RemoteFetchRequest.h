#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class Context;

// The request for the relay to fetch the user's other mailboxes: the last
// record of an outbound bundle,
//   "<relay address> <length> fetch <async> <debug> <fetchNumber>\n"
// followed by <length> bytes of poll lines, one per enabled mailbox.
class RemoteFetchRequest
{
public:
    struct Mailbox
    {
        QString serverName;
        int type = 0; // 1, 3 and 4 are IMAP; every other type POP3
        int port = 0;
        QString userName;
        QString password;
        bool usingSSL = false;
    };
    struct Options
    {
        bool asyncMode = false;
        bool debugMode = false;
        int fetchNumber = 0;
    };

    // The enabled remote mailboxes of the account, by server name. Main thread.
    static QList<Mailbox> enabledMailboxes(Context &context);

    static QString protocolFor(int type);
    // Whether the mailbox's server, user name and password can go between the
    // request's blanks and quotes unchanged (no quote, backslash or control
    // character, no blank in the server name).
    static bool isSendable(const Mailbox &mailbox);
    // 'poll <server> protocol <IMAP|POP3> port <port> username "<user>"
    // password "<password>" to <relay address>[ ssl]\n', UTF-8.
    static QByteArray pollLine(const Mailbox &mailbox, const QString &relayAddress);

    // The whole record for the sendable mailboxes; empty when there is none.
    // Left-out mailboxes are logged by server name (never with their password).
    static QByteArray record(const QString &relayAddress, const QList<Mailbox> &mailboxes, const Options &options);
};
