#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <limits>
#include <memory>

class ReplacingFile;

// The relay's inbound bundle once unpacked: a message list of "<id> <length>"
// lines separated by "\r\n" and ended by the first "\r\n\r\n", then the
// messages back to back in list order. Splitting it writes one "<id>.eml"
// file per message into the inbound folder as the bytes come out of the
// decompression, so the unpacked bundle is never held or written whole.
//
// Everything in the bundle comes from the network: the list is read in
// pieces and bounded, every length must be a plain decimal, and an id
// becomes a file name only when it is a safe one. A list that cannot be read
// refuses the whole bundle, and a split that fails leaves no message file
// behind, so a refused bundle changes nothing in the inbound folder. An entry
// spoils only itself: one of no bytes, one cut short where the bundle ends,
// or one past a bound is passed over and named, and the other messages are
// written.
class InboundBundle
{
public:
    struct Entry
    {
        QByteArray messageId;
        qint64 length = 0;
    };

    // What one bundle may hold, decided by whoever downloaded it from what
    // the relay announced and from the room on the disk.
    struct Allowance
    {
        qint64 maxListBytes = 0; // a longer list counts as missing
        qint64 maxMessages = 0;  // entries in the list
        // A longer message is passed over; so is one that would take the
        // messages written past maxWrittenBytes.
        qint64 maxMessageBytes = std::numeric_limits<qint64>::max();
        qint64 maxWrittenBytes = std::numeric_limits<qint64>::max();
        // The room on the disk: a message that does not fit fails the split
        // (NoRoom), since the bundle can wait for room as it is.
        qint64 roomBytes = std::numeric_limits<qint64>::max();
    };

    enum class Failure {
        None,
        NoMessageList,   // no "\r\n\r\n" within the bundle (or within the list bound)
        MalformedList,   // a list line is not "<id> <decimal length>"
        EmptyList,       // the list names no message with bytes
        TooManyMessages, // the list names more messages than allowed
        Truncated,       // the bundle ends before any message is whole
        TooLarge,        // every message is past the bounds
        PastUnpackBound, // the unpacking was stopped by its bound before any message was whole
        NoRoom,          // a message does not fit on the disk
        WriteFailed,     // a message file could not be written
    };

    // The failure in words, for the session's status line.
    static QString describe(Failure failure);

    struct List
    {
        Failure failure = Failure::None;
        // In list order; an entry may promise more bytes than the bundle holds.
        QList<Entry> entries;
        // Ids of the entries of length 0, which hold no message.
        QList<QByteArray> emptyIds;
    };

    // A message file written, and the id the list gave it (its file name may
    // be one of ours).
    struct Written
    {
        QByteArray messageId;
        QString path;
    };

    struct Split
    {
        Failure failure = Failure::None;
        // Message files written, in list order; none when the split failed.
        QList<Written> written;
        // Ids that were not safe file names; their messages were written under
        // generated names.
        QList<QByteArray> refusedIds;
        // Entries for which nothing was written: of length 0, cut short
        // where the bundle ends, past the bounds (or past the point where
        // the unpacking was stopped by its bound).
        QList<QByteArray> emptyIds;
        QList<QByteArray> cutIds;
        QList<QByteArray> oversizeIds;

        qsizetype unwritten() const { return emptyIds.size() + cutIds.size() + oversizeIds.size(); }
    };

    // Splits a bundle handed over piece by piece, as it is unpacked: the
    // messages are written as their bytes come, and a message past the
    // bounds is read past without being written.
    class Splitter
    {
    public:
        Splitter(QString inboundDirectory, Allowance allowance);
        ~Splitter(); // removes what it wrote unless finish() kept it

        Splitter(const Splitter &) = delete;
        Splitter &operator=(const Splitter &) = delete;

        // How the bytes fed came to an end.
        enum class End {
            Whole,   // the bundle ended there: an entry not whole yet is cut short
            AtBound, // the unpacking was stopped by its bound: the entries not whole yet are past it
        };

        // Takes the next bytes; false once it failed (failed()).
        bool feed(const char *data, qint64 size);
        bool failed() const { return m_split.failure != Failure::None; }
        // Ends the split and makes the written files durable on the disk;
        // on failure removes them.
        Split finish(End end = End::Whole);
        // Throws away what was written: the bundle is not taken.
        void abandon();

    private:
        // Every entry is dealt with.
        bool done() const;
        bool readList(const char *data, qint64 size, qint64 &used);
        bool startEntry();
        bool endEntry();
        Split fail(Failure failure);

        QString m_directory;
        Allowance m_allowance;
        QByteArray m_head; // the list while it is read
        bool m_listRead = false;
        List m_list;
        qsizetype m_next = 0; // the entry being read
        qint64 m_left = 0;    // its bytes still to come
        std::unique_ptr<ReplacingFile> m_out; // where they go; none when passed over
        QString m_target;
        bool m_refused = false;
        bool m_passingOver = false; // the entry being read is past the bounds
        qint64 m_written = 0;
        Split m_split;
        bool m_finished = false;
    };
};
