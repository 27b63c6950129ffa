#pragma once

#include "weather/WeatherDatabase.h"

#include <QJsonObject>
#include <QString>

#include <functional>

class UserDefaults;

// The weather request ("weather.json"): the active stations with a position
// and the active parameter codes, the forecast length and step, and whether
// the relay should send its parameter list.
class WeatherRequest
{
public:
    enum class Outcome {
        Built,
        NothingActive,      // no active station or no active parameter
        DatabaseUnreadable, // the stations or parameters could not be read
        NoLocatedStation,   // every active station lacks a position
        WriteFailed,        // "weather.json" could not be written
        CompressionFailed,  // "weather.json.bz2" could not be made
    };

    using StatusLine = std::function<void(const QString &line)>;

    // "Days": durationIndex + 3 held to 3..7; "Hourly": 1, 3, or 6 for any
    // other index.
    static int daysFor(qlonglong durationIndex);
    static int hourlyFor(qlonglong displayFrequencyIndex);
    // Whether a position can be sent: a real latitude and longitude (the
    // 9999 "no position" marker, or a garbled entry, is not one).
    static bool isLocated(double latitude, double longitude);

    // Builds the request object from the database and the defaults, showing
    // each step. "Current Location" takes the stored last position.
    static Outcome build(WeatherDatabase &database, const UserDefaults &defaults, const StatusLine &status,
                         QJsonObject *request);

    // The stations a built request asks for, with the positions it sends.
    static QList<WeatherStation> requestedStations(const QJsonObject &request);

    // Writes the request compactly as "weather.json", compresses it to
    // "weather.json.bz2" and removes "weather.json" again.
    static Outcome write(const QJsonObject &request, const QString &applicationSupport);

    // The line shown for an outcome that stops the update (empty for Built).
    static QString failureLine(Outcome outcome);
};
