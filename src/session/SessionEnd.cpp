/*
 * Turns the end of a relay session into the words the user reads. fromRelay first maps the relay's
 * own end reason onto a session end, and why gives the clause for any session end. The mail,
 * weather and web summaries build one line from that clause and from counts of what moved or was
 * held back. Each of those summaries adds the unconfirmed hang-up warning when its ending says the
 * device did not confirm the hang-up. The notice for that case quotes at most
 * unconfirmedHangUpLines of the dialer's last lines.
 */
#include "SessionEnd.h"

// Most relay ends map one to one. ConnectionLost becomes LinkLost, the same end the driver notes
// when the link goes down under a running session.
SessionEnd SessionEnds::fromRelay(RelayEnd end)
{
    switch (end) {
    case RelayEnd::LoggedOff:
        return SessionEnd::Completed;
    case RelayEnd::NoAnswer:
        return SessionEnd::NoAnswer;
    case RelayEnd::LogonRefused:
        return SessionEnd::LogonRefused;
    case RelayEnd::PasswordMissing:
        return SessionEnd::PasswordMissing;
    case RelayEnd::ConnectionLost:
        return SessionEnd::LinkLost;
    case RelayEnd::TimedOut:
        return SessionEnd::TimedOut;
    case RelayEnd::Cancelled:
        return SessionEnd::Cancelled;
    case RelayEnd::StoreRefused:
        return SessionEnd::StoreRefused;
    // A session still Running when its end is read counts as a failure, the same as an explicit
    // Failed.
    case RelayEnd::Running:
    case RelayEnd::Failed:
        break;
    }
    return SessionEnd::Failed;
}

namespace {

// A last line, followed by the warning when the device did not confirm the
// hang-up: the call may still be up and billed.
QString withUnconfirmedHangUp(const QString &line, bool hangUpUnconfirmed)
{
    // One space separates the line from the warning, so a mail line that already ends in a period
    // reads as two sentences.
    return hangUpUnconfirmed ? line + u' ' + EndingWords::unconfirmedHangUp() : line;
}

QString messages(qsizetype count)
{
    // Only a count of exactly 1 takes the singular. Every caller in this file passes a positive
    // count.
    return count == 1 ? QStringLiteral("1 message") : QStringLiteral("%1 messages").arg(count);
}

// "3 messages sent, 4 received", "Nothing sent, 2 messages received",
// "Nothing sent, none received", ...
QString moved(const MailEnding &ending)
{
    // The noun "message(s)" is attached only to the first count in the line. With both counts, the
    // received count stays a bare number.
    if (ending.sent > 0 && ending.received > 0)
        return QStringLiteral("%1 sent, %2 received").arg(messages(ending.sent)).arg(ending.received);
    if (ending.sent > 0)
        return QStringLiteral("%1 sent, none received").arg(messages(ending.sent));
    if (ending.received > 0)
        return QStringLiteral("Nothing sent, %1 received").arg(messages(ending.received));
    return QStringLiteral("Nothing sent, none received");
}

} // namespace

QString EndingWords::why(SessionEnd end)
{
    switch (end) {
    case SessionEnd::Completed:
        return QStringLiteral("all went well");
    case SessionEnd::NoNetwork:
        return QStringLiteral("there is no internet connection to the relay");
    case SessionEnd::NoDevice:
        return QStringLiteral("the satellite device cannot be reached");
    case SessionEnd::LinkFailed:
        return QStringLiteral("the satellite link did not come up");
    case SessionEnd::LinkLost:
        return QStringLiteral("the link went down");
    case SessionEnd::NoAnswer:
        return QStringLiteral("no relay answered");
    case SessionEnd::LogonRefused:
        return QStringLiteral("the relay refused the user name or password");
    case SessionEnd::PasswordMissing:
        return QStringLiteral("no password is saved for the account");
    case SessionEnd::TimedOut:
        return QStringLiteral("the relay stopped answering");
    case SessionEnd::Cancelled:
        return QStringLiteral("it was cancelled");
    case SessionEnd::StoreRefused:
        return QStringLiteral("the received mail could not be stored, so it stays on the relay");
    case SessionEnd::Unprepared:
        return QStringLiteral("what was to be sent could not be prepared");
    case SessionEnd::Interrupted:
        return QStringLiteral("the system stopped it in the background");
    case SessionEnd::Failed:
        break;
    }
    return QStringLiteral("the transfer failed");
}

