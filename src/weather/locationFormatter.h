#pragma once

#include <QString>

class UserDefaults;

// Writes the magnitude of a latitude or longitude in the position format the
// user chose ("locationFormatIndex"): 0 decimal degrees "D.D", 1 degrees and
// decimal minutes "D M.M", 2 degrees, minutes and seconds "D M S". Callers add
// N/S or E/W themselves. Formatted text always uses "." whatever the locale.
class locationFormatter
{
public:
    enum Format { DecimalDegrees = 0, DegreesMinutes = 1, DegreesMinutesSeconds = 2 };

    // type: 0 latitude, 1 longitude; both are written alike.
    static QString formatLocation(float value, int type, int format);
    static QString formatLocation(float value, int type, const UserDefaults &defaults);
    static int currentFormat(const UserDefaults &defaults);
};
