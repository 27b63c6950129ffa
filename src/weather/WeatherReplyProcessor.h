#pragma once

#include "relay/socketForWeather.h"
#include "weather/WeatherDatabase.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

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

    // finished runs on the main queue after each reply. servicesLease is
    // kept as long as the processor, which uses defaults from the session's
    // queue: its owner waits for it before the defaults go.
    WeatherReplyProcessor(UserDefaults &defaults, QString applicationSupport, Finished finished,
                          int busyTimeoutMs = 5000, std::shared_ptr<const void> servicesLease = {});

    // The stations the request asked for and where: each stored station's
    // forecast records the position it is for. Call before the session runs.
    void setRequestedStations(QList<WeatherStation> stations) { m_requestedStations = std::move(stations); }

    void processReply(const QString &jsonPath, RelayExchange &session) override;

    // The same, without a session: lines go to status.
    WeatherReplyOutcome process(const QString &jsonPath, const std::function<void(const QString &)> &status,
                                const std::function<void(const QString &)> &diagnostic);

private:
    // The forecast with each requested station's position in its entry.
    QVariantMap withRequestedPositions(QVariantMap forecast) const;
    QStringList updateParameters(const QList<WeatherParameterTexts> &list,
                                 const std::function<void(const QString &)> &diagnostic);

    UserDefaults &m_defaults;
    QString m_applicationSupport;
    Finished m_finished;
    int m_busyTimeoutMs;
    std::shared_ptr<const void> m_servicesLease;
    QList<WeatherStation> m_requestedStations;
};
