/*
 * Tests HtmlCleaner against markup that tries to slip a link or image past it, and against markup
 * a mail reader needs kept. Each data row goes through checkCleaned. It compares the cleaned body,
 * cleans the result again to show nothing more changes, and parses it with QTextDocument to count
 * the links and images Qt itself finds. leadsOnlyWhereAllowed judges every target found with QUrl
 * resolution, apart from the cleaner's own rules. The later tests cover several areas: style
 * sheets moving to the head, the folders and link schemes a policy names, depth and size limits,
 * and the pieces cleanForShowing returns.
 */
#include "formats/HtmlCleaner.h"

#include <QDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

namespace {

// As a message page sees it: the reader's base is the resource folder, a
// sibling of "Library"; this document may only use its own folder there.
const QString ownFolder = QStringLiteral("../Library/Application Support/own/");
// The reader's resource folder. Resolving ownFolder against it gives ownFolderOnDisk:
// "/data/Bundle/" plus "../Library/Application Support/own/" gives "/data/Library/Application
// Support/own/".
const QString baseFolder = QStringLiteral("/data/Bundle/");
const QString ownFolderOnDisk = QStringLiteral("/data/Library/Application Support/own/");

HtmlCleaner::Policy policy()
{
    // Only references under ownFolder may stay as local files.
    return HtmlCleaner::Policy{{ownFolder}};
}

struct Targets
{
    QStringList anchors; // every link target Qt's reader sees
    QStringList images;
};

// Walks every fragment of every block of the parsed document. A fragment with an anchor gives its
// href, and an image fragment gives its name, which Qt takes from the image's src.
Targets targetsOf(const QString &html)
{
    Targets targets;
    QTextDocument document;
    document.setHtml(html);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.anchorHref().isEmpty())
                targets.anchors.append(format.anchorHref());
            if (format.isImageFormat())
                targets.images.append(format.toImageFormat().name());
        }
    }
    return targets;
}

// Where a reader goes, judged with Qt's own URL resolution rather than the
// cleaner's rules: the web, mail, this page, or a file of the own folder.
bool leadsOnlyWhereAllowed(const QString &target)
{
    // The scheme test uses the trimmed, lower-cased text, so " FAKE:x" is refused as well.
    const QString lower = target.trimmed().toLower();
    for (const char *scheme : {"fake:", "message:", "file:", "x-qport:"}) {
        if (lower.startsWith(QLatin1String(scheme)))
            return false;
    }
    // A link to a place on the same page goes nowhere else.
    if (target.startsWith(u'#'))
        return true;
    // A relative target resolves against the base folder as a file URL. For example,
    // "../../Documents/x" climbs from "/data/Bundle/" to "/Documents/x".
    const QUrl url = QUrl::fromLocalFile(baseFolder).resolved(QUrl(target));
    if (url.isLocalFile() || url.scheme().isEmpty())
        return QDir::cleanPath(url.toLocalFile()).startsWith(ownFolderOnDisk);
    // Any other scheme is allowed only if it is http, https or mailto.
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")
           || url.scheme() == QLatin1String("mailto");
}

} // namespace

// Received HTML through the cleaner: what hostile markup keeps, what a mail
// reader needs, and that Qt's reader sees in the result just what the cleaner
// let through.
class HtmlCleanerTest : public QObject
{
    Q_OBJECT

