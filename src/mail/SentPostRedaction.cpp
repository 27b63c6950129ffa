/*
 * Recognises a Twitter post's mail by its subject and its first three body lines, and rewrites the
 * token and secret lines to "(removed)", giving none whenever nothing would change.
 */
#include "SentPostRedaction.h"

#include <QStringList>

namespace SentPostRedaction {

std::optional<QString> redactedBody(const QString &subject, const QString &body)
{
    static const QString token = QStringLiteral("token: ");
    static const QString secret = QStringLiteral("secret: ");
    static const QString removed = QStringLiteral("(removed)");
    if (subject != QLatin1String("Twitter"))
        return std::nullopt;
    QStringList lines = body.split(u'\n');
    if (lines.size() < 3 || !lines[0].startsWith(token) || !lines[1].startsWith(secret)
        || lines[2] != QLatin1String("post:"))
        return std::nullopt;
    // A post whose token and secret both read "(removed)" already gives none, so the caller has
    // nothing to rewrite.
    if (lines[0] == token + removed && lines[1] == secret + removed)
        return std::nullopt;
    lines[0] = token + removed;
    lines[1] = secret + removed;
    return lines.join(u'\n');
}

} // namespace SentPostRedaction
