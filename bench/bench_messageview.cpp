// Opening received messages in the message view, as the folder screen opens
// them: two hostile ones (a page nesting 100,000 elements, a 10 MB subject)
// and two large HTML messages (500 kB and 5 MB of HTML, stored as the import
// stores them). Prints, for each, the time until the first screenful of the
// page is painted, the longest single main-thread event delivery while the
// view opens and lays out its page, and the longest while paging through it.
// Goals: every step at most 16 ms, the first screenful within 100 ms.
//
// bench_messageview [case]: one case only (deep, subject, 500k, 5m); a case
// that holds the main thread for over a minute is reported as such.

#include "mail/MessagePage.h"
#include "screens/mail/theMessageVC.h"
#include "store/MailModel.h"
#include "store/MailStore.h"
#include "support/LaunchedApp.h"
#include "support/TimedApplication.h"
#include "ui/NavigationController.h"
#include "ui/WebView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTextDocument>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

// TimedApplication that also notes when the main thread was last busy (a
// delivery of a millisecond or more), so a step can wait until it is idle.
class BenchApplication : public TimedApplication
{
public:
    using TimedApplication::TimedApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (depth > 0 || QThread::currentThread() != thread())
            return TimedApplication::notify(receiver, event);
        ++depth;
        QElapsedTimer timer;
        timer.start();
        const bool handled = TimedApplication::notify(receiver, event);
        if (timer.nsecsElapsed() >= 1000000)
            lastBusy.start();
        --depth;
        return handled;
    }

    QElapsedTimer lastBusy;

private:
    int depth = 0;
};

struct Case
{
    const char *key;
    const char *label;
    QString subject;
    QString page;
};

QString skeletonPage(const QString &body)
{
    MessagePage page;
    page.addElement(body);
    return page.html();
}

// Received HTML as a newsletter writes it: paragraphs with formatting and
// links, a small table now and then.
QString newsletterHtml(qsizetype bytes)
{
    QString html = QStringLiteral("<html><head><style>p { margin: 4px; }</style></head><body>");
    for (int n = 0; html.size() < bytes; ++n) {
        html += QStringLiteral("<p>Paragraph %1 of the bulletin: wind <b>NE 4</b>, sea slight, visibility "
                               "<i>good</i>; see <a href=\"https://example.org/r/%1\">the report</a> for the "
                               "positions of the fleet and the next forecast.</p>\n")
                    .arg(n);
        if (n % 20 == 19)
            html += QStringLiteral("<table><tr><td>Station %1</td><td>1013 hPa</td><td>18 C</td></tr>"
                                   "<tr><td>Station %2</td><td>1009 hPa</td><td>17 C</td></tr></table>\n")
                        .arg(n)
                        .arg(n + 1);
    }
    return html + QStringLiteral("</body></html>");
}

QString importedPage(const QString &html)
{
    MessagePage page;
    page.addReceivedHTML(html);
    return page.html();
}

QList<Case> cases()
{
    const QString deep = QStringLiteral("<div>").repeated(100000) + QStringLiteral("deep text")
                         + QStringLiteral("</div>").repeated(100000);
    return {{"deep", "page nesting 100,000 elements", QStringLiteral("Deep"), skeletonPage(deep)},
            {"subject", "10 MB subject", QStringLiteral("Subject words ").repeated(10 * 1024 * 1024 / 14),
             skeletonPage(QStringLiteral("A short body."))},
            {"500k", "500 kB HTML message", QStringLiteral("Bulletin"), importedPage(newsletterHtml(500 * 1024))},
            {"5m", "5 MB HTML message", QStringLiteral("Bulletin"), importedPage(newsletterHtml(5 * 1024 * 1024))}};
}

