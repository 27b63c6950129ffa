/*
 * Drives the message screen end to end under Qt Test: each test builds its own MessageViewFixture,
 * turns a raw mail or a direct store insert into a Message_qPort, opens it as a theMessageVC and
 * acts through the fixture's probe by pressing buttons, action-sheet entries and alert buttons.
 * Results are read back from the header and body WebViews, the top of the navigation stack, the
 * store after save or rollback, and recorders such as the URL opener and folder callbacks. Page
 * loading is asynchronous, so checks poll with QTRY macros or wait on pageLoaded before inspecting
 * text. The helpers in the anonymous namespace read link targets out of a page's QTextDocument,
 * count exact pixel colours in images, and count page objects in a PDF file.
 */
#include "messageview/MessageViewFixture.h"
#include "formats/MimeLibrary.h"
#include "screens/mail/ComposeCommands.h"
#include "screens/mail/composeMessageVC.h"
#include "screens/mail/webviewForAttachment.h"
#include "support/AccessibilityAudit.h"
#include "support/Screenshots.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/WebView.h"

#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTextBlock>
#include <QRegularExpression>
#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

namespace {

// The targets of the links the view shows in its message page.
QStringList anchors(WebView *view)
{
    // Walks every text block and every fragment of the view's document and keeps each non-empty
    // anchor target once, in the order first met, so a link split across fragments by formatting
    // is listed once. Before the page is filled the list is empty, which the polling checks rely
    // on.
    QStringList hrefs;
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QString href = it.fragment().charFormat().anchorHref();
            // The contains test is linear, but a page holds only a handful of links.
            if (!href.isEmpty() && !hrefs.contains(href))
                hrefs << href;
        }
    }
    return hrefs;
}

// Attachment links carry the file name between colons, so the search requires a colon on both
// sides; an href holding ":old crew_list.pdf:" therefore does not match "crew_list.pdf". Returns
// the first match, or an empty string when none exists yet, which callers treat as "not loaded" or
// as a failure.
QString linkTo(WebView *view, const QString &fileName)
{
    for (const QString &href : anchors(view)) {
        if (href.contains(u':' + fileName + u':'))
            return href;
    }
    return {};
}

// How many pixels of a picture are of this colour (opaque).
int pixelsOfColour(const QImage &picture, QRgb colour)
{
    // RGB32 stores each pixel as 0xffRRGGBB whatever the source format, so an exact comparison
    // with a qRgb value (whose alpha is also 0xff) works for indexed or alpha pictures alike.
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        // Rows are read through their own scan-line pointer because a row may be padded past width
        // * 4 bytes.
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        // Only exact matches count, so blended edge pixels of a scaled drawing are missed; this is
        // why inlinePicturesAreDrawn accepts a range instead of an exact figure.
        for (int x = 0; x < image.width(); ++x)
            count += line[x] == colour;
    }
    return count;
}

// Counts page objects by scanning the raw file as text, with no PDF parser. An unreadable or
// missing file gives 0, which fails the caller's ">= 1" check.
int pdfPages(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // The character after "/Page" must not be 's', which leaves out "/Type /Pages" tree nodes. The
    // static pattern is compiled once for all calls.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page[^s]"));
    // Latin-1 maps each byte to one character, so binary stream data cannot break the decoding and
    // byte positions stay aligned.
    return int(QString::fromLatin1(file.readAll()).count(page));
}

} // namespace

// QTest runs the private slots as tests in declaration order; a slot ending in _data supplies the
// rows for the test of the same name, which reads them with QFETCH.
class MessageViewScreenTest : public QObject
{
    Q_OBJECT

    MimeLibrary m_mime;

private Q_SLOTS:
    // Looking at a message marks unread mail read; no other state changes by
    // being looked at (an outgoing message keeps what the next session needs).
    void openingMarksOnlyUnreadMailRead_data()
    {
        // The status is set before opening and compared after; the row names give each value its
        // meaning.
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        // Only this row expects a change: 1 before opening becomes 2.
        QTest::newRow("unread") << 1 << 2;
        QTest::newRow("read") << 2 << 2;
        QTest::newRow("waiting in the Outbox") << 0 << 0;
        QTest::newRow("queued") << 5 << 5;
        QTest::newRow("held back") << 7 << 7;
        QTest::newRow("packed") << 8 << 8;
        QTest::newRow("sent") << 6 << 6;
    }

    // The initial status is saved first, so the rollback below can only restore what was last
    // saved.
    void openingMarksOnlyUnreadMailRead()
    {
        QFETCH(int, before);
        QFETCH(int, after);
        MessageViewFixture f;
        const Message_qPort message = f.receive(MessageViewFixture::fixture("mime/plain.eml"), "100");
        QVERIFY(message.isValid());
        // setStatus reports success, so a rejected value fails here and is not mistaken later for
        // a view that changed nothing.
        QVERIFY(message.setStatus(before));
        QVERIFY(f.context().save());
        // Opening is what triggers any marking; nothing else runs between this call and the
        // comparison.
        theMessageVC *view = f.open(message);
        QVERIFY(view);
        QCOMPARE(message.status(), after);
        // Saved: a rollback of what else is open keeps it.
        QVERIFY(f.context().rollback());
        QCOMPARE(message.status(), after);
    }

