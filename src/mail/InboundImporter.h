#pragma once

#include "mail/ImportEnvironment.h"
#include "relay/ReceivedMailInbox.h"
#include "mail/ReceivedMail.h"
#include "mail/ReceivedMailWriter.h"
#include "mail/emlConverter.h"
#include "store/StoreProblem.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>

class UnitOfWork;

// Imports the received messages waiting in "inbound" into the mail store.
//
// The work is split by thread. Workers of the global queue's background pool
// parse the files (MIME, message page, attachment files written into each
// message's own folder), several at a time, each taking the next file as soon
// as it is done with one, up to parsedAhead messages ahead of the main
// thread; on a busy machine they give way to the main thread, whose inserts
// would otherwise wait behind them for a processor. The main
// thread only puts the parsed values into the store, in the order of the
// listing, in short blocks (a few milliseconds each) so the screens stay
// responsive however many messages arrive. The inserts of many messages
// share one unit of work; a file is deleted only after the commit that saved
// its message is on the disk, by a worker, with the files of other commits.
// Between two commits the inserts pause while the store's log asks for it
// (Context::logWantsPause), so that a long import does not grow it without
// bound.
//
// A file that cannot be converted stays and is tried again by later imports,
// without holding up the others, until it has failed importAttempts times (a
// file that reads but is no mail message at all, only once): then it is set
// aside in the folder "Unreadable Mail" of Documents, where the user can
// reach it, and is no longer tried after every download. The files a batch
// sets aside are kept together in one file, so that a bundle of thousands
// of unreadable entries gives the user one file, not thousands. An insert
// that fails rolls its unit back; the other messages of that unit are then
// stored one by one, and the failing one's attachment folder is removed.
// A store that is full is no fault of the messages: the rest of the batch
// waits in "inbound", uncounted, for the next import. Nothing is deleted
// unread, nor while SQLite finds the store damaged: a damaged store may take
// a message and not give it back. Every batch ends with "incomingMail", posted once after its last
// message is saved, and with its outcome to whoever asked for it.
class InboundImporter : public QObject, public ReceivedMailInbox
{
    Q_OBJECT

public:
    static constexpr int importAttempts = 3;
    // Messages saved by one commit at most.
    static constexpr int messagesPerCommit = 200;
    // How long one main-queue block inserts before it lets other work run.
    static constexpr int sliceMilliseconds = 4;
    // Received files deleted together at most; the rest go when the import
    // runs out of work. Before a received file goes, the file system is
    // synced, which costs about as much for a few files as for thousands and
    // holds up every file write meanwhile, the parses' and the store's (up
    // to a second on a busy disk, when the whole file system has much to
    // write); until then a crash only makes the next import find their
    // messages stored already, and parse them once more.
    static constexpr int filesPerSync = 20000;
    // Messages parsed and waiting for the main thread at most, and the size
    // of their texts. Enough for the parses to go on while the inserts wait
    // for a commit or a pause of the store's log (a few hundred
    // milliseconds on a busy disk), so that the inserts then find work ready.
    static constexpr int parsedAhead = 1024;
    static constexpr qsizetype parsedBytesAhead = 32 * 1024 * 1024;
    // Files one worker job parses before it makes way for other jobs.
    static constexpr int parsesPerTurn = 8;
    // Listed files queued by one main-queue block at most.
    static constexpr int pathsPerBlock = 2000;

    explicit InboundImporter(ImportEnvironment environment, QObject *parent = nullptr);
    // Stops first (see stop()).
    ~InboundImporter() override;

    // The received files waiting in "inbound": every file whose name
    // contains ".eml", in directory order. Any queue.
    QStringList waitingFiles() const;
    // Queues the waiting files as one batch; report, when given, hears of
    // its outcome. A worker lists them. Any queue.
    void processEMLFiles(ImportReport report = {});
    // The relay's hand-over of a split bundle: processEMLFiles.
    void importWaitingMail(ImportReport report = {}) override { processEMLFiles(std::move(report)); }
    // The store's words when SQLite finds its pages damaged (the store hears
    // of it too), else empty. Reads the whole store file, on the caller's thread.
    QString refusal() override;
    // Queues the conversion of one file. Any queue.
    void convertEML(const QString &path);
    // Posts "incomingMail" with the environment's sender as object. Main queue.
    void incomingMailProcessed();

