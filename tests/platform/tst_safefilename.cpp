/*
 * Table-driven check of the rules SafeFileName applies to a name, asking both isValid and check
 * with a label for each row and expecting the two to agree.
 */
#include "platform/SafeFileName.h"

#include <QTest>

class SafeFileNameTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void isValid_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("message id") << "4F2A.17-x_y" << true;
        QTest::newRow("control message") << "SMSControlMessage" << true;
        // 128 characters is the longest accepted length; one more is refused.
        QTest::newRow("longest") << QString(128, u'a') << true;
        QTest::newRow("too long") << QString(129, u'a') << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("leading dot") << ".hidden" << false;
        QTest::newRow("leading dash") << "-rf" << false;
        // Two dots are refused inside a name too, not only at its start.
        QTest::newRow("dot dot inside") << "a..b" << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        QTest::newRow("blank") << "a b" << false;
        // A line end would forge a record boundary in a bundle's record header.
        QTest::newRow("trailing line feed") << "abc\n" << false;
        QTest::newRow("trailing carriage return") << "abc\r" << false;
        QTest::newRow("line feed inside") << "ab\ncd" << false;
        // Only ASCII is accepted, so an accented letter is refused.
        QTest::newRow("non-ASCII letter") << QStringLiteral("caf\u00e9") << false;
    }

    void isValid()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QCOMPARE(SafeFileName::isValid(name), valid);
        QCOMPARE(SafeFileName::check(name, "test"), valid);
    }
};

QTEST_GUILESS_MAIN(SafeFileNameTest)
#include "tst_safefilename.moc"