    // A received message with attachments: its header names the people, its
    // page links to the files; the PDF opens in the viewer and is saved into
    // Documents, a second save asks before it replaces the copy.
    // A screen reader finds the attachments as links on the page and opens one
    // as a tap does; header and page read without stray characters.
    void attachmentsAreLinksForAScreenReader()
    {
        MessageViewFixture f;
        const Message_qPort message = f.receive(MessageViewFixture::fixture("mime/attachments.eml"), "102");
        QVERIFY(message.isValid());
        theMessageVC *view = f.open(message);
        // The body shows the attachment name with a space ("crew list.pdf") while links and the
        // viewer use the file name with an underscore; waiting for the display text means the
        // attachment list has been drawn.
        QTRY_VERIFY_WITH_TIMEOUT(view->bodyView()->toPlainText().contains(QLatin1String("crew list.pdf")), 30000);
        // nameFindings returns a list of problems; an empty list passes, and any findings are
        // joined into the failure message.
        const QStringList found = AccessibilityAudit::nameFindings(view);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));

        // Only the direct children of the page's accessible interface are searched; a null
        // interface skips the loop and the check below fails.
        QAccessibleInterface *page = QAccessible::queryAccessibleInterface(view->bodyView());
        QAccessibleInterface *pdf = nullptr;
        for (int i = 0; page && i < page->childCount(); ++i) {
            QAccessibleInterface *child = page->child(i);
            // If several links mention ".pdf" the last one wins.
            if (child->role() == QAccessible::Link && child->text(QAccessible::Name).contains(QLatin1String(".pdf")))
                pdf = child;
        }
        QVERIFY(pdf && pdf->actionInterface());
        // The press action must push an attachment viewer exactly as a tap would; no link is
        // activated directly here.
        pdf->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        auto *viewer = qobject_cast<webviewForAttachment *>(f.top());
        QVERIFY(viewer);
        // The viewer page naming the file shows it has loaded the attachment, not just been
        // pushed.
        QTRY_VERIFY_WITH_TIMEOUT(viewer->webView()->toPlainText().contains(QLatin1String("crew_list.pdf")), 30000);
    }

    void attachmentsOpenAndSave()
    {
        MessageViewFixture f;
        const Message_qPort message = f.receive(MessageViewFixture::fixture("mime/attachments.eml"), "101");
        QVERIFY(message.isValid());
        theMessageVC *view = f.open(message);
        QTRY_VERIFY_WITH_TIMEOUT(view->bodyView()->toPlainText().contains(QLatin1String("crew list.pdf")), 30000);
        // Header text is plain text of the header view; both the sender's name and the subject
        // must appear in it.
        QVERIFY(view->headerView()->toPlainText().contains(QLatin1String("Agent")));
        QVERIFY(view->headerView()->toPlainText().contains(QLatin1String("Documents")));
        // Nobody in Cc: no "Cc:" row.
        QVERIFY(!view->headerView()->toPlainText().contains(QLatin1String("Cc:")));
        // Screenshot taken after the page loads so the attachment list is on it.
        Screenshots::save(f.delegate().window(), QStringLiteral("message-view"), Idiom::Phone);

        const QString pdf = linkTo(view->bodyView(), QStringLiteral("crew_list.pdf"));
        // On failure every link on the page is printed, which shows how the names were encoded.
        QVERIFY2(!pdf.isEmpty(), qPrintable(anchors(view->bodyView()).join(u' ')));
        // activateLink goes through the same path as a click on the link.
        view->bodyView()->activateLink(pdf);
        auto *viewer = qobject_cast<webviewForAttachment *>(f.top());
        QVERIFY(viewer);
        QTRY_VERIFY_WITH_TIMEOUT(viewer->webView()->toPlainText().contains(QLatin1String("crew_list.pdf")), 30000);
        Screenshots::save(f.delegate().window(), QStringLiteral("attachment-viewer"), Idiom::Phone);

        // The saved copy is expected directly in the fixture's Documents folder under the
        // attachment's file name.
        const QString copy = f.documents() + QStringLiteral("/crew_list.pdf");
        // First save: no copy exists yet, so no replace question is asked and only the
        // confirmation alert appears.
        QVERIFY(f.app.probe().pressButton(QStringLiteral("Save")));
        QVERIFY(QFileInfo::exists(copy));
        QVERIFY(f.app.probe().alert());
        QCOMPARE(f.app.probe().alert()->message(), QStringLiteral("\"crew_list.pdf\" was copied to Documents."));
        QVERIFY(f.app.probe().pressAlertButton(QStringLiteral("Ok")));
        // The viewer's own file is the reference, so the copy must match it byte for byte.
        const QByteArray original = TestFiles::readFile(viewer->filePath());
        QCOMPARE(TestFiles::readFile(copy), original);

        // Changed on disk, then saved again: Cancel keeps it, Replace replaces it.
        QVERIFY(TestFiles::writeFile(copy, "edited"));
        QVERIFY(f.app.probe().pressButton(QStringLiteral("Save")));
        // With a file of that name present, Save must ask through an action sheet instead of
        // overwriting.
        QCOMPARE(f.app.probe().actionSheet()->title(),
                 QStringLiteral("The file already exists, do you want to replace it?"));
        QVERIFY(f.app.probe().pressActionSheetButton(QStringLiteral("Cancel")));
        QCOMPARE(TestFiles::readFile(copy), QByteArray("edited"));
        // Second attempt: Replace must restore the original bytes and show the same confirmation
        // as the first save.
        QVERIFY(f.app.probe().pressButton(QStringLiteral("Save")));
        QVERIFY(f.app.probe().pressActionSheetButton(QStringLiteral("Replace")));
        QCOMPARE(TestFiles::readFile(copy), original);
        QCOMPARE(f.app.probe().alert()->message(), QStringLiteral("\"crew_list.pdf\" was copied to Documents."));
        QVERIFY(f.app.probe().pressAlertButton(QStringLiteral("Ok")));

        // Back at the message, the page is still there.
        QVERIFY(f.delegate().navigationController()->popViewController(false));
        QCOMPARE(f.top(), view);
        // The body is checked again because the page has to survive being covered by the viewer.
        QTRY_VERIFY_WITH_TIMEOUT(view->bodyView()->toPlainText().contains(QLatin1String("crew list.pdf")), 30000);
    }

    // A picture of the message is drawn on its page, as large as the page
    // says: one the page names by Content-ID (the message keeps only the
    // "parts" folder of its page) and an inline picture part, on both layouts.
    // The chart's own colours show in the view as it is drawn.
    void inlinePicturesAreDrawn_data()
    {
        // scale is how many times larger the page draws the chart than the PNG; pixel counts grow
        // with its square.
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<int>("scale");
        QTest::addColumn<bool>("tablet");
        // Both fixtures run on both layouts, which gives four rows.
        for (const bool tablet : {false, true}) {
            const char *layout = tablet ? "tablet" : "phone";
            // The related-chart page asks for the picture at twice its size, hence scale 2; the
            // inline part is drawn at its own size, hence 1.
            QTest::addRow("picture of the page by Content-ID, %s", layout) << "mime/related-chart.eml" << 2 << tablet;
            QTest::addRow("inline picture part, %s", layout) << "mime/attachments.eml" << 1 << tablet;
        }
    }

    void inlinePicturesAreDrawn()
    {
        QFETCH(QString, fixture);
        QFETCH(int, scale);
        QFETCH(bool, tablet);
        MessageViewFixture f(tablet ? Idiom::Tablet : Idiom::Phone);
        // The reference PNG is the same picture the fixtures carry, read straight from the test
        // data folder.
        const QImage chart(QStringLiteral(QUILLON_TEST_DATA_DIR "/mime/attachment-chart.png"));
        QVERIFY(!chart.isNull());
        const QRgb bars = qRgb(0x1E, 0x5A, 0xC8);
        const QRgb lastBar = qRgb(0xE8, 0x78, 0x1E);
        // Expected blue count on screen: for example 1,500 blue pixels in the PNG at scale 2 give
        // 1,500 * 2 * 2 = 6,000.
        const int barPixels = pixelsOfColour(chart, bars) * scale * scale;
        // Guards the reference itself: with no pixel of either colour the later checks would prove
        // nothing.
        QVERIFY(barPixels > 0 && pixelsOfColour(chart, lastBar) > 0);

        theMessageVC *view = f.open(f.receive(MessageViewFixture::fixture(fixture), "120"));
        QVERIFY(view);
        // The spy records pageLoaded from here on; wait returns false if no emission arrives
        // within 30 s.
        QSignalSpy loaded(view->bodyView(), &WebView::pageLoaded);
        QVERIFY(loaded.wait(30000));
        QVERIFY(view->bodyView()->isVisible());
        QScrollBar *scroll = view->bodyView()->verticalScrollBar();
        // Scrolling to the maximum shows the end of the page before the viewport is grabbed.
        scroll->setValue(scroll->maximum());
        // Drawn whole and at the page's size: as many pixels of the bars'
        // blue as the picture has, scaled, give or take the edges of a
        // scaled drawing.
        const QImage page = view->bodyView()->viewport()->grab().toImage();
        const int shown = pixelsOfColour(page, bars);
        // Accepts 80% to 120% of the expected count: 6,000 expected allows 4,800 to 7,200.
        // Multiplying before dividing keeps small counts from truncating to zero.
        QVERIFY2(shown >= barPixels * 8 / 10 && shown <= barPixels * 12 / 10,
                 qPrintable(QStringLiteral("%1 pixels of the chart's blue shown, %2 expected").arg(shown).arg(barPixels)));
        // The second colour being present shows the chart was drawn with more than its bars'
        // colour.
        QVERIFY(pixelsOfColour(page, lastBar) > 0);
    }

    // A text attachment shows as text, with its markup visible; a picture as
    // a picture; a file the viewer cannot show goes to another application.
    void eachKindOfAttachment()
    {
        MessageViewFixture f;
        // One multipart/mixed mail with a plain body, a text attachment holding markup and a
        // remote image reference, and an octet-stream file; parts are separated by the boundary
        // "k".
        const QByteArray mail =
            "From: a@example.com\r\nTo: jane@example.org\r\nSubject: kinds\r\nMIME-Version: 1.0\r\n"
            "Content-Type: multipart/mixed; boundary=\"k\"\r\n\r\n--k\r\nContent-Type: text/plain\r\n\r\nsee files\r\n"
            "--k\r\nContent-Type: text/plain; name=\"notes.txt\"\r\nContent-Disposition: attachment; "
            "filename=\"notes.txt\"\r\n\r\n<b>not bold</b> <img src=\"http://tracker.example/p.png\">\r\n"
            "--k\r\nContent-Type: application/octet-stream; name=\"wind.grb\"\r\nContent-Disposition: attachment; "
            "filename=\"wind.grb\"\r\n\r\nGRIB\r\n--k--\r\n";
        const Message_qPort message = f.receive(mail, "102");
        theMessageVC *view = f.open(message);
        // Polls until the notes.txt link exists, which means the attachment list has been drawn.
        QTRY_VERIFY_WITH_TIMEOUT(!linkTo(view->bodyView(), QStringLiteral("notes.txt")).isEmpty(), 30000);

        view->bodyView()->activateLink(linkTo(view->bodyView(), QStringLiteral("notes.txt")));
        auto *viewer = qobject_cast<webviewForAttachment *>(f.top());
        QVERIFY(viewer);
        // The tags appearing in the viewer's plain text means the markup was shown as characters,
        // not rendered.
        QTRY_VERIFY_WITH_TIMEOUT(viewer->webView()->toPlainText().contains(QLatin1String("<b>not bold</b>")), 30000);
        // Back to the message so the next link is activated from its page.
        QVERIFY(f.delegate().navigationController()->popViewController(false));

        view->bodyView()->activateLink(linkTo(view->bodyView(), QStringLiteral("wind.grb")));
        // A file the viewer cannot show leaves the message view on top and is handed to the URL
        // opener exactly once.
        QCOMPARE(f.top(), view);
        QCOMPARE(f.urlOpener().opened.size(), 1);
        QCOMPARE(QFileInfo(f.urlOpener().opened.first().toLocalFile()).fileName(), QStringLiteral("wind.grb"));
        // The handed-over path must lie inside this message's own attachment folder.
        QVERIFY(f.urlOpener().opened.first().toLocalFile().startsWith(message.theAttachmentFolder().filePath()));
    }

    // A received page's own links and a hostile name lead nowhere: nothing
    // outside the message's folder opens.
    void hostileMessageOpensNothingOutsideItsFolder()
    {
        MessageViewFixture f;
        const Message_qPort message = f.receive(MessageViewFixture::fixture("import/hostile-links.eml"), "4716");
        QVERIFY(message.isValid());
        theMessageVC *view = f.open(message);
        QTRY_VERIFY_WITH_TIMEOUT(!view->bodyView()->toPlainText().isEmpty(), 30000);
        // The raw header HTML holds no live script tag, yet the plain text shows the tag
        // literally: the subject was escaped, not dropped.
        QVERIFY(!view->headerHTML().contains(QLatin1String("<script>")));
        QVERIFY(view->headerView()->toPlainText().contains(QLatin1String("<script>alert(1)</script>")));

        // The application support folder is the only root under which an attachment of this
        // message may open.
        const QString support = f.delegate().applicationSupportDirectory();
        // Links that climb out with "..", name store or preferences files, use an unknown scheme,
        // or point at a message that does not exist.
        for (const QString &href : {QStringLiteral("fake://../Library/Application Support:qPort.sqlite:text"),
                                    QStringLiteral("fake://../Library/Application Support/4716/..:qPort.sqlite:"),
                                    QStringLiteral("fake://../Library:Preferences:"),
                                    QStringLiteral("xxxx://example.com/"), QStringLiteral("message://nothing")}) {
            view->bodyView()->activateLink(href);
            // Each rejected link must leave the message view on top, with no screen pushed.
            QCOMPARE(f.top(), view);
        }
        // Nor may any of them reach the system through the URL opener.
        QVERIFY(f.urlOpener().opened.isEmpty());
        // Its own attachment, with quotes, colon and markup in the name, opens.
        for (const QString &href : anchors(view->bodyView())) {
            if (href.startsWith(QLatin1String("fake://"))) {
                view->bodyView()->activateLink(href);
                QVERIFY(qobject_cast<webviewForAttachment *>(f.top()));
                // The trailing '/' keeps a sibling folder whose name merely begins with the same
                // path from passing.
                QVERIFY(qobject_cast<webviewForAttachment *>(f.top())->filePath().startsWith(support + u'/'));
                return;
            }
        }
        QFAIL("the message's own attachment has no link");
    }

    void attachedMessageOpensInItsOwnView()
    {
        MessageViewFixture f;
        const Message_qPort message = f.receive(MessageViewFixture::fixture("mime/attached-message.eml"), "103");
        theMessageVC *view = f.open(message);
        // Polls until the page has any link at all.
        QTRY_VERIFY_WITH_TIMEOUT(!anchors(view->bodyView()).isEmpty(), 30000);
        QString link;
        for (const QString &href : anchors(view->bodyView()))
            if (href.startsWith(QLatin1String("message://")))
                link = href;
        view->bodyView()->activateLink(link);
        auto *inner = qobject_cast<theMessageVC *>(f.top());
        // A second message view is pushed on top, distinct from the outer one.
        QVERIFY(inner && inner != view);
        // The inner view shows the attached message, identified by its own subject line.
        QCOMPARE(inner->theMessage().subjectLine(), QStringLiteral("Documents"));
    }

    // Print: header and body on paper, also for a message written here.
    void printsToPdf_data()
    {
        // One row receives an HTML mail; the other builds a plain-text message in the store with
        // no HTML body.
        QTest::addColumn<bool>("received");
        QTest::newRow("received") << true;
        QTest::newRow("written here, no HTML") << false;
    }

    void printsToPdf()
    {
        QFETCH(bool, received);
        MessageViewFixture f;
        Message_qPort message;
        if (received) {
            message = f.receive(MessageViewFixture::fixture("import/html.eml"), "104");
        } else {
            // Inserted directly into the store with a plain body only and placed in the Trash,
            // then saved so the view reads it from the store.
            message = f.context().insert<Message_qPort>();
            message.setSubjectLine(QStringLiteral("Written"));
            message.setMessageBody(QStringLiteral("Line one\nLine two"));
            message.setMailbox(f.delegate().fetchMailboxAtIndex(Mailbox::Trash));
            QVERIFY(f.context().save());
        }
        theMessageVC *view = f.open(message);
        QVERIFY(f.app.probe().pressButton(QStringLiteral("Options")));
        // With a printer present the Options sheet lists Print first, followed by the reply
        // commands and Cancel.
        QCOMPARE(f.app.probe().actionSheetButtonTitles(),
                 (QStringList{"Print", "Reply", "Reply All", "Forward", "Cancel"}));
        QVERIFY(f.app.probe().pressActionSheetButton(QStringLiteral("Print")));
        // Polls until the fixture's PDF output file appears.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(f.pdfFile()), 30000);
        // The print job is named after the subject line.
        QCOMPARE(f.printer->lastJobName(), message.subjectLine());
        QVERIFY(pdfPages(f.pdfFile()) >= 1);
        QVERIFY(view);
        // Without pdftotext the test ends here and passes on the file and page checks alone.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            return;
        QProcess text;
        // The "-" argument makes pdftotext write the extracted text to standard output.
        text.start(QStringLiteral("pdftotext"), {f.pdfFile(), QStringLiteral("-")});
        QVERIFY(text.waitForFinished());
        const QString printed = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY2(printed.contains(message.subjectLine()), qPrintable(printed));
        // The HTML row expects a word from its mail's body, the plain row the second line written
        // above; each shows the body was printed, not only the header.
        QVERIFY2(printed.contains(received ? QStringLiteral("bulletin") : QStringLiteral("Line two")),
                 qPrintable(printed));
    }

    void printingWithoutAPrinterSaysSo()
    {
        MessageViewFixture f;
        // Resetting the printer leaves the fixture without one, which the view must detect.
        f.printer.reset();
        const Message_qPort message = f.receive(MessageViewFixture::fixture("mime/plain.eml"), "105");
        theMessageVC *view = f.open(message);
        QVERIFY(f.app.probe().pressButton(QStringLiteral("Options")));
        // With no printer the Print entry is left out of the sheet.
        QCOMPARE(f.app.probe().actionSheetButtonTitles(), (QStringList{"Reply", "Reply All", "Forward", "Cancel"}));
        QVERIFY(f.app.probe().pressActionSheetButton(QStringLiteral("Cancel")));
        // Called directly, printMessage must still report with an alert rather than print.
        view->printMessage();
        QCOMPARE(f.app.probe().alert()->title(), QStringLiteral("Printing not supported"));
        QCOMPARE(f.app.probe().alert()->message(), QStringLiteral("Printing is not supported on this device"));
    }

    // Reply, Reply All and Forward go to the folder screen that opened the view.
    void optionsReachTheFolderScreen()
    {
        MessageViewFixture f;
        const Message_qPort message = f.receive(MessageViewFixture::fixture("mime/plain.eml"), "106");
        QStringList asked;
        MessageFolderCommands folder;
        // Each callback records the command and the message id; Reply and Reply All share one
        // callback and differ only in the all flag.
        folder.reply = [&](const Message_qPort &m, bool all) {
            asked << QStringLiteral("%1 %2").arg(all ? "all" : "reply").arg(m.id());
        };
        folder.forward = [&](const Message_qPort &m) { asked << QStringLiteral("forward %1").arg(m.id()); };
        f.open(message, folder);
        // Options is pressed again for each command because picking an entry closes the sheet.
        for (const char *title : {"Reply", "Reply All", "Forward"}) {
            QVERIFY(f.app.probe().pressButton(QStringLiteral("Options")));
            QVERIFY(f.app.probe().pressActionSheetButton(QString::fromLatin1(title)));
        }
        const QString id = QString::number(message.id());
        // QTRY polls, so commands that run after the press has returned are still collected; the
        // order must match the presses.
        QTRY_COMPARE_WITH_TIMEOUT(asked, (QStringList{"reply " + id, "all " + id, "forward " + id}), 30000);
    }

    // From a folder screen, Reply and Forward replace the view with the
    // compose screen, filled from the message.
    void repliesOpenTheComposeScreen_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("subject");
        QTest::newRow("reply") << "Reply" << "Re: Documents";
        QTest::newRow("reply all") << "Reply All" << "Re: Documents";
        QTest::newRow("forward") << "Forward" << "Fwd: Documents";
    }

    void repliesOpenTheComposeScreen()
    {
        QFETCH(QString, command);
        QFETCH(QString, subject);
        MessageViewFixture f;
        const Message_qPort message = f.receive(MessageViewFixture::fixture("mime/attachments.eml"), "111");
        // The screen on top before opening; after a reply the stack must hold only it and the
        // compose screen.
        ViewController *root = f.top();
        AppDelegate_iPhone &d = f.delegate();
        // The compose services are fetched through the lambda only when a command runs, and the
        // commands push onto the delegate's navigation controller.
        theMessageVC *view = f.open(message, composeCommands([&d] { return d.composeServices(); },
                                                             d.navigationController()));
        // QPointer turns null once the view is deleted, which the last check waits for.
        QPointer<theMessageVC> alive(view);
        QVERIFY(f.app.probe().pressButton(QStringLiteral("Options")));
        QVERIFY(f.app.probe().pressActionSheetButton(command));
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<composeMessageVC *>(f.top()), 30000);
        // Exactly two controllers: the message view was replaced by the compose screen, not left
        // beneath it.
        QCOMPARE(d.navigationController()->viewControllers(), (QList<ViewController *>{root, f.top()}));
        QVERIFY(qobject_cast<composeMessageVC *>(f.top())->findChild<TextField *>());
        bool subjectShown = false;
        // Any text field holding the expected subject counts, whatever its position on the screen.
        for (const TextField *field : f.top()->findChildren<TextField *>())
            subjectShown = subjectShown || field->text() == subject;
        QVERIFY(subjectShown);
        // The replaced view must be destroyed, not merely hidden.
        QTRY_VERIFY_WITH_TIMEOUT(!alive, 30000);
    }

    // Moving: the message joins the other folder, the list is refreshed and
    // the view leaves; to its own folder nothing changes but the view leaves.
    void moving_data()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("refreshes");
        // Moving to another folder refreshes the list once; moving to the folder the message is
        // already in refreshes nothing.
        QTest::newRow("to the Trash") << int(Mailbox::Trash) << 1;
        QTest::newRow("to its own folder") << int(Mailbox::Inbox) << 0;
    }

    void moving()
    {
        QFETCH(int, target);
        QFETCH(int, refreshes);
        MessageViewFixture f;
        const Message_qPort message = f.receive(MessageViewFixture::fixture("mime/plain.eml"), "107");
        int refreshed = 0;
        MessageFolderCommands folder;
        folder.updateTable = [&] { ++refreshed; };
        theMessageVC *view = f.open(message, folder);
        // Status read before moving so the move can be shown to leave it alone.
        const int status = message.status();
        QPointer<theMessageVC> alive(view);
        // The Trash row goes through the Trash button; the other row calls the move directly.
        if (target == Mailbox::Trash)
            QVERIFY(f.app.probe().pressButton(QStringLiteral("Trash")));
        else
            view->moveMessageToFolder(f.delegate().fetchMailboxAtIndex(target));
        QCOMPARE(message.mailbox().index(), target);
        // Moving must not alter the read status.
        QCOMPARE(message.status(), status);
        QCOMPARE(refreshed, refreshes);
        // The folder surviving a rollback shows the move was saved.
        QVERIFY(f.context().rollback());
        QCOMPARE(message.mailbox().index(), target);
        // In both rows the view leaves the stack and, below, is destroyed.
        QVERIFY(f.top() != view);
        QTRY_VERIFY_WITH_TIMEOUT(!alive, 30000);
    }

    void moveThroughTheChooserClosesBoth()
    {
        MessageViewFixture f;
        const Message_qPort message = f.receive(MessageViewFixture::fixture("mime/plain.eml"), "108");
        ViewController *root = f.top();
        // The hook pushes a plain ViewController as the chooser and moves to the Trash at once, as
        // a chooser would on a pick.
        f.chooseFolder = [&](theMessageVC &view) {
            auto *chooser = new ViewController;
            f.delegate().navigationController()->pushViewController(chooser, false);
            view.moveMessageToFolder(f.delegate().fetchMailboxAtIndex(Mailbox::Trash));
        };
        f.open(message);
        QVERIFY(f.app.probe().pressButton(QStringLiteral("Move")));
        // Both the chooser and the message view are gone, so the stack is back at the screen that
        // opened the view.
        QCOMPARE(f.top(), root);
        QCOMPARE(message.mailbox().index(), int(Mailbox::Trash));
    }

    void hideAndShowTheHeader()
    {
        MessageViewFixture f;
        theMessageVC *view = f.open(f.receive(MessageViewFixture::fixture("mime/plain.eml"), "109"));
        // The button's title follows the header's state: Hide while it shows, Show while it is
        // hidden.
        QVERIFY(view->headerView()->isVisible());
        QVERIFY(f.app.probe().pressButton(QStringLiteral("Hide")));
        QVERIFY(!view->headerView()->isVisible());
        QVERIFY(f.app.probe().pressButton(QStringLiteral("Show")));
        QVERIFY(view->headerView()->isVisible());
    }

    // Whatever a received message holds, the view shows a header of sane
    // length and a page of bounded size, and says what it left out. Markup
    // nested too deep reads as its text, all of it.
    void hostileMessagesShowBoundedAndSaySo_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("subjectCut");
        QTest::addColumn<bool>("bodyCut");
        QTest::addColumn<QString>("shown");
        // 100,000 nested divs: nothing is cut, the first paragraph leads and the deepest text
        // still appears.
        QTest::newRow("page nesting 100,000 elements")
            << "Deep" << QStringLiteral("<p>first words</p>") + QStringLiteral("<div>").repeated(100000)
                             + QStringLiteral("deep text") + QStringLiteral("</div>").repeated(100000)
            << false << false << "first words";
        // "Subject words " is 14 characters; 10 * 1024 * 1024 / 14 = 748,982 copies give
        // 10,485,748 characters, so the subject must be cut in the header.
        QTest::newRow("10 MB subject") << QStringLiteral("Subject words ").repeated(10 * 1024 * 1024 / 14)
                                      << "A short body." << true << false << "A short body.";
        // "Many words in one paragraph. " is 29 characters; 105,000 copies make 3,045,000, more
        // than the 2,100,000 allowed, so the body must be cut.
        QTest::newRow("three million characters of text")
            << "Long" << QStringLiteral("<p>%1</p>").arg(QStringLiteral("Many words in one paragraph. ").repeated(105000))
            << false << true << "Many words";
    }

    void hostileMessagesShowBoundedAndSaySo()
    {
        QFETCH(QString, subject);
        QFETCH(QString, body);
        QFETCH(bool, subjectCut);
        QFETCH(bool, bodyCut);
        QFETCH(QString, shown);
        MessageViewFixture f;
        // Inserted straight into the store with a field map, so the sizes reach the view without
        // any mail parsing limits in between.
        const Message_qPort message = f.context().insert<Message_qPort>(
            {{"mailbox_id", f.delegate().fetchMailboxAtIndex(Mailbox::Inbox).id()},
             {"status", 1},
             {"subject_line", subject},
             {"message_body_html", QStringLiteral("<html><head></head><body>") + body + QStringLiteral("</body></html>")}});
        QVERIFY(f.context().save());
        theMessageVC *view = f.open(message);
        QVERIFY(view);
        QSignalSpy loaded(view->bodyView(), &WebView::pageLoaded);
        // A two-minute wait, since building these pages takes far longer than an ordinary mail.
        QVERIFY(loaded.wait(120000));

        const QString header = view->headerView()->toPlainText();
        // Whatever the subject's length, the header text stays under 2,000 characters and carries
        // the notice only when it was cut.
        QVERIFY(header.size() < 2000);
        QCOMPARE(header.contains(QLatin1String("the rest of this field is left out")), subjectCut);
        // The screen title, which can also carry the subject, stays under 300 characters.
        QVERIFY(view->title().size() < 300);

        const QString page = view->bodyView()->toPlainText();
        // The page's text is capped at 2,100,000 characters; on failure its actual size is
        // printed.
        QVERIFY2(page.size() <= 2100000, qPrintable(QString::number(page.size())));
        // The notice closes the page exactly when the body was cut.
        QCOMPARE(page.endsWith(QLatin1String("The rest of this message is left out.")), bodyCut);
        QVERIFY(page.startsWith(shown));
        if (body.contains(QLatin1String("deep text")))
            QVERIFY(page.contains(QLatin1String("deep text")));
        // Nothing the store keeps is changed by showing less.
        QCOMPARE(message.subjectLine().size(), subject.size());
        QVERIFY(message.messageBodyHTML().contains(body));
    }

    // A long plain-text message, received as a session delivers it, reads
    // to its end with every line as it was sent, whichever line ends its
    // body decodes to.
    void longPlainTextReadsToItsEnd_data()
    {
        // 7bit with CR LF line ends, and base64 whose decoded text uses LF alone.
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<QByteArray>("lineEnd");
        QTest::newRow("7bit, CR LF") << QByteArray("7bit") << QByteArray("\r\n");
        QTest::newRow("base64, LF") << QByteArray("base64") << QByteArray("\n");
    }

    void longPlainTextReadsToItsEnd()
    {
        QFETCH(QByteArray, encoding);
        QFETCH(QByteArray, lineEnd);
        QStringList sent;
        QByteArray text;
        // 3,400 lines, every hundredth empty, so 3,366 carry text of about 86 characters each and
        // the last line sent is empty.
        for (int n = 1; n <= 3400; ++n) {
            const QString line =
                n % 100 == 0 ? QString()
                             : QStringLiteral("Line %1: tide at the harbour mouth, high water 06:12, low water 12:30, height "
                                              "3.4 m.")
                                   .arg(n);
            sent << line;
            // Lines are joined with the row's line end, so the decoded body ends lines the way the
            // row names.
            text += line.toUtf8() + lineEnd;
        }
        QByteArray body = text;
        if (encoding == "base64") {
            body.clear();
            // Base64 output is wrapped at 76 characters per line with CR LF, as MIME requires.
            const QByteArray encoded = text.toBase64();
            for (qsizetype at = 0; at < encoded.size(); at += 76)
                body += encoded.mid(at, 76) + "\r\n";
        }
        const QByteArray mail = "From: Harbour Office <office@harbour.example.net>\r\n"
                                "To: jane@quillon.example.net\r\nSubject: Tide tables\r\n"
                                "Date: Mon, 4 Mar 2024 06:00:00 +0000\r\nMIME-Version: 1.0\r\n"
                                "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: "
                                + encoding + "\r\n\r\n" + body;
        // Guards the size: the mail must exceed 280,000 bytes to count as long.
        QVERIFY(mail.size() > 280000);
        MessageViewFixture f;
        const Message_qPort message = f.receive(mail, "301");
        QVERIFY(message.isValid());
        theMessageVC *view = f.open(message);
        QVERIFY(view);
        QSignalSpy loaded(view->bodyView(), &WebView::pageLoaded);
        QVERIFY(loaded.wait(120000));

        // The displayed text is split on newlines to compare line by line with what was sent.
        QStringList shown = view->bodyView()->toPlainText().split(u'\n');
        // Trailing empty lines are trimmed from both lists, since the last sent line is empty and
        // the view may add or drop blank lines at the end.
        while (!shown.isEmpty() && shown.last().isEmpty())
            shown.removeLast();
        while (!sent.isEmpty() && sent.last().isEmpty())
            sent.removeLast();
        // Sizes are compared first so a missing or extra line reports counts before the long list
        // diff.
        QCOMPARE(shown.size(), sent.size());
        QCOMPARE(shown, sent);
    }

    void tabletScreens()
    {
        // Same flow as the phone tests, on the tablet layout.
        MessageViewFixture f(Idiom::Tablet);
        const Message_qPort message = f.receive(MessageViewFixture::fixture("mime/attachments.eml"), "110");
        theMessageVC *view = f.open(message);
        QTRY_VERIFY_WITH_TIMEOUT(!linkTo(view->bodyView(), QStringLiteral("notes.txt")).isEmpty(), 30000);
        // Screenshots::save reports success here, and its result is checked.
        QVERIFY(Screenshots::save(f.delegate().window(), QStringLiteral("message-view"), Idiom::Tablet));
        view->bodyView()->activateLink(linkTo(view->bodyView(), QStringLiteral("notes.txt")));
        auto *viewer = qobject_cast<webviewForAttachment *>(f.top());
        QVERIFY(viewer);
        // Any text in the viewer shows the attachment has loaded before the second screenshot.
        QTRY_VERIFY_WITH_TIMEOUT(!viewer->webView()->toPlainText().isEmpty(), 30000);
        QVERIFY(Screenshots::save(f.delegate().window(), QStringLiteral("attachment-viewer"), Idiom::Tablet));
    }
};

// QTEST_MAIN supplies main, creates the application object and runs every slot; the moc include is
// needed because Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(MessageViewScreenTest)
#include "tst_messageview.moc"
