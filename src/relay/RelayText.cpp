/*
 * Small text rules for relay replies and the log-on line, each a free function with no shared
 * state. Reply parsing reads only a reply's first word, its first line and leading integers; the
 * wording helpers turn refusals and error text into status lines; the credential check gates what
 * may enter the log-on line.
 */
#include "RelayText.h"

#include <climits>

namespace RelayText {

// Worked case: "  +12abc" skips the blanks and the sign and stops at 'a', giving 12.
qint32 leadingInt(QStringView word)
{
    qsizetype i = 0;
    while (i < word.size() && word[i].isSpace())
        ++i;
    bool negative = false;
    if (i < word.size() && (word[i] == u'-' || word[i] == u'+')) {
        negative = word[i] == u'-';
        ++i;
    }
    qint64 value = 0;
    for (; i < word.size() && word[i] >= u'0' && word[i] <= u'9'; ++i) {
        value = value * 10 + (word[i].unicode() - u'0');
        // Stopping once the value passes INT_MAX + 1 keeps the 64-bit sum from overflowing however
        // many digits follow; later digits are ignored and the result saturates.
        if (value > qint64(INT_MAX) + 1)
            break;
    }
    if (negative)
        return value > qint64(INT_MAX) ? INT_MIN : qint32(-value);
    return value > INT_MAX ? INT_MAX : qint32(value);
}

bool firstWordIs(QStringView reply, QLatin1StringView word)
{
    // With no blank, indexOf gives -1 and left(-1) keeps the whole view, so a bare "chk" matches.
    return reply.left(reply.indexOf(u' ')).compare(word, Qt::CaseInsensitive) == 0;
}

QString replyText(const QByteArray &reply)
{
    const qsizetype end = reply.indexOf("\r\n");
    return QString::fromLatin1(end < 0 ? reply : reply.left(end));
}

QString logonRefusal(const QString &reply)
{
    QString shown;
    for (const QChar c : reply.trimmed())
        shown += c.isPrint() ? c : u'?';
    if (shown.isEmpty())
        return QStringLiteral("the server gave no answer");
    // The prefix test has no word boundary: "ERRbad login" also counts as an ERR reply, with
    // reason "bad login".
    if (!shown.startsWith(QLatin1String("ERR"), Qt::CaseInsensitive))
        return QStringLiteral("the server's answer could not be read (\"%1\")").arg(shown.left(80));
    const QString reason = shown.mid(3).trimmed();
    if (reason.compare(QLatin1String("bad login"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("the server did not accept the user name or password; check them in the account settings");
    if (reason.isEmpty())
        return QStringLiteral("the server refused the log-on");
    return QStringLiteral("the server refused the log-on (%1)").arg(reason.left(80));
}

QString capitalizedWords(const QString &text)
{
    QString out = text.toLower();
    bool atWordStart = true;
    for (QChar &c : out) {
        if (c.isLetterOrNumber()) {
            if (atWordStart)
                c = c.toUpper();
            atWordStart = false;
        } else {
            // Only a blank starts a new word; other marks do not, so "don't" becomes "Don't", not
            // "Don'T".
            atWordStart = c.isSpace();
        }
    }
    return out;
}

bool isSendableCredential(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f)
            return false;
    return true;
}

QString passwordMissingLine()
{
    return QStringLiteral("No password is saved for this account: enter it in Settings, then the account.");
}

} // namespace RelayText
