// The search screen as the user types "Crew répo" into it, at 10,000, 40,000
// and 100,000 stored messages with HTML bodies, every one of which holds the
// words: for each keystroke, the longest the main thread was held (the text's
// change and the results' arrival, goal 16 ms) and its CPU time in that (the
// same, less what other processes took on a loaded machine), the time until
// the results were on screen, and bare SQLite's time for the same index query
// on its own connection. Then, per size, bare SQLite's index query beside the
// scan of every message that the index replaced, for the whole text and for a
// text few messages hold; and the message view's time to show a 500 kB HTML
// message. Prints the times; judges nothing.

#include "messageview/MessageViewFixture.h"
#include "formats/MimeLibrary.h"
#include "screens/mail/searchMessageVC.h"
#include "store/MessageIndex.h"
#include "store/TextFold.h"
#include "support/TimedApplication.h"
#include "ui/NavigationController.h"
#include "ui/WebView.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTimeZone>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kSizes[] = {10000, 40000, 100000};
constexpr double kGoalMs = 16;

QString htmlBody(int i)
{
    return QStringLiteral("<html><head></head><body><div id='MessageText'><p>Noon position of day %1: wind "
                          "force %2, sea state moderate, course steady. Crew report follows.</p><table><tr><td>"
                          "Fuel</td><td>%3 l</td></tr><tr><td>Water</td><td>%4 l</td></tr></table></div></body>"
                          "</html>")
        .arg(i)
        .arg(i % 9)
        .arg(400 - i % 300)
        .arg(900 - i % 500);
}

// Messages from..to - 1 into the Inbox, saved.
void fill(Context &context, const Mailbox &inbox, int from, int to)
{
    const qint64 base = 1714564800000; // 2024-05-01T12:00:00Z
    for (int i = from; i < to; ++i) {
        const auto message = context.insert<Message_qPort>(
            {{"mailbox_id", inbox.id()},
             {"status", 2},
             {"subject_line", QStringLiteral("Position report %1").arg(i)},
             {"message_body", QStringLiteral("Noon position of day %1.").arg(i)},
             {"message_body_html", htmlBody(i)},
             {"date_sent", base + qint64(i) * 600000}});
        context.insert<fromAddress>({{"message_id", message.id()},
                                     {"name", QStringLiteral("Sender %1").arg(i % 97)},
                                     {"email_address", QStringLiteral("sender%1@example.net").arg(i % 97)}});
        context.insert<addressee>({{"message_id", message.id()},
                                   {"name", QStringLiteral("Ann Sailor")},
                                   {"email_address", QStringLiteral("ann@example.net")}});
        if ((i + 1) % 5000 == 0)
            context.save();
    }
    context.save();
    // The searches measured are those of an idle store, its index complete.
    while (context.indexChanges(1000) > 0) {
    }
    while (context.mergeIndex(1000).value_or(false)) {
    }
}

// A query's rows read to the end on a connection of its own; ms.
double bareQuery(sqlite3 *db, const MessageIndex::Query &query, int *rows)
{
    QElapsedTimer timer;
    timer.start();
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, query.sql.toUtf8().constData(), -1, &statement, nullptr);
    for (int i = 0; i < query.binds.size(); ++i) {
        const QByteArray value = query.binds.at(i).toString().toUtf8();
        sqlite3_bind_text(statement, i + 1, value.constData(), int(value.size()), SQLITE_TRANSIENT);
    }
    *rows = 0;
    while (sqlite3_step(statement) == SQLITE_ROW)
        ++*rows;
    sqlite3_finalize(statement);
    return timer.nsecsElapsed() / 1e6;
}

// What every keystroke cost before the index: every field of every message
// folded and scanned.
MessageIndex::Query scanQuery(const QString &text)
{
    const char *sql =
        "SELECT m.id FROM message m, (SELECT ? AS n) q WHERE instr(qp_fold(m.subject_line), q.n) > 0 OR "
        "instr(qp_fold(m.message_body), q.n) > 0 OR instr(qp_fold(m.message_body_html), q.n) > 0 OR "
        "EXISTS (SELECT 1 FROM from_address a WHERE a.message_id = m.id AND (instr(qp_fold(a.name), q.n) > 0 OR "
        "instr(qp_fold(a.email_address), q.n) > 0)) OR EXISTS (SELECT 1 FROM addressee a WHERE a.message_id = m.id "
        "AND (instr(qp_fold(a.name), q.n) > 0 OR instr(qp_fold(a.email_address), q.n) > 0)) OR EXISTS (SELECT 1 FROM "
        "cc_addressee a WHERE a.message_id = m.id AND (instr(qp_fold(a.name), q.n) > 0 OR "
        "instr(qp_fold(a.email_address), q.n) > 0)) ORDER BY m.date_sent, m.id";
    return {QString::fromLatin1(sql), {TextFold::fold(text)}};
}

