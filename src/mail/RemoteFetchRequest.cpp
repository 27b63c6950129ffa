#include "RemoteFetchRequest.h"

#include "relay/RelayLog.h"
#include "store/Mail.h"
#include "store/Message_qPort.h"
#include "store/qPortServer.h"
#include "store/remoteServer.h"

#include <QDebug>

QList<RemoteFetchRequest::Mailbox> RemoteFetchRequest::enabledMailboxes(Context &context)
{
    QList<Mailbox> mailboxes;
    const Mail account = Mail::first(context);
    if (account.isNull())
        return mailboxes;
    for (const remoteServer &server : account.fetchServerAccounts()) {
        if (server.isEnabled())
            mailboxes.append({server.serverName(), server.type(), server.port(), server.accountName(),
                              server.password(), server.usingSSL()});
    }
    return mailboxes;
}

QString RemoteFetchRequest::protocolFor(int type)
{
    return type == 1 || type == 3 || type == 4 ? QStringLiteral("IMAP") : QStringLiteral("POP3");
}

namespace {

bool isQuotable(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == u'"' || c == u'\\')
            return false;
    }
    return true;
}

} // namespace

bool RemoteFetchRequest::isSendable(const Mailbox &mailbox)
{
    return !mailbox.serverName.isEmpty() && !mailbox.serverName.contains(u' ') && isQuotable(mailbox.serverName)
           && isQuotable(mailbox.userName) && isQuotable(mailbox.password);
}

QByteArray RemoteFetchRequest::pollLine(const Mailbox &mailbox, const QString &relayAddress)
{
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
        if (isSendable(mailbox)) {
            lines += pollLine(mailbox, relayAddress);
        } else {
            qCWarning(lcRelay).noquote() << "remote mailbox left out of the fetch request, its server, user name or"
                                            " password holds a character the request cannot carry:"
                                         << QString::fromLatin1(mailbox.serverName.toUtf8().toPercentEncoding(".-_:"));
        }
    }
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
