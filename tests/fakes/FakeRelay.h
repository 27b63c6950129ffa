#pragma once

#include "LoopbackServer.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// A message waiting for, or delivered to, an account.
struct FakeRelayMessage
{
    QString id;
    QByteArray bytes;
};

// What the relay keeps for one account between connections.
struct FakeRelayAccount
{
    QString password;
    QByteArray ini;                            // plain Net.Ini; empty: the relay has none
    std::optional<qint32> iniChecksumOverride; // announced instead of the real checksum
    QList<FakeRelayMessage> waiting;           // not yet packed into a bundle
    QByteArray bundle;                         // the current inbound bundle (bzip2); empty: none
    QList<FakeRelayMessage> bundleMessages;
    qint32 serverCheckpoint = 0;               // bytes of bundle counted as delivered
    QByteArray partialUpload;                  // bytes of an unfinished upload
    qint32 prevUploadCsum = 0;
    QList<QByteArray> uploads;                 // completed uploads, as received
    QList<FakeRelayMessage> delivered;         // messages of acknowledged bundles
    QList<QByteArray> weatherRequests;         // "wx" request bodies, as received
    QByteArray weatherReply;                   // plain JSON, served compressed; empty: size 0
    bool webAccess = true;                     // false: the web check's log-on is refused
    int resets = 0;                            // "qsvrrst" received

    qint32 iniChecksum() const;
    qint32 clientCheckpoint() const { return qint32(partialUpload.size()); }
    qint32 waitingCount() const { return qint32(bundleMessages.size() + waiting.size()); }
    // "chk S C N P I\r\n\r\n"
    QByteArray chkReply() const;
};

// Switches that make the relay misbehave in one precise way each.
struct FakeRelayFaults
{
    bool refuseLogon = false;
    QByteArray logonRefusal = QByteArrayLiteral("ERR bad login\r\n\r\n");
    QByteArray logonReplyOverride;        // sent instead of the "chk" reply when not empty
    // Replies to this command (its first word; empty: every reply) leave in
    // pieces of splitPieceBytes bytes, splitDelayMs apart.
    QByteArray splitCommand;
    int splitPieceBytes = 0;
    int splitDelayMs = 0;
    QSet<QByteArray> unanswered;          // commands ignored, the connection left open ("BYE", "login")
    QSet<QByteArray> closedOn;            // commands answered by closing the connection, without a reply
    int logonsAnswered = -1;              // log-ons answered per connection; later ones ignored (-1: all)
    qint64 stallDownloadAfter = -1;       // a "qget" body stops after k bytes, connection open
    qint64 cutDownloadAfter = -1;         // a "qget" body stops after k bytes, connection closed
    qint64 cutUploadAfter = -1;           // close after receiving k bytes of a "qsend" body
    qint64 stallUploadAfter = -1;         // a "qsend" body is taken no further after k bytes, connection open
    bool loseUploadAck = false;           // keep a complete upload but close before replying
    bool ignoreDownloadAck = false;       // "ACK" after a download changes nothing
    QByteArray uploadReplyOverride;       // a refusal ("ERR ...\r\n\r\n"): the upload is not kept
    QByteArray downloadHeaderOverride;    // sent instead of the "qget" header, with no body
    bool corruptIniBody = false;          // "qini" serves bytes that are not bzip2
    QByteArray weatherHeaderOverride;     // sent instead of the "wx" reply header, with no body
    bool corruptWeatherBody = false;      // the "wx" reply body is not bzip2
    qint64 stallWeatherAfter = -1;        // a "wx" reply body stops after k bytes, connection open
};

// Everything one connection carried, byte for byte, and what the relay made of it.
struct FakeRelayTranscript : LoopbackTranscript
{
    QString user;          // after a good log-on
    QList<int> logonKinds; // connection kind of every log-on line
};

// A faithful relay for tests and the simulator: one listener (loopback unless
// told otherwise) serving connections one after another or side by side, with
// per-account state kept between connections. It runs on its own thread, so a
// session on its own queue and a test waiting on the main thread never block it.
// Every public method is safe from any thread.
class FakeRelay
{
public:
    FakeRelay();
    ~FakeRelay();

    FakeRelay(const FakeRelay &) = delete;
    FakeRelay &operator=(const FakeRelay &) = delete;

    bool listen(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);
    quint16 port() const;
    QString errorString() const;

    void addAccount(const QString &user, const QString &password);
    // Unknown users log on with whatever password they give (the simulator).
    void setAcceptAnyAccount(bool accept);
    // Edits an account's state; it is created (without a password) when missing.
    void updateAccount(const QString &user, const std::function<void(FakeRelayAccount &)> &edit);
    void queueMessage(const QString &user, const QString &id, const QByteArray &message);
    std::optional<FakeRelayAccount> account(const QString &user) const;

    void setFaults(const FakeRelayFaults &faults);

    QList<FakeRelayTranscript> transcripts() const;

    // Hooks, run on the relay's thread with its state locked: they may edit the
    // account they are given but must not call back into the relay.
    void setLogonHook(std::function<void(const QString &user, FakeRelayAccount &account)> hook);
    void setUploadHook(std::function<void(const QString &user, const QByteArray &upload)> hook);
    // Makes the plain JSON of a weather reply from the request's plain JSON;
    // without one, the account's weatherReply is served.
    void setWeatherHook(std::function<QByteArray(const QString &user, const QByteArray &request)> hook);

    // The inbound bundle's plain form: "<id> <len>\r\n"... "\r\n" then the messages.
    static QByteArray inboundBundle(const QList<FakeRelayMessage> &messages);
    // The records of a decompressed outbound bundle, as {header line, bytes};
    // none when the bundle is malformed.
    static std::optional<QList<std::pair<QByteArray, QByteArray>>> outboundRecords(const QByteArray &plain);

    struct Private;

private:
    std::unique_ptr<Private> d;
};
