#include "SafeFileName.h"

#include <QDebug>
#include <QRegularExpression>

namespace SafeFileName {

bool isValid(const QString &name)
{
    // Anchored to the very end: "$" alone would also match before a final line feed.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9][A-Za-z0-9._-]{0,127}")));
    return pattern.match(name).hasMatch() && !name.contains(QLatin1String(".."));
}

bool check(const QString &name, const char *purpose)
{
    if (isValid(name))
        return true;
    qWarning().noquote() << "refused unsafe file name for" << purpose << ":" << name.left(200).toUtf8().toPercentEncoding(" ");
    return false;
}

} // namespace SafeFileName
