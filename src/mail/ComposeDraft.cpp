/*
 * Builds the compose screen's starting state from a stored message. forEdit restores every
 * recipient row, turning rows without an address into the typed text of their field, and marks
 * packed or held messages read-only; forReply and forForward instead derive a prefixed subject and
 * a quoted body. Every recipient goes through recipient(), which drops placeholder addresses, and
 * readAttachments fills in the folder path, the file names and whether the folder is shared.
 */
#include "mail/ComposeDraft.h"

#include "common/MessageStatus.h"
#include "formats/MimeAddressList.h"
#include "mail/StoredPerson.h"
#include "store/Message_qPort.h"
#include "store/addressee.h"
#include "store/attachment.h"
#include "store/attachmentFolder.h"
#include "store/ccAddressee.h"
#include "store/fromAddress.h"

namespace {

void readAttachments(const Message_qPort &message, ComposeDraft &draft)
{
    const attachmentFolder folder = message.theAttachmentFolder();
    // A message without a valid attachment folder leaves the attachment fields empty.
    if (!folder.isValid())
        return;
    draft.attachmentFolder = folder.filePath();
    for (const attachment &file : folder.attachments())
        draft.attachmentNames.append(file.name());
    // An unknown message count is taken as 2, so the folder counts as shared and is left
    // unchanged.
    draft.attachmentFolderShared = folder.messageCount().value_or(2) > 1;
}

// A stored person without an address of their own (received mail that named
// none) cannot be written to, so no token is made for them.
void appendRecipient(QList<emailAddress> &list, const QString &storedName, const QString &address)
{
    const emailAddress person = ComposeDraft::recipient(storedName, address);
    if (!person.isEmpty())
        list.append(person);
}

// A recipient or, in a draft, the text typed beside the tokens, which is
// stored as a name without an address (ComposeSaver).
void appendEdited(QList<emailAddress> &list, QString &typed, const QString &storedName, const QString &address)
{
    if (!address.isEmpty()) {
        appendRecipient(list, storedName, address);
    } else if (!storedName.trimmed().isEmpty()) {
        // Typed rows join with ", ", so "Ann" then "team" gives "Ann, team"; a name of only spaces
        // adds nothing.
        typed += (typed.isEmpty() ? QString() : QStringLiteral(", ")) + storedName.trimmed();
    }
}

} // namespace

emailAddress ComposeDraft::recipient(const QString &storedName, const QString &address)
{
    emailAddress result;
    // An empty or placeholder address gives an empty emailAddress, which appendRecipient skips.
    if (address.isEmpty() || StoredPerson::isPlaceholderAddress(address))
        return result;
    result.setAddress(MimeAddressList::asciiForm(address));
    result.setName(StoredPerson::nameFor(storedName));
    return result;
}

ComposeDraft ComposeDraft::forEdit(const Message_qPort &message)
{
    ComposeDraft draft;
    draft.mode = Mode::Edit;
    for (const addressee &to : message.addresses())
        appendEdited(draft.to, draft.typedTo, to.name(), to.emailAddress());
    for (const ccAddressee &copy : message.ccAddresses()) {
        // Bcc rows are stored among the cc rows and told apart only by their flag.
        if (copy.isBCCAddress())
            appendEdited(draft.bcc, draft.typedBcc, copy.name(), copy.emailAddress());
        else
            appendEdited(draft.cc, draft.typedCc, copy.name(), copy.emailAddress());
    }
    readAttachments(message, draft);
    draft.subject = message.subjectLine();
    draft.title = message.subjectLine();
    draft.body = message.messageBody();
    const int status = message.status();
    // Only Packed and Held make the draft read-only; every other status stays editable.
    draft.readOnly = status == MessageStatus::Packed || status == MessageStatus::Held;
    return draft;
}

ComposeDraft ComposeDraft::forReply(const Message_qPort &message, bool all)
{
    ComposeDraft draft;
    draft.mode = all ? Mode::ReplyAll : Mode::Reply;
    const fromAddress sender = message.fromAddressee();
    // A message without a valid sender gives no To entry for it.
    if (sender.isValid())
        appendRecipient(draft.to, sender.name(), sender.emailAddress());
    if (all) {
        // Reply-all appends every To row after the sender and non-Bcc copies into cc, in stored
        // order.
        for (const addressee &to : message.addresses())
            appendRecipient(draft.to, to.name(), to.emailAddress());
        for (const ccAddressee &copy : message.ccAddresses()) {
            if (!copy.isBCCAddress())
                appendRecipient(draft.cc, copy.name(), copy.emailAddress());
        }
    }
    draft.subject = replySubject(message.subjectLine());
    // A reply's title is its new subject, while a forward keeps the original subject as title.
    draft.title = draft.subject;
    draft.body = quotedBody(message.messageBody());
    return draft;
}

ComposeDraft ComposeDraft::forForward(const Message_qPort &message)
{
    ComposeDraft draft;
    draft.mode = Mode::Forward;
    readAttachments(message, draft);
    // Forwarded files belong to the original until the forward is saved with copies.
    draft.attachmentFolderShared = true;
    draft.subject = forwardSubject(message.subjectLine());
    draft.title = message.subjectLine();
    draft.body = quotedBody(message.messageBody());
    return draft;
}

QString ComposeDraft::replySubject(const QString &subject)
{
    // The prefix is always added, so "Re: x" becomes "Re: Re: x".
    return QStringLiteral("Re: ") + subject;
}

QString ComposeDraft::forwardSubject(const QString &subject)
{
    return QStringLiteral("Fwd: ") + subject;
}

QString ComposeDraft::quotedBody(const QString &body)
{
    // Three newlines leave room above the quoted text; nothing is appended after it.
    return body.isEmpty() ? QString() : QStringLiteral("\n\n\n") + body;
}
