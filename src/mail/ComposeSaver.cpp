/*
 * Saves the compose screen's message as a new stored message inside one unit of work. The
 * attachment files are first brought into the draft's own folder; then the previous version is
 * deleted and a new message with sender, recipients and attachment rows is inserted into the
 * target mailbox, and the unit is committed. Any refused step rolls the unit back and reports its
 * last error, and only after a successful commit does the attachment draft treat its files as
 * saved.
 */
#include "mail/ComposeSaver.h"

#include "common/MessageStatus.h"
#include "mail/AttachmentDraft.h"
#include "store/Context.h"
#include "store/MailModel.h"

#include <QDateTime>

namespace {

// Typed text that is no address is kept in the same rows, without an address.
QList<emailAddress> withTypedText(const QList<emailAddress> &recipients, const QString &typed, bool keepsTyped)
{
    QList<emailAddress> rows = recipients;
    // Typed text becomes one row with a name and no address after the real recipients; when
    // keepsTyped is false or the text is blank the list is copied as is.
    if (keepsTyped && !typed.trimmed().isEmpty()) {
        emailAddress text;
        text.setName(typed);
        rows.append(text);
    }
    return rows;
}

bool addRecipients(UnitOfWork &unit, const Message_qPort &message, const ComposedMessage &composed, bool keepsTyped)
{
    for (const emailAddress &to : withTypedText(composed.to, composed.typedTo, keepsTyped)) {
        const addressee row = unit.insert<addressee>();
        // The first setter refused ends the loop with false, and the caller rolls the unit back.
        if (!row.setName(to.name()) || !row.setEmailAddress(to.address()) || !row.setMessage(message))
            return false;
    }
    // Cc and Bcc both become ccAddressee rows, with the bcc flag set only for the second list.
    for (const auto &[list, bcc] : {std::pair{withTypedText(composed.cc, composed.typedCc, keepsTyped), false},
                                    std::pair{withTypedText(composed.bcc, composed.typedBcc, keepsTyped), true}}) {
        for (const emailAddress &copy : list) {
            const ccAddressee row = unit.insert<ccAddressee>();
            if (!row.setName(copy.name()) || !row.setEmailAddress(copy.address()) || !row.setMessage(message))
                return false;
            if (bcc && !row.setIsBCCAddress(true))
                return false;
        }
    }
    return true;
}

// The folder object listing exactly the draft's files: the edited message's
// own one when the files are there, else a new one.
bool linkAttachments(UnitOfWork &unit, const Message_qPort &message, const Message_qPort &previous,
                     const AttachmentDraft &attachments)
{
    if (attachments.folder().isEmpty())
        return true;
    attachmentFolder folder;
    // The previous message's folder is adopted into this unit and reused only when its path is the
    // draft's own folder; otherwise a new folder object is inserted for that path.
    const attachmentFolder old = previous.isValid() ? unit.adopt(previous.theAttachmentFolder()) : attachmentFolder();
    if (old.isValid() && old.filePath() == attachments.folder())
        folder = old;
    else
        folder = attachmentFolder::insert(unit, attachments.folder());
    if (!folder.isValid())
        return false;
    const QStringList names = attachments.names();
    QStringList listed;
    for (const attachment &file : folder.attachments()) {
        // Rows whose name the draft no longer lists, and repeated rows of a name already kept, are
        // deleted, so each name ends up listed once.
        if (!names.contains(file.name()) || listed.contains(file.name())) {
            if (!unit.deleteObject(file))
                return false;
            continue;
        }
        listed.append(file.name());
    }
    // Names still missing get new rows in the order names() gives them.
    for (const QString &name : names) {
        if (listed.contains(name))
            continue;
        const attachment row = unit.insert<attachment>();
        if (!row.setName(name) || !row.setFolder(folder))
            return false;
        listed.append(name);
    }
    return message.setTheAttachmentFolder(folder);
}

} // namespace

namespace ComposeSaver {

bool save(Context &store, const ComposedMessage &composed, const Mailbox &folder, const Message_qPort &previous,
          AttachmentDraft &attachments, const ComposeSender &sender, Message_qPort *saved, QString *error)
{
    if (!folder.isValid()) {
        *error = QStringLiteral("The folder to save into is missing.");
        return false;
    }
    // Files are copied before any store change, so a copy failure leaves the store and the draft's
    // list as they were.
    if (!attachments.prepareForSave(error))
        return false;

    UnitOfWork unit(store);
    // Every later failure goes through this: it records the unit's error, rolls back and returns
    // false.
    const auto failed = [&unit, error] {
        *error = unit.lastError();
        qWarning().noquote() << "can't save after editing, error is" << *error;
        unit.rollback();
        return false;
    };
    // Saving replaces rather than updates: the previous message is deleted and a new one inserted
    // in the same unit, so a rollback keeps the old one.
    if (previous.isValid() && !unit.deleteObject(unit.adopt(previous)))
        return failed();
    const Message_qPort message = unit.insert<Message_qPort>();
    // Sent and received dates both get the moment of saving.
    const QDateTime now = QDateTime::currentDateTime();
    const Mailbox target = unit.adopt(folder);
    if (!message.isValid() || !message.setPriority(0) || !message.setMailbox(target) || !message.setDateSent(now)
        || !message.setDateReceived(now) || !message.setSubjectLine(composed.subject)
        || !message.setMessageBody(composed.body))
        return failed();
    // Saving into the Outbox marks the message Queued; in other folders the status stays as
    // inserted.
    if (target.index() == Mailbox::Outbox && !message.setStatus(MessageStatus::Queued))
        return failed();
    const fromAddress from = unit.insert<fromAddress>();
    // The sender's userName is what is stored as the from address.
    if (!from.setName(sender.name) || !from.setEmailAddress(sender.userName) || !message.setFromAddressee(from))
        return failed();
    // Only what can be sent goes into the Outbox.
    const bool keepsTyped = target.index() != Mailbox::Outbox;
    if (!addRecipients(unit, message, composed, keepsTyped) || !linkAttachments(unit, message, previous, attachments))
        return failed();
    if (!unit.commit())
        return failed();
    // Removed files are deleted from disk only after the commit, so a failed save keeps them.
    attachments.saved();
    if (saved)
        *saved = store.adopt(message);
    return true;
}

} // namespace ComposeSaver
