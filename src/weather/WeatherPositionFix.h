#pragma once

#include "platform/LocationProvider.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <functional>

class UserDefaults;

// The device's position for the weather request: started at start-up and by
// the weather screens, it keeps the last position in "lastKnownLatitude" and
// "lastKnownLongitude" and says whether a fix good enough for a request has
// arrived. Main thread; the two flags may be read from any thread.
class WeatherPositionFix
{
public:
    using Clock = std::function<QDateTime()>;

    // A request needs the position to within this, and no older than this.
    static constexpr double desiredAccuracyMetres = 3000;
    static constexpr double acceptedAccuracyMetres = 1000;
    static constexpr qint64 maxFixAgeSeconds = 300;

    WeatherPositionFix(LocationProvider &provider, UserDefaults &defaults, QString applicationSupport,
                       Clock now = [] { return QDateTime::currentDateTimeUtc(); });
    ~WeatherPositionFix();

    // (Re)starts the fix when the "Current Location" station wants one (or
    // when weather is not set up yet, which also marks the forecast for a
    // parameter-list update).
    void dispatchLocationThread();

    bool didFindLocation() const { return m_didFindLocation; }
    bool locationServicesRunning() const { return m_locationServicesRunning; }
    // Start-up clears both.
    void clearFlags();

private:
    void start();
    void locationUpdated(const PositionFix &fix);
    bool currentLocationIsActive() const;

    LocationProvider &m_provider;
    UserDefaults &m_defaults;
    QString m_applicationSupport;
    Clock m_now;
    std::atomic<bool> m_didFindLocation{false};
    std::atomic<bool> m_locationServicesRunning{false};
};
