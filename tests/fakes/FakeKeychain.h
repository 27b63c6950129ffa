#pragma once

#include "platform/Dispatch.h"
#include "platform/SecretStore.h"

#include <QEventLoop>

#include <memory>

// A keychain that answers as a desktop's does: every answer is a round trip to
// a service. write() waits for it in an event loop, in which blocks queued on
// the main queue run; writeLater() lets it run and reports afterwards.
class FakeKeychain : public SecretVault
{
public:
    struct State
    {
        QByteArray data;
        bool found = false;
        bool refusesWrites = false;
        int writes = 0;
    };

    explicit FakeKeychain(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    Contents read() override
    {
        Contents contents;
        contents.status = m_state->found ? Status::Found : Status::NotFound;
        contents.data = m_state->data;
        return contents;
    }

    bool write(const QByteArray &data, QString *error) override
    {
        QEventLoop roundTrip;
        MainQueue::async([&roundTrip] { roundTrip.quit(); });
        roundTrip.exec(QEventLoop::ExcludeUserInputEvents);
        return keep(*m_state, data, error);
    }

    void writeLater(const QByteArray &data, Written done) override
    {
        MainQueue::async([state = m_state, data, done = std::move(done)] {
            QString error;
            const bool written = keep(*state, data, &error);
            done(written, error);
        });
    }

private:
    static bool keep(State &state, const QByteArray &data, QString *error)
    {
        ++state.writes;
        if (state.refusesWrites) {
            *error = QStringLiteral("the keychain is locked");
            return false;
        }
        state.found = true;
        state.data = data;
        return true;
    }

    std::shared_ptr<State> m_state;
};
