// The folder screens as a person uses them, on a store of 100,000 messages in
// the Inbox: opening the folder list, opening the Inbox, scrolling it a page
// at a time from the top, dragging to its middle and its end, and going back
// to the folder list; then a folder holding a message whose subject is ten
// megabytes and one listing 524,288 addresses in To (about 10 MB): opening
// the folder, opening each message and going back to the folder.
// Each step is the events it takes (a tap, a drag, a Back), delivered on the
// main thread in a window on screen; the figures of a step are its longest
// single delivery in wall time, and in the main thread's own CPU time (which
// leaves out other processes' turns on a loaded machine), each the median of
// five walks with the worst beside it; a row is marked when either is over
// the goal (only the first walk opens the messages unread). The store's own
// time for the rows a step reads, and bare SQLite's on the same file, are
// printed beside them. Goal: no step holds the main thread longer than 16 ms.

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

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

namespace {

constexpr int kMessages = 100000;
constexpr int kOtherFolderMessages = 50;
constexpr int kRounds = 5;
constexpr int kPageSteps = 300;
constexpr qsizetype kHugeSubject = 10 * 1024 * 1024;
constexpr int kCrewAddresses = 524288;
constexpr double kGoal = 16.0;

// The longest main-thread delivery of one step, in milliseconds.
struct Held
{
    double wall = 0;
    double cpu = 0;
};

// Lets queued work, paints and a pushed or popped screen's slide run out.
void settle(int ms = 0)
{
    QElapsedTimer timer;
    timer.start();
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    } while (timer.elapsed() < ms);
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    // Outside a running event loop, screens that went are deleted only here.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Delivers act as an event of its own (as the touch or the drag that makes
// it would be), then lets everything it caused run.
Held step(TimedApplication &application, const std::function<void()> &act, int settleMs = 0)
{
    application.longest = 0;
    application.longestCpu = 0;
    application.measuring = true;
    QMetaObject::invokeMethod(&application, act, Qt::QueuedConnection);
    settle(settleMs);
    application.measuring = false;
    return {double(application.longest) / 1e6, double(application.longestCpu) / 1e6};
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

template <class Read>
double timed(Read read)
{
    QElapsedTimer timer;
    timer.start();
    read();
    return timer.nsecsElapsed() / 1e6;
}

// The median and the worst of a step's rounds, in wall and in CPU time.
void printRow(const char *name, std::vector<Held> rounds, const QString &storeReads = {}, const QString &bare = {})
{
    if (rounds.empty())
        return;
    const auto figure = [&rounds](double Held::*of) {
        std::vector<double> values;
        for (const Held &held : rounds)
            values.push_back(held.*of);
        std::sort(values.begin(), values.end());
        return std::pair(values[values.size() / 2], values.back());
    };
    const auto [wall, worstWall] = figure(&Held::wall);
    const auto [cpu, worstCpu] = figure(&Held::cpu);
    // A step that is over the goal only once (the first, unread open of a
    // message) is over it all the same: the median alone would hide it.
    const char *mark = cpu > kGoal ? "  over 16 ms" : worstCpu > kGoal ? "  over 16 ms at worst" : "";
    std::printf("%-40s %7.2f (%7.2f) %7.2f (%7.2f) %10s %10s%s\n", name, wall, worstWall, cpu, worstCpu,
                storeReads.toUtf8().constData(), bare.toUtf8().constData(), mark);
}

QString ms(double value)
{
    return QString::number(value, 'f', 2);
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
    // A folder of the user's own with a message whose subject is ten
    // megabytes of words on two lines, among ordinary ones.
    const Mailbox passage = context.insert<Mailbox>();
    if (!passage.setName(QStringLiteral("Passage")) || !passage.setIndex(Mailbox::FirstUserFolder)
        || !passage.setMail(account))
        return 1;
    fill(context, passage, kOtherFolderMessages, 2 * kMessages);
    const QString hugeLine = QStringLiteral("Storm warning for the passage ").repeated(kHugeSubject / 60);
    const QString hugeSubject = hugeLine + QStringLiteral("\r\n") + hugeLine;
    const Message_qPort huge = context.insert<Message_qPort>(
        {{"mailbox_id", passage.id()},
         {"status", 1},
         {"subject_line", hugeSubject},
         {"message_body", QStringLiteral("A subject of ten megabytes.")},
         {"date_sent", QDateTime(QDate(2023, 1, 1), QTime(12, 0), QTimeZone::utc()).toMSecsSinceEpoch()}});
    context.insert<fromAddress>({{"message_id", huge.id()},
                                 {"name", QStringLiteral("Harbour Office")},
                                 {"email_address", QStringLiteral("office@harbour.example.net")}});
    // The day after it, a message to 524,288 addresses.
    const Message_qPort crewList = context.insert<Message_qPort>(
        {{"mailbox_id", passage.id()},
         {"status", 1},
         {"subject_line", QStringLiteral("Crew list")},
         {"message_body", QStringLiteral("To every crew of the passage.")},
         {"date_sent", QDateTime(QDate(2023, 1, 2), QTime(12, 0), QTimeZone::utc()).toMSecsSinceEpoch()}});
    for (int n = 0; n < kCrewAddresses; ++n)
        context.insert<addressee>({{"message_id", crewList.id()},
                                   {"name", QStringLiteral("Crew %1").arg(n)},
                                   {"email_address", QStringLiteral("crew%1@boat.example.net").arg(n)}});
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
    const double storeMiddle = timed([&] { listing.row(kMessages / 2); });

    Bare bare(context.applicationSupport() + QStringLiteral("/qPort.sqlite"));
    bare.folderList(account.id());
    bare.folderOpen(inbox.id(), FolderListing::kPageSize);
    const double bareList = bare.folderList(account.id());
    const double bareOpen = bare.folderOpen(inbox.id(), FolderListing::kPageSize);

    NavigationController *navigation = delegate.navigationController();
    auto *home = qobject_cast<homeViewController *>(delegate.homeViewController());
    const int slide = 600; // a push or pop slides for less than this

    // The whole walk, kRounds times: each step's figure is the median of its
    // rounds, beside the worst, since a loaded machine stretches any one.
    std::map<int, std::vector<Held>> figures;
    enum Step { List, Open, Scroll, Middle, MiddleOn, End, Back, HugeOpen, HugeMessage, HugeBack, CrewMessage, CrewBack };
    double scrollCpuSum = 0;
    int steps = 0;
    for (int round = 0; round < kRounds; ++round) {
        figures[List].push_back(step(application, [&] { app.probe().tapRow(home->myTableView(), {0, 0}); }, slide));
        auto *folders = qobject_cast<mailBoxVC *>(navigation->topViewController());
        if (!folders)
            return 1;

        figures[Open].push_back(step(application, [&] { app.probe().tapRow(folders->tableView(), {0, 0}); }, slide));
        auto *folder = qobject_cast<mailFolderVC *>(navigation->topViewController());
        if (!folder || folder->messageCount() != kMessages)
            return 1;

        // A page at a time from the top, as a flick or Page Down moves it.
        QScrollBar *bar = folder->tableView()->verticalScrollBar();
        Held scroll;
        for (int page = 0; page < kPageSteps && bar->value() < bar->maximum(); ++page, ++steps) {
            const Held held = step(application, [bar] { bar->setValue(bar->value() + bar->pageStep()); });
            scrollCpuSum += held.cpu;
            scroll = {std::max(scroll.wall, held.wall), std::max(scroll.cpu, held.cpu)};
        }
        figures[Scroll].push_back(scroll);
        // The scroll bar dragged deep into the folder and on to its end.
        figures[Middle].push_back(step(application, [bar] { bar->setValue(bar->maximum() / 2); }));
        figures[MiddleOn].push_back(step(application, [bar] { bar->setValue(bar->value() + bar->pageStep()); }));
        figures[End].push_back(step(application, [bar] { bar->setValue(bar->maximum()); }));
        figures[Back].push_back(step(application, [navigation] { navigation->popViewController(true); }, slide));

        // The folder with the ten-megabyte subject: open it, open the
        // message, go back to the folder.
        const int passageRow = int(folders->mailboxes().indexOf(passage));
        if (passageRow < 0)
            return 1;
        figures[HugeOpen].push_back(
            step(application, [&] { app.probe().tapRow(folders->tableView(), {0, passageRow}); }, slide));
        auto *passageScreen = qobject_cast<mailFolderVC *>(navigation->topViewController());
        if (!passageScreen || passageScreen->messageAt(0).id() != huge.id())
            return 1;
        figures[HugeMessage].push_back(
            step(application, [&] { app.probe().tapRow(passageScreen->tableView(), {0, 0}); }, slide));
        if (navigation->topViewController() == passageScreen)
            return 1;
        figures[HugeBack].push_back(step(application, [navigation] { navigation->popViewController(true); }, slide));
        if (navigation->topViewController() != passageScreen || passageScreen->messageAt(1).id() != crewList.id())
            return 1;
        figures[CrewMessage].push_back(
            step(application, [&] { app.probe().tapRow(passageScreen->tableView(), {0, 1}); }, slide));
        if (navigation->topViewController() == passageScreen)
            return 1;
        figures[CrewBack].push_back(step(application, [navigation] { navigation->popViewController(true); }, slide));
        if (navigation->topViewController() != passageScreen)
            return 1;
        navigation->popToRootViewController(false);
        settle(slide);
    }

    std::printf("Longest main-thread delivery of each step, phone window, %d messages in the Inbox, "
                "median (worst) of %d rounds\n",
                kMessages, kRounds);
    std::printf("%-40s %17s %17s %10s %10s\n", "", "wall, ms", "CPU, ms", "store, ms", "bare, ms");
    printRow("folder list (7 folders, counts)", figures[List], ms(storeList), ms(bareList));
    printRow("open the Inbox (count, first rows)", figures[Open], ms(storeOpen), ms(bareOpen));
    printRow(QStringLiteral("scroll it, %1 pages a round").arg(kPageSteps).toUtf8().constData(), figures[Scroll]);
    std::printf("%-40s %17s %17.2f\n", "  (mean CPU of a page)", "", scrollCpuSum / std::max(steps, 1));
    printRow("drag to its middle", figures[Middle], ms(storeMiddle));
    printRow("one page on from there", figures[MiddleOn]);
    printRow("drag to its end", figures[End]);
    printRow("back to the folder list", figures[Back]);
    printRow("open a folder with a 10 MB subject", figures[HugeOpen]);
    printRow("open that message (the message view)", figures[HugeMessage]);
    printRow("back from the message to the folder", figures[HugeBack]);
    printRow("open a message to 524,288 addresses", figures[CrewMessage]);
    printRow("back from it to the folder", figures[CrewBack]);
    std::printf("first page, store reads / bare SQLite: %.2f (goal at most 2)\n", storeOpen / bareOpen);
    return 0;
}
