#include "ReceivedMailWriter.h"

#include "common/MessageStatus.h"
#include "mail/ImportLog.h"
#include "platform/SafeFileName.h"
#include "store/Context.h"
#include "store/Mail.h"
#include "store/addressee.h"
#include "store/attachment.h"
#include "store/attachmentFolder.h"
#include "store/ccAddressee.h"
#include "store/fromAddress.h"

ReceivedMailWriter::ReceivedMailWriter(Context &context)
    : ReceivedMailWriter(context, m_ownFolders)
{
}

ReceivedMailWriter::ReceivedMailWriter(Context &context, FolderCache &folders)
    : m_context(context)
    , m_folders(folders)
{
}

// The current time, read once for everything one file brings; in UTC, which
// needs none of the time zone's conversions.
QVariant ReceivedMailWriter::receivedNow()
{
    return dateValue(QDateTime::currentDateTimeUtc());
}

bool ReceivedMailWriter::fail(const QString &reason)
{
    if (m_error.isEmpty())
        m_error = reason;
    return false;
}

ReceivedMailWriter::Result ReceivedMailWriter::insert(ReceivedMail &mail)
{
    m_error.clear();
    m_received = receivedNow();
    const auto failed = [this] {
        qCWarning(lcImport).noquote() << "processEML exception" << m_error;
        return Result{Failed, Message_qPort(), m_error};
    };
    if (!mail.loaded)
        return {NotStored, Message_qPort(), mail.failure};
    for (const BigMailSummary &summary : mail.summaries) {
        if (!insertStub(summary))
            return failed();
    }
    if (mail.failed())
        return {NotStored, Message_qPort(), mail.failure};
    if (!mail.message)
        return {Stored, Message_qPort(), QString()};
    const QList<Message_qPort> copies = mail.relayId ? storedCopies(*mail.relayId) : QList<Message_qPort>();
    if (const std::optional<Message_qPort> same = sameMessage(copies, mail)) {
        // The stored copy may be this very parse's message, kept when an
        // undone import had saved it under the user's change: its folder is
        // the store's now, not a leftover of a second download.
        mail.disownFolders(attachmentFoldersOf(copies));
        return {AlreadyStored, *same, QString()};
    }
    // Another message under an id the store holds (the relay gave two
    // messages one id): it is kept beside the other, under the same id.
    if (!copies.isEmpty())
        qCWarning(lcImport).noquote() << QStringLiteral("a different message under the id %1 is stored beside the %2 "
                                                        "held under it")
                                             .arg(*mail.relayId)
                                             .arg(copies.size());
    // Without the folders to file mail into (no account yet) nothing can be
    // stored; that is no fault of the file's, which simply waits.
    const Mailbox inbox = mailboxAtIndex(Mailbox::Inbox);
    if (inbox.isNull())
        return {NotStored, Message_qPort(), QStringLiteral("there is no Inbox")};
    const std::optional<Message_qPort> message =
        insertMessage(*mail.message, inbox, mail.relayId, Message_qPort(), mail.digest);
    if (!message)
        return failed();
    return {Stored, *message, QString()};
}

std::optional<Message_qPort> ReceivedMailWriter::insertAttached(const ReceivedMessage &message)
{
    m_error.clear();
    m_received = receivedNow();
    const std::optional<Message_qPort> made = insertMessage(message, Mailbox(), std::nullopt, Message_qPort());
    if (!made)
        qCWarning(lcImport).noquote() << "processEML exception" << m_error;
    return made;
}

// A folder found is there: it needs no check of its own.
Mailbox ReceivedMailWriter::mailboxAtIndex(int index)
{
    auto found = m_folders.constFind(index);
    if (found == m_folders.cend())
        found = m_folders.insert(index, Mail::mailboxOfFirst(m_context, index));
    return *found;
}

bool ReceivedMailWriter::insertStub(const BigMailSummary &summary)
{
    if (!storedCopies(summary.messageId).isEmpty()) {
        qCInfo(lcImport) << "bigmail header already exists";
        return true;
    }
    // The stub is kept; asking the relay for it by this id is refused later.
    SafeFileName::check(summary.messageId, "big-mail id");

    const Mailbox bigMail = mailboxAtIndex(Mailbox::BigMail);
    if (bigMail.isNull())
        return fail(QStringLiteral("there is no \"Big Mail\" folder"));
    // Each row is written whole by one insert: the import writes thousands.
    const auto stub = m_context.insert<Message_qPort>({
        {"status", int(MessageStatus::Unread)},
        {"xid", nullableText(summary.messageId)},
        {"message_size", summary.size},
        {"date_sent", dateValue(summary.date)},
        {"date_received", m_received},
        {"subject_line", nullableText(summary.subject)},
        {"mailbox_id", rowIdValue(bigMail)},
    });
    const bool stored = !stub.isNull()
                        && !m_context.insert<addressee>({{"name", nullableText(summary.recipient)},
                                                         {"email_address", nullableText(summary.recipient)},
                                                         {"message_id", rowIdValue(stub)}})
                                .isNull()
                        && insertSender(stub, summary.senderName, summary.senderAddress);
    return stored || fail(QStringLiteral("the store refused a change: %1").arg(m_context.lastError()));
}

// The message is new, so no other sender claims it yet.
bool ReceivedMailWriter::insertSender(const Message_qPort &message, const QString &name, const QString &address)
{
    return !m_context
                .insert<fromAddress>({{"name", nullableText(name)},
                                      {"email_address", nullableText(address)},
                                      {"message_id", rowIdValue(message)}})
                .isNull();
}

