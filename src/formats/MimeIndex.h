#pragma once

// What the reading and the writing half of MimeMessage share: the index of a
// message's parts and the parts of a message being written. Only
// MimeReading.cpp and MimeWriting.cpp include this.

#include "MimeMessage.h"

#include <QString>

#include <gmime/gmime.h>

#include <memory>
#include <unordered_map>
#include <vector>

// What a loaded (or written) message is made of, worked out once per load so
// that counting, naming and saving always agree on the same parts.
struct MimeIndex
{
    struct Item
    {
        GMimeObject *object; // owned by the message tree
        MimeAttachment info;
    };
    struct Attached
    {
        GMimeObject *object; // a GMimeMessagePart
        int depth;           // depth of its message
    };

    GMimeMessage *message = nullptr; // one reference held
    // The parser options stay alive with the message: header values and
    // addresses are decoded from them when first asked for.
    GMimeParserOptions *parserOptions = nullptr;
    bool truncated = false;
    // An attached message keeps the message (and the file) it came from.
    std::shared_ptr<const MimeIndex> parent;

    GMimeObject *plainBody = nullptr;
    GMimeObject *htmlBody = nullptr;
    GMimeObject *related = nullptr;
    std::vector<Item> attachments;
    std::vector<Item> relatedItems;
    std::vector<Attached> attachedMessages;
    std::unordered_map<const GMimeObject *, QString> fileNames;

    MimeIndex() = default;
    MimeIndex(const MimeIndex &) = delete;
    MimeIndex &operator=(const MimeIndex &) = delete;
    ~MimeIndex()
    {
        if (message)
            g_object_unref(message);
        if (parserOptions)
            g_mime_parser_options_free(parserOptions);
    }

    void rebuild(int depth);

private:
    void walk(GMimeObject *object, int depth);
    void addRelated(GMimeMultipart *multipart, int depth);
    void nameFiles();
};

// The file opened as a stream for the library to read from; nullptr, with
// the reason, when it cannot be.
GMimeStream *openFileStream(const QString &path, QString *reason);

struct MimeMessage::Draft
{
    GMimeTextPart *text = nullptr;
    GMimeTextPart *html = nullptr;
    std::vector<GMimePart *> attachments;

    Draft() = default;
    Draft(const Draft &) = delete;
    Draft &operator=(const Draft &) = delete;
    ~Draft()
    {
        if (text)
            g_object_unref(text);
        if (html)
            g_object_unref(html);
        for (GMimePart *part : attachments)
            g_object_unref(part);
    }
};
