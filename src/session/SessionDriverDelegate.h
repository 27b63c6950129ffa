#pragma once

#include <QString>
#include <QStringList>

// What a session driver tells the screen that owns it. Every call arrives on
// the main thread; the driver holds its delegate weakly, so a closed screen
// simply stops hearing.
class SessionDriverDelegate
{
public:
    virtual ~SessionDriverDelegate() = default;

    // One line for the user's session log (the driver's, the dialer's and the
    // relay session's, in the order they were sent).
    virtual void driverAddLine(const QString &line) = 0;
    // Progress of the relay session's current step, 0.0 to 1.0.
    virtual void driverProgress(float progress) { Q_UNUSED(progress) }
    // Short text under the progress bar; "" clears it.
    virtual void driverProgressLabel(const QString &label) { Q_UNUSED(label) }
    // A dialer brought the link up; the relay session starts now.
    virtual void driverLinkUp() {}
    // The dialer's link is down (hung up, lost, or never came up).
    virtual void driverLinkDown() {}
    // A hang-up ended without the device confirming it: the dialer said why
    // and asked the user to end the call; driverFinished follows, without
    // driverLinkDown. dialerLines are the driver's last lines, the dialer's
    // last word among them, as many as EndingWords::unconfirmedHangUp quotes.
    virtual void driverHangUpUnconfirmed(const QStringList &dialerLines) { Q_UNUSED(dialerLines) }
    // Everything is over and the link is closed; sent once.
    virtual void driverFinished() = 0;
};
