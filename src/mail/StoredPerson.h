#pragma once

#include <QString>

// The names and addresses that received mail is stored with where it gives
// none ("No name specified", "no to address specified" ...). They say so on
// screen; they are never a person's name or address, so nothing written to
// the relay and no reply carries them.
namespace StoredPerson {

inline const QString noSenderName = QStringLiteral("No from name found");
inline const QString noSenderAddress = QStringLiteral("No from email address specified");
inline const QString noRecipientName = QStringLiteral("No name specified");
inline const QString noToAddress = QStringLiteral("no to address specified");
inline const QString noCcAddress = QStringLiteral("no cc address specified");

bool isPlaceholderAddress(const QString &address);

// The display name worth writing beside an address: empty when the stored name
// is a placeholder or holds an "@" (it then only repeats the address, or shows
// another one than the mail goes to, as "bob@y.com" <ann@x.net> would),
// without the quotes cc names were once stored in, and on one line (received
// names may hold line breaks that no header line can carry).
QString nameFor(const QString &storedName);

} // namespace StoredPerson
