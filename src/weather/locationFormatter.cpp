/*
 * Formats the magnitude of a coordinate, with its sign dropped, as decimal degrees, as degrees and
 * minutes, or as degrees, minutes and seconds. The overload that takes defaults reads the format
 * from the locationFormatIndex default.
 */
#include "weather/locationFormatter.h"

#include "weather/CFormat.h"

#include "platform/UserDefaults.h"

#include <cmath>

QString locationFormatter::formatLocation(float value, int /*type*/, int format)
{
    const float magnitude = std::fabs(value);
    // NaN, infinities and values above 100000 go straight to four decimals, before the int
    // conversion below could overflow.
    if (!std::isfinite(magnitude) || magnitude > 100000.0f)
        return cFormat("%0.4f", double(magnitude));
    const int degrees = int(magnitude);
    // The fraction is taken in double precision and the rest in single, which
    // decides where a value just under a whole minute lands.
    const double fraction = double(magnitude) - degrees;
    const float minutes = float(fraction) * 60.0f;
    switch (format) {
    case DegreesMinutesSeconds: {
        const int wholeMinutes = int(minutes);
        const float seconds = (minutes - float(wholeMinutes)) * 60.0f;
        // Seconds that would print as 60.00 are carried into the next minute and printed as 0.00.
        if (seconds > 59.99f)
            return cFormat("%i %i %.2f", degrees, wholeMinutes + 1, 0.0);
        return cFormat("%i %i %.2f", degrees, wholeMinutes, double(seconds));
    }
    case DegreesMinutes:
        return cFormat("%i %.2f", degrees, double(minutes));
    default:
        // Any other format prints decimal degrees, so 12.5 gives "12.5000".
        return cFormat("%0.4f", double(magnitude));
    }
}

int locationFormatter::currentFormat(const UserDefaults &defaults)
{
    return int(defaults.integer(QStringLiteral("locationFormatIndex")));
}

QString locationFormatter::formatLocation(float value, int type, const UserDefaults &defaults)
{
    return formatLocation(value, type, currentFormat(defaults));
}
