#pragma once

#include <memory>

// Lets the owner of services wait, before it destroys them, until no work on
// another thread can still reach them. Whoever takes the services to another
// thread takes a lease with them and keeps it (a copy travels with every
// closure that may touch them) as long as it may use them; the lease is back
// once its last copy is gone. Leases may outlive their keeper.
class ServiceLeases
{
public:
    using Lease = std::shared_ptr<const void>;

    ServiceLeases();

    // Any thread.
    Lease lease() const;
    int outstanding() const;

    // Blocks until every lease is back, logging now and then while it waits.
    // On main only with the main queue closed to syncs
    // (MainQueue::ClosedToSyncs), so that no holder waits for the caller.
    void waitUntilReturned() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};
