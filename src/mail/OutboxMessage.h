#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class Message_qPort;

// What the packing needs of one Outbox message, read from the store in one go
// on the main thread so that the file can be written on the worker.
struct OutboxMessage
{
    struct Recipient
    {
        QString name;
        QString emailAddress;
        bool isBCCAddress = false; // only for copies
    };
    struct Attachment
    {
        QString name; // file name inside the attachment folder
        QString type; // MIME type; empty when unknown
    };

    qint64 id = 0;
    QString uri; // object identifier, to find the message again
    int status = 0;
    int fileNum = -1;
    int priority = 0;
    QDateTime dateSent;
    QDateTime dateReceived;
    QString subjectLine;
    QString messageBody;
    std::optional<bool> useHTML;
    QList<Recipient> addresses;   // To
    QList<Recipient> ccAddresses; // Cc and Bcc, in the store's order
    QString attachmentFolder;     // absolute path; empty when the message has none
    QList<Attachment> attachments;

    // Main thread (the store's).
    static OutboxMessage read(const Message_qPort &message);
};
