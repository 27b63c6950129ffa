/*
 * Tells the stored placeholders apart from real addresses, and reduces a stored name to one worth
 * writing.
 */
#include "mail/StoredPerson.h"

#include "formats/MimeAddressList.h"

namespace StoredPerson {

bool isPlaceholderAddress(const QString &address)
{
    return address == noSenderAddress || address == noToAddress || address == noCcAddress;
}

QString nameFor(const QString &storedName)
{
    QString name = MimeAddressList::oneLineName(storedName).trimmed();
    // Quotes are peeled one pair at a time, so ""Ann"" gives Ann; a lone quote stays.
    while (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"'))
        name = name.mid(1, name.size() - 2).trimmed();
    if (name == noSenderName || name == noRecipientName || name.contains(u'@'))
        return {};
    return name;
}

} // namespace StoredPerson
