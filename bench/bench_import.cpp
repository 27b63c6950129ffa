// Importing 2,000 received messages (plain, HTML, with attachments, with an
// attached message) through the delegate's import, beside GMime parsing the
// same files alone. Prints messages per second into the store (until the
// batch's "incomingMail", when every message is saved), the longest single
// main-thread event delivery during the import, and the longest a zero timer
// had to wait for its turn; the search index's steps that follow, which take
// the messages in; and where the time went: the main thread's CPU
// time in event deliveries (the inserts) and the rest of the process's (the
// workers' parses and file work). Judges nothing.
//
// Everything lies where QTemporaryDir puts it (TMPDIR): each message with
// files makes a folder, and the file system there shapes the rate. On ext4
// without a journal, for one, every new folder's inode is found only after
// skipping the inodes deleted in the last minutes, which a busy import makes.

#include "BenchSupport.h"
#include "app/AppDelegate_Shared.h"
#include "common/Notifications.h"
#include "mail/InboundImporter.h"
#include "screens/mail/FolderListing.h"
#include "store/FolderRows.h"
#include "formats/MimeLibrary.h"
#include "formats/MimeMessage.h"
#include "store/MailModel.h"
#include "store/MessageIndex.h"
#include "store/SearchIndexKeeper.h"
#include "store/StoreCheck.h"
#include "support/TestEnvironment.h"
#include "support/TimedApplication.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gmime/gmime.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <thread>

namespace {

constexpr int kMessages = 2000;

QByteArray header(int i, const QByteArray &contentType)
{
    return "X-HBK-ID: bench-" + QByteArray::number(i) + "\r\nDate: Tue, 04 Mar 2014 10:15:30 -0500\r\n"
           "From: Skipper Jones <skipper@example.net>\r\nTo: Jane Sailor <jane@example.org>, crew@example.org\r\n"
           "Cc: Harbour Master <master@port.example>\r\nSubject: Position report " + QByteArray::number(i)
           + "\r\nMIME-Version: 1.0\r\nContent-Type: " + contentType + "\r\n\r\n";
}

QByteArray text(int i)
{
    QByteArray body;
    for (int line = 0; line < 20; ++line)
        body += "Noon position 12N 45W, course 270, speed 6 knots, all well aboard (" + QByteArray::number(i) + ").\r\n";
    return body;
}

QByteArray attachment(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 131) & 0xff);
    QByteArray encoded = bytes.toBase64();
    QByteArray lines;
    for (qsizetype at = 0; at < encoded.size(); at += 76)
        lines += encoded.mid(at, 76) + "\r\n";
    return lines;
}

