#pragma once

#include "mail/BigMailSummary.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// A received message read into plain values, ready to be stored: what the
// parse of a received file makes off the main thread (emlConverter) and the
// insert on the main thread (ReceivedMailWriter) puts into the store. Its
// attachment files are on disk already, in the message's own folder.

struct ReceivedPerson
{
    QString name;
    QString address;
};

struct ReceivedAttachment
{
    QString name; // the file, relative to the attachment folder
    QString type; // MIME content type; empty for the items of an HTML page
};

// One message: the received one, or a message attached to it.
struct ReceivedMessage
{
    QDateTime dateSent;
    QString subject;
    ReceivedPerson sender;
    QList<ReceivedPerson> to;
    QList<ReceivedPerson> cc;
    QList<ReceivedPerson> bcc;
    QString page;                     // messageBodyHTML
    std::optional<QString> plainText; // messageBody
    QString folderPath;               // the attachment folder's path; empty when it has none
    QList<ReceivedAttachment> attachments;
    std::vector<ReceivedMessage> attached; // rfcmessages, in order
};

// One received file.
struct ReceivedMail
{
    QString filePath;
    // The file read as mail; a file that did not (or was gone) makes nothing.
    bool loaded = false;
    bool vanished = false; // the file was gone: an overlapping import took it
    // The file was read, and what it holds is no mail message (no header, or
    // cut off inside a part): no later import would read it either.
    bool notMail = false;
    std::optional<QString> relayId;
    // The file's bytes as a digest (SHA-256, hex): two files are the same
    // message when they match. Empty when the file could not be read whole.
    QString digest;
    QList<BigMailSummary> summaries;
    // None when the file only carries its own big-mail summary, or failed.
    std::optional<ReceivedMessage> message;
    // Why the file cannot be converted; empty when it can. Summaries read
    // before a failure of the body are still stored.
    QString failure;
    // Folders this parse made for attachments. They go again when the message
    // is not stored after all.
    QStringList createdFolders;

    bool failed() const { return !failure.isEmpty(); }
    void removeCreatedFolders();
    // Folders the store uses (or that hold one it uses) are left out of
    // createdFolders, so that nothing removes them as leftovers.
    void disownFolders(const QStringList &inUse);
};
