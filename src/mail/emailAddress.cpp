#include "emailAddress.h"

#include <QRegularExpression>

namespace {

const QRegularExpression &addressPattern()
{
    static const QRegularExpression pattern(QStringLiteral("[A-Z0-9._%+-]+@[A-Z0-9.-]+\\.(?:[A-Z]{2,})"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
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
        if (close > open + 1)
            tested = text.mid(open + 1, close - open - 1);
    }
    auto matches = addressPattern().globalMatch(tested);
    if (!matches.hasNext())
        return false;
    const QRegularExpressionMatch first = matches.next();
    if (matches.hasNext())
        return false;
    return first.capturedStart() == 0 && first.capturedLength() == tested.size();
}
