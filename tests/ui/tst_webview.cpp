/*
 * Drives a WebView in a shown window and checks it from two sides: what a screen reader gets
 * through QAccessible (text, link children, selection, focus), and which hrefs and resource
 * references ever leave the view. Each test installs its scheme handlers or resource resolver
 * before calling setPage. It then shows the window and waits for it to be exposed or active before
 * querying accessibility or sending input. Handlers and resolvers are lambdas that append what
 * they receive to local lists, so assertions compare those lists with the exact string the page
 * held. Data-driven tests run once per row of their _data slot.
 */
#include "support/AccessibilityAudit.h"
#include "ui/WebView.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

namespace {

// The point in the middle of the first character of text on screen.
QPoint pointOf(WebView &view, const QString &text)
{
    // If the text is absent, indexOf gives -1, so the cursor lands at position 0 and the point
    // falls at the page's start instead of the helper failing.
    const int position = view.document()->toPlainText().indexOf(text);
    QTextCursor cursor(view.document());
    // cursorRect at position + 1 is the caret just after the first character; moving its centre 2
    // pixels left puts the point inside that character rather than on its edge, so a click there
    // hits whatever that character belongs to.
    cursor.setPosition(position + 1);
    return view.cursorRect(cursor).center() - QPoint(2, 0);
}

} // namespace

class WebViewTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A screen reader meets the page's links as links it can open, named by
    // what they say, and reads a header table without the engine's own marks.
    void screenReaderReadsThePageAndOpensItsLinks()
    {
        WebView view;
        view.setAccessibleName(QStringLiteral("Message"));
        view.resize(400, 300);
        QStringList opened;
        // The handler appends each href it is given, so the press below can be checked against the
        // exact string, dots and spaces included.
        view.setSchemeHandler(QStringLiteral("fake"), [&](const QString &h) { opened << h; });
        const QString href = QStringLiteral("fake://../Library/Application Support/ab:passage-plan.pdf:application/pdf");
        // toHtmlEscaped keeps any quote, ampersand or angle bracket in the href from ending the
        // attribute. The bold run splits the first link's text into two fragments that its
        // accessible name must join.
        view.setPage(QStringLiteral("<table><tr><td>From:</td><td>Anna</td></tr></table>"
                                    "<p>See <a href=\"%1\"><b>passage</b>-plan.pdf</a> and "
                                    "<a href=\"fake://x:crew.txt:text/plain\">crew.txt</a></p>")
                         .arg(href.toHtmlEscaped()));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        QAccessibleInterface *page = QAccessible::queryAccessibleInterface(&view);
        QVERIFY(page && page->textInterface());
        QCOMPARE(page->role(), QAccessible::Document);
        // characterCount bounds the whole reading, so text holds every word a screen reader would
        // get.
        const QString text = page->textInterface()->text(0, page->textInterface()->characterCount());
        QVERIFY2(text.contains(QLatin1String("From:")) && text.contains(QLatin1String("Anna")), qPrintable(text));
        QVERIFY2(AccessibilityAudit::nameFindings(&view).isEmpty(),
                 qPrintable(AccessibilityAudit::nameFindings(&view).join(u'\n')));

        QStringList links;
        QAccessibleInterface *plan = nullptr;
        // Only Link children are collected; for each, parent() and indexOfChild must agree with
        // the index it was reached by, so a reader walking the tree keeps its place.
        for (int i = 0; i < page->childCount(); ++i) {
            QAccessibleInterface *child = page->child(i);
            if (child->role() != QAccessible::Link)
                continue;
            QCOMPARE(child->parent(), page);
            QCOMPARE(page->indexOfChild(child), i);
            links << child->text(QAccessible::Name);
            if (child->text(QAccessible::Name) == QLatin1String("passage-plan.pdf"))
                plan = child;
        }
        // Names come in document order and without markup: the bold fragment and the plain rest
        // make one name.
        QCOMPARE(links, (QStringList{"passage-plan.pdf", "crew.txt"}));
        QVERIFY(plan->actionInterface());
        // Pressing through the action interface must reach the fake handler once, with the href
        // exactly as built above.
        plan->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(opened, QStringList{href});

        // A new page brings its own links.
        view.setPage(QStringLiteral("<p>No attachments</p>"));
        // The same page interface is queried after setPage; counting its Link children again
        // checks that links from the earlier page are gone.
        int linkCount = 0;
        for (int i = 0; i < page->childCount(); ++i)
            linkCount += page->child(i)->role() == QAccessible::Link ? 1 : 0;
        QCOMPARE(linkCount, 0);
    }

    // A picture reads as its alt text (the text's offsets are the reading's:
    // selecting those words selects the picture), and the link the keyboard
    // is on is the focus a screen reader is told of.
    void picturesReadAsTheirAltTextAndTheKeyboardsLinkIsTheFocus()
    {
        // The picture lives in a temporary folder that the resolver maps relative names into, so
        // chart.png can load only through the resolver.
        QTemporaryDir dir;
        QImage chart(8, 8, QImage::Format_RGB32);
        chart.fill(Qt::blue);
        QVERIFY(chart.save(dir.filePath(QStringLiteral("chart.png"))));
        WebView view;
        view.setAccessibleName(QStringLiteral("Message"));
        view.setResourceResolver([&dir](const QString &reference) { return dir.filePath(reference); });
        view.setPage(QStringLiteral("<p>Today <img src=\"chart.png\" alt=\"pressure chart\"> and "
                                    "<a href=\"fake://x:plan.pdf:application/pdf\">plan.pdf</a></p>"));
        view.resize(400, 300);
        view.show();
        // The window is made active so the view can hold keyboard focus for the Tab below.
        QApplication::setActiveWindow(&view);
        QVERIFY(QTest::qWaitForWindowActive(&view));

        QAccessibleInterface *page = QAccessible::queryAccessibleInterface(&view);
        QAccessibleTextInterface *reading = page->textInterface();
        const QString text = reading->text(0, reading->characterCount());
        QVERIFY2(text.contains(QLatin1String("Today pressure chart and plan.pdf")), qPrintable(text));
        QVERIFY2(AccessibilityAudit::nameFindings(&view).isEmpty(),
                 qPrintable(AccessibilityAudit::nameFindings(&view).join(u'\n')));
        // In the reading, the picture spans the 14 characters of its alt text; selecting those 14
        // must select the single object replacement character the picture occupies in the
        // document.
        const int words = int(text.indexOf(QLatin1String("pressure chart")));
        reading->setSelection(0, words, words + 14);
        QCOMPARE(view.textCursor().selectedText(), QString(QChar::ObjectReplacementCharacter));
        int start = 0;
        int end = 0;
        // Reading the selection back turns the document's one-character selection into reading
        // offsets again, covering the whole alt text.
        reading->selection(0, &start, &end);
        QCOMPARE(text.mid(start, end - start), QStringLiteral("pressure chart"));

        view.setFocus(Qt::TabFocusReason);
        // Tab from the view moves to its link; the page's focus child must then be that link, with
        // its state saying focused.
        QTest::keyClick(&view, Qt::Key_Tab);
        QAccessibleInterface *focused = page->focusChild();
        QVERIFY(focused);
        QCOMPARE(focused->role(), QAccessible::Link);
        QCOMPARE(focused->text(QAccessible::Name), QStringLiteral("plan.pdf"));
        QVERIFY(focused->state().focused);
    }

    // A click hands the handler of its scheme the href exactly as the page
    // holds it, and nothing else to anyone.
    void linksReachTheirSchemeHandlerAsWritten_data()
    {
        // Only fake and message get handlers in the test, so every other row expects one
        // linkRefused and no handler call. Percent escapes and spaces stay as written, and a
        // scheme in capitals still reaches the lower-case handler.
        QTest::addColumn<QString>("href");
        QTest::addColumn<QString>("handled"); // the scheme whose handler gets it; empty: refused
        QTest::newRow("fake with dots and blanks")
            << "fake://../Library/Application Support/ab c:file%3Aname.pdf:application%2Fpdf" << "fake";
        QTest::newRow("message") << "message://Re%3A%20Hello" << "message";
        QTest::newRow("scheme in capitals") << "FAKE://x:y" << "fake";
        QTest::newRow("web") << "http://example.com/" << "";
        QTest::newRow("secure web") << "https://example.com/" << "";
        QTest::newRow("neutered web") << "xxxx://example.com/" << "";
        QTest::newRow("local file") << "file:///etc/passwd" << "";
        QTest::newRow("relative") << "../Library/Application Support/qPort.sqlite" << "";
        QTest::newRow("mail address") << "mailto:a@b.c" << "";
    }

    void linksReachTheirSchemeHandlerAsWritten()
    {
        QFETCH(QString, href);
        QFETCH(QString, handled);
        WebView view;
        view.resize(400, 200);
        QStringList fake, message;
        view.setSchemeHandler(QStringLiteral("fake"), [&](const QString &h) { fake << h; });
        view.setSchemeHandler(QStringLiteral("message"), [&](const QString &h) { message << h; });
        QSignalSpy refused(&view, &WebView::linkRefused);
        QSignalSpy loaded(&view, &WebView::pageLoaded);
        view.setPage(QStringLiteral("<html><body><p>before</p><p><a href=\"%1\">LINKTEXT</a></p></body></html>")
                         .arg(href.toHtmlEscaped()));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // QTRY polls while running the event loop for up to 30 s, so the load may finish
        // asynchronously.
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 30000);

        // Mouse events go to the viewport, where a scroll area's content receives clicks.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, pointOf(view, QStringLiteral("LINKTEXT")));
        // Each list must hold the href once when its scheme is the expected one and stay empty
        // otherwise, so no link reaches two handlers.
        QCOMPARE(fake, handled == QLatin1String("fake") ? QStringList{href} : QStringList{});
        QCOMPARE(message, handled == QLatin1String("message") ? QStringList{href} : QStringList{});
        // An empty handled column means exactly one refusal; a handled link must emit none.
        QCOMPARE(refused.count(), handled.isEmpty() ? 1 : 0);
        // The page stays: nothing navigated.
        QVERIFY(view.toPlainText().contains(QLatin1String("before")));
    }

    // Only relative references reach the resolver (decoded); every other one
    // is refused before anything could be fetched.
    void resourcesComeOnlyThroughTheResolver_data()
    {
        // A relative src reaches the resolver percent-decoded, e.g. id%201 is asked for as id 1;
        // web, host-only, file, absolute and data sources must never reach it.
        QTest::addColumn<QString>("src");
        QTest::addColumn<QString>("resolved"); // what the resolver is asked; empty: never asked
        QTest::newRow("relative into a folder")
            << "../Library/Application Support/id%201/pic.png" << "../Library/Application Support/id 1/pic.png";
        QTest::newRow("plain name") << "pic.png" << "pic.png";
        QTest::newRow("web") << "http://tracker.example/pixel.png" << "";
        QTest::newRow("secure web") << "https://tracker.example/pixel.png" << "";
        QTest::newRow("no scheme, host") << "//tracker.example/pixel.png" << "";
        QTest::newRow("local file") << "file:///tmp/pic.png" << "";
        QTest::newRow("absolute path") << "/tmp/pic.png" << "";
        QTest::newRow("data") << "data:image/png;base64,AAAA" << "";
    }

    void resourcesComeOnlyThroughTheResolver()
    {
        QFETCH(QString, src);
        QFETCH(QString, resolved);
        QTemporaryDir dir;
        QImage image(7, 5, QImage::Format_RGB32);
        image.fill(Qt::red);
        const QString file = dir.filePath(QStringLiteral("pic.png"));
        QVERIFY(image.save(file));

        WebView view;
        QStringList asked;
        // The resolver records every reference and always answers with the 7 by 5 picture, so any
        // request that got through would show that size.
        view.setResourceResolver([&](const QString &reference) {
            asked << reference;
            return file;
        });
        view.setPage(QStringLiteral("<html><body><img src=\"%1\"></body></html>").arg(src.toHtmlEscaped()));
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        // Only the first request is compared; an empty resolved value needs the list to be empty.
        QCOMPARE(asked.isEmpty() ? QString() : asked.first(), resolved);
        // loadResource is asked directly with the raw src; a refused source yields a null image,
        // whose size is 0 by 0.
        const QVariant shown = view.loadResource(QTextDocument::ImageResource, QUrl(src));
        QCOMPARE(shown.value<QImage>().size(), resolved.isEmpty() ? QSize(0, 0) : QSize(7, 5));
    }

    void styleSheetsResolveLikeImages()
    {
        QTemporaryDir dir;
        QFile css(dir.filePath(QStringLiteral("page.css")));
        QVERIFY(css.open(QIODevice::WriteOnly));
        css.write("p { color: #00ff00; }");
        css.close();
        WebView view;
        // The resolver answers only for page.css and gives an empty path for anything else.
        view.setResourceResolver([&](const QString &reference) {
            return reference == QLatin1String("page.css") ? css.fileName() : QString();
        });
        // No window is shown: the sheet's colour must already apply once setPage returns.
        view.setPage(QStringLiteral("<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"page.css\">"
                                    "</head><body><p>green</p></body></html>"));
        const QTextCharFormat format = view.document()->begin().charFormat();
        QTextCursor cursor(view.document());
        // Position 2 lies inside the word green.
        cursor.setPosition(2);
        QCOMPARE(cursor.charFormat().foreground().color(), QColor(0, 255, 0));
    }

    void withoutAResolverNothingLoads()
    {
        WebView view;
        QSignalSpy refused(&view, &WebView::resourceRefused);
        view.setPage(QStringLiteral("<html><body><img src=\"pic.png\"></body></html>"));
        view.resize(200, 100);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The count is at least 1 because the same reference may be requested more than once.
        QVERIFY(refused.count() >= 1);
    }
};

QTEST_MAIN(WebViewTest)
#include "tst_webview.moc"
