#include "mail/BigMailSummary.h"
#include "mail/MessagePage.h"

#include <QTest>
#include <QTimeZone>

// The message page as text: the skeleton, what plain text and HTML add, the
// elements it links with, and the received links it refuses.
class MessagePageTest : public QObject
{
    Q_OBJECT

    static const QString &skeletonHead()
    {
        static const QString head = QStringLiteral(
            "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n<html>\r\n<head>\r\n"
            "<meta http-equiv=\"content-type\" content=\"text/html; charset=ISO-8859-1\">\r\n");
        return head;
    }

    static QString page(const QString &head, const QString &body)
    {
        return skeletonHead() + head + QStringLiteral("</head>\r\n<body>") + body + QStringLiteral("</body></html>");
    }

private Q_SLOTS:
    void emptyPageIsTheSkeleton()
    {
        QCOMPARE(MessagePage().html(), page(QString(), QString()));
    }

    void plainTextIsEscapedAndBrokenAtCrLf()
    {
        MessagePage builder;
        builder.addPlainText(QStringLiteral("a < b & caf\u00e9\r\nline two\nsame line \U0001F600 \"q\""));
        QCOMPARE(builder.html(),
                 page(QString(), QStringLiteral("a &lt; b &amp; caf&eacute;<br>line two\nsame line &#128512; &quot;q&quot;")));
    }