    // Ends importing for good (the application is quitting). Blocks until no
    // worker runs for the import any more; what is parsed or inserted but not
    // yet saved is dropped (its attachment folders removed), so those files
    // stay in "inbound" and are imported at the next start (or session). Files whose
    // messages are saved are deleted before it returns. Later calls of this
    // class do nothing. Main thread; safe to call twice.
    void stop();
    // True while nothing is being listed, queued, parsed, inserted or being
    // deleted. Main thread.
    bool isIdle() const;

    const ImportEnvironment &environment() const { return m_env; }

private:
    struct Workers;
    // A file on its way, or the end of a batch (no path).
    struct Step
    {
        QString path;
        qint64 ticket = 0; // its parse
        // The end of a batch: the files it listed and who hears of its outcome.
        qsizetype listed = 0;
        ImportReport report = {};
    };
    // What an insert came to for the counts.
    enum class Insertion {
        New,
        AlreadyHeld, // the same message was stored before this batch
        Repeated,    // the same message came earlier in this batch
    };
    // A message inserted into the open unit, with the values it came from.
    struct Inserted
    {
        QString path;
        ReceivedMail mail;
        Insertion insertion = Insertion::New;
    };

    static QStringList waitingFilesIn(const QString &applicationSupport);
    void enqueue(const QStringList &paths);
    // Ends the batch of listed files once the steps queued so far are done.
    void endBatchAfterQueued(qsizetype listed, ImportReport report);
    void endBatch(const Step &end);
    void runSlice();
    bool pausedForTheLog();
    void startParsers();
    static void parseLoop(const std::shared_ptr<Workers> &workers, const emlConverter::Settings &settings,
                          const QPointer<InboundImporter> &importer);
    void insert(ReceivedMail mail);
    UnitOfWork &unit();
    void commitUnit();
    // Stores each message alone after its unit failed.
    void storeOneByOne(std::deque<Inserted> messages);
    // The message is not stored: its attachment folder goes, its file stays
    // (or is set aside).
    void giveUp(Inserted message);
    // The store is full: the message is not stored and its file waits,
    // without counting against it, for an import with room.
    void waitForRoom(const QString &path, ReceivedMail &mail);
    // The messages are saved: their files may go, with the others saved
    // before them, once there are filesPerSync, a batch ends or nothing more
    // is queued.
    void filesSaved(const QStringList &paths);
    // Syncs the file system and deletes the files of the saved messages, on
    // a worker; one such job at a time.
    void deleteSavedFiles();
    // What SQLite finds of the store's pages; the store is told of damage.
    // Any thread.
    static StoreProblem checkStore(const QString &storePath, const QPointer<InboundImporter> &importer);
    // Counts a failed conversion of the file (user default
    // "inboundImportFailures", by file name), or after the last attempt, or
    // at once when it is no mail at all, notes it to be set aside: true then.
    bool importFailed(const QString &path, bool loaded, bool notMail);
    // Sets the files noted so far aside, together.
    void keepUnreadable();
    void forgetFailures(const QStringList &paths);
    bool hasInbox();

    ImportEnvironment m_env;
    emlConverter::Settings m_settings;
    // Parse loops at most: as many as leave the main thread a core of its own.
    const int m_parseLoops;
    std::shared_ptr<Workers> m_workers;
    std::deque<Step> m_steps;
    qint64 m_lastTicket = 0;
    QSet<QString> m_queuedPaths; // queued, parsed, inserted or being deleted
    std::unique_ptr<UnitOfWork> m_unit;
    // The folders the writer looked up during the current main-queue block.
    ReceivedMailWriter::FolderCache m_sliceFolders;
    std::deque<Inserted> m_inserted; // in the open unit
    QStringList m_savedFiles; // of saved messages, waiting to be deleted
    QStringList m_unreadable; // to be set aside; they stay queued until then
    // The batch under way: what it came to so far, and whether the store
    // was found full (its other messages then wait).
    ImportOutcome m_batch;
    // The messages this batch stored (row ids): a file that is the same
    // message as one of them came twice, and was not held before.
    QSet<qint64> m_batchMessages;
    bool m_storeFull = false;
    bool m_waitingForLog = false;
    bool m_stopped = false;
};