// Ends the process when the main thread stays in one step for a minute.
class Watchdog
{
public:
    explicit Watchdog(const char *label)
    {
        m_thread = QThread::create([this, label] {
            QElapsedTimer timer;
            timer.start();
            while (!m_done.load()) {
                if (timer.elapsed() > 60000) {
                    std::printf("%-32s main thread held over 60000 ms: given up\n", label);
                    std::fflush(stdout);
                    std::_Exit(2);
                }
                QThread::msleep(50);
            }
        });
        m_thread->start();
    }
    ~Watchdog()
    {
        m_done = true;
        m_thread->wait();
        delete m_thread;
    }

private:
    std::atomic<bool> m_done{false};
    QThread *m_thread = nullptr;
};

// The first paint of the page's viewport with something on the page.
class FirstPaint : public QObject
{
public:
    FirstPaint(WebView *view, const QElapsedTimer &since)
        : m_view(view)
        , m_since(since)
    {
        view->viewport()->installEventFilter(this);
    }
    qint64 ms = -1;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (ms < 0 && event->type() == QEvent::Paint && !m_view->document()->isEmpty())
            ms = m_since.elapsed();
        return false;
    }

private:
    WebView *m_view;
    const QElapsedTimer &m_since;
};

void runCase(BenchApplication &application, AppDelegate_iPhone &delegate, const Case &shown)
{
    Watchdog watchdog(shown.label);
    MailStore &store = delegate.mailStore();
    Context &context = store.managedObjectContext();
    const Message_qPort message =
        context.insert<Message_qPort>({{"mailbox_id", store.fetchMailboxAtIndex(Mailbox::Inbox).id()},
                                       {"status", 2},
                                       {"subject_line", shown.subject},
                                       {"message_body_html", shown.page}});
    context.insert<fromAddress>({{"message_id", message.id()},
                                 {"name", QStringLiteral("Weather Desk")},
                                 {"email_address", QStringLiteral("desk@example.org")}});
    if (!store.mocSave())
        std::exit(1);
    // The search index takes the new message in first (its steps are the
    // import's and the index's to bound, not the view's), once the store has
    // been idle for a moment: the open begins when the main thread has been
    // idle for a second.
    application.lastBusy.start();
    while (application.lastBusy.elapsed() < 1000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);

    QElapsedTimer since;
    application.longest = 0;
    application.measuring = true;
    since.start();
    application.lastBusy.start();
    auto *view = new theMessageVC(delegate.messageViewServices(), message);
    // The push itself is a step of the main thread too.
    QElapsedTimer push;
    push.start();
    delegate.navigationController()->pushViewController(view, false);
    const qint64 pushed = push.nsecsElapsed();
    // The view builds its page views when it is shown.
    FirstPaint paint(view->bodyView(), since);
    // Shown and laid out once the main thread has been idle for a second.
    while (application.lastBusy.elapsed() < 1000 || paint.ms < 0) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (since.elapsed() > 120000)
            break;
    }
    application.measuring = false;
    const double openLongest = double(qMax(application.longest, pushed)) / 1e6;

    QScrollBar *bar = view->bodyView()->verticalScrollBar();
    application.longest = 0;
    application.measuring = true;
    for (int page = 0; page < 40 && bar->value() < bar->maximum(); ++page) {
        bar->setValue(bar->value() + bar->pageStep());
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    application.measuring = false;
    const double scrollLongest = double(application.longest) / 1e6;

    std::printf("%-32s %14lld %18.1f %18.1f\n", shown.label, paint.ms, openLongest, scrollLongest);
    std::fflush(stdout);
    delegate.navigationController()->popViewController(false);
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

} // namespace

int main(int argc, char **argv)
{
    BenchApplication application(argc, argv);
    LaunchedApp app;
    app.earlierAccount(QStringLiteral("Ann Lee"), QStringLiteral("annl"), QStringLiteral("secret"));
    AppDelegate_iPhone &delegate = app.launch();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();

    const QByteArray only = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    std::printf("%-32s %14s %18s %18s\n", "", "first screen, ms", "open, longest ms", "paging, longest ms");
    for (const Case &shown : cases()) {
        if (only.isEmpty() || only == shown.key)
            runCase(application, delegate, shown);
    }
    std::printf("goals: first screen at most 100 ms, every step at most 16 ms\n");
    return 0;
}
