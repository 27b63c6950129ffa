#pragma once

#include "formats/MimeMessage.h"

#include <QList>
#include <QString>

// Recipients as a person types, pastes or links them ("Ann Lee <ann@x.net>,
// bob@y.com; \"Lee, Cy\" <cy@z.org>", one address a line, "ann@x.net (Ann)",
// "crew: a@x.net, b@y.net;"), read by the MIME library's RFC 5322 address-list
// reader in its strict mode.
//
// The text is cut into entries at the commas, semicolons and line breaks that
// stand outside quoted names, comments and angle brackets (a group runs to its
// closing ";"), so that each entry is read on its own and one that is not an
// address can be handed back as it was typed. An entry is an address only when
// the library reads it without a complaint (it passes over or joins up text it
// cannot read, and says so only in a warning) and every mailbox in it can be
// sent: an ASCII local part of atoms, and a host name (letters, digits and
// inner hyphens in each label, two labels at least) once an international
// domain is written in its ASCII form.
namespace MimeAddressList {

struct Entry
{
    // The entry as typed, trimmed.
    QString text;
    // Its mailboxes (a group's members; one otherwise), each address in the
    // form the message carries; the display name, when given, on one line.
    // Empty when the entry is not an address.
    QList<MimeAddress> mailboxes;

    bool isAddress() const { return !mailboxes.isEmpty(); }
};

// Every non-empty entry of text, in order.
QList<Entry> parse(const QString &text);

// A display name on one line: each line break or other control character
// becomes a blank. A name pasted across lines, or one whose encoded words in
// received mail hold a line break, would otherwise start a header line of its
// own, and the message that carries it could not be written.
QString oneLineName(const QString &name);

// A bare address ("ann@bücher.de") with its domain in the ASCII form that a
// message's header and the relay's envelope carry ("ann@xn--bcher-kva.de"),
// as the library writes it into a header; anything else (an ASCII domain, a
// domain with no such form, a text that is not one address) comes back
// unchanged.
QString asciiForm(const QString &address);

} // namespace MimeAddressList
