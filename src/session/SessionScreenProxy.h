#pragma once

#include "platform/Dispatch.h"
#include "session/SessionDriverDelegate.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <concepts>
#include <functional>
#include <utility>

// A screen that runs a session, as the session driver and the session's
// other reporters see it: they hold the proxy weakly and the screen owns it,
// but the screen may close while reports are still on their way, so every
// report checks that the screen is still there and goes nowhere once it has
// gone.
//
// The screen hears the driver's reports as a SessionDriverDelegate itself;
// the proxy only forwards them. A screen with reports of its own (a check's
// verdict, the mail session's messages) derives a proxy from this one and
// forwards them with withScreen() on the main thread or onScreen() from any
// other.
//
// A screen may name its proxy type in its own class, where it is not complete
// yet; what Screen must be is checked where the proxy is made.
template <class Screen>
class SessionScreenProxy : public SessionDriverDelegate
{
public:
    // Main thread.
    explicit SessionScreenProxy(Screen *screen)
        : m_screen(screen)
    {
        static_assert(std::derived_from<Screen, QObject>, "the screen's lifetime is watched through QPointer");
        static_assert(std::derived_from<Screen, SessionDriverDelegate>, "the screen hears the driver's reports");
    }

    // SessionDriverDelegate, main thread.
    void driverAddLine(const QString &line) override
    {
        withScreen([&line](Screen &screen) { screen.driverAddLine(line); });
    }
    void driverProgress(float progress) override
    {
        withScreen([progress](Screen &screen) { screen.driverProgress(progress); });
    }
    void driverProgressLabel(const QString &label) override
    {
        withScreen([&label](Screen &screen) { screen.driverProgressLabel(label); });
    }
    void driverLinkUp() override
    {
        withScreen([](Screen &screen) { screen.driverLinkUp(); });
    }
    void driverLinkDown() override
    {
        withScreen([](Screen &screen) { screen.driverLinkDown(); });
    }
    void driverHangUpUnconfirmed(const QStringList &dialerLines) override
    {
        withScreen([&dialerLines](Screen &screen) { screen.driverHangUpUnconfirmed(dialerLines); });
    }
    void driverFinished() override
    {
        withScreen([](Screen &screen) { screen.driverFinished(); });
    }

    // Main thread: runs message with the screen now; nothing when it has
    // closed.
    void withScreen(const std::function<void(Screen &)> &message) const
    {
        if (m_screen)
            message(*m_screen);
    }

    // Any thread: runs message with the screen on the main queue, after every
    // report handed over before it; nothing when the screen has closed by
    // then. The guard is only copied here and read on main, where it clears
    // itself when the screen goes.
    void onScreen(std::function<void(Screen &)> message) const
    {
        MainQueue::async([screen = m_screen, message = std::move(message)] {
            if (screen)
                message(*screen);
        });
    }

private:
    const QPointer<Screen> m_screen;
};
