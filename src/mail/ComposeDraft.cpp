#include "mail/ComposeDraft.h"

#include "common/MessageStatus.h"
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
    if (!folder.isValid())
        return;
    draft.attachmentFolder = folder.filePath();
    for (const attachment &file : folder.attachments())
        draft.attachmentNames.append(file.name());
    draft.attachmentFolderShared = folder.messageCount().value_or(2) > 1;
}

} // namespace

emailAddress ComposeDraft::recipient(const QString &storedName, const QString &address)
{
    emailAddress result;
    result.setAddress(address);
    QString name = storedName.trimmed();
    // Cc names were once stored in quotes, and each save quoted them again.
    while (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"'))
        name = name.mid(1, name.size() - 2).trimmed();
    if (name != address)
        result.setName(name);
    return result;
}

ComposeDraft ComposeDraft::forEdit(const Message_qPort &message)
{
    ComposeDraft draft;
    draft.mode = Mode::Edit;
    for (const addressee &to : message.addresses())
        draft.to.append(recipient(to.name(), to.emailAddress()));
    for (const ccAddressee &copy : message.ccAddresses())
        (copy.isBCCAddress() ? draft.bcc : draft.cc).append(recipient(copy.name(), copy.emailAddress()));
    readAttachments(message, draft);
    draft.subject = message.subjectLine();
    draft.title = message.subjectLine();
    draft.body = message.messageBody();
    const int status = message.status();
    draft.readOnly = status == MessageStatus::Packed || status == MessageStatus::Held;
    return draft;
}

ComposeDraft ComposeDraft::forReply(const Message_qPort &message, bool all)
{
    ComposeDraft draft;
    draft.mode = all ? Mode::ReplyAll : Mode::Reply;
    const fromAddress sender = message.fromAddressee();
    if (sender.isValid() && !sender.emailAddress().isEmpty())
        draft.to.append(recipient(sender.name(), sender.emailAddress()));
    if (all) {
        for (const addressee &to : message.addresses())
            draft.to.append(recipient(to.name(), to.emailAddress()));
        for (const ccAddressee &copy : message.ccAddresses()) {
            if (!copy.isBCCAddress())
                draft.cc.append(recipient(copy.name(), copy.emailAddress()));
        }
    }
    draft.subject = replySubject(message.subjectLine());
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
    return QStringLiteral("Re: ") + subject;
}

QString ComposeDraft::forwardSubject(const QString &subject)
{
    return QStringLiteral("Fwd: ") + subject;
}

QString ComposeDraft::quotedBody(const QString &body)
{
    return body.isEmpty() ? QString() : QStringLiteral("\n\n\n") + body;
}
