// Opening the folder list and a folder of 20,000 messages, and scrolling that
// folder from top to bottom, through the screens as a person taps them. Prints
// the longest single main-thread event delivery of each step, the store's own
// time for the rows that step reads, and bare SQLite's time for the same
// counts and first screen of rows on the same file. Judges nothing.

#include "app/homeViewController.h"
#include "mail/AccountSetup.h"
#include "screens/mail/FolderListing.h"
#include "screens/mail/mailBoxVC.h"
#include "screens/mail/mailFolderVC.h"
#include "store/FolderRows.h"
#include "store/MailModel.h"
#include "store/MailStore.h"
#include "support/LaunchedApp.h"
#include "support/TimedApplication.h"
#include "ui/NavigationController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTimeZone>

#include <sqlite3.h>

#include <cstdio>

namespace {

constexpr int kMessages = 20000;
constexpr int kOtherFolderMessages = 50;

// The longest main-thread event delivery from here on.
void startTiming(TimedApplication &application)
{
    application.longest = 0;
    application.measuring = true;
}

double stopTiming(TimedApplication &application)
{
    application.measuring = false;
    return double(application.longest) / 1e6;
}

void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

void fill(Context &context, const Mailbox &folder, int count, int seed)
{
    const qint64 base = 1714564800000; // 2024-05-01T12:00:00Z
    for (int i = 0; i < count; ++i) {
        const int n = i + seed;
        const Message_qPort message = context.insert<Message_qPort>(
            {{"mailbox_id", folder.id()},
             {"status", n % 3 == 0 ? 2 : 1},
             {"subject_line", QStringLiteral("Position report %1").arg(n)},
             {"message_body", QStringLiteral("Noon position, wind and sea state of day %1. ").arg(n).repeated(20)},
             {"date_sent", base + qint64((n * 7919) % kMessages) * 60000}});
        context.insert<fromAddress>({{"message_id", message.id()},
                                     {"name", QStringLiteral("Sender %1").arg(n % 97)},
                                     {"email_address", QStringLiteral("sender%1@example.net").arg(n % 97)}});
    }
}

// Bare SQLite on the same file: the statements the screens need, each row's
// values read into strings as a list would show them.
struct Bare
{
    sqlite3 *db = nullptr;

    explicit Bare(const QString &path)
    {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    }
    ~Bare() { sqlite3_close(db); }

    static QString text(sqlite3_stmt *statement, int column)
    {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)),
                                 sqlite3_column_bytes(statement, column));
    }

    double folderList(qint64 account)
    {
        QElapsedTimer timer;
        timer.start();
        sqlite3_stmt *folders = nullptr;
        sqlite3_prepare_v2(db, "SELECT id, name, idx FROM mailbox WHERE mail_id = ? ORDER BY idx, id", -1, &folders,
                           nullptr);
        sqlite3_bind_int64(folders, 1, account);
        QStringList names;
        while (sqlite3_step(folders) == SQLITE_ROW)
            names << text(folders, 1);
        sqlite3_finalize(folders);
        sqlite3_stmt *counts = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT mailbox_id, count(*) FROM message WHERE mailbox_id IN "
                           "(SELECT id FROM mailbox WHERE mail_id = ?) AND (status <= 1 OR status = 5 OR status >= 7) "
                           "GROUP BY mailbox_id",
                           -1, &counts, nullptr);
        sqlite3_bind_int64(counts, 1, account);
        int total = 0;
        while (sqlite3_step(counts) == SQLITE_ROW)
            total += sqlite3_column_int(counts, 1);
        sqlite3_finalize(counts);
        return timer.nsecsElapsed() / 1e6;
    }

    double folderOpen(qint64 folder, int rows)
    {
        QElapsedTimer timer;
        timer.start();
        sqlite3_stmt *count = nullptr;
        sqlite3_prepare_v2(db, "SELECT count(*) FROM message WHERE mailbox_id = ?", -1, &count, nullptr);
        sqlite3_bind_int64(count, 1, folder);
        sqlite3_step(count);
        sqlite3_finalize(count);
        sqlite3_stmt *page = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT m.id, m.status, m.date_sent, m.subject_line, substr(m.message_body, 1, 240), "
                           "coalesce(nullif(f.name, ''), f.email_address) FROM message m "
                           "LEFT JOIN from_address f ON f.message_id = m.id WHERE m.mailbox_id = ? "
                           "ORDER BY m.date_sent, m.id LIMIT ?",
                           -1, &page, nullptr);
        sqlite3_bind_int64(page, 1, folder);
        sqlite3_bind_int(page, 2, rows);
        QStringList shown;
        while (sqlite3_step(page) == SQLITE_ROW)
            shown << text(page, 3) + text(page, 4) + text(page, 5);
        sqlite3_finalize(page);
        return timer.nsecsElapsed() / 1e6;
    }
};

