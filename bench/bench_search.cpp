// The search screen's query per keystroke over 20,000 stored messages with
// HTML bodies, beside bare SQLite running the same folded query on the same
// file; and the message view's time to show a 500 kB HTML message. Prints the
// times; judges nothing.

#include "messageview/MessageViewFixture.h"
#include "platform/MimeLibrary.h"
#include "store/Store.h"
#include "store/TextFold.h"
#include "ui/WebView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>

namespace {

constexpr int kMessages = 20000;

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

void fill(Context &context)
{
    const Mail account = context.insert<Mail>();
    const Mailbox inbox = context.insert<Mailbox>();
    inbox.setMail(account);
    for (int i = 0; i < kMessages; ++i) {
        const Message_qPort message = context.insert<Message_qPort>();
        message.setSubjectLine(QStringLiteral("Position report %1").arg(i));
        message.setMessageBody(QStringLiteral("Noon position of day %1.").arg(i));
        message.setMessageBodyHTML(htmlBody(i));
        message.setDateSent(QDateTime::fromSecsSinceEpoch(1714564800 + i * 600));
        message.setMailbox(inbox);
        const fromAddress from = context.insert<fromAddress>();
        from.setName(QStringLiteral("Sender %1").arg(i % 97));
        from.setEmailAddress(QStringLiteral("sender%1@example.net").arg(i % 97));
        message.setFromAddressee(from);
        const addressee to = context.insert<addressee>();
        to.setName(QStringLiteral("Ann Sailor"));
        to.setEmailAddress(QStringLiteral("ann@example.net"));
        to.setMessage(message);
    }
    context.save();
}

// The query the store runs with every field on.
const char *kFoldedQuery =
    "SELECT m.id FROM message m, (SELECT ? AS n) q WHERE instr(qp_fold(m.subject_line), q.n) > 0 OR "
    "instr(qp_fold(m.message_body), q.n) > 0 OR instr(qp_fold(m.message_body_html), q.n) > 0 OR "
    "EXISTS (SELECT 1 FROM from_address a WHERE a.message_id = m.id AND (instr(qp_fold(a.name), q.n) > 0 OR "
    "instr(qp_fold(a.email_address), q.n) > 0)) OR EXISTS (SELECT 1 FROM addressee a WHERE a.message_id = m.id "
    "AND (instr(qp_fold(a.name), q.n) > 0 OR instr(qp_fold(a.email_address), q.n) > 0)) OR EXISTS (SELECT 1 FROM "
    "cc_addressee a WHERE a.message_id = m.id AND (instr(qp_fold(a.name), q.n) > 0 OR "
    "instr(qp_fold(a.email_address), q.n) > 0)) ORDER BY m.date_sent, m.id";

int bareSearch(sqlite3 *db, const QString &text)
{
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, kFoldedQuery, -1, &statement, nullptr);
    const QByteArray needle = TextFold::fold(text).toUtf8();
    sqlite3_bind_text(statement, 1, needle.constData(), int(needle.size()), SQLITE_TRANSIENT);
    int rows = 0;
    while (sqlite3_step(statement) == SQLITE_ROW)
        ++rows;
    sqlite3_finalize(statement);
    return rows;
}

void benchSearch()
{
    QTemporaryDir dir;
    const QString support = dir.path() + QStringLiteral("/Library/Application Support");
    QDir().mkpath(support);
    Store store(support);
    fill(store.context());

    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(support + QStringLiteral("/qPort.sqlite")).constData(), &db,
                    SQLITE_OPEN_READONLY, nullptr);
    TextFold::registerFunction(db);

    std::printf("search of %d messages, one query per keystroke (ms)\n", kMessages);
    std::printf("%-12s %8s %8s %8s\n", "text", "store", "sqlite", "found");
    const QString typed = QStringLiteral("Crew répo");
    for (qsizetype n = 1; n <= typed.size(); ++n) {
        const QString text = typed.left(n);
        QElapsedTimer timer;
        timer.start();
        const qsizetype found = Message_qPort::search(store.context(), text).size();
        const double storeMs = timer.nsecsElapsed() / 1e6;
        timer.restart();
        const int bare = bareSearch(db, text);
        const double bareMs = timer.nsecsElapsed() / 1e6;
        std::printf("%-12s %8.1f %8.1f %8lld%s\n", qPrintable(text), storeMs, bareMs, qlonglong(found),
                    bare == found ? "" : "  (counts differ)");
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
    std::printf("message view of a %lld kB HTML message: %.1f ms to show\n", qlonglong(html.size() / 1024),
                timer.nsecsElapsed() / 1e6);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    MimeLibrary mime;
    benchSearch();
    benchMessageView();
    return 0;
}
