#pragma once

#include "mail/emailAddress.h"

#include <QList>
#include <QString>
#include <QStringList>

class Message_qPort;

// What the compose screen starts from when it opens a stored message: its
// recipients, subject, title and body, and the attachment files it shows.
// Read from the store once; the screen keeps its changes to itself until it
// saves.
struct ComposeDraft
{
    enum class Mode { New, Edit, Reply, ReplyAll, Forward };

    Mode mode = Mode::New;
    QList<emailAddress> to;
    QList<emailAddress> cc;
    QList<emailAddress> bcc;
    // What a draft kept of text typed into To, cc and bcc that is not an
    // address, to be shown in the field again.
    QString typedTo;
    QString typedCc;
    QString typedBcc;
    QString subject;
    QString title;
    QString body;
    // The attachment folder's absolute path and the files it lists (names), for
    // edit and forward.
    QString attachmentFolder;
    QStringList attachmentNames;
    // Whether another message also lists the folder (it is then never changed).
    bool attachmentFolderShared = false;
    // A message already packed for sending, or held back as too big: shown, not
    // changed, so it cannot be sent twice.
    bool readOnly = false;

    // Edit again (Drafts, Outbox, Sent Mail): everything as stored.
    static ComposeDraft forEdit(const Message_qPort &message);
    // Reply to the sender; with all, also to every To and Cc recipient (never Bcc).
    static ComposeDraft forReply(const Message_qPort &message, bool all);
    // Forward: subject "Fwd: ", the body and the attachments, which stay the
    // original's (the saved forward gets copies of its own).
    static ComposeDraft forForward(const Message_qPort &message);

    // "Re: <subject>", "Fwd: <subject>"; an absent subject gives "Re: " alone.
    static QString replySubject(const QString &subject);
    static QString forwardSubject(const QString &subject);
    // Three line ends ahead of the quoted body; empty without a body.
    static QString quotedBody(const QString &body);
    // A recipient as stored: the name may be the address itself or a
    // placeholder of received mail (no display name), and older copies wrapped
    // cc names in double quotes. The address takes the form it is sent in (an
    // international domain in ASCII), so that its token shows what is sent.
    // Empty for a placeholder address and for typed text a draft kept (stored
    // without an address).
    static emailAddress recipient(const QString &storedName, const QString &address);
};
