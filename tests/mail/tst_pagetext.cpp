/*
 * Checks that HtmlText::toPlainText turns message pages into the same text that richTextEngineText
 * reads from them. One data set comes from every .eml fixture in the import and mime folders,
 * parsed as received mail, including the pages of messages attached inside them. The other is
 * built from MessagePage pieces: plain text, attachment links, inline images, attached-message
 * links and received HTML. Both test functions run the same comparison on each page row.
 */
#include "mail/MessagePage.h"
#include "mail/emlConverter.h"
#include "formats/HtmlText.h"
#include "formats/MimeLibrary.h"
#include "support/RichTextReading.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The plain text stored beside a message page (and searched) reads as the
// rich-text engine reads the page: every page the test messages make, and
// the elements the page is made of.
class PageTextTest : public QObject
{
    Q_OBJECT

    MimeLibrary m_mime;

    // Recursive, so nested attached messages get rows too. The row names grow with the depth, for
    // example "mime/a.eml attached 1 attached 2".
    static void addPageRows(const QString &name, const ReceivedMessage &message)
    {
        QTest::newRow(qPrintable(name)) << message.page;
        for (size_t i = 0; i < message.attached.size(); ++i)
            addPageRows(name + QStringLiteral(" attached ") + QString::number(i + 1), message.attached[i]);
    }

private Q_SLOTS:
    void receivedPages_data()
    {
        QTest::addColumn<QString>("page");
        // emlConverter::parseFile is given the fixture's path and this temporary folder. The pages
        // are copied into the rows as strings, so the folder may be deleted when the data function
        // returns.
        QTemporaryDir applicationSupport;
        QVERIFY(applicationSupport.isValid());
        int pages = 0;
        for (const QString folder : {QStringLiteral("import"), QStringLiteral("mime")}) {
            const QDir fixtures(QStringLiteral(QUILLON_TEST_DATA_DIR "/") + folder);
            for (const QString &file : fixtures.entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name)) {
                const QString copy = applicationSupport.filePath(file);
                // QFile::copy will not overwrite an existing file, so any earlier copy is removed
                // first.
                QFile::remove(copy);
                QVERIFY(QFile::copy(fixtures.filePath(file), copy));
                const ReceivedMail mail = emlConverter::parseFile(copy, {applicationSupport.path()});
                // A file that parses to no message gives no row and does not count as a page.
                if (!mail.message)
                    continue; // big-mail notices and files that are no message
                addPageRows(folder + u'/' + file, *mail.message);
                ++pages;
            }
        }
        // Counts only top-level messages. The threshold fails the test if the data folder is
        // missing or nothing parsed, which would otherwise pass with no rows.
        QVERIFY(pages > 10);
    }

    void receivedPages()
    {
        QFETCH(QString, page);
        // Only the HtmlText side is trimmed, so leading and trailing blank lines do not count,
        // while text inside the page must match exactly.
        QCOMPARE(HtmlText::toPlainText(page).trimmed(), richTextEngineText(page));
    }

    void pageElements_data()
    {
        QTest::addColumn<QString>("page");
        const QString folder = QStringLiteral("5A1E-folder");
        // Plain text is added first, and only when given, so a row can be made of elements alone.
        const auto pageOf = [](const QStringList &elements, const QString &text = {}) {
            MessagePage page;
            if (!text.isEmpty())
                page.addPlainText(text);
            for (const QString &element : elements)
                page.addElement(element);
            return page.html();
        };
        QTest::newRow("plain text")
            << pageOf({}, QStringLiteral("Noon position 12N 45W <all well> & caf\u00e9 open.\r\n\r\n  indented\r\nlast \U0001F600"));
        QTest::newRow("attachment links")
            << pageOf({MessagePage::attachmentLink(folder, QStringLiteral("crew list.pdf"), QStringLiteral("application/pdf"),
                                                   QStringLiteral("crew list.pdf (12 KB)")),
                       MessagePage::attachmentLink(folder, QStringLiteral("b.txt"), QString(), QStringLiteral("b.txt"))},
                      QStringLiteral("See the files.\r\n"));
        QTest::newRow("inline images")
            << pageOf({MessagePage::inlineImage(folder, QStringLiteral("photo.jpg")),
                       MessagePage::inlineImage(folder, QStringLiteral("chart <1>.png"))},
                      QStringLiteral("Photos:\r\n"));
        QTest::newRow("attached message")
            << pageOf({MessagePage::attachedMessageLink(QStringLiteral("Re: fuel & water")),
                       MessagePage::attachmentLink(folder, QStringLiteral("x.bin"), QString(), QStringLiteral("x.bin"))});
        MessagePage received;
        // Received HTML with a style block, a table, a list and a line break, followed by an
        // attachment link added after it.
        received.addReceivedHTML(QStringLiteral("<html><head><style>p{color:navy}</style></head><body>"
                                                "<p>Harbour news</p><table><tr><td>fuel</td><td>07:00</td></tr></table>"
                                                "<ul><li>water</li></ul>Bye<br>Ana</body></html>"),
                                 folder);
        received.addElement(MessagePage::attachmentLink(folder, QStringLiteral("map.png"), QStringLiteral("image/png"),
                                                        QStringLiteral("map.png")));
        QTest::newRow("received HTML with an attachment") << received.html();
    }

    void pageElements()
    {
        QFETCH(QString, page);
        // Runs the same comparison as receivedPages, on the pages built above.
        QCOMPARE(HtmlText::toPlainText(page).trimmed(), richTextEngineText(page));
    }
};

QTEST_MAIN(PageTextTest)
#include "tst_pagetext.moc"
