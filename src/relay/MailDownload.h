#pragma once

#include "platform/AsyncSocket.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class RelayExchange;

// The download of a mail session: the inbound bundle is asked for ("qget"),
// resumed from "inbound/inbound.bz2" when an earlier session was cut off,
// acknowledged with "qack" when the relay still counts a bundle that was
// already split, received into memory, saved, split into one ".eml" file per
// message in "inbound", acknowledged ("ACK") and handed to the import. What
// arrived before a stall or a cut is kept in "inbound/inbound.bz2" as the next
// session's resume point. A bundle without room on the disk is not fetched;
// one refused for what it holds is kept among the unreadable mail and
// acknowledged, so that the relay does not send it again.
class MailDownload
{
public:
    explicit MailDownload(RelayExchange &session);

    // A new session: nothing of the last one's bundle is held in memory.
    void reset();
    void receiveMail();
    // Routers for the tags of the download (16, 17).
    bool didWriteCommand(int tag);
    bool didReadReply(int tag, const QString &text);
    // The body's read ran out of time: the seconds to add, 0 when it stalled.
    double bodyTimedOut();
    // The connection is gone: a cut in the middle of the body keeps what arrived.
    void connectionLost(const std::optional<SocketError> &error, bool cancelled);

    // Reads a download header "<word> <size> <count>" into the counters;
    // false when it is malformed, out of bounds or announces nothing.
    bool parseIncomingHeader(const QString &text);
    // The bytes the last accepted header announced.
    qint32 announcedSize() const { return transferFileSize; }

    // Where what arrived of a bundle before a cut waits for the next session.
    static QString partialPath(const QString &applicationSupport);

private:
    QString inboundDirectory() const;
    QString partialPath() const;
    void didReadDownloadHeader(const QString &text);
    void didReadInboundBundle();
    bool saveInboundBundle(const QByteArray &bytes);
    // What became of a downloaded bundle.
    enum class Unpacked {
        Split,     // its messages wait in "inbound": acknowledged, imported
        KeptAside, // refused for what it holds, kept for the user: acknowledged
        NotTaken,  // not acknowledged: the relay keeps it
    };

    bool hasRoomFor(qint64 announced);
    void processInboundFile();
    Unpacked divideInboundIntoEMLFiles();
    // tooLarge: refused only for its size.
    Unpacked keepAside(qint64 bundleSize, bool tooLarge = false);
    // Moves "inbound.bz2" among the unreadable mail; its new path, or empty.
    QString keepBundle() const;
    void rememberSplitBundle(qint64 bundleSize);
    void forgetSplitBundle();
    void handOverReceivedMail();

    RelayExchange &m_session;
    std::shared_ptr<QByteArray> buffer;
    // The bytes the last download header announced.
    qint32 transferFileSize = 0;
    // Progress mark for the body's time-out extensions; -1 = no mark yet.
    qint32 lastByteCountReceived = -1;
    // The bundle's body is being read (tag 17): a cut keeps what arrived.
    bool m_receivingBody = false;
    // Part of the bundle came in an earlier session.
    bool m_resumed = false;
};
