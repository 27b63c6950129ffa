#pragma once

#include "mail/ImportEnvironment.h"
#include "mail/MessagePage.h"
#include "platform/MimeMessage.h"
#include "store/Message_qPort.h"
#include "store/attachment.h"
#include "store/attachmentFolder.h"

#include <QString>

#include <memory>
#include <optional>

class Context;
class Mailbox;

// Turns one received message into store objects: an ".eml" file from
// "inbound", or a message attached to one. An ordinary message goes to the
// Inbox (status 1) with its relay id ("X-HBK-ID"), dates, subject, sender and
// recipients; every "X-BigMail" summary it carries becomes a big-mail stub in
// "Big Mail"; its body becomes the message page (messageBodyHTML), its plain
// text (messageBody), an attachment folder with one attachment entry per
// file, and one message per attached message (rfcmessages, status 2).
//
// A conversion either completes and is saved, or changes nothing: it is a unit
// of work of its own, and on any failure that unit is rolled back (other
// unsaved changes in the store stay as they are), the folders it made are
// removed, and
// processEML() answers false so that the file stays for a later import.
// Main thread only, like the store.
class emlConverter
{
public:
    // Attached messages nested deeper than this are not converted: the last
    // converted level keeps them as ".eml" files among its attachments.
    static constexpr int MaxAttachedDepth = 8;

    // Loads the file into emailObject (a new object when none is given). None
    // when the file cannot be loaded; the reason is logged.
    static std::unique_ptr<emlConverter> initWithPath(const QString &path, MimeMessage *emailObject,
                                                      const ImportEnvironment &environment);
    // A converter for a message attached to another (no file).
    static std::unique_ptr<emlConverter> initWithEMail(MimeMessage email, const ImportEnvironment &environment);

    ~emlConverter();
    emlConverter(const emlConverter &) = delete;
    emlConverter &operator=(const emlConverter &) = delete;

    // The store context to work in; not owned.
    void setMoc(Context *moc) { m_moc = moc; }
    Context *moc() const { return m_moc; }

    bool isAttachedMessage() const { return m_isAttachedMessage; }

    // Converts the message. An ordinary message is saved, and true means its
    // file may be deleted (also when it was in the store already). For an
    // attached message nothing is saved (its parent's save covers it).
    bool processEML();
    // The message made; none when none was made.
    Message_qPort message() const { return m_message; }

private:
    struct Shared;

    emlConverter(const ImportEnvironment &environment, MimeMessage *email, std::unique_ptr<MimeMessage> ownEmail,
                 QString filePath, int depth, std::shared_ptr<Shared> shared);
    static std::unique_ptr<emlConverter> attachedMessageConverter(const ImportEnvironment &environment, MimeMessage email,
                                                                  int depth, std::shared_ptr<Shared> shared);

    // ---- import (messages and stubs) ----
    bool convertMessage();
    bool processBigMailHeader(const QString &summary, const std::optional<QString> &xid, bool *carriesThisMessage);
    std::optional<Message_qPort> createMessage();
    bool messageDoesExist(const QString &xid);
    std::optional<QString> relayId() const;
    Mailbox mailboxAtIndex(int index);
    bool fillSenderAndRecipients(const Message_qPort &message);

    // ---- body rendering ----
    bool addBodyTo(const Message_qPort &message);
    bool addRelatedItems(const QList<MimeAttachment> &attachments, const MimePart &root);
    bool addAttachments(const QList<MimeAttachment> &attachments, const MimePart &root);
    bool addAttachedMessages(const Message_qPort &message);
    bool keepAttachedMessageAsFile(MimeMessage attached, int index);
    void stringForMimeObject(const MimePart &part);
    void processMixedPart(const MimePart &part);
    bool processAlternativePart(const MimePart &part);
    void addTextRoot(const MimePart &root);
    void addPlainTextToResultString(const std::optional<QString> &text);
    void addHTMLToResultString(const std::optional<QString> &html);
    bool createUUIDDirectory();
    bool ensureAttachmentFolder();
    bool useWholeFolder();
    attachment insertAttachment(const QString &name, const QString &type);
    QString attachmentFolderName() const;
    QString attachmentLinkFor(const MimePart &part) const;
    QString makePlainTextBody(const QString &page) const;
    std::optional<QString> htmlBodyOfFile() const;

    bool fail(const QString &reason);
    bool storeFailed();
    bool abandon();
    void discard();

    const ImportEnvironment &m_env;
    Context *m_moc = nullptr;
    MimeMessage *m_email = nullptr;
    std::unique_ptr<MimeMessage> m_ownEmail;
    QString m_filePath;
    bool m_isAttachedMessage = false;
    int m_depth = 0;
    std::shared_ptr<Shared> m_shared;

    Message_qPort m_message;
    MessagePage m_resultString;
    QString m_attachmentDir;
    attachmentFolder m_folder;
    bool m_folderIsParts = false;    // m_folder names the "parts" subfolder
    QList<attachment> m_relatedRows; // the related items' entries
    int m_numAttachments = 0;
};
