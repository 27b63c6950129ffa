#include "RelayText.h"

#include <climits>

namespace RelayText {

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
        if (value > qint64(INT_MAX) + 1)
            break;
    }
    if (negative)
        return value > qint64(INT_MAX) ? INT_MIN : qint32(-value);
    return value > INT_MAX ? INT_MAX : qint32(value);
}

QString replyText(const QByteArray &reply)
{
    const qsizetype end = reply.indexOf("\r\n");
    return QString::fromLatin1(end < 0 ? reply : reply.left(end));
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

} // namespace RelayText
