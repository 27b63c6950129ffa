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
    SystemLocationProvider()
        : m_source(QGeoPositionInfoSource::createDefaultSource(nullptr))
    {
        if (!m_source)
            qCInfo(lcLocation) << "no position source on this system";
    }

    bool servicesEnabled() const override { return m_source != nullptr; }

    void startUpdates(double desiredAccuracyMetres, FixHandler onFix, FailureHandler onFailure) override
    {
        Q_UNUSED(desiredAccuracyMetres) // QtPositioning knows methods, not metres
        stopUpdates();
        if (!m_source) {
            // Reported after the call returns, as a real source would.
            MainQueue::async([onFailure] {
                if (onFailure)
                    onFailure(QStringLiteral("no position source"));
            });
            return;
        }
        m_onFix = std::move(onFix);
        m_onFailure = std::move(onFailure);
        m_source->setPreferredPositioningMethods(QGeoPositionInfoSource::AllPositioningMethods);
        QObject::connect(m_source.get(), &QGeoPositionInfoSource::positionUpdated, m_source.get(),
                         [this](const QGeoPositionInfo &info) { deliver(info); });
        QObject::connect(m_source.get(), &QGeoPositionInfoSource::errorOccurred, m_source.get(),
                         [this](QGeoPositionInfoSource::Error error) { fail(error); });
        m_updating = true;
        m_source->startUpdates();
    }

    void stopUpdates() override
    {
        if (!m_source)
            return;
        m_updating = false;
        m_source->stopUpdates();
        QObject::disconnect(m_source.get(), nullptr, m_source.get(), nullptr);
        m_onFix = {};
        m_onFailure = {};
    }

    bool isUpdating() const override { return m_updating; }

private:
    void deliver(const QGeoPositionInfo &info)
    {
        PositionFix fix;
        fix.latitude = info.coordinate().latitude();
        fix.longitude = info.coordinate().longitude();
        const double accuracy = info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy)
                                    ? info.attribute(QGeoPositionInfo::HorizontalAccuracy)
                                    : std::nan("");
        fix.horizontalAccuracy = std::isnan(accuracy) || !info.coordinate().isValid() ? -1 : accuracy;
        fix.timestamp = info.timestamp();
        if (auto handler = m_onFix)
            handler(fix);
    }

    void fail(QGeoPositionInfoSource::Error error)
    {
        qCInfo(lcLocation) << "position source error" << error;
        auto handler = m_onFailure;
        stopUpdates();
        if (handler)
            handler(QStringLiteral("position source error %1").arg(int(error)));
    }

    std::unique_ptr<QGeoPositionInfoSource> m_source;
    FixHandler m_onFix;
    FailureHandler m_onFailure;
    bool m_updating = false;
};

} // namespace

std::unique_ptr<LocationProvider> makeSystemLocationProvider()
{
    return std::make_unique<SystemLocationProvider>();
}