    // Every input is checked the same way: the body it gives, the targets
    // Qt's reader finds in it, and that cleaning it again changes nothing.
    static void checkCleaned(const QByteArray &html, const QString &body)
    {
        // clean returns the whole document, while the expected text is only the body that
        // cleanDocument gives.
        const QString cleaned = HtmlCleaner::clean(QByteArrayView(html), policy());
        QCOMPARE(HtmlCleaner::cleanDocument(QByteArrayView(html), policy()).body, body);
        // Cleaning its own output again must give the same text, so the cleaner's output already
        // meets every rule it applies.
        QCOMPARE(HtmlCleaner::clean(cleaned, policy()), cleaned);

        const Targets targets = targetsOf(cleaned);
        for (const QString &target : targets.anchors + targets.images)
            QVERIFY2(leadsOnlyWhereAllowed(target), qPrintable(target));
        // Qt's reader finds no link or image that the cleaner did not write.
        QCOMPARE(targets.anchors.size(), cleaned.count(QLatin1String(" href=\"")));
        QCOMPARE(targets.images.size(), cleaned.count(QLatin1String("<img")));
    }

private Q_SLOTS:
    void hostileMarkup_data()
    {
        QTest::addColumn<QByteArray>("html");
        QTest::addColumn<QString>("body");
        // The body element's attribute holds a whole link. Only the text "hi" may remain, and the
        // body tag itself is not part of the expected output.
        QTest::newRow("link inside the body tag's attribute")
            << QByteArray("<body title=\"><a href=fake://x:y>click</a>\">hi</body>") << "hi";
        QTest::newRow("vertical tab before href") << QByteArray("<a\vhref=\"fake://x:y\">v</a>") << "v";
        QTest::newRow("no-break space before href") << QByteArray("<a\xc2\xa0href=\"fake://x:y\">n</a>") << "n";
        QTest::newRow("vertical tab before src") << QByteArray("<img\vsrc=\"file:///etc/passwd\">") << "";
        // With no-break spaces around "=", the attribute is dropped and the element kept.
        QTest::newRow("no-break spaces around =")
            << QByteArray("<a href\xc2\xa0=\xc2\xa0\"file:///etc/passwd\">z</a>") << "<a>z</a>";
        QTest::newRow("attribute named =x")
            << QByteArray("<a =x title=\"><a href=fake://x:y>click</a>\">")
            << "<a title=\"&gt;&lt;a href=fake://x:y&gt;click&lt;/a&gt;\"></a>";
        QTest::newRow("doubled <") << QByteArray("<<a n=\"><a href=fake://x:y>click</a>") << "&lt;";
        // The length 31 is given so the NUL byte inside the literal stays part of the data; the
        // one-argument constructor would stop at it.
        QTest::newRow("reference cut by NUL")
            << QByteArray("<a href=&#102\0;ake://x:y>q</a>", 31) << "<a>q</a>";
        // Character references, a named reference for the colon, leading blanks and capitals still
        // spell the scheme, so both hrefs go.
        QTest::newRow("references, blanks and case")
            << QByteArray("<a href=\"  F&#97;KE&colon;//x:y\">s</a><a href=\"fa&#x6B;e&#58//x\">t</a>")
            << "<a>s</a><a>t</a>";
        QTest::newRow("tab inside the scheme") << QByteArray("<a href=\"java&#x09;script:alert(1)\">j</a>") << "<a>j</a>";
        QTest::newRow("slash before attribute") << QByteArray("<a/href=\"fake://x:y\">z</a>") << "<a>z</a>";
        QTest::newRow("file link") << QByteArray("<a class=x href='file:///etc/passwd'>f</a>") << "<a class=\"x\">f</a>";
        QTest::newRow("message and object links")
            << QByteArray("<a href=message://Secret>m</a><a href=\"x-qport://Message/1\">o</a>") << "<a>m</a><a>o</a>";
        QTest::newRow("our own attachment element")
            << QByteArray("<div class='attachment' onclick='window.location = \"fake://../Library/Application "
                          "Support/a:b:c\"'>x</div>")
            << "<div class=\"attachment\">x</div>";
        // The image points into the resource folder outside the own folder and is removed whole,
        // its alt text with it.
        QTest::newRow("the store file")
            << QByteArray("<img src=\"../Library/Application Support/qPort.sqlite\" alt=\"message: kept\">")
            << "";
        QTest::newRow("another message's folder")
            << QByteArray("<img src=\"../Library/Application%20Support/other/a.png\">"
                          "<a href=\"../Library/Application Support/other/a.pdf\">a</a>")
            << "<a>a</a>";
        // Four ways out of the own folder: a plain "..", percent-encoded dots, backslashes, and a
        // doubled slash. Each image goes.
        QTest::newRow("climbing out of the own folder")
            << QByteArray("<img src=\"../Library/Application Support/own/../qPort.sqlite\">"
                          "<img src=\"../Library/Application Support/own/%2E%2e/qPort.sqlite\">"
                          "<img src=\"../Library/Application Support/own/x/..\\..\\..\\qPort.sqlite\">"
                          "<img src=\"../Library/Application Support/own//etc/passwd\">")
            << "";
        // Relative references that do not lie under the own folder go, whether climbing,
        // host-relative, rooted or plain.
        QTest::newRow("other relative references")
            << QByteArray("<a href=\"../../Documents/x\">d</a><img src=\"//host/share/x.png\"><img src=\"/etc/x.png\">"
                          "<img src=\"parts/logo.png\">")
            << "<a>d</a>";
        // The default policy here allows neither data nor cid images, so both go.
        QTest::newRow("data and cid images")
            << QByteArray("<img src=\"data:image/png;base64,AAAA\"><img src=\"cid:logo@x\">") << "";
        // A refresh meta and a base element are dropped, so the relative link is judged on its own
        // and removed.
        QTest::newRow("refresh and base")
            << QByteArray("<meta http-equiv=refresh content=\"0;url=fake://x\"><base href=\"file:///\"><a href=\"x.html\">r</a>")
            << "<a>r</a>";
        QTest::newRow("scripts and handlers")
            << QByteArray("<p onclick=\"x()\" onmouseover=y>t</p><script>location='fake://x'</script>") << "<p>t</p>";
        QTest::newRow("frames, plug-ins and forms")
            << QByteArray("<iframe src=\"file:///etc/passwd\">i</iframe><object data=\"fake://x\">o</object>"
                          "<embed src=\"fake://e\"><form action=\"fake://x\"><input value=\"v\">"
                          "<button formaction=\"fake://y\">b</button></form>")
            << "b";
        QTest::newRow("SVG link")
            << QByteArray("<svg><a xlink:href=\"fake://x\"><text>s</text></a></svg><math href=\"fake://m\">m</math>") << "";
        QTest::newRow("style sheets that load")
            << QByteArray("<style>body{background:url(file:///etc/passwd)}</style><style>@import \"fake://x\";</style>"
                          "<style>p{b\\61ckground:u\\72l(x)}</style><p style=\"background: URL ( fake://x )\">s</p>")
            << "<p>s</p>";
        // The comment goes with the link inside it. The bare "<" before " 2" is kept as escaped
        // text.
        QTest::newRow("markup in text and comments")
            << QByteArray("fake://x is text <!-- <a href=\"fake://y\"> --> 1 < 2") << "fake://x is text  1 &lt; 2";
        // An unterminated quote swallows the rest of the input, so nothing remains.
        QTest::newRow("unterminated quote") << QByteArray("<a title=x href=\"fake://x") << "";
        QTest::newRow("escaped markup stays text")
            << QByteArray("<a title=\"&lt;a href=fake://x&gt;\">&lt;a href=&quot;fake://y&quot;&gt;</a>")
            << "<a title=\"&lt;a href=fake://x&gt;\">&lt;a href=&quot;fake://y&quot;&gt;</a>";
        // "&amp;#102;" decodes once to the text "&#102;", which is not a link target the cleaner
        // keeps, so the href is dropped.
        QTest::newRow("references in the cleaned text")
            << QByteArray("<a href=\"&amp;#102;ake://x\">e</a>") << "<a>e</a>";
        // Raw control, C1 and noncharacter code points each become a replacement character. Of the
        // references, &#x80; becomes the euro sign, as HTML parsing maps it. &#1; and &#xFFFF;
        // leave nothing.
        QTest::newRow("controls")
            << QByteArray("a\x01\x7f" "b\xc2\x80" "c\xef\xbf\xbf" "d<a title=\"\x1b\">e</a>&#x80;&#1;&#xFFFF;")
            << "a&#65533;&#65533;b&#65533;c&#65533;d<a title=\"&#65533;\">e</a>&euro;";
        // Each invalid UTF-8 byte becomes one replacement character. The href holding broken bytes
        // is dropped.
        QTest::newRow("broken UTF-8") << QByteArray("<p>\xff\xfe<a href=\"\xc3(fake://x\">x</a></p>")
                                      << "<p>&#65533;&#65533;<a>x</a></p>";
    }

