/*
 * Checks that the alternative keypad labels its keys with the default locale's digits and decimal
 * separator, and reports each tap to its delegate. Digits arrive as ASCII "0" to "9", the
 * separator as labelled, space as a blank and backspace as a delete call. Each row sets the
 * default locale before the keypad is built, and cleanup puts back the C locale so later tests
 * start from it.
 */
#include "screens/settings/altKeyboardView.h"

#include <QLocale>
#include <QPushButton>
#include <QTest>

namespace {

// Records every report in tap order, writing a delete as "<delete>" so one list compares all six
// taps at once.
struct RecordingParent : myKeyboardDelegate
{
    QStringList keys;
    void add(const QString &text) override { keys << text; }
    void tapDelete() override { keys << QStringLiteral("<delete>"); }
};

} // namespace

class KeypadTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void keysReportToTheParent_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("seven");
        QTest::newRow("English") << "en_US" << "." << "7";
        QTest::newRow("German") << "de_DE" << "," << "7";
        QTest::newRow("Arabic (Egypt)") << "ar_EG" << QString(QChar(0x066b)) << QString(QChar(0x0667));
    }

    void keysReportToTheParent()
    {
        QFETCH(QString, locale);
        QFETCH(QString, separator);
        QFETCH(QString, seven);
        QLocale::setDefault(QLocale(locale));
        altKeyboardView keypad;
        RecordingParent parent;
        keypad.setParentDelegate(&parent);
        QCOMPARE(keypad.digitKey(7)->text(), seven);
        QCOMPARE(keypad.period()->text(), separator);
        for (QPushButton *key : {keypad.digitKey(1), keypad.digitKey(0), keypad.period(), keypad.space(),
                                 keypad.digitKey(7), keypad.backspace()})
            QTest::mouseClick(key, Qt::LeftButton);
        // Digits always arrive as "0" to "9"; the separator as the key shows it.
        QCOMPARE(parent.keys, (QStringList{"1", "0", separator, " ", "7", "<delete>"}));
    }
};

QTEST_MAIN(KeypadTest)
#include "tst_keypad.moc"
