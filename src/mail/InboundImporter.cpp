#include "InboundImporter.h"

#include "common/Notifications.h"
#include "common/UnreadableMail.h"
#include "mail/ImportLog.h"
#include "mail/ReceivedMailWriter.h"
#include "platform/DiskSync.h"
#include "platform/Dispatch.h"
#include "platform/FaultPoint.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "store/Context.h"
#include "store/Mail.h"
#include "store/Mailbox.h"
#include "store/Store.h"
#include "store/StoreCheck.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QThread>

#include <condition_variable>
#include <map>
#include <mutex>

Q_LOGGING_CATEGORY(lcImport, "quillon.import")

namespace {

const QString kImportFailuresKey = QStringLiteral("inboundImportFailures");

// What a parsed message holds in memory, near enough: its texts.
qsizetype heldBytes(const ReceivedMessage &message)
{
    qsizetype bytes = (message.page.size() + (message.plainText ? message.plainText->size() : 0)) * qsizetype(sizeof(QChar));
    for (const ReceivedMessage &attached : message.attached)
        bytes += heldBytes(attached);
    return bytes;
}

qsizetype heldBytes(const ReceivedMail &mail)
{
    return mail.message ? heldBytes(*mail.message) : 0;
}

} // namespace

// What the main thread and the import's workers share, under one mutex.
struct InboundImporter::Workers
{
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;          // jobs handed to the global queue and not yet done
    bool stopped = false;     // set by stop(): jobs do no more work
    bool slicePending = false; // a main-queue block that inserts is queued
    std::deque<std::pair<qint64, QString>> toParse; // by ticket, in the order of the listing
    int parsers = 0;          // parse loops running
    std::map<qint64, ReceivedMail> parsed; // by ticket
    qsizetype parsedBytes = 0;             // what they hold (heldBytes)
    int listings = 0;         // batches whose files are still being listed and queued
    std::mutex listingMutex;  // held by the batch being listed
    QStringList deleted;      // files dealt with (deleted, or kept when the sync failed) since the main thread last looked
    bool deleting = false;    // a job deleting saved files runs

    // Under the mutex: queues the main thread's next block, unless one is queued.
    void wake(const QPointer<InboundImporter> &importer)
    {
        if (slicePending)
            return;
        slicePending = true;
        MainQueue::async([importer] {
            if (importer)
                importer->runSlice();
        });
    }

    // Under the mutex: whether a parse loop should take the next file. The
    // messages parsed but not yet inserted are bounded, in number and in
    // size, so parsed mail does not pile up while the main thread is busy;
    // the one it waits for is always parsed or being parsed, being the
    // earliest.
    bool hasRoomToParse() const
    {
        return !stopped && !toParse.empty() && parsed.size() < size_t(parsedAhead) && parsedBytes < parsedBytesAhead;
    }

    // Under the mutex: whether more parse loops should start. Once the parsed
    // messages filled their room, loops start again only when a quarter of
    // it is free: the main thread takes one message at a time, and starting
    // a loop for each would cost it more than inserting the message. The one
    // it waits for is still parsed already, being the earliest.
    bool hasRoomToStartParsing() const
    {
        return hasRoomToParse() && parsed.size() <= size_t(parsedAhead) / 4 * 3
               && parsedBytes <= parsedBytesAhead / 4 * 3;
    }

    // Runs job on the given pool of the global queue; stop() waits for it.
    template <class Job>
    static void run(const std::shared_ptr<Workers> &workers, Job job, void (*pool)(Block) = GlobalQueue::async)
    {
        {
            std::lock_guard lock(workers->mutex);
            ++workers->running;
        }
        pool([workers, job = std::move(job)]() mutable {
            job();
            std::lock_guard lock(workers->mutex);
            --workers->running;
            workers->idle.notify_all();
        });
    }
};

InboundImporter::InboundImporter(ImportEnvironment environment, QObject *parent)
    : QObject(parent)
    , m_env(std::move(environment))
    , m_settings(emlConverter::settingsFor(m_env))
    , m_parseLoops(qMax(1, QThread::idealThreadCount() - 1))
    , m_workers(std::make_shared<Workers>())
{
}