    void hostileMarkup()
    {
        QFETCH(QByteArray, html);
        QFETCH(QString, body);
        checkCleaned(html, body);
    }

    void whatMailNeedsStays_data()
    {
        QTest::addColumn<QByteArray>("html");
        QTest::addColumn<QString>("body");
        // Unquoted attribute values come back in double quotes, and allowed style declarations
        // stay as written.
        QTest::newRow("text formatting")
            << QByteArray("<p align=center><b>b</b> <i>i</i> <u>u</u> <font color=red face=Arial size=2>f</font><br>"
                          "<span style=\"color: red; font-weight: bold\">s</span></p><h1>t</h1><blockquote>q</blockquote>")
            << "<p align=\"center\"><b>b</b> <i>i</i> <u>u</u> <font color=\"red\" face=\"Arial\" size=\"2\">f</font><br>"
               "<span style=\"color: red; font-weight: bold\">s</span></p><h1>t</h1><blockquote>q</blockquote>";
        // Allowed links keep their href. A raw "&" in a query is written as "&amp;".
        QTest::newRow("links to the web, mail and the page")
            << QByteArray("<a href=\"https://example.com/a?b=1&c=2\">a</a><a href='HTTP://example.com'>h</a>"
                          "<a href=mailto:x@example.com>m</a><a href=\"#top\" name=n>t</a><a name=top>u</a>")
            << "<a href=\"https://example.com/a?b=1&amp;c=2\">a</a><a href=\"HTTP://example.com\">h</a>"
               "<a href=\"mailto:x@example.com\">m</a><a href=\"#top\" name=\"n\">t</a><a name=\"top\">u</a>";
        QTest::newRow("blanks around a link")
            << QByteArray("<a href=\" https://example.com/\na\t\">a</a>") << "<a href=\"https://example.com/a\">a</a>";
        // Tag omissions are filled in as HTML parsing builds the tree: tbody is added, and every
        // row and cell is closed.
        QTest::newRow("table")
            << QByteArray("<table border=1 cellpadding=2 bgcolor=#eeeeee><tr><th colspan=2>h<tr><td valign=top>1<td>2</table>")
            << "<table border=\"1\" cellpadding=\"2\" bgcolor=\"#eeeeee\"><tbody><tr><th colspan=\"2\">h</th></tr>"
               "<tr><td valign=\"top\">1</td><td>2</td></tr></tbody></table>";
        QTest::newRow("lists") << QByteArray("<ul><li>a<li>b</ul><ol start=3><li>c</ol><dl><dt>d<dd>e</dl>")
                               << "<ul><li>a</li><li>b</li></ul><ol start=\"3\"><li>c</li></ol><dl><dt>d</dt><dd>e</dd></dl>";
        QTest::newRow("images of the own folder and the web")
            << QByteArray("<img src=\"../Library/Application Support/own/parts/logo.png\" alt=Logo width=10>"
                          "<img src=\"https://example.com/i.png\" onerror=\"x()\">")
            << "<img src=\"../Library/Application Support/own/parts/logo.png\" alt=\"Logo\" width=\"10\">"
               "<img src=\"https://example.com/i.png\">";
        // Double quotes and a raw euro sign are written as references, while the apostrophe stays
        // as it is.
        QTest::newRow("characters")
            << QByteArray("caf&eacute; &amp; &lt;x&gt; \"q\" it's &#128512; \xe2\x82\xac &nbsp;")
            << "caf&eacute; &amp; &lt;x&gt; &quot;q&quot; it's &#128512; &euro; &nbsp;";
        // HTML parsing drops one line break right after <pre>. The cleaner writes one back, so
        // both of the input's breaks survive, and a second round keeps them too.
        QTest::newRow("preformatted text keeps its first line break")
            << QByteArray("<pre>\n\n  two</pre>") << "<pre>\n\n  two</pre>";
        // Unknown elements are dropped, but their text stays.
        QTest::newRow("unknown elements keep their content")
            << QByteArray("<section><custom-tag>x</custom-tag><label>y</label></section>") << "xy";
        // Misnested tags follow the HTML parsing rules: <i> reopens after </b>. The <p> inside
        // <button> closes the outer paragraph, which leaves empty paragraphs once the button is
        // dropped.
        QTest::newRow("badly nested formatting")
            << QByteArray("<b>bold<i>both</b>italic</i><p><button><p>x</p></button></p>")
            << "<b>bold<i>both</i></b><i>italic</i><p></p><p>x</p><p></p>";
    }