// Four kinds in turn: plain; HTML; text with a 20 kB attachment; HTML with an
// attached message.
QByteArray message(int i)
{
    switch (i % 4) {
    case 0:
        return header(i, "text/plain; charset=us-ascii") + text(i);
    case 1:
        return header(i, "text/html; charset=utf-8") + "<html><head><style>p{color:navy}</style></head><body><p>"
               + text(i).replace("\r\n", "</p>\r\n<p>") + "</p></body></html>\r\n";
    case 2:
        return header(i, "multipart/mixed; boundary=\"b\"") + "--b\r\nContent-Type: text/plain\r\n\r\n" + text(i)
               + "--b\r\nContent-Type: application/pdf; name=\"log.pdf\"\r\nContent-Disposition: attachment; "
                 "filename=\"log.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
               + attachment(20000) + "--b--\r\n";
    default:
        return header(i, "multipart/mixed; boundary=\"b\"")
               + "--b\r\nContent-Type: text/html\r\n\r\n<html><body><p>Forwarded.</p></body></html>\r\n"
                 "--b\r\nContent-Type: message/rfc822\r\n\r\nFrom: agent@example.com\r\nSubject: Inner "
               + QByteArray::number(i) + "\r\n\r\n" + text(i) + "--b--\r\n";
    }
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

double parseWithGMime(const QStringList &paths)
{
    QElapsedTimer timer;
    timer.start();
    for (const QString &path : paths) {
        GMimeStream *stream = g_mime_stream_fs_open(QFile::encodeName(path).constData(), O_RDONLY, 0, nullptr);
        GMimeParser *parser = g_mime_parser_new_with_stream(stream);
        GMimeMessage *parsed = g_mime_parser_construct_message(parser, nullptr);
        if (parsed)
            g_object_unref(parsed);
        g_object_unref(parser);
        g_object_unref(stream);
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

double loadWithMimeMessage(const QStringList &paths)
{
    QElapsedTimer timer;
    timer.start();
    MimeMessage mail;
    for (const QString &path : paths)
        mail.load(path);
    return double(timer.nsecsElapsed()) / 1e9;
}

// The largest size a file reached while it lived, sampled every
// millisecond by a thread of its own (the main thread is what is measured).
class PeakSize
{
public:
    explicit PeakSize(const QString &path)
        : m_path(QFile::encodeName(path))
        , m_thread([this] {
            while (!m_stop) {
                sample();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        })
    {
    }
    ~PeakSize() { stop(); }

    qint64 stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        sample();
        return m_peak;
    }

private:
    void sample()
    {
        struct stat info{};
        if (::stat(m_path.constData(), &info) == 0)
            m_peak = qMax<qint64>(m_peak, info.st_size);
    }

    QByteArray m_path;
    std::atomic<bool> m_stop = false;
    std::atomic<qint64> m_peak = 0;
    std::thread m_thread;
};

qint64 fileSize(const QString &path)
{
    return QFileInfo(path).size();
}

// The messages waiting for the search index, read through a connection of
// the benchmark's own.
class PendingCount
{
public:
    explicit PendingCount(const QString &store)
    {
        sqlite3_open_v2(QFile::encodeName(store).constData(), &m_db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_busy_timeout(m_db, 5000);
        sqlite3_prepare_v2(m_db, MessageIndex::pendingCount().toUtf8().constData(), -1, &m_count, nullptr);
    }
    ~PendingCount()
    {
        sqlite3_finalize(m_count);
        sqlite3_close(m_db);
    }

    qint64 operator()()
    {
        const qint64 count = sqlite3_step(m_count) == SQLITE_ROW ? sqlite3_column_int64(m_count, 0) : -1;
        sqlite3_reset(m_count);
        return count;
    }

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_count = nullptr;
};

bool makeAccount(Context &context)
{
    const Mail account = context.insert<Mail>();
    for (int index = 0; index < 6; ++index) {
        const Mailbox folder = context.insert<Mailbox>();
        folder.setIndex(index);
        folder.setMail(account);
    }
    if (!context.save()) {
        std::fprintf(stderr, "cannot make the account: %s\n", qPrintable(context.lastError()));
        return false;
    }
    return true;
}

qint64 processCpuTime()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The 2,000-message table: where the time of an ordinary import goes.
int importTable(TimedApplication &app)
{
    QTemporaryDir source;

    QStringList generated;
    qint64 bytes = 0;
    for (int i = 0; i < kMessages; ++i) {
        const QByteArray mail = message(i);
        const QString path = source.filePath(QStringLiteral("bench-%1.eml").arg(i));
        if (!writeFile(path, mail)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        generated.append(path);
        bytes += mail.size();
    }

    const double gmimeSeconds = parseWithGMime(generated);
    const double loadSeconds = loadWithMimeMessage(generated);

    const TestEnvironment environment;
    AppDelegate_Shared delegate(environment.environment());
    // The account's Inbox and "Big Mail" folders receive the mail.
    Context &context = delegate.managedObjectContext();
    if (!makeAccount(context))
        return 1;
    const QString inbound = delegate.applicationSupportDirectory() + QStringLiteral("/inbound");
    for (const QString &path : std::as_const(generated)) {
        if (!QFile::copy(path, inbound + u'/' + QFileInfo(path).fileName())) {
            std::fprintf(stderr, "cannot copy %s into %s\n", qPrintable(path), qPrintable(inbound));
            return 1;
        }
    }

    // A zero timer runs whenever the main thread is free: the longest gap
    // between two runs is the longest the import kept it busy at once.
    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    QTimer heartbeat;
    heartbeat.setInterval(0);
    app.unmeasured = &heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longestGap = qMax(longestGap, now - lastTick);
        lastTick = now;
    });

    bool done = false;
    QObject observer;
    delegate.notificationCenter().addObserver(&observer, Notifications::incomingMail,
                                              [&](const Notification &) { done = true; });
    app.longest = app.longestCpu = app.totalCpu = 0;
    const qint64 processCpuBefore = processCpuTime();
    clock.start();
    heartbeat.start();
    app.measuring = true;
    delegate.processEMLFiles();
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double importSeconds = double(clock.nsecsElapsed()) / 1e9;
    const qint64 processCpu = processCpuTime() - processCpuBefore;
    app.measuring = false;
    heartbeat.stop();
    // The search index takes the messages in afterwards, while the store is
    // idle, a step at a time: what that adds on the main thread.
    QElapsedTimer indexing;
    qint64 longestIndexStep = 0;
    int indexSteps = 0;
    indexing.start();
    // As the keeper steps: the merges a step's segment calls for, then the
    // next messages.
    const auto timedStep = [&](const auto &work) {
        QElapsedTimer step;
        step.start();
        const auto result = work();
        longestIndexStep = qMax(longestIndexStep, step.nsecsElapsed());
        ++indexSteps;
        return result;
    };
    for (qint64 left = 1; left > 0;) {
        left = timedStep([&] { return context.indexChanges(SearchIndexKeeper::messagesPerStep); });
        while (timedStep([&] { return context.mergeIndex(SearchIndexKeeper::mergePagesPerStep).value_or(false); })) {
        }
    }
    const double indexSeconds = double(indexing.nsecsElapsed()) / 1e9;

    // The received files are synced and deleted by a worker once the batch
    // is in, while the index steps run: how long that goes on after it.
    QElapsedTimer cleanup;
    cleanup.start();
    while (!delegate.inboundImporter().isIdle())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double cleanupSeconds = double(cleanup.nsecsElapsed()) / 1e9;

    const int imported = int(delegate.fetchMailboxAtIndex(0).messages().size());
    const int left = int(QDir(inbound).entryList(QDir::Files).size());
    std::printf("messages: %d (%.1f MB), imported %d, left in inbound %d\n", kMessages, double(bytes) / 1e6, imported, left);
    std::printf("GMime parse alone:        %8.0f messages/s\n", kMessages / gmimeSeconds);
    std::printf("MimeMessage load alone:   %8.0f messages/s\n", kMessages / loadSeconds);
    std::printf("import into the store:    %8.0f messages/s\n", kMessages / importSeconds);
    std::printf("longest main-thread step: %8.1f ms (one event delivery; %.1f ms of it on the CPU)\n",
                double(app.longest) / 1e6, double(app.longestCpu) / 1e6);
    std::printf("longest zero-timer wait:  %8.1f ms\n", double(longestGap) / 1e6);
    std::printf("then the search index:    %8.0f ms in %d steps of up to %d messages or %d pages merged, the longest "
                "%.1f ms\n",
                indexSeconds * 1e3, indexSteps, SearchIndexKeeper::messagesPerStep, SearchIndexKeeper::mergePagesPerStep,
                double(longestIndexStep) / 1e6);
    std::printf("then the received files:  %8.0f ms more until a worker has synced and deleted them\n",
                cleanupSeconds * 1e3);
    std::printf("CPU time: main thread's deliveries %.0f ms, the rest of the process %.0f ms, in %.0f ms\n",
                double(app.totalCpu) / 1e6, double(processCpu - app.totalCpu) / 1e6, importSeconds * 1e3);
    app.unmeasured = nullptr;
    return imported == kMessages && left == 0 ? 0 : 1;
}

// One row of the backlog: count received messages imported at once, then
// taken into the search index by its keeper between other events, as the
// application does it.
bool importBacklog(TimedApplication &app, const QStringList &sources, int count)
{
    const QStringList files = sources.mid(0, count);
    const double gmimeSeconds = parseWithGMime(files);

    const TestEnvironment environment;
    AppDelegate_Shared delegate(environment.environment());
    Context &context = delegate.managedObjectContext();
    if (!makeAccount(context))
        return false;
    const QString inbound = delegate.applicationSupportDirectory() + QStringLiteral("/inbound");
    for (const QString &path : files) {
        const QString target = inbound + u'/' + QFileInfo(path).fileName();
        if (::link(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) != 0
            && !QFile::copy(path, target)) {
            std::fprintf(stderr, "cannot copy %s into %s\n", qPrintable(path), qPrintable(inbound));
            return false;
        }
    }
    const QString store = context.databasePath();
    const QString log = store + QStringLiteral("-wal");
    const qint64 storeBefore = fileSize(store) + fileSize(log);
    PeakSize logPeak(log);

    bool done = false;
    QObject observer;
    delegate.notificationCenter().addObserver(&observer, Notifications::incomingMail,
                                              [&](const Notification &) { done = true; });
    app.longest = app.longestCpu = app.totalCpu = 0;
    app.measuring = true;
    QElapsedTimer clock;
    clock.start();
    const qint64 listingCpuBefore = TimedApplication::threadCpuTime();
    delegate.processEMLFiles();
    const qint64 inboundListing = clock.nsecsElapsed();
    const qint64 inboundListingCpu = TimedApplication::threadCpuTime() - listingCpuBefore;
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double importSeconds = double(clock.nsecsElapsed()) / 1e9;
    const qint64 importLongest = app.longest;
    const qint64 importLongestCpu = app.longestCpu;

    // The keeper's steps, whenever the main thread is free, while the user
    // scrolls the Inbox a page a frame; a timer of the benchmark's own (not
    // measured) looks every 100 ms whether the keeper is done.
    app.longest = app.longestCpu = 0;
    const Mailbox inbox = delegate.fetchMailboxAtIndex(0);
    FolderListing listing;
    listing.reload(inbox);
    int position = 0;
    qint64 longestPageDuring = 0;
    QTimer frame;
    frame.setInterval(16);
    QObject::connect(&frame, &QTimer::timeout, [&] {
        QElapsedTimer page;
        page.start();
        for (int row = 0; row < FolderListing::kPageSize; ++row)
            listing.row(position + row);
        position += FolderListing::kPageSize;
        if (position >= listing.count()) {
            position = 0;
            listing.reload(inbox);
        }
        longestPageDuring = qMax(longestPageDuring, page.nsecsElapsed());
    });
    PendingCount pending(store);
    bool caughtUp = false;
    QTimer poll;
    poll.setInterval(100);
    app.unmeasured = &poll;
    QObject::connect(&poll, &QTimer::timeout, [&] { caughtUp = pending() == 0; });
    QElapsedTimer catchUp;
    catchUp.start();
    poll.start();
    frame.start();
    while (!caughtUp)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    frame.stop();
    const double catchUpSeconds = double(catchUp.nsecsElapsed()) / 1e9;
    const qint64 catchUpLongest = app.longest;
    const qint64 catchUpLongestCpu = app.longestCpu;
    app.measuring = false;
    app.unmeasured = nullptr;
    while (!delegate.inboundImporter().isIdle())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 peak = logPeak.stop();
    const qint64 grown = fileSize(store) + fileSize(log) - storeBefore;

    // Then the whole Inbox, a page after another, as the list reads it; and
    // its last page read alone, by offset.
    listing.reload(inbox);
    qint64 longestPageAfter = 0;
    // The CPU time too: on a loaded machine the longest of thousands of
    // pages is mostly the time another process had the core.
    qint64 longestPageAfterCpu = 0;
    for (int at = 0; at < listing.count(); at += FolderListing::kPageSize) {
        QElapsedTimer page;
        page.start();
        const qint64 cpuBefore = TimedApplication::threadCpuTime();
        for (int row = 0; row < FolderListing::kPageSize; ++row)
            listing.row(at + row);
        longestPageAfterCpu = qMax(longestPageAfterCpu, TimedApplication::threadCpuTime() - cpuBefore);
        longestPageAfter = qMax(longestPageAfter, page.nsecsElapsed());
    }
    QElapsedTimer lastPage;
    lastPage.start();
    FolderRows::page(inbox, qMax(0, listing.count() - FolderListing::kPageSize), FolderListing::kPageSize, false);
    const qint64 lastPageByOffset = lastPage.nsecsElapsed();

    // The check of the store's pages that the import runs on a worker before
    // it deletes received files (every InboundImporter::filesPerSync files
    // and at the end of a batch), timed alone; then the Inbox read a page a
    // frame for as long, first alone and then beside the check.
    QElapsedTimer check;
    check.start();
    const qint64 checkCpuBefore = TimedApplication::threadCpuTime();
    const bool sound = StoreCheck::checkPages(store).kind() == StoreProblem::Kind::None;
    const qint64 checkTime = check.nsecsElapsed();
    const qint64 checkCpu = TimedApplication::threadCpuTime() - checkCpuBefore;
    const auto longestPageWhile = [&](const std::function<bool()> &going) {
        qint64 longest = 0;
        listing.reload(inbox);
        for (int at = 0; going(); at += FolderListing::kPageSize) {
            if (at >= listing.count()) {
                at = 0;
                listing.reload(inbox);
            }
            QElapsedTimer page;
            page.start();
            for (int row = 0; row < FolderListing::kPageSize; ++row)
                listing.row(at + row);
            longest = qMax(longest, page.nsecsElapsed());
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        return longest;
    };
    QElapsedTimer alone;
    alone.start();
    const qint64 longestPageAlone = longestPageWhile([&] { return alone.nsecsElapsed() < checkTime; });
    std::atomic<bool> checked{false};
    std::thread checker([&] {
        StoreCheck::checkPages(store);
        checked = true;
    });
    const qint64 longestPageBeside = longestPageWhile([&] { return !checked; });
    checker.join();

    const int imported = int(delegate.fetchMailboxAtIndex(0).messages().size());
    std::printf("%d messages (imported %d):\n", count, imported);
    std::printf("  import:    %6.2f s, %6.0f messages/s, %.2f of GMime alone (%.0f messages/s; goal at least 0.5)\n",
                importSeconds, count / importSeconds, gmimeSeconds / importSeconds, count / gmimeSeconds);
    std::printf("  main thread: longest step %.1f ms (%.1f ms CPU); inbound listing %.1f ms (%.1f ms CPU); "
                "goal 16 ms each\n",
                double(importLongest) / 1e6, double(importLongestCpu) / 1e6, double(inboundListing) / 1e6,
                double(inboundListingCpu) / 1e6);
    std::printf("  index catch-up: %.1f s, longest main-thread step %.1f ms (%.1f ms CPU); goal 16 ms\n",
                catchUpSeconds, double(catchUpLongest) / 1e6, double(catchUpLongestCpu) / 1e6);
    std::printf("  Inbox pages: longest %.1f ms during the catch-up (a page a frame), %.1f ms (%.1f ms CPU) after "
                "it (every page in turn); goal 16 ms; the last page alone by offset %.1f ms\n",
                double(longestPageDuring) / 1e6, double(longestPageAfter) / 1e6, double(longestPageAfterCpu) / 1e6,
                double(lastPageByOffset) / 1e6);
    std::printf("  log's peak %.1f MB, %.1f MB at the end; the store grew by %.1f MB; goal a few times the "
                "growth at most\n",
                double(peak) / 1e6, double(fileSize(log)) / 1e6, double(grown) / 1e6);
    std::printf("  store check: %.0f ms (%.0f ms CPU) %s, %d times in this import; Inbox pages a frame for as "
                "long: longest %.1f ms alone, %.1f ms beside it\n",
                double(checkTime) / 1e6, double(checkCpu) / 1e6, sound ? "sound" : "NOT SOUND",
                count / InboundImporter::filesPerSync + 1, double(longestPageAlone) / 1e6,
                double(longestPageBeside) / 1e6);
    std::fflush(stdout);
    return imported == count;
}

} // namespace

int main(int argc, char **argv)
{
    TimedApplication app(argc, argv);
    // The import logs a line per message.
    BenchSupport::silenceLogs();
    MimeLibrary mime;
    QList<int> counts = {10000, 40000, 100000};
    if (argc > 1) {
        counts.clear();
        for (int i = 1; i < argc; ++i)
            counts.append(QByteArray(argv[i]).toInt());
    }
    // Counts given: only their rows.
    bool ok = argc > 1 || importTable(app) == 0;

    std::printf("\nbacklogs, each in a store of its own:\n");
    QTemporaryDir source;
    const int most = *std::max_element(counts.begin(), counts.end());
    QStringList generated;
    for (int i = 0; i < most; ++i) {
        const QString path = source.filePath(QStringLiteral("backlog-%1.eml").arg(i));
        if (!writeFile(path, message(i))) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        generated.append(path);
    }
    for (int count : std::as_const(counts))
        ok = importBacklog(app, generated, count) && ok;
    return ok ? 0 : 1;
}