InboundImporter::~InboundImporter()
{
    stop();
}

QStringList InboundImporter::waitingFiles() const
{
    return waitingFilesIn(m_env.applicationSupport);
}

QStringList InboundImporter::waitingFilesIn(const QString &applicationSupport)
{
    const QString inbound = ReceivedMailInbox::folder(applicationSupport);
    QStringList names = QDir(inbound).entryList(QDir::Files, QDir::Unsorted);
    names.removeIf([](const QString &name) { return !name.contains(QLatin1String(".eml")); });
    QStringList paths;
    paths.reserve(names.size());
    for (const QString &name : std::as_const(names))
        paths.append(inbound + u'/' + name);
    return paths;
}

// A backlog of a hundred thousand files takes a third of a second to list:
// a worker lists the folder and hands the paths to the main thread in blocks
// of pathsPerBlock, so that no block holds it up for long. Batches are
// listed one at a time, so that their blocks reach the main queue in order.
void InboundImporter::processEMLFiles(ImportReport report)
{
    const QPointer<InboundImporter> self(this);
    {
        std::lock_guard lock(m_workers->mutex);
        ++m_workers->listings;
    }
    Workers::run(m_workers, [workers = m_workers.get(), folder = m_env.applicationSupport, self,
                             report = std::move(report)]() mutable {
        std::lock_guard listing(workers->listingMutex);
        qCInfo(lcImport) << "starting eml process";
        const QStringList paths = waitingFilesIn(folder);
        qCInfo(lcImport).noquote() << QStringLiteral("processing %1 eml files").arg(paths.size());
        for (const QString &path : paths)
            qCInfo(lcImport).noquote() << "processing" << QFileInfo(path).fileName();
        // Room for the whole batch at once: grown block by block, the set of
        // queued files would be rehashed whole in one of them (12 ms at a
        // hundred thousand files).
        MainQueue::async([self, count = paths.size()] {
            if (self)
                self->m_queuedPaths.reserve(self->m_queuedPaths.size() + count);
        });
        for (qsizetype at = 0; at < paths.size(); at += pathsPerBlock) {
            MainQueue::async([self, block = paths.mid(at, pathsPerBlock)] {
                if (self)
                    self->enqueue(block);
            });
        }
        MainQueue::async([self, workers, listed = paths.size(), report = std::move(report)]() mutable {
            if (!self)
                return;
            {
                std::lock_guard lock(workers->mutex);
                --workers->listings;
            }
            self->endBatchAfterQueued(listed, std::move(report));
        });
        qCInfo(lcImport) << "Process complete";
    });
}

void InboundImporter::convertEML(const QString &path)
{
    const QPointer<InboundImporter> self(this);
    MainQueue::async([self, path] {
        if (self)
            self->enqueue({path});
    });
}

void InboundImporter::incomingMailProcessed()
{
    m_env.notifications.post(Notifications::incomingMail, m_env.sender);
}

// A file already on its way from an earlier batch is not queued twice.
void InboundImporter::enqueue(const QStringList &paths)
{
    if (m_stopped)
        return;
    {
        std::lock_guard lock(m_workers->mutex);
        for (const QString &path : paths) {
            if (m_queuedPaths.contains(path))
                continue;
            m_queuedPaths.insert(path);
            const qint64 ticket = ++m_lastTicket;
            m_steps.push_back({path, ticket});
            m_workers->toParse.emplace_back(ticket, path);
        }
        m_workers->wake(this);
    }
    startParsers();
}

void InboundImporter::endBatchAfterQueued(qsizetype listed, ImportReport report)
{
    if (m_stopped)
        return;
    m_steps.push_back({QString(), 0, listed, std::move(report)});
    std::lock_guard lock(m_workers->mutex);
    m_workers->wake(this);
}

