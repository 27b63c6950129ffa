#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class Context;
class remoteServer;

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

    // The enabled remote mailboxes of the account, by server name, each with
    // the password that password() gives for it (none without one: such a
    // mailbox is not sendable). Main thread.
    static QList<Mailbox> enabledMailboxes(Context &context,
                                           const std::function<QString(const remoteServer &)> &password);

    static QString protocolFor(int type);
    // Why the mailbox cannot go into a poll line unchanged, or none when it
    // can: the server is a host name (letters, digits, "." and "-"), the user
    // name and password hold no quote, backslash or control character (line
    // breaks included) and are not empty, and the port is 1 to 65535. The
    // editor refuses what this refuses, and the packing leaves such a mailbox out.
    static std::optional<QString> refusal(const Mailbox &mailbox);
    static bool isSendable(const Mailbox &mailbox) { return !refusal(mailbox); }
    // A port typed as text: digits only, 1 to 65535.
    static std::optional<int> portFromText(const QString &text);
    // "fetchNumber" from its field's text as the phone reads a number (leading
    // digits, 0 without any): a negative value gives 10, above 255 gives 255.
    static int fetchNumberFromText(const QString &text);
    // 'poll <server> protocol <IMAP|POP3> port <port> username "<user>"
    // password "<password>" to <relay address>[ ssl]\n', UTF-8.
    static QByteArray pollLine(const Mailbox &mailbox, const QString &relayAddress);

    // The whole record for the sendable mailboxes; empty when there is none.
    // Left-out mailboxes are logged by server name (never with their password).
    static QByteArray record(const QString &relayAddress, const QList<Mailbox> &mailboxes, const Options &options);
};
