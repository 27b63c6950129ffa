/*
 * Adapts a QtPositioning source to the LocationProvider interface on the main thread. startUpdates
 * and stopUpdates only record the wanted state and the handlers, then settleSoon queues a single
 * settle into an event-loop turn of m_turns, where the source is retired when no longer wanted or
 * failed and started when wanted but not running. A retired source is released, disconnected,
 * stopped and deleted later, so the next start asks the factory for a fresh one. Fixes and errors
 * come back through connections whose context is m_turns and reach deliver and fail.
 */
#include "LocationProvider.h"

#include "platform/Dispatch.h"

#include <QGeoPositionInfoSource>
#include <QLoggingCategory>

#include <cmath>

Q_LOGGING_CATEGORY(lcLocation, "quillon.location")

namespace {

class SystemLocationProvider : public LocationProvider
{
public:
    // The first source is made here only to learn whether the system has one; m_available stays
    // fixed for the provider's life, even if later factory calls return none.
    explicit SystemLocationProvider(PositionSourceFactory makeSource)
        : m_makeSource(std::move(makeSource))
        , m_source(m_makeSource())
        , m_available(m_source != nullptr)
    {
        if (!m_available)
            qCInfo(lcLocation) << "no position source on this system";
    }

    // Only a running source is stopped here; a retired one already belongs to the event loop
    // through deleteLater.
    ~SystemLocationProvider() override
    {
        if (m_running)
            m_source->stopUpdates();
    }

    bool servicesEnabled() const override { return m_available; }

    void startUpdates(double desiredAccuracyMetres, FixHandler onFix, FailureHandler onFailure) override
    {
        Q_UNUSED(desiredAccuracyMetres) // QtPositioning knows methods, not metres
        if (!m_available) {
            // Reported after the call returns, as a real source would.
            MainQueue::async([onFailure] {
                if (onFailure)
                    onFailure(QStringLiteral("no position source"));
            });
            return;
        }
        // A source that runs already gives its next fix to these.
        m_onFix = std::move(onFix);
        m_onFailure = std::move(onFailure);
        m_wanted = true;
        settleSoon();
    }

    void stopUpdates() override
    {
        m_wanted = false;
        m_onFix = {};
        m_onFailure = {};
        settleSoon();
    }

    bool isUpdating() const override { return m_wanted; }

private:
    // Coalesces calls: however many starts and stops come in one turn, one settle runs and sees
    // only the last wanted state. For example, a stop then a start leave m_wanted true and
    // m_running true, so settle does nothing and the source keeps running.
    void settleSoon()
    {
        if (m_settleQueued)
            return;
        m_settleQueued = true;
        // Posted to m_turns, so a queued settle is dropped with it if the provider is destroyed
        // first.
        QMetaObject::invokeMethod(
            &m_turns,
            [this] {
                m_settleQueued = false;
                settle();
            },
            Qt::QueuedConnection);
    }

    // Brings the source in line with what was last asked for.
    void settle()
    {
        // A failed source is retired even while wanted, so a later start gets a new one rather
        // than the broken one.
        if (m_running && (!m_wanted || m_sourceFailed))
            retireSource();
        if (m_wanted && !m_running)
            startSource();
    }

    void startSource()
    {
        // After a retire m_source is null, so the factory makes a new source here.
        if (!m_source)
            m_source = m_makeSource();
        // fail calls stopUpdates, which clears m_wanted and queues one more settle that finds
        // nothing to do.
        if (!m_source) {
            fail(QStringLiteral("the position source went away"));
            return;
        }
        QGeoPositionInfoSource *source = m_source.get();
        source->setPreferredPositioningMethods(QGeoPositionInfoSource::AllPositioningMethods);
        QObject::connect(source, &QGeoPositionInfoSource::positionUpdated, &m_turns,
                         [this](const QGeoPositionInfo &info) { deliver(info); });
        QObject::connect(source, &QGeoPositionInfoSource::errorOccurred, &m_turns,
                         [this](QGeoPositionInfoSource::Error error) {
                             qCInfo(lcLocation) << "position source error" << error;
                             m_sourceFailed = true;
                             fail(QStringLiteral("position source error %1").arg(int(error)));
                         });
        m_running = true;
        // Cleared before startUpdates, so an error raised during the start stays recorded.
        m_sourceFailed = false;
        source->startUpdates();
    }

    // A stopped source is never started again; it goes once the stop has left
    // it, together with whatever answer it still waits for.
    void retireSource()
    {
        // release hands ownership from the unique_ptr to deleteLater and leaves m_source null for
        // the next start.
        QGeoPositionInfoSource *source = m_source.release();
        // Disconnected first, so late fixes or errors of the stopping source reach no handler.
        QObject::disconnect(source, nullptr, &m_turns, nullptr);
        source->stopUpdates();
        source->deleteLater();
        m_running = false;
    }

    void deliver(const QGeoPositionInfo &info)
    {
        PositionFix fix;
        fix.latitude = info.coordinate().latitude();
        fix.longitude = info.coordinate().longitude();
        const double accuracy = info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy)
                                    ? info.attribute(QGeoPositionInfo::HorizontalAccuracy)
                                    : std::nan("");
        // -1 when the accuracy attribute is missing or the coordinate is invalid, which makes
        // PositionFix::isValid false.
        fix.horizontalAccuracy = std::isnan(accuracy) || !info.coordinate().isValid() ? -1 : accuracy;
        fix.timestamp = info.timestamp();
        // A copy, so a handler that calls stopUpdates, which clears m_onFix, does not destroy the
        // function while it runs.
        if (auto handler = m_onFix)
            handler(fix);
    }

    // The updates end; the receiver hears why.
    void fail(const QString &reason)
    {
        // Copied before stopUpdates clears m_onFailure, so the receiver still hears the reason.
        auto handler = m_onFailure;
        stopUpdates();
        if (handler)
            handler(reason);
    }

    PositionSourceFactory m_makeSource;
    std::unique_ptr<QGeoPositionInfoSource> m_source;
    const bool m_available;
    // Gives the provider event-loop turns of its own, and goes with it.
    QObject m_turns;
    FixHandler m_onFix;
    FailureHandler m_onFailure;
    bool m_wanted = false;  // what the callers last asked for
    bool m_running = false; // m_source has been started and not stopped
    bool m_sourceFailed = false;
    bool m_settleQueued = false;
};

} // namespace

std::unique_ptr<LocationProvider> makeLocationProvider(PositionSourceFactory makeSource)
{
    return std::make_unique<SystemLocationProvider>(std::move(makeSource));
}

std::unique_ptr<LocationProvider> makeSystemLocationProvider()
{
    return makeLocationProvider(
        [] { return std::unique_ptr<QGeoPositionInfoSource>(QGeoPositionInfoSource::createDefaultSource(nullptr)); });
}
