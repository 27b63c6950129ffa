#pragma once

#include <QGeoCoordinate>
#include <QGeoPositionInfoSource>
#include <QStringList>

#include <memory>
#include <functional>

// A position source that behaves as the desktop location service does through
// its plugin while it has no fix yet: a start and a stop are each answered a
// while later (as bus replies are), the first fix comes only some time after
// the start, then one follows at every interval. Starting the source while
// its stop is still unanswered, or starting or stopping it from inside its own
// signal, is what makes the real plugin dereference a client it has already
// dropped: here it is recorded as a fault, and the source goes silent.
class FakePositionSource : public QGeoPositionInfoSource
{
public:
    struct Script
    {
        int replyMs = 100;
        int firstFixMs = 400;
        int fixIntervalMs = 100;
        QGeoCoordinate coordinate{-33.9, 18.4};
        double accuracyMetres = 25;
    };

    // Shared by every source a factory makes, and outliving them.
    struct Record
    {
        int made = 0;
        int starts = 0;
        int stops = 0;
        QStringList faults;
    };

    FakePositionSource(Script script, std::shared_ptr<Record> record);
    ~FakePositionSource() override;

    // Makes a new source for every call, all writing to record.
    static std::function<std::unique_ptr<QGeoPositionInfoSource>()> factory(Script script,
                                                                            std::shared_ptr<Record> record);

    QGeoPositionInfo lastKnownPosition(bool fromSatellitePositioningMethodsOnly = false) const override;
    PositioningMethods supportedPositioningMethods() const override { return AllPositioningMethods; }
    int minimumUpdateInterval() const override { return 0; }
    Error error() const override { return NoError; }
    void startUpdates() override;
    void stopUpdates() override;
    void requestUpdate(int timeout = 0) override;

private:
    void fault(const QString &what);
    void emitFix();

    const Script m_script;
    const std::shared_ptr<Record> m_record;
    const int m_number;
    bool m_running = false;
    bool m_stopUnanswered = false;
    bool m_broken = false;
    bool m_inSignal = false;
    bool m_haveFix = false;
    quint64 m_run = 0;
};
