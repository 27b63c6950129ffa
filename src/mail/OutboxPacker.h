#pragma once

#include "mail/OutboxMessage.h"
#include "mail/OutboxPackingDelegate.h"
#include "relay/ControlMessages.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class Context;
class OutboundBundle;
class UserDefaults;
class remoteServer;

// A message held back because its packed file is above "outboundSizeLimit":
// what the big-mail list shows, and where to find the message and its file.
struct BigMailEntry
{
    QString Subject;
    qint64 Size = 0; // bytes of the held file
    QString Path;    // the held file ("outbound/temp<N>.qeml")
    QString ID;      // the message's object identifier
};

// Packs the Outbox for one mail session into one compressed outbound bundle.
//
// The session's worker runs, in order:
//   convertOutboxMessages()   every unsent Outbox message to "temp<N>.eml",
//                             by priority 2, 1, 0 and oldest first; big ones
//                             are held back as "temp<N>.qeml" (true when any is);
//   [the user's decision about held mail, on the main thread:
//    concatenateBigMailFiles() to send them, skipBigMail() for one,
//    removeBigFiles() to send none]
//   processMail()             joins the packed files, the held files chosen,
//                             the queued control messages and the remote-fetch
//                             request into "outbound.Mail" and compresses it to
//                             "outbound<N>.bz2";
// or cleanupOutboundFiles() instead of processMail() when the user cancelled.
//
// Nothing leaves "outbound" before the bundle holding it exists, so an undo
// (cancel, failed compression) never loses a queued control message, and a
// message's status is saved right after its file is written, so the store
// stays in step with the disk.
//
// Calls are made one at a time (the worker and the main thread take turns as
// the session runs); bigMailArray() may be read on the main thread at any time.
// Every store read and write is done on the main queue (MainQueue::sync), so
// the store's context must belong to the main thread. The delegate is held
// weakly: once it is gone the packing counts as cancelled.
class OutboxPacker
{
public:
    struct Environment
    {
        Context &context;
        UserDefaults &defaults;
        QString applicationSupport; // the folder holding "outbound"
        QString domain;             // the mail domain of the user's address
        // A remote mailbox's password (kept in the secret store); main thread.
        std::function<QString(const remoteServer &)> remotePassword;
    };

    enum class BundleResult {
        Compressed,    // "outbound<N>.bz2" is queued: connect
        NothingToSend, // no bundle: connect all the same, to receive
        Failed,        // the bundle could not be made; the packing is undone: do not connect
        Cancelled,     // the packing is undone: do not connect
    };

    OutboxPacker(Environment environment, std::weak_ptr<OutboxPackingDelegate> delegate);

    OutboxPacker(const OutboxPacker &) = delete;
    OutboxPacker &operator=(const OutboxPacker &) = delete;

    // Writes every unsent Outbox message as a file; true when at least one
    // was held back as big mail. A packed message (status 8) stays as it is
    // while its bundle waits, is withdrawn or is accepted (OutboundLedger);
    // one whose bundle was never made is packed again. Bundles the relay
    // accepted in an earlier session are settled first.
    bool convertOutboxMessages();

    // The messages held back by this packing, in the order they were packed.
    QList<BigMailEntry> bigMailArray() const;
    // The user chose to send the held messages: they go into this session's bundle.
    void concatenateBigMailFiles();
    // The user skipped one held message: its file goes, the message stays unsent.
    bool skipBigMail(int row);
    // The user chose to send none of the held messages.
    void removeBigFiles();

    // Makes this session's bundle; once made, a second call changes nothing.
    BundleResult processMail();

    // Undoes this packing: its files leave "outbound" and its messages get
    // back the status they had. Queued control messages, bundles already made
    // and anything else in "outbound" stay.
    void cleanupOutboundFiles();

    // The next bundle number (user default "nextOutboundFileIndex", passing
    // over numbers whose bundle still waits); with take, the default moves on.
    int findOutboundIndex(bool take);
    // This session's bundle number; -1 until packing needs one.
    int outboundIndex() const { return m_outboundIndex; }
    // The session must upload every queued bundle without the already-delivered
    // test: set when the bundle holds only the fetch request, whose bytes repeat.
    bool skipACKCheck() const { return m_skipACKCheck; }

    // bzip2, block size 3, file to file.
    static bool compressFile(const QString &source, const QString &target, QString *error = nullptr);

private:
    enum class PackOutcome { Packed, Held, AttachmentFailed, Failed, Cancelled };
    struct Held
    {
        BigMailEntry entry;
        qint64 messageId = 0;
        bool chosen = false; // the user chose to send it
    };
    struct Original
    {
        int status = 0;
        int fileNum = -1;
    };

    QString outboundDirectory() const;
    std::shared_ptr<OutboxPackingDelegate> delegate() const;
    bool isCancelled() const;
    void addStringToStatus(const QString &line) const;
    void addDiagnostic(const QString &line) const;

    void removeLeftoverPackedFiles();
    PackOutcome packMessage(const OutboxMessage &message, qint64 limit, const ControlMessages::Sender &sender);
    PackOutcome holdBack(const OutboxMessage &message, const QString &packedPath, qint64 size);
    QString nextTempPath();
    QString heldPathFor(const QString &packedPath) const;
    int ensureOutboundIndex();
    // What this session's bundle is made of, in record order.
    struct BundleContent
    {
        QStringList packed;   // this packing's files, in packing order
        QStringList chosen;   // held files the user chose to send
        QStringList controls; // queued control messages, by name
        QByteArray fetch;     // the fetch request record; empty for none
        bool isEmpty() const { return packed.isEmpty() && chosen.isEmpty() && controls.isEmpty() && fetch.isEmpty(); }
    };
    BundleContent bundleContent();
    QByteArray fetchRequest();
    bool concatenateEMLFiles(OutboundBundle &bundle, const BundleContent &content, QStringList *joinedControls);
    bool addFetchedAccounts(OutboundBundle &bundle, const QByteArray &fetch);
    // Records the outcome of processMail, undoing the packing when it failed or was cancelled.
    BundleResult finish(BundleResult result);

    // Store changes, on the main queue, each saved at once; false when the
    // main queue refused (the application is quitting).
    bool setState(const QList<qint64> &messageIds, int status, int fileNum, const char *saveFailure);
    void rememberOriginal(const OutboxMessage &message);

    Environment m_env;
    std::weak_ptr<OutboxPackingDelegate> m_delegate;
    std::atomic<int> m_outboundIndex{-1};
    std::atomic<bool> m_skipACKCheck{false};

    mutable std::mutex m_mutex; // guards the members below
    int m_tempCounter = -1;
    QStringList m_packedFiles; // paths, in packing order
    QList<Held> m_held;
    QHash<qint64, Original> m_originals; // messages this packing changed
    std::optional<BundleResult> m_bundleResult;
};
