/*
 * Tests coordinate formatting and entry. locationFormatter turns a signed degree value into
 * decimal, minute or second text, and CoordinateEntry judges each edit to a coordinate field
 * against a maximum of 90 or 180. A helper replays a list of edits through CoordinateEntry the way
 * a text field would, applying either the verdict's rewritten text or the edit itself, and reports
 * the final text and value. The last test drives myLocationTextField with key clicks to check that
 * the same corrections reach the widget.
 */
#include "screens/weather/myLocationTextField.h"
#include "weather/CoordinateEntry.h"
#include "weather/locationFormatter.h"

#include <QTest>

namespace {

// One person's typing: each step replaces a range of the text with what was typed.
struct Step
{
    QString typed;
    int start = -1; // -1: at the end
    // Number of characters replaced: 0 inserts, while an empty typed string with length 1 deletes
    // one character.
    int length = 0;
};

struct Outcome
{
    QString text;
    float value;
};

// Each verdict's value is passed into the next verify call, so limits and refusals can depend on
// what was read before. A rewritten text wins over the edit; without one, the edit is applied only
// if shouldChange is set, and otherwise the text stays as it was.
Outcome typeInto(const QList<Step> &steps, int maximum, QChar separator = u'.')
{
    const CoordinateEntry entry(separator);
    QString text;
    float value = 0;
    for (const Step &step : steps) {
        // A start of -1 is resolved against the current text, so appended keys land at the end
        // even after a rewrite changed its length.
        const int start = step.start < 0 ? int(text.size()) : step.start;
        const CoordinateEntry::Verdict verdict = entry.verify({text, start, step.length, step.typed}, maximum, value);
        value = verdict.value;
        if (verdict.rewritten)
            text = *verdict.rewritten;
        else if (verdict.shouldChange)
            text.replace(start, step.length, step.typed);
    }
    return {text, value};
}

QList<Step> keys(const QString &typing)
{
    QList<Step> steps;
    for (QChar c : typing)
        steps.append({QString(c)});
    return steps;
}

} // namespace

// Registers Step so that QList<Step> can serve as a data column of a test.
Q_DECLARE_METATYPE(Step)

class PositionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formatLocation_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("text");
        // The sign is not part of the text: -33.9 is written as 33.9000.
        QTest::newRow("south decimal") << -33.9f << 0 << "33.9000";
        // 0.9 degrees is 54 minutes.
        QTest::newRow("south minutes") << -33.9f << 1 << "33 54.00";
        // Single precision leaves 0.0055 seconds.
        QTest::newRow("south seconds") << -33.9f << 2 << "33 54 0.01";
        QTest::newRow("minutes rounding up") << 18.4f << 1 << "18 24.00";
        // 59.9986 seconds carry into the minutes.
        QTest::newRow("seconds carried") << 18.4f << 2 << "18 24 0.00";
        QTest::newRow("half degree minutes") << 12.5f << 1 << "12 30.00";
        QTest::newRow("half degree seconds") << 12.5f << 2 << "12 30 0.00";
        QTest::newRow("unknown format is decimal") << 12.5f << 7 << "12.5000";
        QTest::newRow("west longitude") << -0.12f << 0 << "0.1200";
        QTest::newRow("no position marker") << 9999.0f << 0 << "9999.0000";
    }

    void formatLocation()
    {
        QFETCH(float, value);
        QFETCH(int, format);
        QFETCH(QString, text);
        // The second argument changes the text in none of these rows.
        QCOMPARE(locationFormatter::formatLocation(value, 0, format), text);
        QCOMPARE(locationFormatter::formatLocation(value, 1, format), text);
    }

    void typing_data()
    {
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<QString>("text");
        QTest::addColumn<float>("value");
        // Entries over the maximum are clamped, so 95 against 90 becomes 90.
        QTest::newRow("95 exceeds 90") << keys("95") << 90 << "90" << 90.0f;
        // At the limit, further minutes and seconds are forced to 00.
        QTest::newRow("no minutes at the limit") << keys("90 3") << 90 << "90 00" << 90.0f;
        QTest::newRow("no seconds at the limit") << keys("90 0 3") << 90 << "90 00 00" << 90.0f;
        // Minutes or seconds above 59 become 59, e.g. 45 59 reads as 45 + 59/60.
        QTest::newRow("minutes below 60") << keys("45 75") << 90 << "45 59" << 45.0f + 59.0f / 60.0f;
        QTest::newRow("seconds below 60") << keys("45 10 75") << 90 << "45 10 59" << 45.0f + 10.0f / 60.0f + 59.0f / 3600.0f;
        QTest::newRow("a lone separator reads 0") << keys(".") << 90 << "." << 0.0f;
        QTest::newRow("leading separator gains a 0") << keys(".5") << 90 << "0.5" << 0.5f;
        QTest::newRow("separator after a blank") << keys("12 .") << 90 << "12 0." << 12.0f;
        QTest::newRow("minutes' fraction") << keys("12 .5") << 90 << "12 0.5" << 12.0f + 0.5f / 60.0f;
        // The second blank is dropped, and 12 3 reads as 12 + 3/60 = 12.05.
        QTest::newRow("double blank") << keys("12  3") << 90 << "12 3" << 12.05f;
        QTest::newRow("double separator") << keys("1..5") << 90 << "1.5" << 1.5f;
        QTest::newRow("longitude allows 180") << keys("179 30") << 180 << "179 30" << 179.5f;
        QTest::newRow("longitude limit") << keys("185") << 180 << "180" << 180.0f;
        QTest::newRow("deleting a digit") << (keys("45") << Step{"", 1, 1}) << 90 << "4" << 4.0f;
        QTest::newRow("emptied field reads 0") << (keys("4") << Step{"", 0, 1}) << 90 << "" << 0.0f;
        QTest::newRow("letters refused") << (keys("4") << Step{"x"}) << 90 << "4" << 4.0f;
        // A first entry with nothing usable leaves the field empty and the value at refusedValue,
        // unlike an emptied field, which reads 0.
        QTest::newRow("pasted letters into an empty field") << QList<Step>{{"abc"}} << 90 << "" << CoordinateEntry::refusedValue;
        // A pasted first entry still meets the limits.
        QTest::newRow("pasted 95") << QList<Step>{{"95"}} << 90 << "90" << 90.0f;
        QTest::newRow("pasted minutes") << QList<Step>{{"33 54"}} << 90 << "33 54" << 33.9f;
    }

    void typing()
    {
        QFETCH(QList<Step>, steps);
        QFETCH(int, maximum);
        QFETCH(QString, text);
        QFETCH(float, value);
        const Outcome outcome = typeInto(steps, maximum);
        QCOMPARE(outcome.text, text);
        QCOMPARE(outcome.value, value);
    }

    void commaSeparatorLocale()
    {
        const Outcome outcome = typeInto(keys("12,5"), 90, u',');
        QCOMPARE(outcome.text, QStringLiteral("12,5"));
        QCOMPARE(outcome.value, 12.5f);
        // With a comma separator, a typed full stop is refused.
        QCOMPARE(typeInto(keys("12."), 90, u',').text, QStringLiteral("12")); // "." is not the separator there
    }

    // The field itself, typed into as a person does: corrections show at once.
    void fieldShowsCorrections()
    {
        myLocationTextField field;
        // verifyValue reports through its out parameter whether the edit may go through, and the
        // callback hands that answer to the field.
        field.setShouldChange([&field](TextField::Change &change) {
            bool shouldChange = false;
            field.verifyValue(change, 90, shouldChange);
            return shouldChange;
        });
        field.show();
        QTest::keyClicks(&field, QStringLiteral("9"));
        QTest::keyClicks(&field, QStringLiteral("5"));
        QCOMPARE(field.text(), QStringLiteral("90"));
        QCOMPARE(field.theValue(), 90.0f);
        field.clear();
        QCOMPARE(field.text(), QString());
        // Both the text and the stored value are set back before typing again.
        field.setTheValue(0);
        // The 'a' is refused, and "45 7" reads as 45 degrees 7 minutes.
        QTest::keyClicks(&field, QStringLiteral("4a5 7"));
        QCOMPARE(field.text(), QStringLiteral("45 7"));
        QCOMPARE(field.theValue(), 45.0f + 7.0f / 60.0f);
    }
};

QTEST_MAIN(PositionTest)
#include "tst_position.moc"