    void whatMailNeedsStays()
    {
        QFETCH(QByteArray, html);
        QFETCH(QString, body);
        checkCleaned(html, body);
    }

    void styleSheetsGoToTheHead()
    {
        const HtmlCleaner::Document cleaned = HtmlCleaner::cleanDocument(
            QStringLiteral("<html><head><style type=text/css>p { color: navy; }</style><link rel=stylesheet href=x.css>"
                           "<title>T</title></head><body><p>x</p><style>b > i { color: red; }</style></body></html>"));
        // Style elements from both head and body end up in the head. The stylesheet link and the
        // title are dropped.
        QCOMPARE(cleaned.head, QStringLiteral("<style>p { color: navy; }</style><style>b > i { color: red; }</style>"));
        QCOMPARE(cleaned.body, QStringLiteral("<p>x</p>"));
    }

    void theDocumentIsWrittenWhole()
    {
        // clean always writes the html, head and body elements, so empty input gives an empty head
        // and an empty body.
        QCOMPARE(HtmlCleaner::clean(QStringLiteral("<style>p{}</style>x")),
                 QStringLiteral("<html><head><style>p{}</style></head><body>x</body></html>"));
        QCOMPARE(HtmlCleaner::clean(QString()), QStringLiteral("<html><head></head><body></body></html>"));
    }

