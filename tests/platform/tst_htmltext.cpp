/*
 * Checks three HtmlText functions against expected results: escape through a table of rows,
 * entityName over the Latin-1 letters and a few code points without a name, and toPlainText on
 * small documents. Each _data function supplies named rows that the test of the same name reads
 * back with QFETCH and compares one by one.
 */
#include "platform/HtmlText.h"

#include <QTest>

class HtmlTextTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows set out escape's rules. The markup characters and the double quote become named
    // entities. ASCII text, the apostrophe, tabs, line ends and control characters pass through
    // unchanged. A character with an HTML entity name uses that name, and any other character
    // becomes one decimal reference of its whole code point.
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
        // The emoji is a surrogate pair in the QString, yet it must give one reference of its full
        // code point and not two of its halves.
        QTest::newRow("outside the BMP: one reference") << QString::fromUtf8("⚓😀") << "&#9875;&#128512;";
        QTest::newRow("outside the BMP between text")
            << QString::fromUtf8("a😀b <𠮷> &x") << "a&#128512;b &lt;&#134071;&gt; &amp;x";
        QTest::newRow("mixed") << QString::fromUtf8("Zoë's \"boat\" – 12°C\t€5 & ½ 中\r\n")
                               << "Zo&euml;'s &quot;boat&quot; &ndash; 12&deg;C\t&euro;5 &amp; &frac12; &#20013;\r\n";
        QTest::newRow("controls and DEL stay") << QString::fromLatin1("\x01\x1f\x7f") << QString::fromLatin1("\x01\x1f\x7f");
        // The input is a high half, then 'a', then a low half, then a high half. Each half that
        // has no partner gives its own &#65533;, and the 'a' between them stays as it is.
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
        // Every code point from 160 through 255 must have a name. The failure message names the
        // code point that lacks one.
        for (char32_t c = 160; c <= 255; ++c)
            QVERIFY2(HtmlText::entityName(c) != nullptr, qPrintable(QString::number(c)));
        QCOMPARE(HtmlText::entityName(U'\''), nullptr); // HTML 4 has no &apos;
        QCOMPARE(HtmlText::entityName(930), nullptr);   // the gap in the Greek capitals
        QCOMPARE(QString::fromLatin1(HtmlText::entityName(9830)), QStringLiteral("diams"));
    }

    void toPlainText_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");
        QTest::newRow("paragraphs and breaks") << "<html><body><p>Hello <b>world</b></p><p>line<br>next</p></body></html>"
                                               << "Hello world\nline\nnext";
        QTest::newRow("entities") << "<p>caf&eacute; &amp; &lt;bar&gt;</p>" << QString::fromUtf8("café & <bar>");
        QTest::newRow("script and style dropped")
            << "<html><head><style>p{color:red}</style><script>alert(1)</script></head><body><p>Text</p></body></html>"
            << "Text";
        QTest::newRow("empty") << "" << "";
    }

    void toPlainText()
    {
        QFETCH(QString, html);
        QFETCH(QString, text);
        // The path given is one that does not exist. The result is trimmed so that leading and
        // trailing whitespace from paragraph and break conversion does not count in the
        // comparison.
        QCOMPARE(HtmlText::toPlainText(html, QStringLiteral("/nonexistent")).trimmed(), text);
    }
};

QTEST_MAIN(HtmlTextTest)
#include "tst_htmltext.moc"
