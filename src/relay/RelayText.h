#pragma once

#include <QByteArray>
#include <QString>

// Small text rules of the relay protocol, shared by the session objects.
namespace RelayText {

// The number a reply word starts with, as the phone platform reads it: leading
// blanks skipped, an optional sign, then decimal digits; no digits give 0, and
// a value beyond 32 bits saturates at INT_MAX or INT_MIN.
qint32 leadingInt(QStringView word);

// Whether the reply's first word (up to its first blank) is word. The
// relay's words ("chk", "ERR", "ACK") are read in any case, as relays differ
// in how they write them.
bool firstWordIs(QStringView reply, QLatin1StringView word);

// A reply's text: the bytes before its first "\r\n" as ASCII, or all of them
// when there is none.
QString replyText(const QByteArray &reply);

// Every word's first letter upper case and the rest lower case, as error
// descriptions are shown ("Read operation timed out" → "Read Operation Timed Out").
QString capitalizedWords(const QString &text);

// A log-on reply other than "chk", said in words for the session log: the
// relay's "ERR bad login" is a user name or password it did not accept; another
// "ERR <reason>" is a refusal with that reason (both in any case); anything
// else is an answer that could not be read (quoted, in printable characters
// only).
QString logonRefusal(const QString &reply);

// Whether a user name or password can go into the log-on line unchanged:
// printable ASCII without blanks, and not empty. Anything else would break the
// line or smuggle another command onto the wire.
bool isSendableCredential(const QString &text);

// Said when a session is not started, or not logged on, for want of the
// account's password.
QString passwordMissingLine();

} // namespace RelayText
