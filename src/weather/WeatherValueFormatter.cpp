/*
 * Formats forecast values for the grid. numberOf accepts numbers, booleans and numeric text.
 * formatValue chooses a rendering first by parameter code and then by the stored units, and
 * helpers convert heights, wind speeds and directions into the user's chosen units. fromDefaults
 * reads those choices from the user defaults. Each value is kept both as a float for decimals and
 * as an int cut toward zero, so whole-number outputs drop the fraction instead of rounding it.
 */
#include "weather/WeatherValueFormatter.h"

#include "weather/CFormat.h"

#include "platform/UserDefaults.h"

#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

// Whole part, fraction dropped, kept inside int.
int truncated(double value)
{
    // NaN maps to 0, and values beyond int are held at INT_MAX or INT_MIN before the cast; for
    // example, 3e10 gives INT_MAX and -7.9 gives -7.
    if (std::isnan(value))
        return 0;
    if (value >= double(INT_MAX))
        return INT_MAX;
    if (value <= double(INT_MIN))
        return INT_MIN;
    return int(value);
}

std::optional<double> numberOf(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        return value.toDouble();
    case QMetaType::QString: {
        // The trimmed text is read for a leading number: "12.5 m" gives 12.5, while "abc" or an
        // empty string leaves end at the start and gives nullopt.
        const QByteArray latin = value.toString().trimmed().toLatin1();
        char *end = nullptr;
        const double number = std::strtod(latin.constData(), &end);
        if (end == latin.constData())
            return std::nullopt;
        return number;
    }
    default:
        return std::nullopt;
    }
}

bool isDegrees(const QString &units)
{
    return units == u"degrees" || units == u"deg" || units == u"degt";
}

QString height(float x, int heightIndex)
{
    switch (heightIndex) {
    case 0:
        // Only heights above 1000 m switch to kilometres: 1500 gives "1.5 km", while 1000 stays
        // "1000.0 m".
        return x > 1000.0f ? cFormat("%0.1f km", double(x / 1000.0f)) : cFormat("%0.1f m", double(x));
    case 1: {
        const float feet = float(double(x) * 3.2808);
        // For example, 2000 m is 6561.6 ft, which is over a mile and shows as "1.2 mi".
        return feet > 5280.0f ? cFormat("%0.1f mi", double(feet / 5280.0f)) : cFormat("%0.1f ft", double(feet));
    }
    default:
        return {};
    }
}

QString windSpeed(float x, int n, int windSpeedIndex)
{
    switch (windSpeedIndex) {
    case 0:
        // Metres per second uses n, the caller's truncated original value, not x.
        return cFormat("%i m/s", n);
    case 1:
        // For example, 10 m/s gives 19 kts, 36 kph and 22 mph, each truncated.
        return cFormat("%i kts", truncated(x * 3600.0f / 1852.0f));
    case 2:
        return cFormat("%i kph", truncated(x * 3.6f));
    case 3:
        return cFormat("%i mph", truncated(x * 3600.0f / 1609.344f));
    case 4: {
        const float quotient = float(double(x) / 0.836);
        // The result is rounded before being truncated into int; for example, 10 m/s gives 5.
        return cFormat("%i", truncated(std::round(std::pow(quotient, 0.667f))));
    }
    default:
        return {};
    }
}

} // namespace

WeatherUnitChoices WeatherUnitChoices::fromDefaults(const UserDefaults &defaults)
{
    WeatherUnitChoices choices;
    // The indexes are read as plain integers; an index the helpers do not name gives an empty cell
    // for heights and wind, while any nonzero temperature or pressure index picks °F or inHg.
    choices.temperatureIndex = int(defaults.integer(QStringLiteral("temperatureIndex")));
    choices.pressureIndex = int(defaults.integer(QStringLiteral("pressureIndex")));
    choices.windSpeedIndex = int(defaults.integer(QStringLiteral("windSpeedIndex")));
    choices.heightIndex = int(defaults.integer(QStringLiteral("heightIndex")));
    choices.showQuadrants = defaults.boolean(QStringLiteral("showQuadrants"));
    return choices;
}