QString EndingWords::mail(const MailEnding &ending)
{
    // cameAny tells "nothing waiting" apart from "mail came but none was stored". For example, a
    // Completed end with nothing sent or received and one unreadable message gives "Nothing sent,
    // none received; 1 message could not be read."
    const bool movedAny = ending.sent > 0 || ending.received > 0;
    // Mail came that did not make it into the store: some was waiting.
    const bool cameAny = ending.waitingForRoom > 0 || ending.unreadable > 0 || ending.alreadyHeld > 0
                         || !ending.keptBundles.isEmpty();
    QString line;
    if (ending.end == SessionEnd::Completed) {
        line = movedAny || cameAny ? moved(ending) : QStringLiteral("Nothing to send or receive: no mail was waiting");
    } else {
        QString why = EndingWords::why(ending.end);
        // The refusal detail is added in parentheses, and only for StoreRefused with a non-empty
        // reason.
        if (ending.end == SessionEnd::StoreRefused && !ending.storeRefusal.isEmpty())
            why += QStringLiteral(" (%1)").arg(ending.storeRefusal);
        // Counts still lead a failed line when anything moved. For example, sent 2 with end
        // LinkLost gives "2 messages sent, none received: the link went down".
        line = (movedAny ? moved(ending) : QStringLiteral("Nothing was sent or received")) + QStringLiteral(": ")
               + why;
    }
    // The notes follow in a fixed order: waiting for room, unreadable, each kept bundle, then
    // already held. Each one starts with "; ", and the closing period comes after the last.
    if (ending.waitingForRoom > 0)
        line += QStringLiteral("; %1 %2 for room on the disk")
                    .arg(messages(ending.waitingForRoom), ending.waitingForRoom == 1 ? "waits" : "wait");
    if (ending.unreadable > 0)
        line += QStringLiteral("; %1 could not be read").arg(messages(ending.unreadable));
    for (const MailEnding::KeptBundle &kept : ending.keptBundles) {
        const QString announced =
            kept.announced > 0 ? QStringLiteral(" (%1)").arg(messages(kept.announced)) : QString();
        const QString what =
            kept.tooLarge ? QStringLiteral("was too large to unpack") : QStringLiteral("could not be read");
        // For example, a kept bundle that announced 3 and was too large reads "; the received mail
        // (3 messages) was too large to unpack and is kept as" followed by its path.
        line += QStringLiteral("; the received mail%1 %2 and is kept as %3").arg(announced, what, kept.path);
    }
    if (ending.alreadyHeld > 0)
        line += QStringLiteral("; %1 already held %2 skipped")
                    .arg(messages(ending.alreadyHeld), ending.alreadyHeld == 1 ? "was" : "were");
    return withUnconfirmedHangUp(line + u'.', ending.hangUpUnconfirmed);
}

QString EndingWords::weather(const WeatherEnding &ending)
{
    QString line;
    // A stored forecast wins over replyUnusable and over the end. A Completed end with no forecast
    // stored reads "No new forecast: the transfer failed."
    if (ending.forecastStored) {
        line = QStringLiteral("A new forecast has arrived.");
    } else if (ending.replyUnusable) {
        line = QStringLiteral("No new forecast: the relay's reply could not be used; the last forecast is kept.");
    } else {
        // Ended "well" without a forecast stored: its own line says what was missing.
        const SessionEnd end = ending.end == SessionEnd::Completed ? SessionEnd::Failed : ending.end;
        line = QStringLiteral("No new forecast: %1.").arg(why(end));
    }
    return withUnconfirmedHangUp(line, ending.hangUpUnconfirmed);
}

QString EndingWords::web(SessionEnd end, bool hangUpUnconfirmed)
{
    // Only Completed counts as granted. A cancelled check reads "Web access not granted: it was
    // cancelled."
    if (end == SessionEnd::Completed)
        return withUnconfirmedHangUp(QStringLiteral("Web access granted."), hangUpUnconfirmed);
    return withUnconfirmedHangUp(QStringLiteral("Web access not granted: %1.").arg(why(end)), hangUpUnconfirmed);
}

QString EndingWords::link(LinkReport report)
{
    // Unknown, and any value the switch does not list, falls to the final line.
    switch (report) {
    case LinkReport::Up:
        return QStringLiteral("The satellite link is up.");
    case LinkReport::Down:
        return QStringLiteral("The satellite link is down.");
    case LinkReport::ComingUp:
        return QStringLiteral("The satellite link is coming up.");
    case LinkReport::GoingDown:
        return QStringLiteral("The satellite link is going down.");
    case LinkReport::DidNotComeUp:
        return QStringLiteral("The satellite link did not come up.");
    case LinkReport::DeviceUnreachable:
        return QStringLiteral("The device does not answer, so whether the link is up is unknown.");
    case LinkReport::DeviceUncontrollable:
        return QStringLiteral("The device cannot be controlled now, so whether the link is up is unknown.");
    case LinkReport::NoDeviceAddress:
        return QStringLiteral("The connection profile names no device address or port, so the link cannot be "
                              "controlled.");
    case LinkReport::Unknown:
        break;
    }
    return QStringLiteral("Whether the satellite link is up is unknown.");
}

QString EndingWords::unconfirmedHangUpTitle()
{
    return QStringLiteral("Hang-up not confirmed");
}

QString EndingWords::unconfirmedHangUp(const QStringList &dialerLines)
{
    QString words = QStringLiteral("The device did not confirm that the call ended; it may still be up and billed. "
                                   "Turn the device off to end it.");
    // last() needs a count no larger than the list, which qMin ensures. The quoted lines follow a
    // blank line, one per line. With no lines, the notice ends after its second sentence.
    const qsizetype quoted = qMin(dialerLines.size(), unconfirmedHangUpLines);
    if (quoted > 0)
        words += QStringLiteral("\n\n") + dialerLines.last(quoted).join(u'\n');
    return words;
}

QString EndingWords::unconfirmedHangUpAtQuit(const QStringList &dialerLines)
{
    // The same notice is used here, behind a sentence saying the app closed in the middle of a
    // hang-up.
    return QStringLiteral("Quillon closed while a call was being hung up. ") + unconfirmedHangUp(dialerLines);
}
