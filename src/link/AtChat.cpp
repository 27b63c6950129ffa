/*
 * Turns raw device bytes into whole reply lines and supplies the text helpers a chat script needs:
 * splitting, placeholder filling, argument vetting and reply matching. AtReplyLines keeps only the
 * unfinished tail of a line between feed calls.
 */
#include "AtChat.h"

QStringList AtReplyLines::feed(const QByteArray &bytes)
{
    QStringList lines;
    for (const char c : bytes) {
        if (c == '\r' || c == '\n') {
            const QString line = QString::fromLatin1(m_partial).trimmed();
            m_partial.clear();
            // A CR LF pair ends the line at CR; the LF then closes an empty line, which is skipped
            // here.
            if (!line.isEmpty())
                lines.append(line);
        } else if (m_partial.size() < maxLineBytes) {
            m_partial.append(c);
        }
    }
    return lines;
}

namespace AtChat {

QStringList tokens(const QString &script)
{
    return script.split(QLatin1Char(' '));
}

bool replacePlaceholder(QString &script, const QString &placeholder, const QString &value)
{
    if (!script.contains(placeholder, Qt::CaseSensitive))
        return false;
    script.replace(placeholder, value, Qt::CaseInsensitive);
    return true;
}

bool isSafeArgument(const QString &text, bool blanksAllowed)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u > 0x7e || (!blanksAllowed && u == ' '))
            return false;
    }
    return true;
}

bool matches(const QString &line, const QString &awaited)
{
    return line.contains(awaited, Qt::CaseInsensitive);
}

} // namespace AtChat
