/*
 * Checks WeatherValueFormatter against table-driven cases. Each row gives a parameter code, a raw
 * value, an optional unit choice and the exact text expected. formatValue turns the choice into a
 * WeatherUnitChoices and calls the formatter with the units that unitsOf finds for the code.
 * compassSectors walks all sixteen compass points separately to pin down where each sector starts
 * and ends.
 */
#include "weather/WeatherValueFormatter.h"

#include <QTest>

#include <cmath>

namespace {

// Units as the parameter table is seeded.
std::optional<QString> unitsOf(const QString &code)
{
    // Only these fifteen codes have units. Any other code, such as the "XYZ" row, yields
    // std::nullopt, so the formatter gets no unit and must decide from the code alone.
    static const QHash<QString, QString> units{
        {"TMP", "K"},     {"PRES", "Pa"},   {"PRMSL", "Pa"}, {"WNDSPD", "M/Sec"}, {"WNDDIR", "DegT"},
        {"VIS", "M"},     {"PERPW", "s"},   {"CRAIN", "Y/N"}, {"THP", "%_chance"}, {"4LFTX", "K"},
        {"UVI", "number"}, {"DIRPW", "DegT"}, {"APCP", "mm"}, {"HGT", "km"},     {"RH", "%"}};
    if (!units.contains(code))
        return std::nullopt;
    return units.value(code);
}

} // namespace

class ValueFormatTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formatValue_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("choice"); // "<setting>=<index>" or empty
        QTest::addColumn<QString>("text");
        // 293.15 K is 20 °C or 68 °F. An empty choice leaves WeatherUnitChoices
        // default-constructed, which these rows expect to give °C, mbar, m/s and metres.
        QTest::newRow("celsius") << "TMP" << QVariant(293.15) << "" << "20 °C";
        QTest::newRow("fahrenheit") << "TMP" << QVariant(293.15) << "temperature=1" << "68 °F";
        QTest::newRow("millibar") << "PRES" << QVariant(101325) << "" << "1013 mbar";
        // 101325 Pa is 1013.25 mbar, shown as a whole number, or 29.92 inHg, shown with two
        // decimals.
        QTest::newRow("inches of mercury") << "PRES" << QVariant(101325) << "pressure=1" << "29.92 inHg";
        // A three-millibar fall must show in inches too.
        QTest::newRow("inches of mercury, 1020 mbar") << "PRES" << QVariant(102000) << "pressure=1" << "30.12 inHg";
        // 102000 Pa and 102300 Pa differ by 3 mbar, which is about 0.09 inHg, so two decimals keep
        // them apart as 30.12 and 30.21.
        QTest::newRow("inches of mercury, 1023 mbar") << "PRES" << QVariant(102300) << "pressure=1" << "30.21 inHg";
        QTest::newRow("m/s") << "WNDSPD" << QVariant(10) << "" << "10 m/s";
        // 10 m/s is about 19.4 kts, 36 kph and 22.4 mph, each expected without decimals. Beaufort
        // force 5 is a bare number with no unit.
        QTest::newRow("knots") << "WNDSPD" << QVariant(10) << "wind=1" << "19 kts";
        QTest::newRow("kph") << "WNDSPD" << QVariant(10) << "wind=2" << "36 kph";
        QTest::newRow("mph") << "WNDSPD" << QVariant(10) << "wind=3" << "22 mph";
        QTest::newRow("beaufort") << "WNDSPD" << QVariant(10) << "wind=4" << "5";
        // A wind index past the known units gives an empty string rather than a fallback unit.
        QTest::newRow("unknown wind unit") << "WNDSPD" << QVariant(10) << "wind=9" << "";
        QTest::newRow("direction in degrees") << "WNDDIR" << QVariant(270) << "" << "270 °T";
        // With quadrants on, sector N reaches up to and including 11.25°, so 11.25 stays N while
        // 11.3 is NNE. 359 wraps round to N, and a negative angle also gives N.
        QTest::newRow("compass sector edge") << "WNDDIR" << QVariant(11.25) << "quadrants" << "N";
        QTest::newRow("compass above edge") << "WNDDIR" << QVariant(11.3) << "quadrants" << "NNE";
        QTest::newRow("compass top edge") << "WNDDIR" << QVariant(348.75) << "quadrants" << "NNW";
        QTest::newRow("compass 359") << "WNDDIR" << QVariant(359) << "quadrants" << "N";
        QTest::newRow("compass negative") << "WNDDIR" << QVariant(-5) << "quadrants" << "N";
        // Visibility switches from metres to kilometres somewhere between 800 and 12000 m. With
        // height=1, 800 m is expected as 2624.6 ft and 12000 m as 7.5 mi.
        QTest::newRow("metres") << "VIS" << QVariant(800) << "" << "800.0 m";
        QTest::newRow("feet") << "VIS" << QVariant(800) << "height=1" << "2624.6 ft";
        QTest::newRow("kilometres") << "VIS" << QVariant(12000) << "" << "12.0 km";
        QTest::newRow("miles") << "VIS" << QVariant(12000) << "height=1" << "7.5 mi";
        QTest::newRow("unknown height unit") << "VIS" << QVariant(12000) << "height=5" << "";
        QTest::newRow("km units become metres") << "HGT" << QVariant(1.5) << "" << "1.5 km";
        // 60 s stays in seconds, while 75 s becomes whole minutes, so 1.25 min shows as 1.
        QTest::newRow("period in minutes") << "PERPW" << QVariant(75) << "" << "1 min";
        QTest::newRow("period in seconds") << "PERPW" << QVariant(60) << "" << "60 sec";
        QTest::newRow("yes") << "CRAIN" << QVariant(1) << "" << "Yes";
        QTest::newRow("no") << "CRAIN" << QVariant(0) << "" << "No";
        QTest::newRow("chance") << "THP" << QVariant(40) << "" << "40%";
        // 87.6 shows as 87%, so the percentage is cut, not rounded.
        QTest::newRow("percent") << "RH" << QVariant(87.6) << "" << "87%";
        QTest::newRow("lifted index by code") << "4LFTX" << QVariant(-2.5) << "" << "-2.5";
        QTest::newRow("plain number") << "UVI" << QVariant(6) << "" << "6.0";
        QTest::newRow("direction by code") << "DIRPW" << QVariant(200) << "" << "200";
        QTest::newRow("millimetres") << "APCP" << QVariant(2.25) << "" << "2.2 mm";
        // A code without units falls back to one decimal, so 3.14159 gives 3.1.
        QTest::newRow("unknown code") << "XYZ" << QVariant(3.14159) << "" << "3.1";
        // Text that parses as a number is formatted like the number, so "283.15" K gives 10 °C. An
        // invalid QVariant, or text with no number in it, gives an empty string.
        QTest::newRow("number as text") << "TMP" << QVariant(QStringLiteral("283.15")) << "" << "10 °C";
        QTest::newRow("missing step") << "TMP" << QVariant() << "" << "";
        QTest::newRow("text without a number") << "TMP" << QVariant(QStringLiteral("n/a")) << "" << "";
        // 1e300 Pa is expected as 21474836 mbar, which is the largest 32-bit int (2147483647)
        // divided by 100. This row pins what the formatter does with a value beyond int range.
        QTest::newRow("huge value") << "PRES" << QVariant(1e300) << "" << "21474836 mbar";
    }

    void formatValue()
    {
        QFETCH(QString, code);
        QFETCH(QVariant, value);
        QFETCH(QString, choice);
        QFETCH(QString, text);
        WeatherUnitChoices choices;
        // The setting is the text before '=' and the index is the text after it. "quadrants" has
        // no '=', so its index parses as 0 and it only turns on showQuadrants. An empty choice
        // changes nothing.
        const QString setting = choice.section(u'=', 0, 0);
        const int index = choice.section(u'=', 1, 1).toInt();
        if (setting == u"temperature")
            choices.temperatureIndex = index;
        else if (setting == u"pressure")
            choices.pressureIndex = index;
        else if (setting == u"wind")
            choices.windSpeedIndex = index;
        else if (setting == u"height")
            choices.heightIndex = index;
        // Assigned on every row, so quadrants stay off unless the row asks for them.
        choices.showQuadrants = setting == u"quadrants";
        QCOMPARE(WeatherValueFormatter::formatValue(value, code, unitsOf(code), choices), text);
    }

    void compassSectors()
    {
        const QStringList points{"N",  "NNE", "NE", "ENE", "E",  "ESE", "SE", "SSE",
                                 "S",  "SSW", "SW", "WSW", "W",  "WNW", "NW", "NNW"};
        // Each point's centre and both edges of its sector, open below and closed above.
        for (int k = 0; k < 16; ++k) {
            // Point k is centred on 22.5·k degrees, and its sector is open below and closed above.
            // Centre+11.25 still belongs to k, while centre+11.26 belongs to the next point. For k
            // = 15 that is 348.76°, which the modulo wraps round to N.
            const float centre = 22.5f * float(k);
            QCOMPARE(WeatherValueFormatter::compassPoint(centre), points[k]);
            QCOMPARE(WeatherValueFormatter::compassPoint(centre + 11.25f), points[k]);
            QCOMPARE(WeatherValueFormatter::compassPoint(centre + 11.26f), points[(k + 1) % 16]);
        }
        // A NaN direction yields an empty string rather than a point.
        QVERIFY(WeatherValueFormatter::compassPoint(std::nanf("")).isEmpty());
    }
};

QTEST_MAIN(ValueFormatTest)
#include "tst_valueformat.moc"