template <class Step>
double timed(Step step)
{
    QElapsedTimer timer;
    timer.start();
    step();
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    TimedApplication application(argc, argv);
    LaunchedApp app;
    app.earlierAccount(QStringLiteral("Ann Lee"), QStringLiteral("annl"), QStringLiteral("secret"));
    AppDelegate_iPhone &delegate = app.launch();
    MailStore &store = delegate.mailStore();
    Context &context = store.managedObjectContext();
    const Mail account = store.mailAccount();
    const Mailbox inbox = store.fetchMailboxAtIndex(Mailbox::Inbox);
    fill(context, inbox, kMessages, 0);
    for (int index = Mailbox::Drafts; index <= Mailbox::Trash; ++index)
        fill(context, store.fetchMailboxAtIndex(index), kOtherFolderMessages, kMessages + index * 100);
    if (!store.mocSave())
        return 1;
    settle();

    // The store's own reads for each step (statements prepared by a first run).
    FolderRows::folders(account);
    FolderRows::unreadCounts(account);
    const double storeList = timed([&] {
        FolderRows::folders(account);
        FolderRows::unreadCounts(account);
    });
    FolderListing listing;
    listing.reload(inbox);
    listing.row(0);
    const double storeOpen = timed([&] {
        listing.reload(inbox);
        listing.row(0);
    });

    Bare bare(context.applicationSupport() + QStringLiteral("/qPort.sqlite"));
    bare.folderList(account.id());
    bare.folderOpen(inbox.id(), FolderListing::kPageSize);
    const double bareList = bare.folderList(account.id());
    const double bareOpen = bare.folderOpen(inbox.id(), FolderListing::kPageSize);

    auto *home = qobject_cast<homeViewController *>(delegate.homeViewController());
    startTiming(application);
    app.probe().tapRow(home->myTableView(), {0, 0});
    settle();
    const double listBlock = stopTiming(application);
    auto *list = qobject_cast<mailBoxVC *>(delegate.navigationController()->topViewController());
    if (!list)
        return 1;

    startTiming(application);
    app.probe().tapRow(list->tableView(), {0, 0});
    settle();
    const double openBlock = stopTiming(application);
    auto *folder = qobject_cast<mailFolderVC *>(delegate.navigationController()->topViewController());
    if (!folder || folder->messageCount() != kMessages)
        return 1;

    QScrollBar *bar = folder->tableView()->verticalScrollBar();
    startTiming(application);
    int steps = 0;
    while (bar->value() < bar->maximum()) {
        bar->setValue(bar->value() + bar->pageStep());
        QApplication::processEvents();
        ++steps;
    }
    const double scrollBlock = stopTiming(application);

    std::printf("%-34s %16s %16s %14s\n", "", "main thread, ms", "store reads, ms", "bare SQLite, ms");
    std::printf("%-34s %16.2f %16.2f %14.2f\n", "folder list (7 folders, counts)", listBlock, storeList, bareList);
    std::printf("%-34s %16.2f %16.2f %14.2f\n", "open a folder of 20000 (first rows)", openBlock, storeOpen, bareOpen);
    std::printf("%-34s %16.2f %16s %14s\n", QStringLiteral("scroll it, %1 pages (longest)").arg(steps).toUtf8().constData(),
                scrollBlock, "", "");
    std::printf("first screen: %d rows read as one page of %d\n", FolderListing::kPageSize, FolderListing::kPageSize);
    std::printf("first page, store reads / bare SQLite: %.2f (goal at most 2)\n", storeOpen / bareOpen);
    return 0;
}
