#pragma once

#include "weather/WeatherDatabase.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// A weather reply from the relay, read and checked before anything of it is
// stored: the reference time and the step are required (a forecast without
// them cannot be placed in time), the parameter list is taken only whole and
// well formed, and the forecast is what a property list can hold (a JSON null
// becomes an empty string, so that no value shifts its neighbours). A reply
// with a control character in any key or text is refused: stored, it would
// merge two stations whose names differ only after a NUL.
struct WeatherReply
{
    QString refTime;        // as received, "yyyy-MM-ddTHH:mm:ss"
    qint32 interval = 0;    // hours between values, at least 1
    std::optional<QString> version;
    bool hasWeatherVersion = false;
    // The relay's parameter list; none when the reply has no "Update" or one
    // that is empty or malformed (updateProblem says which).
    std::optional<QList<WeatherParameterTexts>> update;
    QString updateProblem;
    // What "weather_stations.plist" holds: the stations' series and the other
    // top-level entries, without the control keys.
    QVariantMap forecast;
    qint64 longestSeries = 0;

    // Days the forecast covers: interval × (longest series − 1) / 24.
    qint64 numberOfDays() const;

    struct Error
    {
        bool undecodable = false; // not JSON at all, or not an object
        QString description;
    };

    // The reply or why it is refused.
    static std::optional<WeatherReply> parse(const QByteArray &json, Error *error);

    // The longest hours between values a reply may give (a month).
    static constexpr qint32 maxInterval = 24 * 31;
};
