#pragma once

#include "mail/emailAddress.h"

#include <QList>
#include <QString>
#include <QStringList>

class AttachmentDraft;
class Context;
class Mailbox;
class Message_qPort;

// What the compose screen holds when it saves.
struct ComposedMessage
{
    QList<emailAddress> to;
    QList<emailAddress> cc;
    QList<emailAddress> bcc;
    QString subject;
    QString body;
    // Text typed into To, cc and bcc that is not an address. A draft keeps it
    // as an entry with the text as its name and no address, which nothing
    // sends and ComposeDraft::forEdit gives back as typed text; the Outbox
    // never takes it.
    QString typedTo;
    QString typedCc;
    QString typedBcc;
};

// Who the message is from: the account's display name and bare user name.
struct ComposeSender
{
    QString name;
    QString userName;
};

// Saves a composed message into a folder as a new message, in a unit of work
// of its own, so nothing else unsaved in the store goes with it and a failure
// leaves the store as it was. The message replaced (an edited one) is deleted
// in the same unit. Recipient names are stored plain (the address when there
// is no display name); the MIME writer quotes them. priority is 0, useHTML
// stays unset, status is 5 for the Outbox ("queued") and unset for any other
// folder. The attachment files are first brought into the message's own folder
// (AttachmentDraft::prepareForSave), and the folder lists exactly them.
namespace ComposeSaver {

// previous: the message being replaced, or a null handle. On success
// attachments.saved() has run, and *saved (when given) is the new message.
bool save(Context &store, const ComposedMessage &composed, const Mailbox &folder, const Message_qPort &previous,
          AttachmentDraft &attachments, const ComposeSender &sender, Message_qPort *saved, QString *error);

} // namespace ComposeSaver
