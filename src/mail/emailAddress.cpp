#include "emailAddress.h"

#include <QRegularExpression>

namespace {

const QRegularExpression &addressPattern()
{
    static const QRegularExpression pattern(QStringLiteral("[A-Z0-9._%+-]+@[A-Z0-9.-]+\\.(?:[A-Z]{2,})"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// The entries of a typed list: split at commas that stand outside double
// quotes and outside angle brackets, each trimmed.
QStringList listEntries(const QString &text)
{
    QStringList entries;
    QString entry;
    bool quoted = false;
    bool bracketed = false;
    for (const QChar c : text) {
        if (c == u'"' && !bracketed)
            quoted = !quoted;
        else if (c == u'<' && !quoted)
            bracketed = true;
        else if (c == u'>' && !quoted)
            bracketed = false;
        if (c == u',' && !quoted && !bracketed) {
            entries.append(entry.trimmed());
            entry.clear();
        } else {
            entry.append(c);
        }
    }
    entries.append(entry.trimmed());
    return entries;
}

} // namespace

emailAddress::emailAddress(const QString &text)
{
    const QString trimmed = text.trimmed();
    const QRegularExpressionMatch match = addressPattern().match(trimmed);
    if (!match.hasMatch() || match.capturedLength() == 0)
        return;
    m_address = match.captured();
    QString rest = trimmed;
    rest.remove(match.capturedStart(), match.capturedLength());
    rest.remove(u'<').remove(u'>').remove(u'"');
    setName(rest);
}

bool emailAddress::containsValidEmailAddress(const QString &text)
{
    if (text.isEmpty())
        return false;
    QString tested = text.trimmed();
    const qsizetype open = text.indexOf(u'<');
    if (open >= 0) {
        const qsizetype close = text.indexOf(u'>', open + 1);
        if (close > open + 1) {
            // Text after the bracket would be read into the name, and a
            // second address there would be lost.
            if (!text.mid(close + 1).trimmed().isEmpty())
                return false;
            tested = text.mid(open + 1, close - open - 1);
        }
    }
    auto matches = addressPattern().globalMatch(tested);
    if (!matches.hasNext())
        return false;
    const QRegularExpressionMatch first = matches.next();
    if (matches.hasNext())
        return false;
    return first.capturedStart() == 0 && first.capturedLength() == tested.size();
}

emailAddress::List emailAddress::parseList(const QString &text)
{
    List list;
    for (const QString &entry : listEntries(text)) {
        if (entry.isEmpty())
            continue;
        if (containsValidEmailAddress(entry))
            list.addresses.append(emailAddress(entry));
        else
            list.rest.append(entry);
    }
    return list;
}