// Keeps m_parseLoops parse loops going. Each loop takes the next file itself
// when it is done with one, so the workers do not wait for the main thread to
// hand out work.
void InboundImporter::startParsers()
{
    const QPointer<InboundImporter> self(this);
    std::unique_lock lock(m_workers->mutex);
    while (m_workers->parsers < m_parseLoops && m_workers->toParse.size() > size_t(m_workers->parsers)
           && m_workers->hasRoomToStartParsing()) {
        ++m_workers->parsers;
        lock.unlock();
        Workers::run(
            m_workers, [workers = m_workers, settings = m_settings, self] { parseLoop(workers, settings, self); },
            GlobalQueue::asyncBackground);
        lock.lock();
    }
}

// A worker's loop: parses the files queued for parsing, in order, while there
// is room for their results. After a few files it goes on as a new job at the
// back of its pool, so that other work queued there meanwhile is not held up
// for the whole import.
void InboundImporter::parseLoop(const std::shared_ptr<Workers> &workers, const emlConverter::Settings &settings,
                                const QPointer<InboundImporter> &importer)
{
    std::unique_lock lock(workers->mutex);
    for (int done = 0; workers->hasRoomToParse(); ++done) {
        if (done == parsesPerTurn) {
            lock.unlock();
            Workers::run(
                workers, [workers, settings, importer] { parseLoop(workers, settings, importer); },
                GlobalQueue::asyncBackground);
            return;
        }
        const auto [ticket, path] = std::move(workers->toParse.front());
        workers->toParse.pop_front();
        lock.unlock();
        ReceivedMail mail = emlConverter::parseFile(path, settings);
        lock.lock();
        if (workers->stopped) {
            mail.removeCreatedFolders();
            break;
        }
        workers->parsedBytes += heldBytes(mail);
        workers->parsed.emplace(ticket, std::move(mail));
        workers->wake(importer);
    }
    --workers->parsers;
}

// One main-queue block: inserts parsed messages in order until its time is
// up or the next one is not parsed yet, then lets other work run.
void InboundImporter::runSlice()
{
    // Nothing else changes the store's folders during the block.
    const auto forgetFolders = qScopeGuard([this] { m_sliceFolders.clear(); });
    QStringList deleted;
    {
        std::lock_guard lock(m_workers->mutex);
        m_workers->slicePending = false;
        // A deletion hands back up to filesPerSync paths at once: they are
        // forgotten a block's worth at a time, the rest in the next blocks.
        const qsizetype taken = qMin(m_workers->deleted.size(), qsizetype(pathsPerBlock));
        deleted = m_workers->deleted.sliced(m_workers->deleted.size() - taken);
        m_workers->deleted.resize(m_workers->deleted.size() - taken);
        if (!m_workers->deleted.isEmpty())
            m_workers->wake(this);
    }
    for (const QString &path : std::as_const(deleted))
        m_queuedPaths.remove(path);
    if (m_stopped)
        return;
    if (pausedForTheLog())
        return;

    QElapsedTimer clock;
    clock.start();
    bool waiting = false;
    bool inserted = false;
    // A save takes a few milliseconds: it ends its block.
    const auto yield = [this] {
        if (m_steps.empty())
            return;
        std::lock_guard lock(m_workers->mutex);
        m_workers->wake(this);
    };
    while (!m_steps.empty()) {
        if (clock.elapsed() >= sliceMilliseconds)
            return yield();
        const Step step = m_steps.front();
        if (step.path.isEmpty()) {
            m_steps.pop_front();
            commitUnit();
            endBatch(step);
            return yield();
        }
        if (m_inserted.size() >= size_t(messagesPerCommit)) {
            // The save takes about as long as the block's inserts: it has a
            // block of its own, the next one.
            if (!inserted)
                commitUnit();
            return yield();
        }
        std::optional<ReceivedMail> mail;
        {
            std::lock_guard lock(m_workers->mutex);
            const auto parsed = m_workers->parsed.find(step.ticket);
            if (parsed != m_workers->parsed.end()) {
                mail = std::move(parsed->second);
                m_workers->parsed.erase(parsed);
                m_workers->parsedBytes -= heldBytes(*mail);
            }
        }
        if (!mail) {
            waiting = true;
            break;
        }
        m_steps.pop_front();
        if (m_storeFull)
            waitForRoom(step.path, *mail);
        else
            insert(std::move(*mail));
        inserted = true;
        // Taking the message out made room for another parse.
        startParsers();
    }
    // Nothing more to insert for now: what is in is saved, and once nothing
    // more is queued, the files go.
    if (!waiting || m_inserted.size() >= size_t(messagesPerCommit) / 4)
        commitUnit();
    if (m_steps.empty()) {
        deleteSavedFiles();
        keepUnreadable();
    }
}

