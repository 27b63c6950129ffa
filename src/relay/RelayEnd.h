#pragma once

// Why a relay session ended, as the session itself saw it on its queue. The
// first cause noted for a log-on stands: the disconnection that follows a
// refused log-on or a cancel is no second cause.
enum class RelayEnd {
    // Nothing has ended it yet.
    Running,
    // It logged off after doing what it came for.
    LoggedOff,
    // The connection to the relay was never made: refused, no such host, or
    // no answer before the connection time-out.
    NoAnswer,
    // The relay did not accept the user name or password.
    LogonRefused,
    // The account has no password (none was entered, or the kept one was
    // lost), so no log-on was tried.
    PasswordMissing,
    // The connection broke after it was made.
    ConnectionLost,
    // The relay stopped answering in the middle of a step.
    TimedOut,
    // The user (or the screen going away) stopped it.
    Cancelled,
    // The received mail could not be stored, so it was left on the relay.
    StoreRefused,
    // Any other failure; its own line in the log says what it was.
    Failed,
};
