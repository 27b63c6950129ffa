/*
 * Turns one Outbox message into a MIME message for the relay. build fills in, in order, the
 * sender, the To, Cc and Bcc recipients, a Forward-Path header, the subject, the date, the
 * plain-text body and the attachments. It stops at the first failing step and returns Refused or
 * AttachmentFailed with a reason, or Cancelled.
 */
#include "PackedMessage.h"

#include "mail/StoredPerson.h"
#include "formats/MimeAddressList.h"
#include "formats/MimeMessage.h"

#include <QDir>
#include <QFileInfo>

bool PackedMessage::isEnvelopeAddress(const QString &address)
{
    if (address.isEmpty())
        return false;
    for (const QChar c : address) {
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f || c == u'<' || c == u'>' || c == u',')
            return false;
    }
    return true;
}

std::optional<QString> PackedMessage::envelopeAddress(const QString &address)
{
    // The check runs on the ASCII form, so any character that form still holds outside the
    // printable ASCII range refuses the address.
    QString ascii = MimeAddressList::asciiForm(address);
    return isEnvelopeAddress(ascii) ? std::optional<QString>(std::move(ascii)) : std::nullopt;
}

QString PackedMessage::forwardPath(const OutboxMessage &message)
{
    QStringList entries;
    for (const OutboxMessage::Recipient &to : message.addresses)
        entries.append(u'<' + MimeAddressList::asciiForm(to.emailAddress) + u'>');
    for (const OutboxMessage::Recipient &copy : message.ccAddresses)
        entries.append(u'<' + MimeAddressList::asciiForm(copy.emailAddress) + u'>');
    return entries.join(u',');
}

QString PackedMessage::attachmentPath(const QString &folder, const QString &name)
{
    if (folder.isEmpty() || name.isEmpty())
        return {};
    const QString root = QDir::cleanPath(folder);
    const QString path = QDir::cleanPath(root + u'/' + name);
    // Keeps the name inside its folder: folder "/a/att" with name "../x" cleans to "/a/x", which
    // lacks the prefix "/a/att/", so the result is empty; so does the name ".", which cleans to
    // the folder itself.
    return path.startsWith(root + u'/') ? path : QString();
}

PackedMessage::Result PackedMessage::build(MimeMessage &mime, const OutboxMessage &message,
                                           const ControlMessages::Sender &from, const std::function<bool()> &isCancelled)
{
    // An empty reason takes the writer's own last error.
    const auto refused = [&mime](const QString &why) { return Result{Outcome::Refused, why.isEmpty() ? mime.lastError() : why}; };
    // Shown in logs, so nothing in it may start a new line.
    const auto unsendable = [](const QString &address) {
        // Percent-encodes everything except letters, digits and the listed characters, so a line
        // break becomes "%0A".
        return QStringLiteral("the address \"%1\" cannot be sent")
            .arg(QString::fromLatin1(address.toUtf8().toPercentEncoding("@<>,.+-_")));
    };

    if (from.userName.isEmpty() || from.domain.isEmpty())
        return refused(QStringLiteral("no account or no mail domain"));
    if (!mime.setFrom(from.displayName, from.userName + u'@' + from.domain))
        return refused({});
    // A recipient without a name of their own (the address again, or a
    // placeholder of received mail) goes as the bare address. The header and
    // the envelope carry the same form of each address, its domain in ASCII.
    for (const OutboxMessage::Recipient &to : message.addresses) {
        const std::optional<QString> address = envelopeAddress(to.emailAddress);
        if (!address)
            return refused(unsendable(to.emailAddress));
        if (!mime.addTo(StoredPerson::nameFor(to.name), *address))
            return refused({});
    }
    for (const OutboxMessage::Recipient &copy : message.ccAddresses) {
        const std::optional<QString> address = envelopeAddress(copy.emailAddress);
        if (!address)
            return refused(unsendable(copy.emailAddress));
        const QString name = StoredPerson::nameFor(copy.name);
        if (!(copy.isBCCAddress ? mime.addBcc(name, *address) : mime.addCc(name, *address)))
            return refused({});
    }
    if (!mime.addHeader(QStringLiteral("Forward-Path"), forwardPath(message)))
        return refused({});
    mime.setSubject(message.subjectLine);
    mime.setDate(message.dateReceived);
    // With or without an HTML choice the relay gets the plain-text body only:
    // the writer holds no HTML alternative unless one is set.
    mime.setTextBody(message.messageBody);
    // Cancellation is read once before the attachments and again before each one.
    if (isCancelled())
        return {Outcome::Cancelled, {}};

    for (const OutboxMessage::Attachment &file : message.attachments) {
        if (isCancelled())
            return {Outcome::Cancelled, {}};
        const QString path = attachmentPath(message.attachmentFolder, file.name);
        if (path.isEmpty())
            return {Outcome::AttachmentFailed,
                    QStringLiteral("attachment \"%1\" lies outside its folder \"%2\"").arg(file.name, message.attachmentFolder)};
        // The attachment is named by the last part of its path only.
        if (!mime.addAttachment(path, file.type, QFileInfo(path).fileName()))
            return {Outcome::AttachmentFailed, mime.lastError()};
    }
    if (!mime.setHeader(QStringLiteral("MIME-Version"), QStringLiteral("1.0")))
        return refused({});
    return {Outcome::Built, {}};
}