// Copies that lost their folder come back to the Inbox.
QList<Message_qPort> ReceivedMailWriter::storedCopies(const QString &xid)
{
    const QList<Message_qPort> copies = Message_qPort::withXID(m_context, xid);
    if (copies.isEmpty())
        return copies;
    qCInfo(lcImport).noquote() << QStringLiteral("message exists in %1 copies").arg(copies.size());
    const Mailbox inbox = mailboxAtIndex(Mailbox::Inbox);
    for (qsizetype i = copies.size() - 1; i >= 0; --i) {
        if (copies.at(i).mailbox().isNull() && !inbox.isNull())
            copies.at(i).setMailbox(inbox);
    }
    return copies;
}

QStringList ReceivedMailWriter::attachmentFoldersOf(const QList<Message_qPort> &messages)
{
    QStringList folders;
    for (const Message_qPort &message : messages) {
        const QString folder = message.theAttachmentFolder().filePath();
        if (!folder.isEmpty())
            folders.append(folder);
        folders += attachmentFoldersOf(message.rfcmessages());
    }
    return folders;
}

// A copy that has the message's digest is the same message. One stored
// before digests were kept (or a big-mail stub, which stands for the message
// the relay held back) is taken for the same message when its subject, date
// and sender are the message's, as the relay id alone once decided. A message
// whose file could not be read whole matches no digest: kept twice rather
// than lost.
std::optional<Message_qPort> ReceivedMailWriter::sameMessage(const QList<Message_qPort> &copies,
                                                             const ReceivedMail &mail)
{
    for (const Message_qPort &copy : copies) {
        const QString digest = copy.receivedDigest();
        const bool same = digest.isEmpty() ? copy.subjectLine() == mail.message->subject
                                                 && copy.dateSent() == mail.message->dateSent
                                                 && copy.fromAddressee().emailAddress() == mail.message->sender.address
                                           : digest == mail.digest;
        if (same)
            return copy;
    }
    return std::nullopt;
}

// An ordinary message when inbox is given, else an attached one.
std::optional<Message_qPort> ReceivedMailWriter::insertMessage(const ReceivedMessage &parsed, const Mailbox &inbox,
                                                               const std::optional<QString> &xid,
                                                               const Message_qPort &parent, const QString &digest)
{
    const std::optional<attachmentFolder> folder = insertFolder(parsed);
    if (!folder)
        return std::nullopt;
    const bool attached = inbox.isNull();
    ColumnValues values{
        {"status", int(attached ? MessageStatus::Read : MessageStatus::Unread)},
        {"date_sent", dateValue(parsed.dateSent)},
        {"date_received", m_received},
        {"subject_line", nullableText(parsed.subject)},
        {"message_body_html", nullableText(parsed.page)},
        {"attachment_folder_id", rowIdValue(*folder)},
        {"parent_id", rowIdValue(parent)},
    };
    if (!attached)
        values.append({"mailbox_id", rowIdValue(inbox)});
    if (xid)
        values.append({"xid", nullableText(*xid)});
    if (!digest.isEmpty())
        values.append({"received_digest", digest});
    if (parsed.plainText)
        values.append({"message_body", nullableText(*parsed.plainText)});
    const auto message = m_context.insert<Message_qPort>(values);
    if (message.isNull()) {
        fail(QStringLiteral("the store refused a change: %1").arg(m_context.lastError()));
        return std::nullopt;
    }
    if (!insertPeople(message, parsed))
        return std::nullopt;
    for (const ReceivedMessage &child : parsed.attached) {
        if (!insertMessage(child, Mailbox(), std::nullopt, message))
            return std::nullopt;
    }
    return message;
}

bool ReceivedMailWriter::insertPeople(const Message_qPort &message, const ReceivedMessage &parsed)
{
    bool stored = insertSender(message, parsed.sender.name, parsed.sender.address);
    for (const ReceivedPerson &person : parsed.to) {
        if (!stored)
            break;
        stored = !m_context
                      .insert<addressee>({{"name", nullableText(person.name)},
                                          {"email_address", nullableText(person.address)},
                                          {"message_id", rowIdValue(message)}})
                      .isNull();
    }
    const auto addCopies = [&](const QList<ReceivedPerson> &people, bool bcc) {
        for (const ReceivedPerson &person : people) {
            if (!stored)
                return;
            stored = !m_context
                          .insert<ccAddressee>({{"name", nullableText(person.name)},
                                                {"email_address", nullableText(person.address)},
                                                {"is_bcc_address", int(bcc)},
                                                {"message_id", rowIdValue(message)}})
                          .isNull();
        }
    };
    addCopies(parsed.cc, false);
    addCopies(parsed.bcc, true);
    return stored || fail(QStringLiteral("the store refused a change: %1").arg(m_context.lastError()));
}

// None (a null folder) when the message has no attachments.
std::optional<attachmentFolder> ReceivedMailWriter::insertFolder(const ReceivedMessage &parsed)
{
    if (parsed.folderPath.isEmpty())
        return attachmentFolder();
    const auto folder = attachmentFolder::insert(m_context, parsed.folderPath);
    bool stored = !folder.isNull();
    for (const ReceivedAttachment &file : parsed.attachments) {
        if (!stored)
            break;
        ColumnValues values{{"name", nullableText(file.name)}, {"folder_id", rowIdValue(folder)}};
        if (!file.type.isEmpty())
            values.append({"type", nullableText(file.type)});
        stored = !m_context.insert<attachment>(values).isNull();
    }
    if (!stored) {
        fail(QStringLiteral("the store refused a change: %1").arg(m_context.lastError()));
        return std::nullopt;
    }
    return folder;
}