    void policyNamesTheFoldersThatMayBeReferenced()
    {
        // With "parts/" as the only allowed folder, "parts/../x.png" leaves it and goes. With the
        // default policy, no relative image stays.
        const QString html = QStringLiteral("<img src=\"parts/logo.png\"><img src=\"parts/../x.png\"><img src=\"x.png\">");
        QCOMPARE(HtmlCleaner::cleanDocument(html, HtmlCleaner::Policy{{QStringLiteral("parts/")}}).body,
                 QStringLiteral("<img src=\"parts/logo.png\">"));
        QVERIFY(HtmlCleaner::cleanDocument(html).body.isEmpty());
    }

    void deepNestingIsCut()
    {
        const QByteArray html = QByteArray("<div>").repeated(3000) + "deep";
        const QString cleaned = HtmlCleaner::clean(QByteArrayView(html));
        // 3000 nested divs come out as 100, with the text still kept.
        QCOMPARE(cleaned.count(QLatin1String("<div>")), 100);
        QVERIFY(cleaned.contains(QLatin1String("deep")));
        QCOMPARE(HtmlCleaner::clean(cleaned), cleaned);
    }

    // However deep the nesting, cleaning takes time in proportion to the
    // input: markup nested past what the parser can take reads as text, its
    // lines kept, never as markup, and links in it are links no more.
    void deepMarkupReadsAsText()
    {
        // 100 000 levels of nesting, with a link at the bottom and a paragraph after the closing
        // tags.
        const QByteArray html = QByteArray("<div>").repeated(100000) + "deep <a href=\"https://x.org\">x</a>"
                                + QByteArray("</div>").repeated(100000) + "<p>after</p>";
        const QString whole = HtmlCleaner::clean(QByteArrayView(html));
        QVERIFY(whole.contains(QLatin1String("deep x")));
        QVERIFY(whole.contains(QLatin1String("after")));
        // The deep tags leave neither markup nor escaped text, only their text, and the link
        // becomes plain text.
        QVERIFY(!whole.contains(QLatin1String("&lt;")));
        QVERIFY(whole.count(QLatin1String("<div>")) <= 100);
        QVERIFY(targetsOf(whole).anchors.isEmpty());
        QCOMPARE(HtmlCleaner::clean(whole), whole);
    }

    // A page of many tags, none nested deep, keeps its markup.
    void manyTagsKeepTheirMarkup()
    {
        // 30 000 sibling paragraphs are many tags but shallow, so no depth cut may apply.
        QByteArray html;
        for (int i = 0; i < 30000; ++i)
            html += "<p>Paragraph <b>" + QByteArray::number(i) + "</b></p>";
        const HtmlCleaner::Document cleaned = HtmlCleaner::cleanDocument(QByteArrayView(html));
        QCOMPARE(cleaned.body.count(QLatin1String("<p>")), 30000);
        QVERIFY(cleaned.body.endsWith(QLatin1String("<p>Paragraph <b>29999</b></p>")));
    }

