/*
 * Simulates a position service whose start and stop are each answered after a delay. A start
 * schedules the first fix after firstFixMs, or after only replyMs once a fix has been seen; each
 * fix then schedules the next one fixIntervalMs later. m_run is a generation counter that every
 * start and stop bumps, so a timer left over from an earlier run finds a different value and does
 * nothing. Misuse is appended to the shared Record and sets m_broken, which stops all later fixes:
 * starting while a stop is unanswered, starting, stopping or deleting inside positionUpdated, or
 * asking for a single update.
 */
#include "FakePositionSource.h"

#include <QDateTime>
#include <QTimer>

FakePositionSource::FakePositionSource(Script script, std::shared_ptr<Record> record)
    : QGeoPositionInfoSource(nullptr)
    , m_script(std::move(script))
    , m_record(std::move(record))
    , m_number(++m_record->made)
{
}

FakePositionSource::~FakePositionSource()
{
    if (m_inSignal)
        fault(QStringLiteral("deleted inside its own signal"));
}

std::function<std::unique_ptr<QGeoPositionInfoSource>()> FakePositionSource::factory(Script script,
                                                                                    std::shared_ptr<Record> record)
{
    return [script, record] { return std::make_unique<FakePositionSource>(script, record); };
}

void FakePositionSource::fault(const QString &what)
{
    m_record->faults.append(QStringLiteral("source %1 %2").arg(m_number).arg(what));
    m_broken = true;
}

QGeoPositionInfo FakePositionSource::lastKnownPosition(bool) const
{
    return {};
}

void FakePositionSource::startUpdates()
{
    // Counted before any check, so rejected starts show up in Record::starts too.
    ++m_record->starts;
    if (m_inSignal)
        return fault(QStringLiteral("started inside its own signal"));
    if (m_stopUnanswered)
        return fault(QStringLiteral("started while its stop was unanswered"));
    // A second start while already running is a no-op and schedules no extra fix.
    if (m_running)
        return;
    m_running = true;
    // The timer keeps this generation; a stop or restart before it fires changes m_run and cancels
    // the fix.
    const quint64 run = ++m_run;
    // Once the service has answered the start, the first fix is on its way.
    QTimer::singleShot(m_haveFix ? m_script.replyMs : m_script.firstFixMs, this, [this, run] {
        if (run == m_run && m_running)
            emitFix();
    });
}

void FakePositionSource::stopUpdates()
{
    ++m_record->stops;
    if (m_inSignal)
        return fault(QStringLiteral("stopped inside its own signal"));
    if (!m_running)
        return;
    m_running = false;
    // Bumping the generation makes any fix timer that is already scheduled do nothing.
    ++m_run;
    m_stopUnanswered = true;
    // Until this fires, a start counts as a fault, so a restart needs at least replyMs.
    QTimer::singleShot(m_script.replyMs, this, [this] { m_stopUnanswered = false; });
}

void FakePositionSource::requestUpdate(int)
{
    fault(QStringLiteral("asked for a single update"));
}

void FakePositionSource::emitFix()
{
    if (m_broken)
        return;
    m_haveFix = true;
    QGeoPositionInfo info(m_script.coordinate, QDateTime::currentDateTimeUtc());
    info.setAttribute(QGeoPositionInfo::HorizontalAccuracy, m_script.accuracyMetres);
    // A fix after the next one is sent only if no start or stop happened during the emit.
    const quint64 run = m_run;
    // The flag is set only during the emit, so a slot that starts, stops or deletes the source is
    // caught as a fault.
    m_inSignal = true;
    Q_EMIT positionUpdated(info);
    m_inSignal = false;
    QTimer::singleShot(m_script.fixIntervalMs, this, [this, run] {
        if (run == m_run && m_running)
            emitFix();
    });
}
