#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QEventLoop;
class SessionDriver;

// Keeps the drivers of closed screens until their link is down. A screen that
// closes while its dialer still hangs up hands its driver here, so the hang-up
// runs to its end (the dialer reports the link closed) instead of being cut
// off with the screen, which could leave a billed satellite call up.
//
// A hang-up the device does not confirm is told to whoever the application
// named (unconfirmedHangUp), with the dialer's last lines: the call may still
// be up and only the user can end it.
//
// Owned by the application for as long as it runs; main thread only.
class LinkKeeper : public std::enable_shared_from_this<LinkKeeper>
{
public:
    // Hears a kept driver's hang-up that the device did not confirm.
    using UnconfirmedHangUp = std::function<void(const QStringList &dialerLines)>;

    void setUnconfirmedHangUp(UnconfirmedHangUp tell) { m_tellUnconfirmed = std::move(tell); }

    // Takes over the driver's reports; drops it once it has finished (at
    // once when it has already).
    void keep(std::shared_ptr<SessionDriver> driver);
    // Drivers still waiting for their link to close.
    std::size_t count() const { return m_kept.size(); }

    // Runs the main thread's events until every kept driver has finished, or
    // for at most timeoutMs (a dialer that never ends its hang-up must not
    // hold the quit for ever). True when none is left; a driver still hanging
    // up is then told as a hang-up not confirmed, since the quit goes on
    // without it. The quit calls it after its screens have closed, before it
    // waits for the work that holds the services: a kept driver still holds
    // its relay session.
    bool finishHangUps(int timeoutMs);

private:
    class Watch;

    void forget(const SessionDriver *driver);
    void tellUnconfirmed(const QStringList &lines) const;

    struct Kept
    {
        std::shared_ptr<SessionDriver> driver;
        std::shared_ptr<Watch> watch;
    };
    std::vector<Kept> m_kept;
    UnconfirmedHangUp m_tellUnconfirmed;
    // The loop of finishHangUps while it runs.
    QEventLoop *m_finishing = nullptr;
};
