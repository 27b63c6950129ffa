#pragma once

#include "MessageIndex.h"
#include "StoreObject.h"

#include <optional>

class Mailbox;
class addressee;
class attachmentFolder;
class ccAddressee;
class fromAddress;
class header;

// A message's two bodies (or their starts) as the store keeps them, still
// UTF-8, so that decoding them can wait for a worker thread.
struct EncodedBodies
{
    QByteArray html; // null when the message has none
    QByteArray text; // null when the message has none

    // body as text; a null body stays null, an empty one empty.
    static QString decoded(const QByteArray &body);
};

// One message (entity "Message"). status: 0 waiting in the Outbox, 1 unread
// (also big-mail summaries), 2 read, 5 queued by Send, 6 sent, 7 held back as
// too big, 8 packed into outbound bundle fileNum.
class Message_qPort : public StoreObject
{
public:
    static constexpr Entity kEntity = Entity::Message;

    Message_qPort() = default;
    Message_qPort(Context *context, qint64 id) : StoreObject(kEntity, context, id) {}

    // Every message with this relay id, by row id.
    static QList<Message_qPort> withXID(Context &context, const QString &xid);

    // Every message, in any folder or none, of which one of the chosen fields
    // contains text regardless of case and accents; each message once, by
    // dateSent ascending (undated first, the row id breaking ties). Answered
    // from the search index on this context's connection, so unsaved changes
    // are found too.
    static QList<Message_qPort> search(Context &context, const QString &text, MessageSearchFields fields = MessageSearchFields());

    QDateTime dateReceived() const { return date("date_received"); }
    bool setDateReceived(const QDateTime &value) const { return setDate("date_received", value); }
    std::optional<qint64> messageSize() const;
    bool setMessageSize(std::optional<qint64> value) const;
    QString messageBodyHTML() const { return text("message_body_html"); }
    // What a view reads of the message as it opens it: the status, and the
    // first limit characters of messageBodyHTML() and messageBody() as stored,
    // undecoded (a view that shows the start of a body of megabytes is handed
    // only that much, though SQLite loads each body whole to cut it). One
    // statement reads them all: they are stored after the subject, and each
    // read of them walks past all of it.
    struct Opening
    {
        int status = 0;
        EncodedBodies bodies;
    };
    Opening opening(qsizetype limit) const;
    bool setMessageBodyHTML(const QString &value) const { return setText("message_body_html", value); }
    QString subjectLine() const { return text("subject_line"); }
    // The first length characters of subjectLine() (all of a shorter one),
    // of which only the start is read.
    QString subjectLineStart(qsizetype length) const { return textStart("subject_line", length); }
    bool setSubjectLine(const QString &value) const { return setText("subject_line", value); }
    QDateTime dateSent() const { return date("date_sent"); }
    bool setDateSent(const QDateTime &value) const { return setDate("date_sent", value); }
    QString messageBody() const { return text("message_body"); }
    bool setMessageBody(const QString &value) const { return setText("message_body", value); }
    int status() const { return int(number("status", 0)); }
    bool setStatus(int value) const { return setValue("status", value); }
    QString XID() const { return text("xid"); }
    // The digest of the file a received message came in; none for mail made
    // here, and for mail received before digests were kept.
    QString receivedDigest() const { return text("received_digest"); }
    bool setXID(const QString &value) const { return setText("xid", value); }
    // Whether it holds a value is what counts; no value by default.
    std::optional<bool> useHTML() const;
    bool setUseHTML(std::optional<bool> value) const;
    int priority() const { return int(number("priority", 0)); }
    bool setPriority(int value) const { return setValue("priority", value); }
    // The outbound bundle the message was packed into; -1 when none.
    int fileNum() const { return int(number("file_num", -1)); }
    bool setFileNum(int value) const { return setValue("file_num", value); }

    // A recipient's name and address as stored (null for none).
    struct Person
    {
        QString name;
        QString emailAddress;
    };
    // The first count To recipients (of addresses()), read in one statement:
    // a header that shows the start of a list of half a million names reads
    // that start alone.
    QList<Person> firstAddresses(int count) const;
    // The same of the Cc and Bcc recipients (of ccAddresses()).
    QList<Person> firstCcAddresses(int count) const;

    // Cc (isBCCAddress false) and Bcc recipients, in the order added.
    QList<ccAddressee> ccAddresses() const;
    QList<header> headers() const;
    // To recipients, in the order added.
    QList<addressee> addresses() const;
    attachmentFolder theAttachmentFolder() const;
    bool setTheAttachmentFolder(const attachmentFolder &folder) const;
    fromAddress fromAddressee() const;
    bool setFromAddressee(const fromAddress &sender) const;
    Mailbox mailbox() const;
    bool setMailbox(const Mailbox &folder) const;
    // Messages attached to this one (they belong to no folder), in the order added.
    QList<Message_qPort> rfcmessages() const;
    bool addRfcmessage(const Message_qPort &attached) const;
    bool removeRfcmessage(const Message_qPort &attached) const;

    // Drops this message's claim on its attachment folder; when no message
    // refers to the folder any more, removes its directory (and, for a "parts"
    // folder, the message folder around it) and deletes the folder object.
    bool deleteAttachmentFiles() const;
    // Deletes the messages attached to this one, with their attachment
    // folders; one level only.
    bool deleteRfcMessages() const;
};
