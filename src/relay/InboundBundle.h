#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

// The relay's inbound bundle once unpacked ("inbound.Mail"): a message list of
// "<id> <length>" lines separated by "\r\n" and ended by the first "\r\n\r\n",
// then the messages back to back in list order. Splitting it writes one
// "<id>.eml" file per message into the inbound folder.
//
// Everything in the bundle comes from the network: the list is read in
// pieces and bounded, every length must be a plain decimal that stays inside
// the file, and an id becomes a file name only when it is a safe one. The
// whole list is checked before the first message is written, and a split
// that fails leaves no message file behind, so a refused bundle changes
// nothing in the inbound folder. An entry of no bytes spoils only itself: it
// is passed over and named, and the other messages are written.
class InboundBundle
{
public:
    // The list is searched in pieces of this size, never by reading the whole file.
    static constexpr qint64 pieceSize = 8192;

    struct Entry
    {
        QByteArray messageId;
        qint64 length = 0;
        qint64 offset = 0;
    };

    // What one bundle may hold, decided by whoever downloaded it from what
    // the relay announced.
    struct Allowance
    {
        qint64 maxListBytes = 0; // a longer list counts as missing
        qint64 maxMessages = 0;  // entries in the list
    };

    enum class Failure {
        None,
        Unreadable,      // the file cannot be opened or read
        NoMessageList,   // no "\r\n\r\n" within the file (or within the list bound)
        MalformedList,   // a list line is not "<id> <decimal length>"
        EmptyList,       // the list names no message with bytes
        TooManyMessages, // the list names more messages than allowed
        Truncated,       // the list promises more bytes than the file holds
        WriteFailed,     // a message file could not be written
    };

    // The failure in words, for the session's status line.
    static QString describe(Failure failure);

    struct List
    {
        Failure failure = Failure::None;
        QList<Entry> entries;
        // Ids of the entries of length 0, which hold no message.
        QList<QByteArray> emptyIds;
    };

    struct Split
    {
        Failure failure = Failure::None;
        // Message files written, in list order; none when the split failed.
        QStringList written;
        // Ids that were not safe file names; their messages were written under
        // generated names.
        QList<QByteArray> refusedIds;
        // Ids of the entries of length 0: nothing was written for them.
        QList<QByteArray> emptyIds;
    };

    // Reads the message list of the file at path and checks its promises:
    // no more entries than allowed and all of them inside the file; empty
    // ones are set apart.
    static List findMessageList(const QString &path, const Allowance &allowance);

    // Splits the file at path into message files in inboundDirectory and
    // makes them durable on disk; on failure removes those it wrote.
    static Split divideFile(const QString &path, const QString &inboundDirectory, const Allowance &allowance);

    // Writes the bytes [offset, offset + length) of source as one message file
    // named after messageId ("<id>.eml", or "<id>-<n>.eml" when that name is
    // taken). An id that is not a safe file name is not used: the message
    // gets a generated name and *idRefused is set. Returns the path written,
    // empty on failure. The file is complete under its name but not yet
    // forced to disk (divideFile does that once for all).
    static QString writeEML(const QByteArray &messageId, QFile &source, qint64 offset, qint64 length,
                            const QString &inboundDirectory, bool *idRefused = nullptr);
};
