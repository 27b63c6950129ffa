/*
 * Turns recipient text into emailAddress values through MimeAddressList, keeping the entries that
 * are not addresses apart.
 */
#include "emailAddress.h"

#include "formats/MimeAddressList.h"
#include "mail/StoredPerson.h"

emailAddress::emailAddress(const QString &text)
{
    const List list = parseList(text);
    // A group entry may give several mailboxes, so a single entry can still fail this test; the
    // object then stays empty.
    if (list.addresses.size() == 1 && list.rest.isEmpty())
        *this = list.addresses.first();
}

emailAddress::List emailAddress::parseList(const QString &text)
{
    List list;
    for (const MimeAddressList::Entry &entry : MimeAddressList::parse(text)) {
        if (!entry.isAddress()) {
            list.rest.append(entry.text);
            continue;
        }
        for (const MimeAddress &mailbox : entry.mailboxes) {
            emailAddress recipient;
            recipient.setAddress(mailbox.address);
            // A missing name is read as empty text, so name() shows the address.
            recipient.setName(StoredPerson::nameFor(mailbox.name.value_or(QString())));
            list.addresses.append(recipient);
        }
    }
    return list;
}
