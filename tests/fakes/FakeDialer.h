#pragma once

#include "link/DialerFactory.h"
#include "link/ipDialBase.h"

#include <QStringList>

#include <memory>
#include <mutex>

// A dialer whose device is a script, for screens that drive a link: the link
// comes up (or fails) after a delay, or never answers; the hang-up is
// asynchronous, as the socket dialers' is: it starts, and only after a delay
// completes and reports the link closed. A disconnect that arrives in between
// cuts the hang-up off ("hangup aborted"): the record shows whether whoever
// ran the dialer kept it until the link was really down.
//
// Every step runs on the dialer's own queue; the record is safe from any thread.
class FakeDialer : public ipDialBase
{
public:
    enum class Script { LinkUp, Fails, NeverAnswers };

    struct Record
    {
        // "logon", "link up", "link failed", "hangup started", "hangup
        // completed", "hangup aborted", "disconnect", "released", in order.
        QStringList events;
        int disconnects = 0;
    };

    // The record outlives the dialer, so a test can read it after the dialer is gone.
    static std::shared_ptr<FakeDialer> create(Script script, int answerMs, int hangUpMs,
                                              std::shared_ptr<Record> record, DialerProfile profile,
                                              DialerEnvironment environment);
    // Stands in for DialerFactory::make: every dial gets a new FakeDialer.
    static std::function<DialerChoice(const DialerProfile &, const DialerEnvironment &)>
    factory(Script script, int answerMs, int hangUpMs, std::shared_ptr<Record> record);

    ~FakeDialer() override;

    void logon(const QString &host, quint16 port) override;
    void getStatus(const QString &host, quint16 port) override;
    void HangUp() override;
    void disconnect() override;

    static QStringList events(const std::shared_ptr<Record> &record);

protected:
    FakeDialer(Script script, int answerMs, int hangUpMs, std::shared_ptr<Record> record, DialerProfile profile,
               DialerEnvironment environment);
    void sendStatusToCommander() override;

private:
    void note(const QString &event) const;

    const Script m_script;
    const int m_answerMs;
    const int m_hangUpMs;
    const std::shared_ptr<Record> m_record;
    // On the queue only.
    bool m_hangingUp = false;
    quint64 m_hangUpRun = 0;
};
