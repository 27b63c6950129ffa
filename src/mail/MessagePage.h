#pragma once

#include <QString>

#include <optional>

// The message page of a received message: one self-contained HTML 4 document
// that the message view shows with the application's resource folder as its
// base. It starts from a fixed skeleton; text and elements are added to its
// body in order, and the link, style and script elements of received HTML to
// its head.
//
// Attachment files are named by paths that begin "../Library/Application
// Support/": relative to a folder that lies directly in the data root, beside
// "Library", they lead into Application Support (localFile() resolves them).
// Two made-up schemes carry the requests the message view understands:
// "fake://" opens an attachment and "message://" an attached message. The
// fields of both are percent-encoded (see parseAttachmentLink()), so nothing
// received can break out of the link, and received HTML is stripped of every
// link into these schemes or into local files before it is added.
class MessagePage
{
public:
    static const QString applicationSupportPrefix; // "../Library/Application Support/"

    // Plain text: escaped (named HTML 4 entities, decimal references for
    // other non-ASCII characters), every CR LF as "<br>".
    void addPlainText(const QString &text);
    // Received HTML: withoutLocalLinks(), then addHTML().
    void addReceivedHTML(const QString &html);
    // HTML already checked: its "link", "style" and "script" elements are
    // copied into the head, the content of its body (all of it when it has no
    // "<body" tag) into the body.
    void addHTML(const QString &html);
    // An element made by this program (attachmentLink(), inlineImage(), ...).
    void addElement(const QString &element);

    // The finished page: every "http://" (any case) reads "xxxx://", and every
    // "</div" lacking its ">" has one.
    QString html() const;

    // The elements the page is made of. Labels are escaped; the folder is the
    // attachment folder's name (a safe file name).
    static QString attachmentLink(const QString &folderName, const QString &fileName, const QString &contentType,
                                  const QString &label);
    static QString inlineImage(const QString &folderName, const QString &fileName);
    static QString attachedMessageLink(const QString &subject);

    // The received HTML without any attribute that leads into this program's
    // own link schemes ("fake:", "message:", "x-qport:") or to local files
    // ("file:", "../Library/Application Support/"), however the mail spells
    // them (character references, blanks, case).
    static QString withoutLocalLinks(const QString &html);
    // The unpacked page of an HTML body with related parts, with the path of
    // the attachment folder put in front of every "parts" in it.
    static QString withPartsPrefixed(const QString &page, const QString &folderName);

    // ---- For the message view ------------------------------------------

    struct AttachmentLink
    {
        QString folderPath;  // "../Library/Application Support/<folder>"
        QString fileName;
        QString contentType; // empty when the link names none
    };
    // The decoded fields of a "fake://" link; none for anything else.
    static std::optional<AttachmentLink> parseAttachmentLink(const QString &href);
    // The subject a "message://" link names; none for anything else.
    static std::optional<QString> parseAttachedMessageLink(const QString &href);
    // The absolute path a reference beginning "../Library/Application
    // Support/" names inside applicationSupport; empty for any other
    // reference and for one that would leave that folder.
    static QString localFile(const QString &reference, const QString &applicationSupport);

private:
    void scanAndAddString(const QString &source, const QString &tag, const QString &terminator);

    QString m_head;
    QString m_body;
};
