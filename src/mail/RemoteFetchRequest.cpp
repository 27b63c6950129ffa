/*
 * Builds the relay's fetch record from the account's remote mailboxes. enabledMailboxes collects
 * the enabled servers with their passwords, refusal tests each field against what a poll line can
 * carry, pollLine writes one line, and record joins the sendable lines behind a header that gives
 * their byte length. portFromText and fetchNumberFromText read the editor's text fields.
 */
#include "RemoteFetchRequest.h"

#include "relay/RelayLog.h"
#include "relay/RelayText.h"
#include "store/Mail.h"
#include "store/Message_qPort.h"
#include "store/qPortServer.h"
#include "store/remoteServer.h"

#include <QDebug>

#include <algorithm>

QList<RemoteFetchRequest::Mailbox> RemoteFetchRequest::enabledMailboxes(
    Context &context, const std::function<QString(const remoteServer &)> &password)
{
    QList<Mailbox> mailboxes;
    const Mail account = Mail::first(context);
    // Without an account the list is empty.
    if (account.isNull())
        return mailboxes;
    for (const remoteServer &server : account.fetchServerAccounts()) {
        // An absent password callback gives an empty password, which refusal then rejects.
        if (server.isEnabled())
            mailboxes.append({server.serverName(), server.type(), server.port(), server.accountName(),
                              password ? password(server) : QString(), server.usingSSL()});
    }
    return mailboxes;
}

QString RemoteFetchRequest::protocolFor(int type)
{
    // For example, type 2 or 0 gives POP3.
    return type == 1 || type == 3 || type == 4 ? QStringLiteral("IMAP") : QStringLiteral("POP3");
}

namespace {

bool isQuotable(const QString &text)
{
    // The user name and password sit inside double quotes in the poll line, so a quote, backslash,
    // control character or DEL would break the line.
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == u'"' || c == u'\\')
            return false;
    }
    return true;
}

bool isHostName(const QString &text)
{
    for (const QChar c : text) {
        // Only ASCII letters count, so a host name with accented letters is refused.
        const bool letterOrDigit = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        if (!letterOrDigit && c != u'.' && c != u'-')
            return false;
    }
    return !text.isEmpty();
}

} // namespace

std::optional<QString> RemoteFetchRequest::refusal(const Mailbox &mailbox)
{
    // The checks run in this order, and only the first failing field's message is returned.
    if (!isHostName(mailbox.serverName))
        return QStringLiteral("The server name may hold only letters, digits, \".\" and \"-\".");
    if (mailbox.userName.isEmpty() || !isQuotable(mailbox.userName))
        return QStringLiteral("The user name may not hold quotes, backslashes or line breaks.");
    if (mailbox.password.isEmpty() || !isQuotable(mailbox.password))
        return QStringLiteral("The password may not hold quotes, backslashes or line breaks.");
    if (mailbox.port < 1 || mailbox.port > 65535)
        return QStringLiteral("The port is a number from 1 to 65535.");
    return std::nullopt;
}

std::optional<int> RemoteFetchRequest::portFromText(const QString &text)
{
    // The length test comes before any parse: "000080" is refused although it means 80, and
    // "70000" passes the digit test but fails the range.
    if (text.isEmpty() || text.size() > 5)
        return std::nullopt;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    const int port = text.toInt();
    return port >= 1 && port <= 65535 ? std::optional<int>(port) : std::nullopt;
}

int RemoteFetchRequest::fetchNumberFromText(const QString &text)
{
    // For example, "300" gives 255.
    const int value = RelayText::leadingInt(text);
    if (value < 0)
        return 10;
    return std::min(value, 255);
}

QByteArray RemoteFetchRequest::pollLine(const Mailbox &mailbox, const QString &relayAddress)
{
    // The multi-argument arg fills every placeholder in one pass, so a "%1" typed into a password
    // is not replaced again.
    QString line = QStringLiteral("poll %1 protocol %2 port %3 username \"%4\" password \"%5\" to %6")
                       .arg(mailbox.serverName, protocolFor(mailbox.type), QString::number(mailbox.port),
                            mailbox.userName, mailbox.password, relayAddress);
    if (mailbox.usingSSL)
        line += QStringLiteral(" ssl");
    line += u'\n';
    return line.toUtf8();
}

QByteArray RemoteFetchRequest::record(const QString &relayAddress, const QList<Mailbox> &mailboxes, const Options &options)
{
    QByteArray lines;
    for (const Mailbox &mailbox : mailboxes) {
        // A left-out server is logged percent-encoded, keeping a line break in its name on one log
        // line.
        if (isSendable(mailbox)) {
            lines += pollLine(mailbox, relayAddress);
        } else {
            qCWarning(lcRelay).noquote() << "remote mailbox left out of the fetch request, its server, user name or"
                                            " password holds a character the request cannot carry:"
                                         << QString::fromLatin1(mailbox.serverName.toUtf8().toPercentEncoding(".-_:"));
        }
    }
    // With nothing sendable no header is written either.
    if (lines.isEmpty())
        return {};
    // The length is the byte count of what follows, whatever the characters.
    const QByteArray header = QStringLiteral("%1 %2 fetch %3 %4 %5\n")
                                  .arg(relayAddress, QString::number(lines.size()),
                                       QString::number(int(options.asyncMode)), QString::number(int(options.debugMode)),
                                       QString::number(options.fetchNumber))
                                  .toUtf8();
    return header + lines;
}
