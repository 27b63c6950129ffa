#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class UserDefaults;

// The units the user chose in the weather settings, read where a value is shown.
struct WeatherUnitChoices
{
    int temperatureIndex = 0; // 0 °C, 1 °F
    int pressureIndex = 0;    // an index into pressureUnits
    int windSpeedIndex = 0;   // 0 m/s, 1 kts, 2 kph, 3 mph, 4 Beaufort
    int heightIndex = 0;      // 0 metric, 1 imperial
    bool showQuadrants = false;

    // The pressure units as the settings offer them and the forecast writes them.
    inline static const QStringList pressureUnits{QStringLiteral("mbar"), QStringLiteral("inHg")};

    static WeatherUnitChoices fromDefaults(const UserDefaults &defaults);

    bool operator==(const WeatherUnitChoices &) const = default;
};

// Turns one forecast value into the text of its grid cell, by the parameter's
// code and the units the relay gives for it, in the units the user chose.
// Arithmetic is in single precision, as the relay's numbers are meant to be read.
class WeatherValueFormatter
{
public:
    // units: the parameter's units as stored (any case); nullopt when the
    // parameter is unknown. A value that is neither a number nor a text holding
    // one (a missing step) gives an empty cell.
    static QString formatValue(const QVariant &value, const QString &code, const std::optional<QString> &units,
                               const WeatherUnitChoices &choices);

    // The 16-point compass name of a direction in degrees; empty for not a number.
    static QString compassPoint(float degrees);
};