// Between two commits, while the store's log waits for such a pause to be
// copied back whole: inserting goes on once it is, and the parses meanwhile.
bool InboundImporter::pausedForTheLog()
{
    if (m_steps.empty() || (m_unit && m_unit->hasChanges()) || !m_inserted.empty()
        || !m_env.context().logWantsPause())
        return false;
    if (!m_waitingForLog) {
        m_waitingForLog = true;
        connect(
            &m_env.context(), &Context::logCaughtUp, this,
            [this] {
                m_waitingForLog = false;
                std::lock_guard lock(m_workers->mutex);
                m_workers->wake(this);
            },
            Qt::SingleShotConnection);
    }
    return true;
}

void InboundImporter::endBatch(const Step &end)
{
    deleteSavedFiles();
    keepUnreadable();
    ImportOutcome outcome = std::exchange(m_batch, {});
    m_batchMessages.clear();
    outcome.listed = end.listed;
    m_storeFull = false;
    if (outcome.waitingForRoom > 0)
        qCWarning(lcImport).noquote() << QStringLiteral("the store is full: %1 received message(s) wait in inbound")
                                            .arg(outcome.waitingForRoom);
    incomingMailProcessed();
    if (end.report)
        end.report(outcome);
}

UnitOfWork &InboundImporter::unit()
{
    if (!m_unit)
        m_unit = std::make_unique<UnitOfWork>(m_env.context());
    return *m_unit;
}

void InboundImporter::insert(ReceivedMail mail)
{
    const QString path = mail.filePath;
    qCInfo(lcImport).noquote() << "main queue processing eml file" << QFileInfo(path).fileName();
    if (mail.vanished) {
        m_queuedPaths.remove(path);
        return;
    }
    const ReceivedMailWriter::Result result = ReceivedMailWriter(unit(), m_sliceFolders).insert(mail);
    switch (result.outcome) {
    case ReceivedMailWriter::Stored:
    case ReceivedMailWriter::AlreadyStored: {
        Insertion insertion = Insertion::New;
        if (result.outcome == ReceivedMailWriter::Stored)
            m_batchMessages.insert(result.message.id());
        else
            insertion = m_batchMessages.contains(result.message.id()) ? Insertion::Repeated : Insertion::AlreadyHeld;
        m_inserted.push_back({path, std::move(mail), insertion});
        // In the store's open unit, not saved: gone after a crash, its file waiting.
        FaultPoint::hit(FaultPoint::importInserted);
        return;
    }
    case ReceivedMailWriter::NotStored:
        // Its stubs, if any, are saved with the others.
        giveUp({path, std::move(mail)});
        return;
    case ReceivedMailWriter::Failed: {
        const bool full = unit().lastErrorIsFull();
        unit().rollback();
        std::deque<Inserted> others = std::exchange(m_inserted, {});
        if (!full) {
            giveUp({path, std::move(mail)});
        } else if (others.empty()) {
            waitForRoom(path, mail);
        } else {
            // Alone it may still fit where the whole unit did not.
            others.push_back({path, std::move(mail)});
        }
        storeOneByOne(std::move(others));
        return;
    }
    }
}

void InboundImporter::commitUnit()
{
    if (!m_unit || (!m_unit->hasChanges() && m_inserted.empty()))
        return;
    std::deque<Inserted> saved = std::exchange(m_inserted, {});
    if (m_unit->commit()) {
        QStringList paths;
        for (Inserted &message : saved) {
            // A message stored already keeps the folder of its first import.
            if (message.insertion != Insertion::New)
                message.mail.removeCreatedFolders();
            switch (message.insertion) {
            case Insertion::New:
                ++m_batch.stored;
                break;
            case Insertion::AlreadyHeld:
                ++m_batch.alreadyStored;
                break;
            case Insertion::Repeated:
                ++m_batch.repeated;
                break;
            }
            paths.append(message.path);
        }
        filesSaved(paths);
        return;
    }
    qCWarning(lcImport).noquote() << "save error" << m_unit->lastError();
    const bool full = m_unit->lastErrorIsFull();
    m_unit->rollback();
    // A unit of big-mail stubs alone has no message to store again.
    if (saved.size() != 1)
        storeOneByOne(std::move(saved));
    else if (full)
        waitForRoom(saved.front().path, saved.front().mail);
    else
        giveUp(std::move(saved.front()));
}