    void html_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("body");
        QTest::newRow("head elements and body")
            << "<html><head><link rel=a href=b/><style>p{}</style><script>x()</script></head>"
               "<body class=c><p>Hi</p>\r\n</body></html>"
            << "<link rel=a href=b/><style>p{}</style><script>x()</script>"
            << "<p>Hi</p>\r";
        QTest::newRow("later tags in any case")
            << "<style>a{}</style><STYLE>b{}</Style><body>x.\n</body>" << "<style>a{}</style><STYLE>b{}</Style>" << "x.";
        QTest::newRow("content right before the closing tag")
            << "<body><div><p>x</p></div></body>" << "" << "<div><p>x</p></div>";
        QTest::newRow("no body tag") << "<p>bare</p>" << "" << "<p>bare</p>";
        QTest::newRow("empty body") << "<html><body></body></html>" << "" << "";
        QTest::newRow("body tag last") << "<p>x</p><body>" << "" << "";
        QTest::newRow("closing tag first") << "</body><body>text" << "" << "";
        QTest::newRow("body tag never closed") << "<p>before</p><body class=\"x\"" << ""
                                               << "<p>before</p><body class=\"x\"";
        QTest::newRow("no closing body") << "<body>text to the end.\r\n" << "" << "text to the end.\r";
    }

    void html()
    {
        QFETCH(QString, source);
        QFETCH(QString, head);
        QFETCH(QString, body);
        MessagePage builder;
        builder.addHTML(source);
        QCOMPARE(builder.html(), page(head, body));
    }

    void contentKeepsItsOrder()
    {
        MessagePage builder;
        builder.addPlainText(QStringLiteral("one"));
        builder.addHTML(QStringLiteral("<style>s</style><body><b>two</b>\n</body>"));
        builder.addElement(QStringLiteral("<i>three</i>"));
        QCOMPARE(builder.html(), page(QStringLiteral("<style>s</style>"), QStringLiteral("one<b>two</b><i>three</i>")));
    }

    void finishing_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("finished");
        QTest::newRow("http in any case") << "http://a HTTP://b Http://c https://d" << "xxxx://a xxxx://b xxxx://c https://d";
        QTest::newRow("unclosed div") << "<div>a</div <div>b</div>" << "<div>a</div> <div>b</div>";
        QTest::newRow("closed div kept") << "<div>a</DIV>" << "<div>a</DIV>";
        QTest::newRow("several") << "</div</div</div>" << "</div></div></div>";
    }

    void finishing()
    {
        QFETCH(QString, body);
        QFETCH(QString, finished);
        MessagePage builder;
        builder.addElement(body);
        QCOMPARE(builder.html(), page(QString(), finished));
    }

    void receivedLinksHome_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("cleaned");
        QTest::newRow("fake link") << "<a href=\"fake://../Library/Application Support/..:qPort.sqlite:x\">i</a>"
                                   << "<a >i</a>";
        QTest::newRow("message link, unquoted") << "<a href=message://Secret>m</a>" << "<a >m</a>";
        QTest::newRow("file link") << "<a class=x href='file:///etc/passwd'>f</a>" << "<a class=x >f</a>";
        QTest::newRow("object identifier") << "<a href=\"x-qport://Message/1\">o</a>" << "<a >o</a>";
        QTest::newRow("spelled with references and blanks")
            << "<a href=\"  F&#97;KE&colon;//x:y\">s</a><a href=\"fa&#x6B;e&#58//x\">t</a>" << "<a >s</a><a >t</a>";
        QTest::newRow("slash before attribute") << "<a/href=\"fake://x:y\">z</a>" << "<a >z</a>";
        QTest::newRow("our own attachment element")
            << "<div class='attachment' onclick='window.location = \"fake://../Library/Application Support/a:b:c\"'>"
            << "<div class='attachment' >";
        QTest::newRow("local image") << "<img src=\"../Library/Application Support/qPort.sqlite\" alt=\"message: kept\">"
                                     << "<img  alt=\"message: kept\">";
        QTest::newRow("encoded local image") << "<img src=\"../Library/Application%20Support/x\">" << "<img >";
        QTest::newRow("refresh") << "<meta http-equiv=refresh content=\"0;url=fake://x\">"
                                 << "<meta http-equiv=refresh >";
        QTest::newRow("ordinary links stay")
            << "<a href=\"https://example.com/a\">a</a><a href=\"mailto:x@example.com\">m</a><img src=\"parts/logo.png\">"
            << "<a href=\"https://example.com/a\">a</a><a href=\"mailto:x@example.com\">m</a><img src=\"parts/logo.png\">";
        QTest::newRow("text and comments stay") << "fake://x is text <!-- <a href=\"fake://y\"> --> 1 < 2"
                                                << "fake://x is text <!-- <a href=\"fake://y\"> --> 1 < 2";
        QTest::newRow("unterminated quote") << "<a title=x href=\"fake://x" << "<a title=x ";
    }

    void receivedLinksHome()
    {
        QFETCH(QString, html);
        QFETCH(QString, cleaned);
        QCOMPARE(MessagePage::withoutLocalLinks(html), cleaned);
    }

    void receivedHtmlLosesItsLinksHome()
    {
        MessagePage builder;
        builder.addReceivedHTML(QStringLiteral("<body><a href=\"fake://x:y\">p</a></body>"));
        QCOMPARE(builder.html(), page(QString(), QStringLiteral("<a >p</a>")));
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
        const QString element = MessagePage::attachmentLink(QStringLiteral("4711-abc"), file, type, file);
        const QString prefix = QStringLiteral("<div class='attachment' onclick='window.location = \"");
        QVERIFY(element.startsWith(prefix));
        const qsizetype end = element.indexOf(u'"', prefix.size());
        const QString href = element.mid(prefix.size(), end - prefix.size());
        const QString fields = href.mid(QStringLiteral("fake://../Library/Application Support/").size());
        for (const QChar c : {u' ', u'\'', u'"', u'<', u'>'})
            QVERIFY2(!fields.contains(c), qPrintable(href));
        QCOMPARE(fields.count(u':'), 2);
        QVERIFY(element.mid(end).startsWith(QLatin1String("\"'><div class='fileLink'>")));
        QVERIFY(element.endsWith(QLatin1String("</div></div><br><br>\r\n")));
        QVERIFY(!element.contains(QLatin1String("<i>")));

        const auto link = MessagePage::parseAttachmentLink(href);
        QVERIFY(link);
        QCOMPARE(link->folderPath, QStringLiteral("../Library/Application Support/4711-abc"));
        QCOMPARE(link->fileName, file);
        QCOMPARE(link->contentType, type);
    }

    void ordinaryElementsAreByteForByte()
    {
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
        const QString subject = QStringLiteral("\"'><script>alert(1)</script>: Gr\u00fc\u00dfe");
        const QString element = MessagePage::attachedMessageLink(subject);
        QVERIFY(!element.contains(QLatin1String("<script>")));
        const QString prefix = QStringLiteral("<div class='attachment' onclick='window.location = \"");
        const qsizetype end = element.indexOf(u'"', prefix.size());
        QCOMPARE(MessagePage::parseAttachedMessageLink(element.mid(prefix.size(), end - prefix.size())), subject);
        QVERIFY(element.contains(QLatin1String("&lt;script&gt;alert(1)&lt;/script&gt;: Gr&uuml;&szlig;e")));
    }

    void linksOfOtherKindsAreNotParsed()
    {
        QVERIFY(!MessagePage::parseAttachmentLink(QStringLiteral("fake://nocolon")));
        QVERIFY(!MessagePage::parseAttachmentLink(QStringLiteral("xxxx://a:b:c")));
        QVERIFY(!MessagePage::parseAttachedMessageLink(QStringLiteral("fake://a:b")));
        const auto twoPieces = MessagePage::parseAttachmentLink(QStringLiteral("fake://dir:file.txt"));
        QVERIFY(twoPieces);
        QVERIFY(twoPieces->contentType.isEmpty());
    }

    void partsArePrefixed()
    {
        const QString page = QStringLiteral("Parts: <img src=\"parts/a.png\"> spare PARTS, parts.");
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
        const QDateTime noon(QDate(2014, 3, 12), QTime(10, 0), QTimeZone(3600));
        QTest::newRow("full") << "9001;jane@example.org;Survey Office <survey@example.com>;2500000;12 Mar 2014 10:00:00 +0100;Photos"
                              << "9001" << "Survey Office" << "survey@example.com" << qint64(2500000) << noon << "Photos";
        QTest::newRow("bare sender, split subject")
            << "7002;r;plain@example.com;1.5e3;12 Mar 2014 10:00:00 +0100;Photos; part two"
            << "7002" << "plain@example.com" << "plain@example.com" << qint64(1500) << noon << "Photos";
        QTest::newRow("odd sender, no number, no date")
            << "7003;r;A <b> <c>;big;yesterday;S" << "7003" << "A" << "A" << qint64(0) << QDateTime() << "S";
        QTest::newRow("negative size") << "7004;r;s@example.com;-12;yesterday;S" << "7004" << "s@example.com"
                                       << "s@example.com" << qint64(0) << QDateTime() << "S";
    }

    void bigMailSummaries()
    {
        QFETCH(QString, value);
        const auto summary = BigMailSummary::parse(value);
        QVERIFY(summary);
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
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const auto summary = BigMailSummary::parse(QStringLiteral("1;r;s;1;11 Mar 2014 09:00:00 -0300;x"));
        QLocale::setDefault(before);
        QVERIFY(summary);
        QCOMPARE(summary->date.toUTC(), QDateTime(QDate(2014, 3, 11), QTime(12, 0), Qt::UTC));
    }

    void shortSummariesAreRefused()
    {
        QVERIFY(!BigMailSummary::parse(QStringLiteral("9003;jane@example.org;Agent <agent@example.com>;1200")));
        QVERIFY(!BigMailSummary::parse(QString()));
    }
};

QTEST_MAIN(MessagePageTest)
#include "tst_messagepage.moc"
