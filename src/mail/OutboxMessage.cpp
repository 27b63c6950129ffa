/*
 * Copies one Outbox message out of the store into a plain OutboxMessage, so the packing can use it
 * with no further store access. Recipients, copies and attachment names are copied as values.
 */
#include "OutboxMessage.h"

#include "store/Message_qPort.h"
#include "store/addressee.h"
#include "store/attachment.h"
#include "store/attachmentFolder.h"
#include "store/ccAddressee.h"

OutboxMessage OutboxMessage::read(const Message_qPort &message)
{
    OutboxMessage snapshot;
    snapshot.id = message.id();
    snapshot.uri = message.uri();
    snapshot.status = message.status();
    snapshot.fileNum = message.fileNum();
    snapshot.priority = message.priority();
    snapshot.dateSent = message.dateSent();
    snapshot.dateReceived = message.dateReceived();
    snapshot.subjectLine = message.subjectLine();
    snapshot.messageBody = message.messageBody();
    snapshot.useHTML = message.useHTML();
    // To recipients never carry the blind-copy flag. Only copies take it from the store.
    for (const addressee &to : message.addresses())
        snapshot.addresses.append({to.name(), to.emailAddress(), false});
    for (const ccAddressee &copy : message.ccAddresses())
        snapshot.ccAddresses.append({copy.name(), copy.emailAddress(), copy.isBCCAddress()});
    // An invalid folder leaves attachmentFolder empty and attachments without entries.
    if (const ::attachmentFolder folder = message.theAttachmentFolder(); folder.isValid()) {
        snapshot.attachmentFolder = folder.filePath();
        for (const attachment &file : folder.attachments())
            snapshot.attachments.append({file.name(), file.type()});
    }
    return snapshot;
}
