#include "MimeAddressList.h"

#include <QStringList>

#include <algorithm>

#include <gmime/gmime.h>

namespace {

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// The entries of a typed list: cut at "," and ";" and at line breaks that
// stand outside quoted names, comments and angle brackets. A group ("crew:
// a@x.net, b@y.net;") is one entry up to its ";". Only the cuts are made
// here; what each entry says is the library's to read.
QStringList addressListEntries(const QString &text)
{
    QStringList entries;
    QString entry;
    bool quoted = false;
    bool bracketed = false;
    bool grouped = false;
    int commentDepth = 0;
    const auto finish = [&] {
        entries.append(entry.trimmed());
        entry.clear();
        bracketed = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted || commentDepth > 0) {
            entry.append(c);
            if (c == u'\\' && i + 1 < text.size())
                entry.append(text.at(++i));
            else if (quoted && c == u'"')
                quoted = false;
            else if (!quoted && c == u'(')
                ++commentDepth;
            else if (!quoted && c == u')')
                --commentDepth;
            continue;
        }
        // One address a line, as a list is often pasted; a bracket left open
        // ends with its line rather than swallowing the next one.
        if (isLineBreak(c) && !grouped) {
            finish();
            continue;
        }
        if (bracketed) {
            entry.append(c);
            bracketed = c != u'>';
            continue;
        }
        if (c == u';' && grouped) {
            entry.append(c);
            grouped = false;
            finish();
            continue;
        }
        if (c == u';' || (c == u',' && !grouped)) {
            finish();
            continue;
        }
        entry.append(c);
        if (c == u'"')
            quoted = true;
        else if (c == u'(')
            commentDepth = 1;
        else if (c == u'<')
            bracketed = true;
        else if (c == u':')
            grouped = true;
    }
    finish();
    entries.removeAll(QString());
    return entries;
}

void noteAddressWarning(gint64, GMimeParserWarning, const gchar *, gpointer raised)
{
    *static_cast<bool *>(raised) = true;
}

bool isAtomText(QChar c)
{
    static const QString specials = QStringLiteral("!#$%&'*+-/=?^_`{|}~");
    return c.unicode() < 0x80 && (c.isLetterOrNumber() || specials.contains(c));
}

// A dot-atom of ASCII atoms: what the envelope carries without quoting.
bool isSendableLocalPart(QStringView local)
{
    if (local.isEmpty() || local.size() > 64)
        return false;
    for (const QStringView atom : local.split(u'.')) {
        if (atom.isEmpty())
            return false;
        for (const QChar c : atom) {
            if (!isAtomText(c))
                return false;
        }
    }
    return true;
}

// A host name in ASCII: labels of letters, digits and inner hyphens, two at
// least, the last not all digits. The library takes "-x.net", "x_y.net" and
// "[1.2.3.4]" as domains; no relay delivers to them.
bool isHostName(QStringView domain)
{
    if (domain.size() > 253)
        return false;
    const QList<QStringView> labels = domain.split(u'.');
    if (labels.size() < 2)
        return false;
    for (const QStringView label : labels) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(u'-') || label.endsWith(u'-'))
            return false;
        for (const QChar c : label) {
            if (c.unicode() >= 0x80 || !(c.isLetterOrNumber() || c == u'-'))
                return false;
        }
    }
    bool digitsOnly = true;
    for (const QChar c : labels.last())
        digitsOnly = digitsOnly && c.isDigit();
    return !digitsOnly;
}

// The library's ASCII form of a mailbox's address, when it can be sent.
QString sendableAddress(InternetAddressMailbox *mailbox)
{
    const char *idn = internet_address_mailbox_get_idn_addr(mailbox);
    const QString address = idn ? QString::fromUtf8(idn) : QString();
    const qsizetype at = address.lastIndexOf(u'@');
    if (at < 0 || !isSendableLocalPart(QStringView(address).left(at))
        || !isHostName(QStringView(address).mid(at + 1)))
        return {};
    return address;
}

// A display name on one line, with its blanks as one.
std::optional<QString> displayName(InternetAddress *address)
{
    const char *name = internet_address_get_name(address);
    if (!name)
        return std::nullopt;
    const QString text = MimeAddressList::oneLineName(QString::fromUtf8(name)).simplified();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Appends the mailboxes of list (a group's members in its place); false when
// one of them cannot be sent.
bool appendSendableMailboxes(InternetAddressList *list, QList<MimeAddress> &out, bool insideGroup = false)
{
    const int count = internet_address_list_length(list);
    for (int i = 0; i < count; ++i) {
        InternetAddress *entry = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_GROUP(entry)) {
            if (insideGroup
                || !appendSendableMailboxes(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(entry)), out, true))
                return false;
            continue;
        }
        if (!INTERNET_ADDRESS_IS_MAILBOX(entry))
            return false;
        MimeAddress mailbox;
        mailbox.address = sendableAddress(INTERNET_ADDRESS_MAILBOX(entry));
        if (mailbox.address.isEmpty())
            return false;
        mailbox.name = displayName(entry);
        out.append(mailbox);
    }
    return true;
}

QList<MimeAddress> readAddressEntry(const QString &entry)
{
    GMimeParserOptions *options = g_mime_parser_options_new();
    g_mime_parser_options_set_address_compliance_mode(options, GMIME_RFC_COMPLIANCE_STRICT);
    bool warned = false;
    g_mime_parser_options_set_warning_callback(options, noteAddressWarning, &warned);
    InternetAddressList *list = internet_address_list_parse(options, entry.toUtf8().constData());
    QList<MimeAddress> mailboxes;
    if (list && !appendSendableMailboxes(list, mailboxes))
        mailboxes.clear();
    if (list)
        g_object_unref(list);
    g_mime_parser_options_free(options);
    return warned ? QList<MimeAddress>() : mailboxes;
}

} // namespace

namespace MimeAddressList {

QList<Entry> parse(const QString &text)
{
    QList<Entry> entries;
    for (const QString &entry : addressListEntries(text))
        entries.append({entry, readAddressEntry(entry)});
    return entries;
}

QString oneLineName(const QString &name)
{
    QString text = name;
    for (QChar &c : text) {
        if (c.category() == QChar::Other_Control || isLineBreak(c))
            c = u' ';
    }
    return text;
}

QString asciiForm(const QString &address)
{
    const qsizetype at = address.lastIndexOf(u'@');
    const QStringView domain = at < 0 ? QStringView() : QStringView(address).mid(at + 1);
    if (std::all_of(domain.begin(), domain.end(), [](QChar c) { return c.unicode() < 0x80; }))
        return address;
    InternetAddress *mailbox = internet_address_mailbox_new(nullptr, address.toUtf8().constData());
    const char *idn = internet_address_mailbox_get_idn_addr(INTERNET_ADDRESS_MAILBOX(mailbox));
    QString form = idn ? QString::fromUtf8(idn) : QString();
    g_object_unref(mailbox);
    // The library reads the address it is given and may drop or mend parts
    // of it; only the domain's conversion is taken, never a rewritten rest.
    if (!form.startsWith(QStringView(address).left(at + 1)))
        return address;
    return form;
}

} // namespace MimeAddressList