QString WeatherValueFormatter::compassPoint(float degrees)
{
    if (std::isnan(degrees))
        return {};
    static const std::array<const char *, 16> points{"N",  "NNE", "NE", "ENE", "E",  "ESE", "SE", "SSE",
                                                     "S",  "SSW", "SW", "WSW", "W",  "WNW", "NW", "NNW"};
    // 11.25 is still N and 11.26 is NNE; any value above 348.75, including values past 360, is
    // also N, and any negative value is N.
    if (degrees > 348.75f || degrees <= 11.25f)
        return QStringLiteral("N");
    // Sectors are 22.5° wide, centred on the points, open below and closed above.
    for (size_t sector = 1; sector < points.size(); ++sector) {
        // For example, 100° passes the limits 33.75, 56.25 and 78.75 and stops at 101.25, giving
        // E.
        if (degrees <= 11.25f + 22.5f * float(sector))
            return QString::fromLatin1(points[sector]);
    }
    return QStringLiteral("N");
}

QString WeatherValueFormatter::formatValue(const QVariant &value, const QString &code,
                                           const std::optional<QString> &storedUnits,
                                           const WeatherUnitChoices &choices)
{
    const std::optional<double> number = numberOf(value);
    if (!number)
        return {};
    float x = float(*number);
    int n = truncated(*number);
    const QString upperCode = code.toUpper();

    // These codes are matched before the units are looked at, so their stored units never affect
    // them.
    if (upperCode == u"4LFTX")
        return cFormat("%0.1f", double(x));
    if (upperCode == u"DIRPW")
        return cFormat("%i", n);
    if (upperCode == u"WNDDIR") {
        // Quadrants replace numbers only for wind direction; other degree units below stay
        // numeric.
        if (choices.showQuadrants)
            return compassPoint(x);
        const QString units = storedUnits.value_or(QString()).toLower();
        if (isDegrees(units))
            return cFormat("%i °T", n);
        if (units == u"degm")
            return cFormat("%i °M", n);
        return cFormat("%i", n);
    }
    // For an unknown parameter, the value is shown with one decimal and no unit.
    if (!storedUnits)
        return cFormat("%0.1f", double(x));

    QString units = storedUnits->toLower();
    if (units == u"y/n")
        return n != 0 ? QStringLiteral("Yes") : QStringLiteral("No");
    if (units == u"%_chance" || units == u"%")
        return cFormat("%i%%", n);
    if (isDegrees(units))
        return cFormat("%i °T", n);
    // Kilometres are turned into metres and fall through to the metre case below, so heights
    // follow the user's height choice.
    if (units == u"km") {
        x *= 1000.0f;
        n = truncated(double(n) * 1000.0);
        units = QStringLiteral("m");
    }
    if (units == u"pa") {
        if (choices.pressureIndex == 0)
            return QStringLiteral("%1 %2").arg(n / 100).arg(WeatherUnitChoices::pressureUnits[0]);
        // Hundredths, as barometers read: a whole inch is 34 mbar, so whole
        // inches would hide a falling glass.
        return cFormat("%0.2f ", double(x / 3386.389f)) + WeatherUnitChoices::pressureUnits[1];
    }
    if (units == u"k") {
        // For example, 293.15 K gives "20 °C" or "68 °F"; "%0.0f" rounds, unlike the truncating
        // "%i" outputs.
        const float celsius = float(double(x) - 273.15);
        if (choices.temperatureIndex == 0)
            return cFormat("%0.0f °C", double(celsius));
        return cFormat("%0.0f °F", double(celsius * 9.0f / 5.0f + 32.0f));
    }
    if (units == u"m/sec" || units == u"m/s")
        return windSpeed(x, n, choices.windSpeedIndex);
    if (units == u"m")
        return height(x, choices.heightIndex);
    if (units == u"mm")
        return cFormat("%0.1f mm", double(x));
    // Above 60 s, whole minutes are found by integer division: 150 gives "2 min", while exactly 60
    // stays "60 sec".
    if (units == u"s")
        return x > 60.0f ? cFormat("%i min", n / 60) : cFormat("%i sec", n);
    // Other units are shown as a number with one decimal and no unit text.
    return cFormat("%0.1f", double(x));
}
