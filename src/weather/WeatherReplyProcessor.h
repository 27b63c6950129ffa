#pragma once

#include "relay/socketForWeather.h"
#include "weather/WeatherDatabase.h"

#include <QString>
#include <QStringList>

#include <functional>

class UserDefaults;

// What became of a weather reply, for the screen that asked for it.
struct WeatherReplyOutcome
{
    enum class Result {
        Stored,      // the forecast and its defaults are the reply's now
        Undecodable, // not JSON: nothing stored
        Refused,     // JSON, but not a forecast we can use: nothing stored
        WriteFailed, // the forecast file could not be written: nothing stored
    };
    Result result = Result::Undecodable;
    QString problem;           // why it was not stored
    QStringList newParameters; // parameters the relay added, switched off
};

// Stores a weather reply: "weather_stations.plist" (written whole or not at
// all), the forecast's user defaults and the relay's parameter list. It runs
// on the weather session's queue and opens "weather.sqldb" itself, so it
// never shares a handle with a screen. Everything is checked before anything
// is written, and a refused reply leaves the stored forecast as it was.
class WeatherReplyProcessor : public WeatherReplyHandler
{
public:
    using Finished = std::function<void(const WeatherReplyOutcome &)>;

    // finished runs on the main queue after each reply.
    WeatherReplyProcessor(UserDefaults &defaults, QString applicationSupport, Finished finished,
                          int busyTimeoutMs = 5000);

    void processReply(const QString &jsonPath, RelayExchange &session) override;

    // The same, without a session: lines go to status.
    WeatherReplyOutcome process(const QString &jsonPath, const std::function<void(const QString &)> &status,
                                const std::function<void(const QString &)> &diagnostic);

private:
    QStringList updateParameters(const QList<WeatherParameterTexts> &list,
                                 const std::function<void(const QString &)> &diagnostic);

    UserDefaults &m_defaults;
    QString m_applicationSupport;
    Finished m_finished;
    int m_busyTimeoutMs;
};
