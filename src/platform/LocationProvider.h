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

// The machine's own position source (QtPositioning's default source); where
// there is none, servicesEnabled is false and every start fails.
std::unique_ptr<LocationProvider> makeSystemLocationProvider();