void InboundImporter::storeOneByOne(std::deque<Inserted> messages)
{
    for (Inserted &message : messages) {
        if (m_storeFull) {
            waitForRoom(message.path, message.mail);
            continue;
        }
        insert(std::move(message.mail));
        commitUnit();
    }
}

void InboundImporter::waitForRoom(const QString &path, ReceivedMail &mail)
{
    m_storeFull = true;
    mail.removeCreatedFolders();
    m_queuedPaths.remove(path);
    ++m_batch.waitingForRoom;
}


void InboundImporter::giveUp(Inserted message)
{
    message.mail.removeCreatedFolders();
    if (!importFailed(message.path, message.mail.loaded, message.mail.notMail))
        m_queuedPaths.remove(message.path);
}

// The one place between saving messages and deleting their files: nothing
// before this point deletes a received file.
void InboundImporter::filesSaved(const QStringList &paths)
{
    // Each of these messages is saved and its file not yet deleted.
    for (qsizetype i = 0; i < paths.size(); ++i)
        FaultPoint::hit(FaultPoint::importAfterSave);
    forgetFailures(paths);
    m_savedFiles += paths;
    if (m_savedFiles.size() >= filesPerSync)
        deleteSavedFiles();
}

void InboundImporter::deleteSavedFiles()
{
    if (m_savedFiles.isEmpty())
        return;
    {
        // Each job checks the whole store, seconds of work in a large one:
        // files saved while one runs wait for the next call after it has
        // ended (its end wakes the main thread, which asks again once nothing
        // more is queued), so the checks do not pile up as an import goes on.
        std::lock_guard lock(m_workers->mutex);
        if (m_workers->deleting)
            return;
        m_workers->deleting = true;
    }
    const QPointer<InboundImporter> self(this);
    Workers::run(m_workers, [workers = m_workers.get(), paths = std::exchange(m_savedFiles, {}), self,
                             storePath = Store::pathIn(m_env.applicationSupport)] {
        // The attachment files were written without a sync each; the
        // received files go only once those, and the store's commits, are on
        // the disk. Should the sync fail, the files stay and are imported
        // again (and found already stored) rather than lost.
        if (!DiskSync::syncFileSystemOf(QFileInfo(paths.first()).absolutePath())) {
            qCWarning(lcImport).noquote() << "could not sync the imported mail to disk; the received files stay";
        } else if (checkStore(storePath, self).kind() == StoreProblem::Kind::Damaged) {
            qCWarning(lcImport).noquote() << "the store is damaged; the received files stay";
        } else {
            for (const QString &path : paths) {
                if (!QFile::remove(path) && QFileInfo::exists(path))
                    qCWarning(lcImport).noquote() << "could not delete the imported file" << path;
            }
        }
        std::lock_guard lock(workers->mutex);
        workers->deleted += paths;
        workers->deleting = false;
        workers->wake(self);
    });
}

QString InboundImporter::refusal()
{
    const StoreProblem problem = checkStore(Store::pathIn(m_env.applicationSupport), this);
    return problem.kind() == StoreProblem::Kind::Damaged ? problem.message() : QString();
}

StoreProblem InboundImporter::checkStore(const QString &storePath, const QPointer<InboundImporter> &importer)
{
    StoreProblem problem = StoreCheck::checkPages(storePath);
    // Only what SQLite finds wrong in the file counts; a file it could not
    // read for the moment (busy) proves nothing.
    if (problem.kind() != StoreProblem::Kind::Damaged)
        return {};
    problem.setWhileRunning(true);
    MainQueue::async([importer, problem] {
        if (importer && !importer->m_stopped)
            importer->m_env.context().reportProblem(problem);
    });
    return problem;
}

