#pragma once

#include <memory>
#include <vector>

class SessionDriver;

// Keeps the drivers of closed screens until their link is down. A screen that
// closes while its dialer still hangs up hands its driver here, so the hang-up
// runs to its end (the dialer reports the link closed) instead of being cut
// off with the screen, which could leave a billed satellite call up.
//
// Owned by the application for as long as it runs; main thread only.
class LinkKeeper : public std::enable_shared_from_this<LinkKeeper>
{
public:
    // Takes over the driver's reports; drops it once it has finished (at
    // once when it has already).
    void keep(std::shared_ptr<SessionDriver> driver);
    // Drivers still waiting for their link to close.
    std::size_t count() const { return m_kept.size(); }

private:
    class Watch;

    void forget(const SessionDriver *driver);

    struct Kept
    {
        std::shared_ptr<SessionDriver> driver;
        std::shared_ptr<Watch> watch;
    };
    std::vector<Kept> m_kept;
};
