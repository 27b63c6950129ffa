#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

struct _GMimeObject;
struct _GMimeMessage;
struct MimeIndex;

// One address of a From, To, Cc or Bcc list (groups are flattened into their members).
struct MimeAddress
{
    // The display name (decoded): none when the entry gives none ("<a@b>",
    // "a@b"), empty when it gives an empty one ("\"\" <a@b>").
    std::optional<QString> name;
    QString address;             // "user@domain"; empty when the entry has none
};

// One node of a message's MIME tree. A cheap handle: it keeps the node (and the
// message it belongs to) alive; dropping it frees nothing else.
class MimePart
{
public:
    MimePart();
    MimePart(const MimePart &other);
    MimePart(MimePart &&other) noexcept;
    MimePart &operator=(MimePart other) noexcept;
    ~MimePart();

    bool isNull() const { return m_object == nullptr; }

    // Sub-parts of a multipart; 0 for other parts and beyond MimeMessage::MaxDepth.
    int count() const;
    MimePart part(int index) const;

    // Case-insensitive; "*" matches any subtype.
    bool isType(const QString &type, const QString &subtype) const;
    bool isMultipart() const;
    bool isMixed() const { return isType(QStringLiteral("multipart"), QStringLiteral("mixed")); }
    bool isAlternative() const { return isType(QStringLiteral("multipart"), QStringLiteral("alternative")); }
    bool isRelated() const { return isType(QStringLiteral("multipart"), QStringLiteral("related")); }
    bool isPlainText() const { return isType(QStringLiteral("text"), QStringLiteral("plain")); }
    bool isHtml() const { return isType(QStringLiteral("text"), QStringLiteral("html")); }
    bool isText() const { return isType(QStringLiteral("text"), QStringLiteral("*")); }
    bool isImage() const { return isType(QStringLiteral("image"), QStringLiteral("*")); }
    // Content-Disposition "attachment".
    bool isAttachment() const;
    // An attached message (message/rfc822 and its kin); see MimeMessage::attachedMessage.
    bool isMessage() const;

    QString contentType() const; // "type/subtype", lower case
    QString disposition() const; // "inline", "attachment", ... lower case; empty when none
    // The safe name under which MimeMessage saves this part (attachments and
    // related items); for other parts the safe form of the name the mail gives,
    // empty when it gives none.
    QString fileName() const;
    QString originalFileName() const; // disposition file name, else the type's name parameter
    QString name() const;             // the content type's "name" parameter (decoded)

    // The decoded body as text: text parts converted from their charset to
    // Unicode, other single parts read as UTF-8 (else Latin-1). None for
    // multiparts and attached messages.
    std::optional<QString> text() const;
    // Decoded size in bytes (decodes once to count); -1 for multiparts.
    qint64 size() const;
    // Writes the decoded body to filePath (replacing it), streamed.
    bool save(const QString &filePath, QString *error = nullptr) const;

private:
    friend class MimeMessage;
    MimePart(std::shared_ptr<const MimeIndex> index, _GMimeObject *object, int depth);

    std::shared_ptr<const MimeIndex> m_index;
    _GMimeObject *m_object = nullptr; // one reference held
    int m_depth = 0;
};

// A file carried by a message: an attachment, or an item of the HTML body's
// multipart/related.
struct MimeAttachment
{
    QString fileName;     // safe, unique within the message: the name it is saved under
    QString originalName; // the name the mail gives it (decoded); empty when it gives none
    QString contentType;  // "type/subtype", lower case
    MimePart part;        // its node: size(), save(), disposition, ...
};

// An e-mail message (RFC 5322 with MIME): read from an ".eml" file, or written
// new and saved as one. Errors are reported by the return value, with the text
// in lastError(). One thread at a time.
class MimeMessage
{
public:
    // Multiparts and attached messages below this many levels are not entered,
    // so hostile nesting cannot exhaust the stack of anyone walking the tree.
    static constexpr int MaxDepth = 32;

    // A new, empty message, ready to be written.
    MimeMessage();
    ~MimeMessage();
    MimeMessage(MimeMessage &&other) noexcept;
    MimeMessage &operator=(MimeMessage &&other) noexcept;
    MimeMessage(const MimeMessage &) = delete;
    MimeMessage &operator=(const MimeMessage &) = delete;

