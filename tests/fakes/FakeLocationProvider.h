#pragma once

#include "platform/LocationProvider.h"

#include <QList>

#include <memory>

// A position source driven by the test: it says whether services are on,
// records every start and stop with the accuracy asked for, and delivers the
// fixes or the failure the test gives while updates run.
class FakeLocationProvider : public LocationProvider
{
public:
    bool enabled = true;
    int starts = 0;
    int stops = 0;
    double lastDesiredAccuracy = 0;

    bool servicesEnabled() const override { return enabled; }
    void startUpdates(double desiredAccuracyMetres, FixHandler onFix, FailureHandler onFailure) override
    {
        ++starts;
        lastDesiredAccuracy = desiredAccuracyMetres;
        m_onFix = std::move(onFix);
        m_onFailure = std::move(onFailure);
        m_updating = true;
    }
    void stopUpdates() override
    {
        ++stops;
        m_updating = false;
        m_onFix = {};
        m_onFailure = {};
    }
    bool isUpdating() const override { return m_updating; }

    // Delivers a fix when updates run; false when nobody listens.
    bool deliver(double latitude, double longitude, double accuracy, const QDateTime &taken)
    {
        if (!m_updating || !m_onFix)
            return false;
        auto handler = m_onFix;
        handler(PositionFix{latitude, longitude, accuracy, taken});
        return true;
    }
    bool fail(const QString &reason)
    {
        if (!m_updating || !m_onFailure)
            return false;
        auto handler = m_onFailure;
        m_updating = false;
        handler(reason);
        return true;
    }

private:
    FixHandler m_onFix;
    FailureHandler m_onFailure;
    bool m_updating = false;
};

// Hands a test's fake to an owner that wants a provider of its own (the
// application delegate): every call goes to the shared fake.
class SharedLocationProvider : public LocationProvider
{
public:
    explicit SharedLocationProvider(std::shared_ptr<FakeLocationProvider> fake)
        : m_fake(std::move(fake))
    {
    }
    bool servicesEnabled() const override { return m_fake->servicesEnabled(); }
    void startUpdates(double desiredAccuracyMetres, FixHandler onFix, FailureHandler onFailure) override
    {
        m_fake->startUpdates(desiredAccuracyMetres, std::move(onFix), std::move(onFailure));
    }
    void stopUpdates() override { m_fake->stopUpdates(); }
    bool isUpdating() const override { return m_fake->isUpdating(); }

private:
    std::shared_ptr<FakeLocationProvider> m_fake;
};