    // Shown, a page is cut into pieces that each read on their own: the
    // elements open where a piece begins are opened again, and closed where
    // it ends; put together, the pieces say what the page says.
    void shownPagesComeInPiecesThatStandAlone()
    {
        QByteArray html = "<div class=\"a\"><ul>";
        QString text;
        for (int i = 0; i < 200; ++i) {
            html += "<li>item " + QByteArray::number(i) + " of the list</li>";
            text += QStringLiteral("item %1 of the list").arg(i);
        }
        html += "</ul></div>";
        HtmlCleaner::Limits limits;
        // At most 500 characters of text per piece, so the 200 items, about 20 characters each,
        // need more than five pieces.
        limits.pieceText = 500;
        const HtmlCleaner::Shown shown = HtmlCleaner::cleanForShowing(QByteArrayView(html), {}, limits);
        QVERIFY(!shown.cut);
        QVERIFY(shown.pieces.size() > 5);
        QString read;
        for (const QString &piece : shown.pieces) {
            // Each piece reopens the div and list that are open where it starts, and closes them
            // where it ends.
            QVERIFY2(piece.startsWith(QLatin1String("<div class=\"a\"><ul>")), qPrintable(piece.left(80)));
            QVERIFY2(piece.endsWith(QLatin1String("</ul></div>")), qPrintable(piece.right(80)));
            QTextDocument document;
            document.setHtml(piece);
            // toPlainText puts each list item on its own line, so line breaks are removed before
            // the joined text is compared.
            read += document.toPlainText().remove(u'\n');
        }
        QCOMPARE(read, text);
    }

    // What a page may show is bounded whatever the page holds, and says
    // whether something was left out.
    void shownPagesAreBounded_data()
    {
        QTest::addColumn<QByteArray>("html");
        QTest::addColumn<int>("maxText");
        QTest::addColumn<int>("maxTables");
        QTest::addColumn<bool>("cut");
        // Columns: the input, the most plain text the joined pieces may show, the number of
        // <table> tags the first piece must hold, and whether cut is set.
        QTest::newRow("short") << QByteArray("<p>short</p>") << 5 << 0 << false;
        // 500 000 bytes of words against a text limit of 1000.
        QTest::newRow("long text") << QByteArray("word ").repeated(100000) << 1000 << 0 << true;
        // The style sheet alone passes the limit of 1000 text characters, so the page counts as
        // cut.
        QTest::newRow("long style sheet") << "<style>" + QByteArray("p{color:red}").repeated(200) + "</style>x"
                                         << 1000 << 0 << true;
        // 5000 elements pass the limit of 1000. maxText 0 means the trailing "end" is not shown.
        QTest::newRow("many elements") << QByteArray("<b></b>").repeated(5000) + "end" << 0 << 0 << true;
        // Thirty nested tables are shown only four deep, and this alone does not set cut.
        QTest::newRow("tables in tables") << QByteArray("<table><tr><td>cell").repeated(30) << 150 << 4 << false;
    }

    void shownPagesAreBounded()
    {
        QFETCH(QByteArray, html);
        QFETCH(int, maxText);
        QFETCH(int, maxTables);
        QFETCH(bool, cut);
        HtmlCleaner::Limits limits;
        limits.text = 1000;
        limits.elements = 1000;
        const HtmlCleaner::Shown shown = HtmlCleaner::cleanForShowing(QByteArrayView(html), {}, limits);
        QCOMPARE(shown.cut, cut);
        const QString page = shown.pieces.join(QString());
        QTextDocument document;
        document.setHtml(page);
        QVERIFY(document.toPlainText().remove(u'\n').size() <= maxText);
        QVERIFY(page.count(QLatin1String("<b>")) <= 1000);
        // Only when a table shows at all must the first piece hold exactly maxTables of them.
        QCOMPARE(page.count(QLatin1String("<table>")) > 0 ? shown.pieces.first().count(QLatin1String("<table>")) : 0,
                 maxTables);
    }

    // The links a viewer resolves itself stay links only where it names
    // their schemes.
    void linkSchemesNamedByThePolicyStay()
    {
        // Policy linkSchemes keeps fake and message links in cleanForShowing. The file link still
        // loses its href, and the default clean keeps no link at all.
        const QByteArray html = "<a href=\"fake://a:b\">f</a><a href=\"message://s\">m</a><a href=\"file:///x\">x</a>";
        HtmlCleaner::Policy policy;
        policy.linkSchemes = {QStringLiteral("fake"), QStringLiteral("message")};
        const QString shown =
            HtmlCleaner::cleanForShowing(QByteArrayView(html), policy, HtmlCleaner::Limits()).pieces.join(QString());
        QCOMPARE(shown, QStringLiteral("<a href=\"fake://a:b\">f</a><a href=\"message://s\">m</a><a>x</a>"));
        QVERIFY(targetsOf(HtmlCleaner::clean(QByteArrayView(html))).anchors.isEmpty());
    }
};

QTEST_MAIN(HtmlCleanerTest)
#include "tst_htmlcleaner.moc"
