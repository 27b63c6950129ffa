/*
 * Runs the location provider for the weather request and keeps the device's position in user
 * defaults. dispatchLocationThread decides whether to start. Without location services it clears
 * the stored position. With a weather database, it starts only when that database's "Current
 * Location" station is active. Without a database, it clears the reference time, asks for a
 * parameter-list update and starts anyway. Each update, handled by locationUpdated, stores the
 * position and stops the provider once a fix is recent and accurate enough, which sets
 * didFindLocation.
 */
#include "WeatherPositionFix.h"

#include "platform/UserDefaults.h"
#include "weather/WeatherDatabase.h"
#include "weather/WeatherDefaults.h"

#include <QFile>
#include <QLoggingCategory>

#include <cstdlib>

Q_LOGGING_CATEGORY(lcPositionFix, "quillon.weather.position")

WeatherPositionFix::WeatherPositionFix(LocationProvider &provider, UserDefaults &defaults,
                                       QString applicationSupport, Clock now)
    : m_provider(provider)
    , m_defaults(defaults)
    , m_applicationSupport(std::move(applicationSupport))
    , m_now(std::move(now))
{
}

WeatherPositionFix::~WeatherPositionFix()
{
    // The update callback captures this, so updates must not go on after the object is gone.
    if (m_provider.isUpdating())
        m_provider.stopUpdates();
}

void WeatherPositionFix::clearFlags()
{
    m_didFindLocation = false;
    m_locationServicesRunning = false;
}

void WeatherPositionFix::dispatchLocationThread()
{
    // Reset before any early return, so a fix from an earlier run does not count for this one.
    m_didFindLocation = false;
    if (!m_provider.servicesEnabled()) {
        m_defaults.remove(WeatherDefaultKeys::lastKnownLatitude, UserDefaults::Writer::Program);
        m_defaults.remove(WeatherDefaultKeys::lastKnownLongitude, UserDefaults::Writer::Program);
        return;
    }
    const QString database = WeatherDatabase::pathIn(m_applicationSupport);
    if (QFile::exists(database)) {
        if (currentLocationIsActive())
            start();
        return;
    }
    m_defaults.remove(WeatherDefaultKeys::lastWeatherUpdateDate, UserDefaults::Writer::Program);
    m_defaults.set(WeatherDefaultKeys::weatherNeedsUpdate, true, UserDefaults::Writer::Program);
    start();
}

bool WeatherPositionFix::currentLocationIsActive() const
{
    WeatherDatabase db(WeatherDatabase::pathIn(m_applicationSupport));
    // A database that cannot be opened counts as an inactive station, so no updates start.
    if (!db.open())
        return false;
    const std::optional<WeatherStation> station = db.currentLocationStation();
    return station && station->isActive;
}

void WeatherPositionFix::start()
{
    m_provider.startUpdates(
        desiredAccuracyMetres, [this](const PositionFix &fix) { locationUpdated(fix); },
        [](const QString &reason) { qCInfo(lcPositionFix).noquote() << "no position:" << reason; });
}

void WeatherPositionFix::locationUpdated(const PositionFix &fix)
{
    qCInfo(lcPositionFix).noquote()
        << QStringLiteral("found lat %1, long %2, %3").arg(fix.latitude).arg(fix.longitude).arg(fix.horizontalAccuracy);
    if (!fix.isValid()) {
        m_defaults.remove(WeatherDefaultKeys::lastKnownLatitude, UserDefaults::Writer::Program);
        m_defaults.remove(WeatherDefaultKeys::lastKnownLongitude, UserDefaults::Writer::Program);
        m_provider.stopUpdates();
        return;
    }
    m_locationServicesRunning = true;
    m_defaults.set(WeatherDefaultKeys::lastKnownLatitude, fix.latitude, UserDefaults::Writer::Program);
    m_defaults.set(WeatherDefaultKeys::lastKnownLongitude, fix.longitude, UserDefaults::Writer::Program);
    // A fix without a timestamp counts as too old; the absolute difference also accepts a
    // timestamp slightly ahead of the clock. A fix 200 s old at 800 m stops the updates; at 1500 m
    // it is stored but updates go on.
    const qint64 age = fix.timestamp.isValid() ? std::llabs(fix.timestamp.secsTo(m_now())) : maxFixAgeSeconds + 1;
    if (age <= maxFixAgeSeconds && fix.horizontalAccuracy <= acceptedAccuracyMetres) {
        qCInfo(lcPositionFix) << "done finding the location";
        m_provider.stopUpdates();
        m_didFindLocation = true;
    }
}
