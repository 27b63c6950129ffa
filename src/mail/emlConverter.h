#pragma once

#include "mail/ImportEnvironment.h"
#include "mail/MessagePage.h"
#include "mail/ReceivedMail.h"
#include "formats/MimeMessage.h"
#include "store/Message_qPort.h"

#include <QString>

#include <memory>
#include <optional>

class Context;

// Reads one received message into plain values (ReceivedMail): an ".eml" file
// from "inbound", or a message attached to one. An ordinary message carries its
// relay id ("X-HBK-ID"), dates, subject, sender and recipients; every
// "X-BigMail" summary it carries is read for a big-mail stub; its body becomes
// the message page (messageBodyHTML), its plain text (messageBody), an
// attachment folder with one entry per file, and one message per attached
// message (rfcmessages).
//
// The parse touches no store and may run on any thread (one converter on one
// thread at a time). It writes the attachment files into a folder it makes
// new for the message, and either hands that folder over with the values or,
// when the message cannot be converted, removes it again. ReceivedMailWriter
// puts the values into the store on the main thread.
//
// processEML() does both steps at once on the main thread, for a caller that
// converts one message by itself.
class emlConverter
{
public:
    // Attached messages nested deeper than this are not converted: the last
    // converted level keeps them as ".eml" files among its attachments.
    static constexpr int MaxAttachedDepth = 8;

    // What a parse needs of its surroundings, as plain values so that it can
    // travel to a worker.
    struct Settings
    {
        QString applicationSupport;
    };
    static Settings settingsFor(const ImportEnvironment &environment);

    // The parse of one ".eml" file: any thread. emailObject is loaded with the
    // file (a new object when none is given).
    static ReceivedMail parseFile(const QString &path, const Settings &settings, MimeMessage *emailObject = nullptr);

    // Loads the file into emailObject (a new object when none is given). None
    // when the file cannot be loaded; the reason is logged.
    static std::unique_ptr<emlConverter> initWithPath(const QString &path, MimeMessage *emailObject,
                                                      const ImportEnvironment &environment);
    // A converter for a message attached to another (no file).
    static std::unique_ptr<emlConverter> initWithEMail(MimeMessage email, const ImportEnvironment &environment);

    ~emlConverter();
    emlConverter(const emlConverter &) = delete;
    emlConverter &operator=(const emlConverter &) = delete;

    // The store context processEML() works in; not owned.
    void setMoc(Context *moc) { m_moc = moc; }
    Context *moc() const { return m_moc; }

    bool isAttachedMessage() const { return m_isAttachedMessage; }

    // Parses the message and stores it (main thread). An ordinary message is
    // saved in a unit of work of its own, and true means its file may be
    // deleted (also when it was in the store already); on failure nothing of
    // it stays. An attached message is inserted into the context and not
    // saved (its parent's save covers it).
    bool processEML();
    // The message made; none when none was made.
    Message_qPort message() const { return m_stored; }

private:
    struct Shared;

    emlConverter(Settings settings, MimeMessage *email, std::unique_ptr<MimeMessage> ownEmail, QString filePath, int depth,
                 std::shared_ptr<Shared> shared);

    // ---- the parse ----
    ReceivedMail parseMail();
    std::optional<ReceivedMessage> parseMessage();
    std::optional<QString> relayId() const;
    void readPeople(ReceivedMessage &message) const;

    // ---- body rendering ----
    bool addBodyTo(ReceivedMessage &message);
    bool addRelatedItems(ReceivedMessage &message, const QList<MimeAttachment> &attachments, const MimePart &root);
    bool addAttachments(ReceivedMessage &message, const QList<MimeAttachment> &attachments, const MimePart &root);
    bool addAttachedMessages(ReceivedMessage &message);
    bool keepAttachedMessageAsFile(ReceivedMessage &message, MimeMessage attached, int index);
    void stringForMimeObject(const MimePart &part);
    void processMixedPart(const MimePart &part);
    bool processAlternativePart(const MimePart &part);
    void addTextRoot(const MimePart &root);
    void addPlainTextToResultString(const std::optional<QString> &text);
    void addHTMLToResultString(const std::optional<QString> &html);
    bool createUUIDDirectory();
    bool ensureAttachmentFolder(ReceivedMessage &message);
    void useWholeFolder(ReceivedMessage &message);
    QString attachmentFolderName() const;
    QString attachmentLinkFor(const MimePart &part) const;
    QString makePlainTextBody(const QString &page) const;
    std::optional<QString> htmlBodyOfFile() const;

    bool fail(const QString &reason);
    void logFailure() const;

    Settings m_settings;
    Context *m_moc = nullptr;
    MimeMessage *m_email = nullptr;
    std::unique_ptr<MimeMessage> m_ownEmail;
    QString m_filePath;
    bool m_isAttachedMessage = false;
    int m_depth = 0;
    std::shared_ptr<Shared> m_shared;

    Message_qPort m_stored;
    MessagePage m_resultString;
    QString m_attachmentDir;
    bool m_hasFolder = false;
    bool m_folderIsParts = false; // the folder's path names its "parts" subfolder
    int m_relatedRows = 0;        // the first entries are the related items'
    int m_numAttachments = 0;
};
