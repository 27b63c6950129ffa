#pragma once

#include "link/DialerFactory.h"
#include "platform/Dispatch.h"
#include "session/DialerSetup.h"
#include "session/SessionDriverDelegate.h"
#include "session/SessionEnd.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class Reachability;
class SessionDriverCommander;
class ipDialBase;
class socketCommandDelegate;
class socketCommander;
struct ConnectionProfile;

// What a driver is handed by the screen that makes it.
struct SessionDriverEnvironment
{
    // The settings, resources and secrets the dialer is made from; the driver
    // also reads the server settings, review mode and diagnostics switch from
    // its defaults.
    DialerSetup dialerSetup;
    std::shared_ptr<Reachability> reachability;
    // Makes the dialer the profile names; DialerFactory::make unless a test
    // stands in a device of its own.
    std::function<DialerChoice(const DialerProfile &, const DialerEnvironment &)> makeDialer = DialerFactory::make;
    // Whether the relay account has a password to log on with. Without one
    // no call is placed: the relay could only refuse the session, and the
    // call would be paid for. None: the session finds out when it logs on.
    std::function<bool()> hasAccountPassword = {};
};

// Brings the link up for one relay session, runs the session once the link is
// up, and takes the link down after it, without any widget: the mail, weather
// and web screens each own one.
//
// start() tests the network path, then either connects directly (profile
// "index" 0 or "ipproto" "network", or review mode) or makes the dialer the
// active profile names and dials; once the link is up, the owner's
// startSession makes the relay session, which reports to the driver. The
// session's end hangs the dialer up; driverFinished comes once, and only after
// the link is closed (at once on a direct link). cancel() stops whatever runs:
// the session is disconnected and a dialer hangs up, also in the middle of a
// dial. A hang-up that the device does not confirm (the dialer ends it with a
// status report and a line asking the user to turn the device off) finishes
// the driver too, without driverLinkDown, whether the driver asked for it or
// the dialer hung up on its own after a failed dial.
//
// The driver lives on the main thread: every public call is for the main
// thread, and the reports of the dialer and the session, which come from their
// queues, are moved there before the driver acts on them. A driver must be
// owned by a std::shared_ptr (use create()).
class SessionDriver : public std::enable_shared_from_this<SessionDriver>
{
public:
    enum class NetworkResult { Unavailable, Available, Pending };

    // Makes and logs on the relay session once the link is up; commander is
    // what the session reports to. Returns the session, or none when nothing
    // could be started (the link then goes down again).
    using SessionStarter =
        std::function<std::shared_ptr<socketCommander>(std::weak_ptr<socketCommandDelegate> commander)>;

    // sessionMessages receives the session's messages that belong to its kind
    // (the mail store's moveMessagesToSentFolder and resetOutboundQueue, the
    // weather reply's processIncomingFile), on the main queue, in order with
    // the rest.
    static std::shared_ptr<SessionDriver> create(SessionDriverEnvironment environment,
                                                 std::weak_ptr<SessionDriverDelegate> delegate,
                                                 SessionStarter startSession,
                                                 std::weak_ptr<socketCommandDelegate> sessionMessages = {});
    ~SessionDriver();

    SessionDriver(const SessionDriver &) = delete;
    SessionDriver &operator=(const SessionDriver &) = delete;

    // Once; a second call does nothing.
    void start();
    // Stops the session and takes the link down; the end follows as
    // driverFinished. Once cancelled, the driver stays cancelled.
    void cancel();
    bool isCancelled() const;
    // Leaves the link up for someone else to use (the web proxy after a
    // granted check): the session is let go without a disconnection, the
    // dialer drops its device connection without hanging up, and the driver
    // is finished. Nothing happens once finished.
    void releaseLink();
    // Who hears the reports from now on (a keeper that takes over the
    // driver of a screen that closes).
    void setDelegate(std::weak_ptr<SessionDriverDelegate> delegate);

    // The relay session while one runs.
    std::shared_ptr<socketCommander> session() const { return m_session; }
    bool isLinkUp() const { return m_linkUp; }
    bool isFinished() const { return m_finished; }
    // How the run ended, as far as the link and the relay session go; read
    // it once driverFinished has come (Completed while nothing has ended it).
    SessionEnd outcome() const { return m_outcome.value_or(SessionEnd::Completed); }
    // Whether start() ran: a driver that never started has no link to end.
    bool hasStarted() const { return m_started; }
    // The last lines reported, as many as an unconfirmed hang-up is told with.
    const QStringList &lastLines() const { return m_lastLines; }

private:
    friend class SessionDriverCommander;

    SessionDriver(SessionDriverEnvironment environment, std::weak_ptr<SessionDriverDelegate> delegate,
                  SessionStarter startSession);

    // The main-thread halves of the commander's reports.
    void addLine(const QString &line);
    void setProgress(float progress);
    void setProgressLabel(const QString &label);
    void linkEstablished();
    void linkClosed();
    // The hang-up ended with a device report instead of the link closed.
    void hangUpUnconfirmed();
    // What the end of the dialer's run means for the outcome.
    void noteLinkEnded();
    // The dialer's run is over: the session and the dialer are let go, and
    // the driver is finished.
    void endWithDialer();
    void transferComplete();

    NetworkResult connectToNetwork();
    NetworkResult reachable(const QString &host) const;
    NetworkResult dial(const ConnectionProfile &profile);
    void startSession();
    void dropSession();
    void hangUp();
    void finish();
    void addDiagnostic(const QString &line);
    // The first cause noted stands: what follows a failure is its consequence.
    void noteOutcome(SessionEnd end);
    std::shared_ptr<SessionDriverDelegate> delegate() const { return m_delegate.lock(); }

    SessionDriverEnvironment m_env;
    std::weak_ptr<SessionDriverDelegate> m_delegate;
    SessionStarter m_startSession;
    std::shared_ptr<SessionDriverCommander> m_commander;

    std::shared_ptr<ipDialBase> m_dialer;
    std::shared_ptr<socketCommander> m_session;
    std::optional<SessionEnd> m_outcome;
    // The last lines reported: a hang-up the device does not confirm is told
    // with them, whoever hears the driver by then.
    QStringList m_lastLines;
    bool m_showDiagnostics = false;
    bool m_started = false;
    bool m_usesDevice = false;
    bool m_linkUp = false;
    bool m_sessionEnded = false;
    bool m_hangingUp = false;
    bool m_finished = false;
};
