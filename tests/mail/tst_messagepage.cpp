/*
 * Tests MessagePage, which assembles a message page as HTML text, and BigMailSummary's parsing of
 * a semicolon-separated summary line. Page tests build content with addPlainText, addReceivedHTML,
 * addElement or addUnpackedPage and compare the whole result with page(), which wraps an expected
 * head and body in the fixed skeleton, so the skeleton's exact characters, CR LF endings included,
 * are part of every comparison. Other slots test the static helpers on their own: the attachment
 * and attached-message links and their parsers, the parts prefix, and localFile's mapping of a
 * page reference onto a path under a root directory.
 */
#include "mail/BigMailSummary.h"
#include "mail/MessagePage.h"

#include <QTest>
#include <QTimeZone>

// The message page as text: the skeleton, what plain text and HTML add, the
// elements it links with, and the received links it refuses (the cleaner's
// own cases are in tests/formats/tst_htmlcleaner.cpp).
class MessagePageTest : public QObject
{
    Q_OBJECT

    static const QString &skeletonHead()
    {
        // Built once on first call and returned by reference to every page() call.
        static const QString head = QStringLiteral(
            "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n<html>\r\n<head>\r\n"
            "<meta http-equiv=\"content-type\" content=\"text/html; charset=ISO-8859-1\">\r\n");
        return head;
    }

    static QString page(const QString &head, const QString &body)
    {
        // Head fragments sit between the skeleton and "</head>"; the body sits directly between
        // "<body>" and "</body></html>" with no line break, so expected bodies never end in one.
        return skeletonHead() + head + QStringLiteral("</head>\r\n<body>") + body + QStringLiteral("</body></html>");
    }

private Q_SLOTS:
    void emptyPageIsTheSkeleton()
    {
        // A builder given nothing yields the bare skeleton with an empty head and body.
        QCOMPARE(MessagePage().html(), page(QString(), QString()));
    }