void InboundImporter::stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    {
        // What was saved since the running deletion began goes too.
        std::unique_lock lock(m_workers->mutex);
        m_workers->idle.wait(lock, [this] { return !m_workers->deleting; });
    }
    deleteSavedFiles();
    std::map<qint64, ReceivedMail> parsed;
    {
        std::unique_lock lock(m_workers->mutex);
        m_workers->stopped = true;
        m_workers->idle.wait(lock, [this] { return m_workers->running == 0; });
        parsed.swap(m_workers->parsed);
        m_workers->parsedBytes = 0;
        m_workers->toParse.clear();
        m_workers->deleted.clear();
    }
    for (auto &[ticket, mail] : parsed)
        mail.removeCreatedFolders();
    if (m_unit) {
        m_unit->rollback();
        m_unit.reset();
    }
    for (Inserted &message : m_inserted)
        message.mail.removeCreatedFolders();
    m_inserted.clear();
    m_steps.clear();
    // Left in "inbound", they are set aside by the next import.
    m_unreadable.clear();
    m_queuedPaths.clear();
}

// A path leaves the queued ones only when its file is dealt with (deleted
// after its message was saved, or left for a later import).
bool InboundImporter::isIdle() const
{
    {
        std::lock_guard lock(m_workers->mutex);
        if (m_workers->listings > 0)
            return false;
    }
    return m_steps.empty() && m_inserted.empty() && m_queuedPaths.empty();
}

bool InboundImporter::importFailed(const QString &path, bool loaded, bool notMail)
{
    // Without the folders to file mail into (no account yet) no file can be
    // converted; that is no fault of the file's, which simply waits.
    if (loaded && !hasInbox())
        return false;
    const QString name = QFileInfo(path).fileName();
    // A file that is no mail at all is not tried again: it would fail the same way.
    qlonglong attempts = 1;
    if (!notMail) {
        UserDefaults &defaults = m_env.defaults;
        QVariantMap failures = defaults.dictionary(kImportFailuresKey);
        attempts = UserDefaults::toInteger(failures.value(name)) + 1;
        if (attempts < importAttempts) {
            failures.insert(name, attempts);
            defaults.set(kImportFailuresKey, failures, UserDefaults::Writer::Program);
            return false;
        }
    }
    qCWarning(lcImport).noquote()
        << QStringLiteral("%1 could not be imported in %2 attempt(s); it is set aside").arg(name).arg(attempts);
    m_unreadable.append(path);
    return true;
}

void InboundImporter::keepUnreadable()
{
    if (m_unreadable.isEmpty())
        return;
    const QStringList paths = std::exchange(m_unreadable, {});
    for (const QString &path : paths)
        m_queuedPaths.remove(path);
    const QString name
        = QStringLiteral("unreadable-%1.Mail").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const QString kept = UnreadableMail::keepTogether(paths, m_env.documents, name);
    if (kept.isEmpty()) {
        // They stay in "inbound" and are set aside by a later import.
        qCWarning(lcImport).noquote() << QStringLiteral("%1 unreadable received file(s) could not be set aside")
                                            .arg(paths.size());
        return;
    }
    qCWarning(lcImport).noquote() << QStringLiteral("%1 unreadable received file(s) set aside as %2").arg(paths.size()).arg(kept);
    m_batch.setAside.append({kept, paths.size()});
    forgetFailures(paths);
}

void InboundImporter::forgetFailures(const QStringList &paths)
{
    UserDefaults &defaults = m_env.defaults;
    QVariantMap failures = defaults.dictionary(kImportFailuresKey);
    if (failures.isEmpty())
        return;
    qsizetype removed = 0;
    for (const QString &path : paths)
        removed += failures.remove(QFileInfo(path).fileName());
    if (removed > 0)
        defaults.set(kImportFailuresKey, failures, UserDefaults::Writer::Program);
}

bool InboundImporter::hasInbox()
{
    return Mail::first(m_env.context()).mailboxAtIndex(Mailbox::Inbox).isValid();
}
