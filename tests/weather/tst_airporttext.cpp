/*
 * Checks that AirportText::fromSource turns a name from the airport list's source into the text
 * the list shows. Escaped quotes and backslashes lose their escape, while a backslash that escapes
 * nothing stays. "\N" becomes empty and surrounding blanks are trimmed. Qt runs fromSource once
 * for each row of fromSource_data.
 */
#include "weather/AirportText.h"

#include <QTest>

// Names and codes of the airport list's source as the list shows them.
class AirportTextTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fromSource_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("shown");
        QTest::newRow("escaped quote") << R"(Port O\'Connor)" << "Port O'Connor";
        QTest::newRow("escaped quote inside a word") << R"(Fiti\'uta)" << "Fiti'uta";
        QTest::newRow("capitals") << R"(ST MARY\'S)" << "ST MARY'S";
        QTest::newRow("escaped double quote") << R"(The \"Strip\")" << R"(The "Strip")";
        // A raw string keeps backslashes as typed, so this raw name holds two backslashes and must
        // show only one.
        QTest::newRow("escaped backslash stays one") << R"(A\\B)" << R"(A\B)";
        QTest::newRow("lone backslash kept") << R"(A\B)" << R"(A\B)";
        QTest::newRow("backslash at the end kept") << R"(AB\)" << R"(AB\)";
        QTest::newRow("no code") << R"(\N)" << "";
        QTest::newRow("blanks around") << "  Cape Town  " << "Cape Town";
        QTest::newRow("plain") << "Xi'an" << "Xi'an";
    }

    void fromSource()
    {
        QFETCH(QString, raw);
        QFETCH(QString, shown);
        QCOMPARE(AirportText::fromSource(raw), shown);
    }
};

QTEST_MAIN(AirportTextTest)
#include "tst_airporttext.moc"