    // Plain text keeps its lines, whichever line ends its writer used (a
    // body sent as base64 or quoted-printable decodes to its own).
    void plainTextIsEscapedAndBrokenAtEveryLineEnd_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("body");
        // Shows both escaping forms: é becomes a named entity and the emoji U+1F600 becomes the
        // decimal reference 128512, since 0x1F600 is 128512; double quotes become &quot;.
        QTest::newRow("CR LF") << QStringLiteral("a < b & caf\u00e9\r\nline two \U0001F600 \"q\"")
                               << QStringLiteral("a &lt; b &amp; caf&eacute;<br>line two &#128512; &quot;q&quot;");
        // Every LF becomes a break, trailing and consecutive ones included: four line ends give
        // four "<br>".
        QTest::newRow("LF") << QStringLiteral("one\ntwo\n\nfour\n") << QStringLiteral("one<br>two<br><br>four<br>");
        QTest::newRow("CR") << QStringLiteral("one\rtwo") << QStringLiteral("one<br>two");
        // In "three\r\r\nfive" a lone CR and then a CR LF give two breaks, so CR LF counts as one
        // line end, not two.
        QTest::newRow("mixed") << QStringLiteral("one\r\ntwo\nthree\r\r\nfive")
                               << QStringLiteral("one<br>two<br>three<br><br>five");
    }

    void plainTextIsEscapedAndBrokenAtEveryLineEnd()
    {
        QFETCH(QString, text);
        QFETCH(QString, body);
        MessagePage builder;
        builder.addPlainText(text);
        QCOMPARE(builder.html(), page(QString(), body));
    }

    // Received HTML as the HTML parser reads it: its style sheets (and
    // nothing else of its head) go into the head, the content of its body
    // into the body, less the line break before "</body>".
    void receivedHtml_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("body");
        // The link and script elements of the head are dropped, the body's attributes go with its
        // tag, and the CR LF before "</body>" is removed.
        QTest::newRow("head elements and body")
            << "<html><head><link rel=a href=b/><style>p{}</style><script>x()</script></head>"
               "<body class=c><p>Hi</p>\r\n</body></html>"
            << "<style>p{}</style>" << "<p>Hi</p>";
        // Style tags are matched in any letter case, written back in lower case, and collected
        // even outside a head element.
        QTest::newRow("later tags in any case")
            << "<style>a{}</style><STYLE>b{}</Style><body>x.\n</body>" << "<style>a{}</style><style>b{}</style>" << "x.";
        QTest::newRow("content right before the closing tag")
            << "<body><div><p>x</p></div></body>" << "" << "<div><p>x</p></div>";
        QTest::newRow("no body tag") << "<p>bare</p>" << "" << "<p>bare</p>";
        QTest::newRow("empty body") << "<html><body></body></html>" << "" << "";
        // A body tag with nothing after it leaves the content before it as the body.
        QTest::newRow("body tag last") << "<p>x</p><body>" << "" << "<p>x</p>";
        // A closing tag before any opening tag is ignored, and the text after the opening tag runs
        // to the end.
        QTest::newRow("closing tag first") << "</body><body>text" << "" << "text";
        // An opening tag that never ends with ">" is dropped along with whatever follows it.
        QTest::newRow("body tag never closed") << "<p>before</p><body class=\"x\"" << "" << "<p>before</p>";
        QTest::newRow("no closing body") << "<body>text to the end.\r\n" << "" << "text to the end.";
        // A ">" inside a quoted attribute does not end the tag, so the attribute and the link in
        // it are dropped; the "\n" after "</body>" stays outside the body.
        QTest::newRow("\">\" inside the body tag")
            << "<body title=\"><a href=fake://x:y>click</a>\">hi\n</body>\n</html>\n" << "" << "hi";
        // Line ends inside the body become LF; only the final one before "</body>" is removed.
        QTest::newRow("line breaks inside stay") << "<body>a\r\n<b>b</b>\r\n c\r\n</body>" << "" << "a\n<b>b</b>\n c";
    }

    void receivedHtml()
    {
        QFETCH(QString, source);
        QFETCH(QString, head);
        QFETCH(QString, body);
        MessagePage builder;
        builder.addReceivedHTML(source);
        QCOMPARE(builder.html(), page(head, body));
    }

    void contentKeepsItsOrder()
    {
        MessagePage builder;
        builder.addPlainText(QStringLiteral("one"));
        builder.addReceivedHTML(QStringLiteral("<style>s</style><body><b>two</b>\n</body>"));
        builder.addElement(QStringLiteral("<i>three</i>"));
        // Parts land in call order; the received style goes to the head while its body content
        // stays between the other two.
        QCOMPARE(builder.html(), page(QStringLiteral("<style>s</style>"), QStringLiteral("one<b>two</b><i>three</i>")));
    }

    void finishing_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("finished");
        QTest::newRow("http in any case") << "http://a HTTP://b Http://c https://d" << "xxxx://a xxxx://b xxxx://c https://d";
        // A "</div" not followed by ">" gets one added; one already closed, in any case, is left
        // alone.
        QTest::newRow("unclosed div") << "<div>a</div <div>b</div>" << "<div>a</div> <div>b</div>";
        QTest::newRow("closed div kept") << "<div>a</DIV>" << "<div>a</DIV>";
        QTest::newRow("several") << "</div</div</div>" << "</div></div></div>";
    }

    void finishing()
    {
        QFETCH(QString, body);
        QFETCH(QString, finished);
        MessagePage builder;
        // Added through addElement, so this finishing applies to content the page itself adds too.
        builder.addElement(body);
        QCOMPARE(builder.html(), page(QString(), finished));
    }

    void receivedHtmlLosesItsLinksHome()
    {
        MessagePage builder;
        builder.addReceivedHTML(QStringLiteral("<body><a href=\"fake://x:y\">p</a></body>"));
        QCOMPARE(builder.html(), page(QString(), QStringLiteral("<a>p</a>")));
    }

    void receivedHtmlKeepsOnlyItsOwnFolder()
    {
        MessagePage builder;
        // Only the reference into the given folder id1 survives; one into id2, and one that
        // reaches id2 by climbing out of id1 with "..", are removed with their whole img element.
        builder.addReceivedHTML(QStringLiteral("<img src=\"../Library/Application Support/id1/chart.png\">"
                                               "<img src=\"../Library/Application Support/id2/chart.png\">"
                                               "<img src=\"../Library/Application Support/id1/../id2/chart.png\">"),
                                QStringLiteral("id1"));
        QCOMPARE(builder.html(),
                 page(QString(), QStringLiteral("<img src=\"../Library/Application Support/id1/chart.png\">")));
    }

    // The related parts' references get the folder's path once the page is
    // cleaned, unquoted ones too, and nothing else leads into the folder.
    void unpackedPageReachesItsParts()
    {
        MessagePage builder;
        // Besides the image reference, the plain word "parts" in the text also gets the folder
        // prefix, as withPartsPrefixed does; the references that climb out of the folder or name
        // another folder are removed.
        builder.addUnpackedPage(QStringLiteral("<p>The parts list:<img src=parts/logo.png alt=\"\">"
                                               "<img src=\"parts/../../qPort.sqlite\">"
                                               "<img src=\"../Library/Application Support/id2/x.png\"></p>"),
                                QStringLiteral("id1"));
        QCOMPARE(builder.html(),
                 page(QString(), QStringLiteral("<p>The ../Library/Application Support/id1/parts list:"
                                                "<img src=\"../Library/Application Support/id1/parts/logo.png\" alt=\"\">"
                                                "</p>")));
    }

    void attachmentLinkCarriesAnyNameIntact_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("type");
        QTest::newRow("ordinary") << "crew_list.pdf" << "application/pdf";
        QTest::newRow("quotes, colon, markup") << "a'b\":c<i>.txt" << "application/x'onmouseover";
        QTest::newRow("non-ASCII and percent") << "r\u00e9sum\u00e9 100%.doc" << "text/plain";
    }

    void attachmentLinkCarriesAnyNameIntact()
    {
        QFETCH(QString, file);
        QFETCH(QString, type);
        // The name is passed both as the file and as the last argument, so both the href and the
        // visible text must carry it intact.
        const QString element = MessagePage::attachmentLink(QStringLiteral("4711-abc"), file, type, file);
        const QString prefix = QStringLiteral("<div class='attachment' onclick='window.location = \"");
        QVERIFY(element.startsWith(prefix));
        // The href ends at the first double quote after the prefix, so any quote in the name or
        // type must have been encoded.
        const qsizetype end = element.indexOf(u'"', prefix.size());
        const QString href = element.mid(prefix.size(), end - prefix.size());
        // Drops the fixed scheme and folder prefix, leaving the folder id, file name and type
        // fields.
        const QString fields = href.mid(QStringLiteral("fake://../Library/Application Support/").size());
        for (const QChar c : {u' ', u'\'', u'"', u'<', u'>'})
            QVERIFY2(!fields.contains(c), qPrintable(href));
        // Exactly two colons remain as the field separators, so colons in the name, like the one
        // in "a'b\":c", must be encoded.
        QCOMPARE(fields.count(u':'), 2);
        QVERIFY(element.mid(end).startsWith(QLatin1String("\"'><div class='fileLink'>")));
        QVERIFY(element.endsWith(QLatin1String("</div></div><br><br>\r\n")));
        QVERIFY(!element.contains(QLatin1String("<i>")));

        // Parsing the href must give back the original folder path, name and type unchanged.
        const auto link = MessagePage::parseAttachmentLink(href);
        QVERIFY(link);
        QCOMPARE(link->folderPath, QStringLiteral("../Library/Application Support/4711-abc"));
        QCOMPARE(link->fileName, file);
        QCOMPARE(link->contentType, type);
    }

    void ordinaryElementsAreByteForByte()
    {
        // Fixes the exact text of each element: the attachment link ends in two breaks and a CR
        // LF, the inline image's src uses single quotes, and the message link ends in one break
        // with no line end.
        QCOMPARE(MessagePage::attachmentLink("id1", "a.pdf", "application/pdf", "a.pdf"),
                 QStringLiteral("<div class='attachment' onclick='window.location = \"fake://../Library/Application "
                                "Support/id1:a.pdf:application/pdf\"'><div class='fileLink'>a.pdf</div></div><br><br>\r\n"));
        QCOMPARE(MessagePage::inlineImage("id1", "logo.png"),
                 QStringLiteral("<div><img src='../Library/Application Support/id1/logo.png'>logo.png</img></div>\r\n"));
        QCOMPARE(MessagePage::attachedMessageLink("Documents"),
                 QStringLiteral("<div class='attachment' onclick='window.location = \"message://Documents\"'><div "
                                "class='fileLink'>Documents</div></div><br>"));
    }

    void attachedMessageLinkCarriesAnySubject()
    {
        // The subject holds both quote kinds, a script element, a colon and non-ASCII letters.
        const QString subject = QStringLiteral("\"'><script>alert(1)</script>: Gr\u00fc\u00dfe");
        const QString element = MessagePage::attachedMessageLink(subject);
        QVERIFY(!element.contains(QLatin1String("<script>")));
        const QString prefix = QStringLiteral("<div class='attachment' onclick='window.location = \"");
        const qsizetype end = element.indexOf(u'"', prefix.size());
        // The href between the quotes parses back to the exact subject.
        QCOMPARE(MessagePage::parseAttachedMessageLink(element.mid(prefix.size(), end - prefix.size())), subject);
        // The visible text carries the subject escaped, using named entities for the German
        // letters.
        QVERIFY(element.contains(QLatin1String("&lt;script&gt;alert(1)&lt;/script&gt;: Gr&uuml;&szlig;e")));
    }

    void linksOfOtherKindsAreNotParsed()
    {
        QVERIFY(!MessagePage::parseAttachmentLink(QStringLiteral("fake://nocolon")));
        QVERIFY(!MessagePage::parseAttachmentLink(QStringLiteral("xxxx://a:b:c")));
        QVERIFY(!MessagePage::parseAttachedMessageLink(QStringLiteral("fake://a:b")));
        // Two fields are enough: the content type is then empty.
        const auto twoPieces = MessagePage::parseAttachmentLink(QStringLiteral("fake://dir:file.txt"));
        QVERIFY(twoPieces);
        QVERIFY(twoPieces->contentType.isEmpty());
    }

    void partsArePrefixed()
    {
        const QString page = QStringLiteral("Parts: <img src=\"parts/a.png\"> spare PARTS, parts.");
        // In these cases every "parts" with a character on both sides is prefixed whatever its
        // case, while the "Parts" at the very start or end of the text is left alone.
        QCOMPARE(MessagePage::withPartsPrefixed(page, QStringLiteral("id1")),
                 QStringLiteral("Parts: <img src=\"../Library/Application Support/id1/parts/a.png\"> spare "
                                "../Library/Application Support/id1/PARTS, ../Library/Application Support/id1/parts."));
        QCOMPARE(MessagePage::withPartsPrefixed(QStringLiteral("no such word, Parts"), QStringLiteral("id1")),
                 QStringLiteral("no such word, Parts"));
    }

    void localFiles_data()
    {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("path");
        // References under the shown prefix map onto the root with their folder and file kept; one
        // climbing out with "..", one with an empty segment, one with another prefix and an
        // absolute path all give an empty path.
        QTest::newRow("attachment") << "../Library/Application Support/id1/a.pdf" << "/data/AS/id1/a.pdf";
        QTest::newRow("related item") << "../Library/Application Support/id1/parts/a.png" << "/data/AS/id1/parts/a.png";
        QTest::newRow("climbing out") << "../Library/Application Support/id1/../../x" << "";
        QTest::newRow("empty segment") << "../Library/Application Support//etc/passwd" << "";
        QTest::newRow("other prefix") << "../Library/Preferences/defaults.plist" << "";
        QTest::newRow("absolute") << "/etc/passwd" << "";
    }

    void localFiles()
    {
        QFETCH(QString, reference);
        QFETCH(QString, path);
        QCOMPARE(MessagePage::localFile(reference, QStringLiteral("/data/AS")), path);
    }

    void bigMailSummaries_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("senderName");
        QTest::addColumn<QString>("senderAddress");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QString>("subject");
        // 10:00 at a fixed offset of 3600 seconds, that is +01:00, as written in the summaries
        // below.
        const QDateTime noon(QDate(2014, 3, 12), QTime(10, 0), QTimeZone(3600));
        // Fields in order: id, a field not checked here, sender, size, date, subject; a sender of
        // the form "Name <address>" splits into name and address.
        QTest::newRow("full") << "9001;jane@example.org;Survey Office <survey@example.com>;2500000;12 Mar 2014 10:00:00 +0100;Photos"
                              << "9001" << "Survey Office" << "survey@example.com" << qint64(2500000) << noon << "Photos";
        // A bare address serves as both name and address, "1.5e3" is read as 1500, and text after
        // a further semicolon is dropped from the subject.
        QTest::newRow("bare sender, split subject")
            << "7002;r;plain@example.com;1.5e3;12 Mar 2014 10:00:00 +0100;Photos; part two"
            << "7002" << "plain@example.com" << "plain@example.com" << qint64(1500) << noon << "Photos";
        // A sender with two bracketed parts gives "A" for both name and address; a size that is
        // not a number gives 0 and an unreadable date an invalid QDateTime.
        QTest::newRow("odd sender, no number, no date")
            << "7003;r;A <b> <c>;big;yesterday;S" << "7003" << "A" << "A" << qint64(0) << QDateTime() << "S";
        // A negative size is read as 0.
        QTest::newRow("negative size") << "7004;r;s@example.com;-12;yesterday;S" << "7004" << "s@example.com"
                                       << "s@example.com" << qint64(0) << QDateTime() << "S";
    }

    void bigMailSummaries()
    {
        QFETCH(QString, value);
        const auto summary = BigMailSummary::parse(value);
        QVERIFY(summary);
        // QTEST compares with the named column of the current data row.
        QTEST(summary->messageId, "id");
        QTEST(summary->senderName, "senderName");
        QTEST(summary->senderAddress, "senderAddress");
        QTEST(summary->size, "size");
        QTEST(summary->date, "date");
        QTEST(summary->subject, "subject");
    }

    void bigMailDatesDoNotDependOnTheLanguage()
    {
        const QLocale before;
        // Month names must still be read as in the summary while German is the default; the
        // default is restored before any check so a failure cannot leave it set for later slots.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const auto summary = BigMailSummary::parse(QStringLiteral("1;r;s;1;11 Mar 2014 09:00:00 -0300;x"));
        QLocale::setDefault(before);
        QVERIFY(summary);
        // 09:00 at -03:00 is 12:00 in UTC.
        QCOMPARE(summary->date.toUTC(), QDateTime(QDate(2014, 3, 11), QTime(12, 0), Qt::UTC));
    }

    void shortSummariesAreRefused()
    {
        // Four fields are too few, and an empty string is refused as well.
        QVERIFY(!BigMailSummary::parse(QStringLiteral("9003;jane@example.org;Agent <agent@example.com>;1200")));
        QVERIFY(!BigMailSummary::parse(QString()));
    }
};

QTEST_MAIN(MessagePageTest)
#include "tst_messagepage.moc"
