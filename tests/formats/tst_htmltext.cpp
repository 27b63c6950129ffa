#include "formats/HtmlCleaner.h"
#include "formats/HtmlText.h"
#include "support/RichTextReading.h"

#include <QTest>

class HtmlTextTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void escape_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("markup") << "<b>Tom & \"Jerry\"</b>" << "&lt;b&gt;Tom &amp; &quot;Jerry&quot;&lt;/b&gt;";
        QTest::newRow("plain ASCII and line ends") << "it's 12:00\r\nok\n" << "it's 12:00\r\nok\n";
        QTest::newRow("Latin-1") << QString::fromUtf8("café à Zürich, ½ ÿ") << "caf&eacute; &agrave; Z&uuml;rich, &frac12; &yuml;";
        QTest::newRow("no-break space") << QString(QChar(0xA0)) << "&nbsp;";
        QTest::newRow("special") << QString::fromUtf8("€ – — “x” Œ ‰") << "&euro; &ndash; &mdash; &ldquo;x&rdquo; &OElig; &permil;";
        QTest::newRow("Greek and symbols") << QString::fromUtf8("Ω α ∑ ≤ ♥ → ™") << "&Omega; &alpha; &sum; &le; &hearts; &rarr; &trade;";
        QTest::newRow("no entity: decimal") << QString::fromUtf8("Ā Привет 中") << "&#256; &#1055;&#1088;&#1080;&#1074;&#1077;&#1090; &#20013;";
        QTest::newRow("outside the BMP: one reference") << QString::fromUtf8("⚓😀") << "&#9875;&#128512;";
        QTest::newRow("outside the BMP between text")
            << QString::fromUtf8("a😀b <𠮷> &x") << "a&#128512;b &lt;&#134071;&gt; &amp;x";
        QTest::newRow("mixed") << QString::fromUtf8("Zoë's \"boat\" – 12°C\t€5 & ½ 中\r\n")
                               << "Zo&euml;'s &quot;boat&quot; &ndash; 12&deg;C\t&euro;5 &amp; &frac12; &#20013;\r\n";
        QTest::newRow("controls and DEL stay") << QString::fromLatin1("\x01\x1f\x7f") << QString::fromLatin1("\x01\x1f\x7f");
        QTest::newRow("broken surrogates: replacement character")
            << (QString(QChar(0xD83D)) + u'a' + QChar(0xDE00) + QChar(0xD83D)) << "&#65533;a&#65533;&#65533;";
        QTest::newRow("empty") << QString() << QString();
    }

    void escape()
    {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        QCOMPARE(HtmlText::escape(text), escaped);
    }

    void everyLatin1LetterHasItsEntity()
    {
        for (char32_t c = 160; c <= 255; ++c)
            QVERIFY2(HtmlText::entityName(c) != nullptr, qPrintable(QString::number(c)));
        QCOMPARE(HtmlText::entityName(U'\''), nullptr); // HTML 4 has no &apos;
        QCOMPARE(HtmlText::entityName(930), nullptr);   // the gap in the Greek capitals
        QCOMPARE(QString::fromLatin1(HtmlText::entityName(9830)), QStringLiteral("diams"));
    }

    // Typical received HTML, read as it comes and as the cleaner stores it:
    // the text must be the rich-text engine's.
    void readsAsTheRichTextEngine_data()
    {
        QTest::addColumn<QString>("html");
        QTest::newRow("paragraphs and breaks") << "<html><body><p>Hello <b>world</b></p><p>line<br>next</p></body></html>";
        QTest::newRow("head, scripts and styles")
            << "<html><head><title>T</title><style>p{color:red}</style><script>alert(1)</script></head>"
               "<body><script>x()</script><p>Text</p><style>b{}</style></body></html>";
        QTest::newRow("nested divs")
            << "<div><div><p>Dear crew,</p><div>the <i>fuel</i> dock<br>opens at 07:00.</div></div>"
               "<div><span>Regards</span></div></div><div>Skipper</div>";
        QTest::newRow("lines as divs, blank line as a div with a break")
            << "<div dir=\"ltr\"><div>Line one</div><div><br></div><div>Line <b>two</b></div><div>three</div></div>";
        QTest::newRow("breaks: runs, after blocks, at block ends")
            << "a<br><br><br>b<br><p>c<br></p><p>d</p><br>e<div><br></div><div><b>f</b></div>g<br>  h  <br>";
        QTest::newRow("layout table")
            << "<p>News</p><table width=600><tr><td colspan=2><h1>Headline</h1></td></tr>"
               "<tr><td>Left<br>side</td><td>Right <a href='http://x.example/'>more</a></td></tr>"
               "<tr><th>Key</th><td></td></tr></table><p>Footer</p>text";
        QTest::newRow("nested tables, text after a table")
            << "<table><tr><td>a<table><tr><td>i</td><td><p>j</p><p>k</p></td></tr></table>b</td><td>c</td></tr></table>"
               "after<table><tr><td>x</td></tr></table><br>y";
        QTest::newRow("table in a block") << "<p>x</p><div><table><tr><td>a</td></tr></table></div><div>y</div>";
        QTest::newRow("table with a caption and row groups")
            << "<table><caption>Tides</caption><thead><tr><th>Time</th><th>Height</th></tr></thead>"
               "<tbody><tr><td>06:12</td><td>1.2 m</td></tr></tbody><tfoot><tr><td>est.</td><td>-</td></tr></tfoot></table>";
        QTest::newRow("empty table") << "a<table></table>b";
        QTest::newRow("lists")
            << "Items:<ul><li>one</li><li>two<ul><li>inner</li></ul></li><li></li><li><p>para</p></li></ul>"
               "<ol><li>first<li>second</ol>after";
        QTest::newRow("preformatted")
            << "<p>Log:</p><pre>\n  12:00  N 45\t W 10\r\n\n  13:00\u3000 <b>N 46</b>\u00a0\n</pre><p>end</p><pre>a</pre><pre>b\n\n</pre>c";
        QTest::newRow("entities")
            << "<p>caf&eacute; &amp; &lt;tag&gt; &euro;5 &#x263A; &copy; &quot;q&quot; &#8212; &hellip;</p>";
        QTest::newRow("no-break spaces")
            << "<p>a&nbsp;&nbsp;b&nbsp; c</p><p>&nbsp;</p><p>&nbsp;&nbsp;d&nbsp;</p>e<span>&nbsp;</span>";
        QTest::newRow("empty paragraphs") << "<p></p><p>x</p><p> </p><p></p><p>y</p>a<p></p><p></p>b<div></div>c";
        QTest::newRow("blanks collapse")
            << "  lead\n\t text   with \r\n  breaks  <span> a </span> <span>b</span><b> </b>c\u2003d \u3000 e";
        QTest::newRow("blocks: blank text between them")
            << "<div>\n  <p>Hello</p>\n  <p>World</p>\n</div>\n<h1>T</h1>\ntext\n<ul>\n<li>one</li>\n<li>two</li>\n</ul>";
        QTest::newRow("quoted reply")
            << "<p>Thanks!</p><blockquote type=cite><div>On Monday, <b>Bob</b> wrote:</div>"
               "<blockquote><p>Old text</p></blockquote>tail</blockquote><p>Me</p>";
        QTest::newRow("headings, rules, centre")
            << "<h1>Title</h1><h2>Sub</h2>text<hr>more<hr><hr>end<center>mid</center><p>a</p><hr><p>b</p>";
        QTest::newRow("definition list") << "<dl><dt>Term<dd>Meaning<dt>Other</dl>x";
        QTest::newRow("images")
            << "<p><img src='a.png' alt='alt text'> photo</p><p><img src=b.png></p><p>b</p>x <img src=c.png> y";
        QTest::newRow("word-processor paragraphs")
            << "<p class=MsoNormal>Hello<o:p></o:p></p><p class=MsoNormal><o:p>&nbsp;</o:p></p>"
               "<p class=MsoNormal>Bye <span style='color:navy'>now</span><o:p></o:p></p>";
        QTest::newRow("inline elements and comments")
            << "<b>bold</b><i>it</i> <u>u</u><sup>2</sup>x<sub>y</sub> <a href='#a'>link</a> <q>q</q>one<!-- c -->two";
        QTest::newRow("scripts other than Latin") << QString::fromUtf8("<p>中文 😀 Привет, Ωμέγα</p>");
        QTest::newRow("unclosed paragraphs and items") << "<p>a<p>b<ul><li>c<li>d</ul>e";
        QTest::newRow("empty") << "";
    }

    void readsAsTheRichTextEngine()
    {
        QFETCH(QString, html);
        QCOMPARE(HtmlText::toPlainText(html).trimmed(), richTextEngineText(html));
        const QString stored = HtmlCleaner::clean(html);
        QCOMPARE(HtmlText::toPlainText(stored).trimmed(), richTextEngineText(stored));
    }

    // Where the text deliberately differs from the rich-text engine's.
    void toPlainText_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");
        // The engine runs the text that follows a block holding nothing but
        // text (or an empty inline element after a block) into that block's
        // last word: "HelloWorld" could never be found.
        QTest::newRow("text after a block of text alone") << "<div>Hello</div>World<div><div>a</div>b</div>"
                                                          << "Hello\nWorld\na\nb";
        QTest::newRow("empty element after a block") << "<div>x<b>y</b></div><b></b>z" << "xy\nz";
        // Likewise the text after an image that follows a block.
        QTest::newRow("image after a block") << "<p>a</p><img src=x.png>text<p>b</p><img src=y.png> c" << "a\ntext\nb\nc";
        // The engine gives an empty line for an empty paragraph before an
        // inline element (none before text); empty lines are nothing to search.
        QTest::newRow("empty paragraph before an inline element") << "Body<p></p><b>x</b>" << "Body\nx";
        // Control characters, which only a broken or binary body holds, read
        // as HTML5 parsers read them: U+0000 as nothing, others as U+FFFD.
        QTest::newRow("control characters")
            << QString::fromUtf8("<p>a\x01" "b\x1a c\x7f</p>") + QChar(0) + u'd' << QString::fromUtf8("a\uFFFDb\uFFFD c\uFFFD\nd");
        // The engine runs these into the next text; browsers show them as blocks.
        QTest::newRow("address and sections are blocks")
            << "<address>Port office</address>Quay 3<section>a</section><article>b</article>" << "Port office\nQuay 3\na\nb";
        // The engine fills short table rows with empty cells, each an empty
        // line; empty lines are nothing to search.
        QTest::newRow("short table rows add no empty lines")
            << "<table><tr><td>a</td></tr><tr></tr><tr><td>b</td><td>c</td><td>d</td></tr></table>" << "a\nb\nc\nd";
        // What a browser shows with scripts running; the engine shows it.
        QTest::newRow("noscript") << "<p>text</p><noscript>enable scripts</noscript>" << "text";
        // Style sheets are not read: blanks collapse even where one asks to keep them.
        QTest::newRow("white-space style") << "<p style='white-space:pre'>a   b</p>" << "a b";
        // Markup is repaired as HTML5 parsers do: a stray cell tag is dropped
        // (the engine makes a table of it).
        QTest::newRow("stray table cell") << "<td>loose</td> text" << "loose text";
    }

    void toPlainText()
    {
        QFETCH(QString, html);
        QFETCH(QString, text);
        QCOMPARE(HtmlText::toPlainText(html).trimmed(), text);
    }

    // Markup nested far deeper than any reader goes is still read through.
    void deepNesting()
    {
        const int depth = 20000;
        const QString html = QStringLiteral("<div><span>").repeated(depth) + QStringLiteral("deep")
                             + QStringLiteral("</span></div>").repeated(depth) + QStringLiteral("after");
        QCOMPARE(HtmlText::toPlainText(html).trimmed(), QStringLiteral("deep\nafter"));
    }
};

QTEST_MAIN(HtmlTextTest)
#include "tst_htmltext.moc"
