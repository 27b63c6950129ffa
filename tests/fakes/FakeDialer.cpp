/*
 * Plays a scripted device behind ipDialBase: logon, HangUp, disconnect and getStatus each post
 * their work to one named queue. Delayed blocks on that queue then bring the link up, fail it, or
 * finish a hang-up. Each step is appended to a Record held by shared pointer and guarded by one
 * mutex common to every FakeDialer, so a test can read it while the dialer runs or after it is
 * gone.
 */
#include "FakeDialer.h"

namespace {

const QString kQueue = QStringLiteral("com.quillon.test.fakedialer");
std::mutex gRecordMutex;

} // namespace

std::shared_ptr<FakeDialer> FakeDialer::create(Script script, int answerMs, int hangUpMs,
                                               std::shared_ptr<Record> record, DialerProfile profile,
                                               DialerEnvironment environment)
{
    return std::shared_ptr<FakeDialer>(
        new FakeDialer(script, answerMs, hangUpMs, std::move(record), std::move(profile), std::move(environment)));
}

std::function<DialerChoice(const DialerProfile &, const DialerEnvironment &)>
FakeDialer::factory(Script script, int answerMs, int hangUpMs, std::shared_ptr<Record> record)
{
    return [=](const DialerProfile &profile, const DialerEnvironment &environment) {
        return DialerChoice{DialerChoice::Kind::Dialer,
                            create(script, answerMs, hangUpMs, record, profile, environment), {}};
    };
}

FakeDialer::FakeDialer(Script script, int answerMs, int hangUpMs, std::shared_ptr<Record> record,
                       DialerProfile profile, DialerEnvironment environment)
    : ipDialBase(std::move(profile), std::move(environment))
    , m_script(script)
    , m_answerMs(answerMs)
    , m_hangUpMs(hangUpMs)
    , m_record(std::move(record))
{
}

FakeDialer::~FakeDialer()
{
    note(QStringLiteral("released"));
}

QStringList FakeDialer::events(const std::shared_ptr<Record> &record)
{
    std::lock_guard lock(gRecordMutex);
    return record->events;
}

void FakeDialer::note(const QString &event) const
{
    std::lock_guard lock(gRecordMutex);
    m_record->events.append(event);
    // disconnects counts only "disconnect" events and is updated under the same lock as the list,
    // so the two stay in step.
    if (event == QLatin1String("disconnect"))
        ++m_record->disconnects;
}

void FakeDialer::logon(const QString &host, quint16 port)
{
    Q_UNUSED(host) Q_UNUSED(port)
    onQueue(kQueue, [this] {
        note(QStringLiteral("logon"));
        addLine(QStringLiteral("dialing the satellite phone"));
        // NeverAnswers stops after noting the logon: no timer is set, so neither "link up" nor
        // "link failed" ever follows.
        if (m_script == Script::NeverAnswers)
            return;
        // Timing is the dialer's own; the delays here are the device's.
        queue(kQueue).after(m_answerMs, [self = shared_from_this(), this] {
            // A hang-up that started before the answer delay ran suppresses both outcomes.
            if (m_hangingUp)
                return;
            if (m_script == Script::LinkUp) {
                note(QStringLiteral("link up"));
                spawnProcess();
            } else {
                note(QStringLiteral("link failed"));
                sendClosed();
            }
        });
    });
}

void FakeDialer::getStatus(const QString &host, quint16 port)
{
    Q_UNUSED(host) Q_UNUSED(port)
    onQueue(kQueue, [this] { sendStatusToCommander(); });
}

void FakeDialer::HangUp()
{
    onQueue(kQueue, [this] {
        note(QStringLiteral("hangup started"));
        m_hangingUp = true;
        // Each HangUp takes a new run number. Example: run 1 is aborted by a disconnect, then
        // HangUp starts run 2; when run 1's timer fires it sees 1 != 2 and does nothing, so only
        // the latest hang-up can complete.
        const quint64 run = ++m_hangUpRun;
        queue(kQueue).after(m_hangUpMs, [self = shared_from_this(), this, run] {
            if (!m_hangingUp || run != m_hangUpRun)
                return;
            m_hangingUp = false;
            note(QStringLiteral("hangup completed"));
            sendClosed();
        });
    });
}

void FakeDialer::disconnect()
{
    onQueue(kQueue, [this] {
        note(QStringLiteral("disconnect"));
        if (m_hangingUp) {
            // The device connection that carried the hang-up is gone.
            m_hangingUp = false;
            note(QStringLiteral("hangup aborted"));
        }
    });
}

void FakeDialer::sendStatusToCommander()
{
    // The first value is 3 while a hang-up is pending and 0 otherwise; the second is always 1.
    sendReport({m_hangingUp ? 3 : 0, 1});
}
