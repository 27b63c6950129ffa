/*
 * Counts outstanding leases in a State shared under a mutex. lease() raises the count and hands
 * out a shared_ptr whose deleter lowers it; the deleter wakes waitUntilReturned() when the count
 * reaches zero.
 */
#include "ServiceLeases.h"

#include <QDebug>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// How often a quit that still waits says so in the log.
constexpr std::chrono::seconds reportInterval{5};

} // namespace

struct ServiceLeases::State
{
    std::mutex mutex;
    std::condition_variable returned;
    int outstanding = 0;
};

ServiceLeases::ServiceLeases()
    : m_state(std::make_shared<State>())
{
}

ServiceLeases::Lease ServiceLeases::lease() const
{
    {
        std::lock_guard lock(m_state->mutex);
        ++m_state->outstanding;
    }
    // The deleter holds its own reference to the State, so a lease outliving ServiceLeases still
    // lowers a live count; all copies share one deleter, which the last copy runs once.
    return Lease(m_state.get(), [state = m_state](const void *) {
        std::lock_guard lock(state->mutex);
        if (--state->outstanding == 0)
            state->returned.notify_all();
    });
}

int ServiceLeases::outstanding() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->outstanding;
}

void ServiceLeases::waitUntilReturned() const
{
    std::unique_lock lock(m_state->mutex);
    while (!m_state->returned.wait_for(lock, reportInterval, [this] { return m_state->outstanding == 0; }))
        qWarning("still waiting for %d piece(s) of work to let go of the services", m_state->outstanding);
}