void benchSearch(TimedApplication &application)
{
    MessageViewFixture f;
    Context &context = f.context();
    const Mailbox inbox = f.delegate().fetchMailboxAtIndex(Mailbox::Inbox);
    auto *screen = new searchMessageVC(f.services());
    f.delegate().navigationController()->pushViewController(screen, false);
    QSignalSpy shown(screen, &searchMessageVC::resultsChanged);

    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(context.databasePath()).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    TextFold::registerFunction(db);

    const QString typed = QStringLiteral("Crew répo");
    int stored = 0;
    for (int size : kSizes) {
        QElapsedTimer filling;
        filling.start();
        fill(context, inbox, stored, size);
        stored = size;
        std::printf("\nsearch of %d messages as the user types (ms; main thread goal %.0f); filled in %.1f s\n", size,
                    kGoalMs, filling.nsecsElapsed() / 1e9);
        std::printf("%-12s %12s %12s %12s %12s %8s\n", "text", "main thread", "its CPU", "on screen", "bare SQLite",
                    "found");
        screen->theSearchBar()->clear();
        for (const QChar c : typed) {
            const int before = int(shown.count());
            QElapsedTimer timer;
            timer.start();
            application.longest = 0;
            application.longestCpu = 0;
            application.measuring = true;
            const qint64 cpuBefore = TimedApplication::threadCpuTime();
            // As typed: the field's text changes and the screen starts its search.
            screen->theSearchBar()->insert(QString(c));
            const double keystroke = timer.nsecsElapsed() / 1e6;
            const double keystrokeCpu = (TimedApplication::threadCpuTime() - cpuBefore) / 1e6;
            shown.wait(600000);
            const double onScreen = timer.nsecsElapsed() / 1e6;
            // Whatever the arrival left queued behind it.
            QApplication::processEvents();
            application.measuring = false;
            const QString text = screen->theSearchBar()->text();
            int rows = 0;
            const double bare = bareQuery(db, MessageIndex::query(text, {}), &rows);
            std::printf("%-12s %12.2f %12.2f %12.2f %12.2f %8lld%s\n", qPrintable(text),
                        std::max(keystroke, application.longest / 1e6),
                        std::max(keystrokeCpu, application.longestCpu / 1e6), onScreen,
                        bare, qlonglong(screen->messages().size()),
                        shown.count() == before + 1 && rows == screen->messages().size() ? "" : "  (results differ)");
        }
        // Every message holds the typed words; a text few hold shows what
        // the index saves over the scan.
        for (const QString &text : {typed, QStringLiteral("day 4711.")}) {
            int indexed = 0, scanned = 0;
            const double index = bareQuery(db, MessageIndex::query(text, {}), &indexed);
            const double scan = bareQuery(db, scanQuery(text), &scanned);
            std::printf("bare SQLite, \"%s\": index %.2f ms (%d found), scanning every message as before the index "
                        "%.2f ms (%d found)\n",
                        qPrintable(text), index, indexed, scan, scanned);
        }
    }
    sqlite3_close_v2(db);
}

void benchMessageView()
{
    MessageViewFixture f;
    QString html = QStringLiteral("<html><head></head><body>");
    for (int i = 0; html.size() < 500 * 1024; ++i)
        html += QStringLiteral("<p>Paragraph %1 of a long received page, with <b>bold</b> words and a "
                               "<a href='xxxx://example.com/%1'>link</a>.</p>\r\n")
                    .arg(i);
    html += QStringLiteral("</body></html>");
    const auto message = f.context().insert<Message_qPort>();
    message.setSubjectLine(QStringLiteral("Long page"));
    message.setMessageBodyHTML(html);
    message.setMailbox(f.delegate().fetchMailboxAtIndex(Mailbox::Inbox));
    f.context().save();

    QElapsedTimer timer;
    timer.start();
    theMessageVC *view = f.open(message);
    view->bodyView()->document()->size(); // laid out
    QApplication::processEvents();
    std::printf("\nmessage view of a %lld kB HTML message: %.1f ms to show\n", qlonglong(html.size() / 1024),
                timer.nsecsElapsed() / 1e6);
}

} // namespace

int main(int argc, char **argv)
{
    TimedApplication app(argc, argv);
    MimeLibrary mime;
    benchSearch(app);
    benchMessageView();
    return 0;
}
