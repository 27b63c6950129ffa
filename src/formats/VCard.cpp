/*
 * Reads people from vCard text: lines are unfolded first, then property lines between BEGIN:VCARD
 * and END give each person's name parts, full name and mail addresses. unescape and components
 * undo vCard backslash escaping for single and structured values.
 */
#include "VCard.h"

namespace {

// vCard values escape ",", ";" and "\" with a backslash, and line ends as "\n".
QString unescape(const QString &value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\' && i + 1 < value.size()) {
            const QChar next = value[++i];
            // An escaped line end becomes a space, because names and addresses are kept on one
            // line; any other escaped character is kept as is, and a trailing lone backslash
            // stays.
            out.append(next == u'n' || next == u'N' ? QChar(u' ') : next);
        } else {
            out.append(value[i]);
        }
    }
    return out.trimmed();
}

// Splits a structured value at unescaped ";".
QStringList components(const QString &value)
{
    QStringList parts{QString()};
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\' && i + 1 < value.size()) {
            // Escaped pairs are copied unchanged so that an escaped ";" does not split, and
            // unescape removes the backslash later: "Doe;John\;Jr;;" gives "Doe", "John;Jr", ""
            // and "".
            parts.last().append(value[i]).append(value[i + 1]);
            ++i;
        } else if (value[i] == u';') {
            parts.append(QString());
        } else {
            parts.last().append(value[i]);
        }
    }
    for (QString &part : parts)
        part = unescape(part);
    return parts;
}

} // namespace

namespace VCard {

QList<Person> parse(const QByteArray &text)
{
    // Unfold: a line starting with a blank or tab continues the one before.
    QStringList lines;
    for (QString line : QString::fromUtf8(text).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        // Only the single leading blank or tab of a continuation line is removed; a continuation
        // before any line starts a line of its own.
        if ((line.startsWith(u' ') || line.startsWith(u'\t')) && !lines.isEmpty())
            lines.last().append(line.mid(1));
        else
            lines.append(line);
    }

    QList<Person> people;
    std::optional<Person> current;
    QString fullName;
    for (const QString &line : std::as_const(lines)) {
        const qsizetype colon = line.indexOf(u':');
        // A line with no colon, or with a colon as its first character, is no property and is
        // skipped.
        if (colon <= 0)
            continue;
        // The property name, without its parameters and group.
        QString name = line.left(colon).section(u';', 0, 0).toUpper();
        // A group prefix such as "item1." is cut off, so "item1.EMAIL;TYPE=work" is read as EMAIL.
        name = name.section(u'.', -1);
        const QString value = line.mid(colon + 1);
        if (name == u"BEGIN" && value.trimmed().compare(u"VCARD", Qt::CaseInsensitive) == 0) {
            // A new BEGIN drops an unfinished card, and lines outside any card are ignored.
            current = Person();
            fullName.clear();
        } else if (!current) {
            continue;
        } else if (name == u"N") {
            const QStringList parts = components(value);
            current->lastName = parts.value(0);
            current->firstName = parts.value(1);
        } else if (name == u"FN") {
            fullName = unescape(value);
        } else if (name == u"EMAIL") {
            const QString address = unescape(value);
            if (!address.isEmpty())
                current->emailAddresses.append(address);
        } else if (name == u"END") {
            // FN is used only when N gave no name parts, and it goes into the first name.
            if (current->firstName.isEmpty() && current->lastName.isEmpty())
                current->firstName = fullName;
            // A card without a mail address is dropped, and so is a card that never reaches END.
            if (!current->emailAddresses.isEmpty())
                people.append(*current);
            current.reset();
        }
    }
    return people;
}

} // namespace VCard
