#pragma once

#include <QString>

// A text field of the airport list's source as it should read: the source
// writes "\N" for a missing code, and escapes quotes with a backslash
// ("Port O\'Connor"), which the list must not show.
namespace AirportText {

inline QString fromSource(const QString &raw)
{
    const QString value = raw.trimmed();
    if (value == u"\\N")
        return {};
    QString text;
    text.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        const QChar next = i + 1 < value.size() ? value.at(i + 1) : QChar();
        if (c == u'\\' && (next == u'\'' || next == u'"' || next == u'\\')) {
            text += next;
            ++i;
            continue;
        }
        text += c;
    }
    return text;
}

} // namespace AirportText