    QString lastError() const { return m_lastError; }

    // ---- Reading -------------------------------------------------------

    // Replaces the content with the message in the file, which stays on disk
    // (parts are read from it when asked for). A file that is not a message
    // (no header, cut off, unreadable) is refused; the object is then empty.
    bool load(const QString &path);
    // Drops the content early; the object is then a new, empty message.
    void clear();

    // The message's own header fields, in order, names as received, values
    // unfolded and decoded (the Content-* fields belong to the root part).
    int headerCount() const;
    QString headerName(int index) const;
    QString headerValue(int index) const;
    // First field of that name (case-insensitive); none when absent.
    std::optional<QString> header(const QString &name) const;

    std::optional<QString> subject() const; // decoded; none when absent
    std::optional<MimeAddress> from() const; // first From entry
    QList<MimeAddress> to() const;
    QList<MimeAddress> cc() const;
    QList<MimeAddress> bcc() const;
    QDateTime date() const; // with the sender's offset; invalid when absent or unreadable

    // The first text/plain (text/html) part that is the message's own body
    // (not an attachment, not inside an attached message); none when none.
    std::optional<QString> textBody() const;
    std::optional<QString> htmlBody() const;
    bool isMultipartReport() const;
    MimePart root() const;

    // Files carried by the message (not its body parts, related items or attached messages).
    QList<MimeAttachment> attachments() const;
    // Writes every attachment into folder (made when missing) under its fileName.
    // Meant for a folder of the message's own that nothing reads yet: like
    // unpackRelated, it writes each file in place (a file already there of the
    // same name is overwritten, a symbolic link refused) and does not force it
    // to disk; a writer of many messages makes them durable with one sync of
    // the file system (DiskSync) before anything relies on them.
    bool saveAttachments(const QString &folder);

    // Items of the multipart/related that holds the HTML body.
    QList<MimeAttachment> relatedItems() const;
    int relatedCount() const { return int(relatedItems().size()); }
    // Writes the HTML body as folder/"file.html" (UTF-8) and the related items
    // into folder/"parts", with the HTML's "cid:" references rewritten to
    // "parts/<fileName>".
    bool unpackRelated(const QString &folder);

    // Messages attached to this one (message/rfc822 parts outside other
    // attached messages, no deeper than MaxDepth).
    int attachedMessageCount() const;
    std::optional<MimeMessage> attachedMessage(int index) const;

    // ---- Writing -------------------------------------------------------
    // Names, addresses and header values must not contain line breaks or other
    // control characters (they could add header lines); such a value is refused.

    bool setFrom(const QString &name, const QString &address);
    bool addTo(const QString &name, const QString &address);
    bool addCc(const QString &name, const QString &address);
    bool addBcc(const QString &name, const QString &address);
    // Appends a field (another of the same name may exist).
    bool addHeader(const QString &name, const QString &value);
    // Replaces every field of that name with one.
    bool setHeader(const QString &name, const QString &value);
    // Line breaks in a subject become blanks.
    void setSubject(const QString &subject);
    void setDate(const QDateTime &date);
    // The text/plain body, UTF-8; line ends are written as CR LF.
    void setTextBody(const QString &text);
    // An HTML alternative to the text body; removeHtmlBody drops it again.
    void setHtmlBody(const QString &html);
    void removeHtmlBody();
    // Attaches the file, streamed from disk when saving. contentType defaults
    // to a guess from the file name, fileName to the file's own name.
    bool addAttachment(const QString &filePath, const QString &contentType = {}, const QString &fileName = {});

    // Writes the message with CR LF line ends to path, replacing the file in
    // one step (through a temporary name that does not end in ".eml").
    bool save(const QString &path);

private:
    struct Draft;

    MimeMessage(_GMimeMessage *message, int depth);
    bool fail(const QString &error);
    bool addMailbox(int type, const QString &name, const QString &address);
    // addHeader, or setHeader when replace is set.
    bool putHeader(const QString &name, const QString &value, bool replace);
    void rebuildBody();

    std::shared_ptr<MimeIndex> m_index;
    std::unique_ptr<Draft> m_draft;
    int m_depth = 0;
    QString m_lastError;
};
