#pragma once

#include "relay/RelayEnd.h"

#include <QList>
#include <QString>
#include <QStringList>

// How one run of a commander screen ended (a mail session, a weather
// download, a web access check), as a value the screen turns into its last
// plain line. The link's part comes from the session driver, the relay's
// from the relay session; the first cause noted stands.
enum class SessionEnd {
    // Everything ran to its end.
    Completed,
    // No internet connection reaches the relay (a direct profile).
    NoNetwork,
    // The satellite device cannot be reached, or the profile names none that can be used.
    NoDevice,
    // The device was reached but the satellite link did not come up.
    LinkFailed,
    // The link or the connection to the relay went down on the way.
    LinkLost,
    NoAnswer,
    LogonRefused,
    // No log-on was tried: the account has no password.
    PasswordMissing,
    TimedOut,
    Cancelled,
    StoreRefused,
    // What was to be sent could not be prepared (packing, the request).
    Unprepared,
    // The system took the time away while the application was in the background.
    Interrupted,
    Failed,
};

namespace SessionEnds {

// The relay session's own account of its end, as a run's end.
SessionEnd fromRelay(RelayEnd end);

} // namespace SessionEnds

// The mail session's end: how it ended and what it moved.
struct MailEnding
{
    SessionEnd end = SessionEnd::Completed;
    qsizetype sent = 0;
    qsizetype received = 0;
    // Received messages that wait for room on the disk, and those that could
    // not be read; the import's own lines above say more.
    qsizetype waitingForRoom = 0;
    qsizetype unreadable = 0;
    // Received messages the store held already (the relay sent them again):
    // skipped, not counted as received.
    qsizetype alreadyHeld = 0;
    // Received bundles that could not be unpacked, each kept for the user
    // (none of its messages came in): where, as the user finds it, the
    // messages the relay announced for it (0: unknown), and whether it was
    // refused only for its size.
    struct KeptBundle
    {
        QString path;
        qsizetype announced = 0;
        bool tooLarge = false;
    };
    QList<KeptBundle> keptBundles;
    // Why the store refused the received mail, in the store's words.
    QString storeRefusal;
    // The device did not confirm the hang-up, so the call may still be up;
    // the dialer's last lines say why.
    bool hangUpUnconfirmed = false;
    QStringList dialerLines;
};

// The weather download's end.
struct WeatherEnding
{
    SessionEnd end = SessionEnd::Completed;
    // A new forecast was stored.
    bool forecastStored = false;
    // A reply came but could not be used; the stored forecast is kept.
    bool replyUnusable = false;
    // The device did not confirm the hang-up, so the call may still be up.
    bool hangUpUnconfirmed = false;
};

// What the connection control learned from its device at the end of a query
// or of a request to bring the link up or down.
enum class LinkReport {
    Up,
    Down,
    ComingUp,
    GoingDown,
    DidNotComeUp,
    DeviceUnreachable,
    DeviceUncontrollable,
    NoDeviceAddress,
    Unknown,
};

// The one place that puts an end into the words a sailor reads as the last
// line of a log: what happened, and when nothing did, why.
namespace EndingWords {

// "no relay answered", "the link went down", ...
QString why(SessionEnd end);
QString mail(const MailEnding &ending);
QString weather(const WeatherEnding &ending);
// hangUpUnconfirmed: the device did not confirm the hang-up that followed.
QString web(SessionEnd end, bool hangUpUnconfirmed = false);
QString link(LinkReport report);

// A hang-up the device did not confirm: only the user can end the call now.
// The alert's title, and its words with the last of the dialer's lines.
QString unconfirmedHangUpTitle();
QString unconfirmedHangUp(const QStringList &dialerLines = {});
// The same, told at the start after a quit that did not see the call end.
QString unconfirmedHangUpAtQuit(const QStringList &dialerLines);
// How many of the dialer's last lines the words quote.
inline constexpr qsizetype unconfirmedHangUpLines = 3;

} // namespace EndingWords
