#pragma once

#include <QDateTime>

#include <functional>
#include <memory>

// One position report of the device: degrees (south and west negative), the
// horizontal accuracy in metres (negative or NaN: not a valid fix) and when it
// was taken.
struct PositionFix
{
    double latitude = 0;
    double longitude = 0;
    double horizontalAccuracy = -1;
    QDateTime timestamp;

    bool isValid() const { return horizontalAccuracy >= 0; } // false for NaN too
};

// The device's position source. Reports arrive on the main thread, one at a
// time, while updates run; a source that fails (no receiver, access refused)
// reports failed once and stops. Main thread only.
class LocationProvider
{
public:
    using FixHandler = std::function<void(const PositionFix &)>;
    using FailureHandler = std::function<void(const QString &reason)>;

    virtual ~LocationProvider() = default;

    // Whether the system offers positions at all. Without a source the
    // answer is false and startUpdates only reports the failure.
    virtual bool servicesEnabled() const = 0;
    // The accuracy the caller needs, in metres: a coarser source may save power.
    virtual void startUpdates(double desiredAccuracyMetres, FixHandler onFix, FailureHandler onFailure) = 0;
    virtual void stopUpdates() = 0;
    virtual bool isUpdating() const = 0;
};

class QGeoPositionInfoSource;
using PositionSourceFactory = std::function<std::unique_ptr<QGeoPositionInfoSource>()>;

// The machine's own position source (QtPositioning's default source); where
// there is none, servicesEnabled is false and every start fails.
//
// A system source may not be started again while its stop is still being
// answered (the desktop location service's plugin then dies on a reply for a
// client it has dropped), nor be driven from inside its own signals. So the
// source is started and stopped only in an event-loop turn of the provider's
// own, after the calls of the turn before: a stop followed by a start leaves
// a running source running, a start while updates run only hands the next fix
// to the new receiver, and once a source has been stopped it is let go and
// the next start makes a new one.
std::unique_ptr<LocationProvider> makeSystemLocationProvider();
// The same over the sources that makeSource makes (tests stand in their own).
std::unique_ptr<LocationProvider> makeLocationProvider(PositionSourceFactory makeSource);
