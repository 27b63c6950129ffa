#pragma once

#include <QString>

#include <optional>

// The message page of a received message: one self-contained HTML 4 document
// that the message view shows with the application's resource folder as its
// base. It starts from a fixed skeleton; text and elements are added to its
// body in order, and the style sheets of received HTML to its head.
//
// Attachment files are named by paths that begin "../Library/Application
// Support/": relative to a folder that lies directly in the data root, beside
// "Library", they lead into Application Support (localFile() resolves them).
// Two made-up schemes carry the requests the message view understands:
// "fake://" opens an attachment and "message://" an attached message. Only
// this class writes them, percent-encoding their fields (see
// parseAttachmentLink()) so that nothing received can break out of the link.
// Received HTML goes through HtmlCleaner first: it keeps no link into these
// schemes, to local files, or into any folder but the message's own.
class MessagePage
{
public:
    static const QString applicationSupportPrefix; // "../Library/Application Support/"

    // Plain text: escaped (named HTML 4 entities, decimal references for
    // other non-ASCII characters), every line end (CR LF, LF or CR) as "<br>".
    void addPlainText(const QString &text);
    // Received HTML, cleaned: its style sheets go into the head, the content
    // of its body (as the HTML parser builds it) into the body, less the blanks
    // at its end. References to files stay only when they lead into the
    // message's own attachment folder (folderName; none when it is empty).
    void addReceivedHTML(const QString &html, const QString &folderName = {});
    // The unpacked page of an HTML body with related parts, whose references
    // to them read "parts/<file>": cleaned, with the folder's path put in
    // front of every "parts" (withPartsPrefixed()), and added as received HTML.
    void addUnpackedPage(const QString &page, const QString &folderName);
    // An element made by this program (attachmentLink(), inlineImage(), ...).
    void addElement(const QString &element);

    // The finished page: every "http://" (any case) reads "xxxx://", and every
    // "</div" lacking its ">" has one.
    QString html() const;
    // Every "</div" lacking its ">" gets one; an occurrence fewer than six
    // characters from the end ends the repair.
    static QString repairedClosingDivs(const QString &page);

    // The elements the page is made of. Labels are escaped; the folder is the
    // attachment folder's name (a safe file name).
    static QString attachmentLink(const QString &folderName, const QString &fileName, const QString &contentType,
                                  const QString &label);
    static QString inlineImage(const QString &folderName, const QString &fileName);
    static QString attachedMessageLink(const QString &subject);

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
    QString m_head;
    QString m_body;
};
