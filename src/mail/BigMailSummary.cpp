#include "BigMailSummary.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace {

// The size a text begins with, as the relay writes sizes ("1234", "1.5e6",
// "1234 bytes"); 0 when it begins with none, or with a negative number (no
// size is negative, and the stub would show it as one).
qint64 leadingNumber(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?"));
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch())
        return 0;
    const double value = QLocale::c().toDouble(match.captured(0).trimmed());
    if (!std::isfinite(value) || value < 0 || value >= 9.2e18)
        return 0;
    return qint64(std::llround(value));
}

} // namespace

std::optional<BigMailSummary> BigMailSummary::parse(const QString &value)
{
    const QStringList fields = value.split(u';');
    if (fields.size() < 6)
        return std::nullopt;

    BigMailSummary summary;
    summary.messageId = fields.at(0).trimmed();
    summary.recipient = fields.at(1).trimmed();

    const QStringList sender = fields.at(2).split(u'<');
    summary.senderName = sender.first().trimmed();
    QString address = sender.size() == 2 ? sender.at(1) : sender.first();
    summary.senderAddress = address.remove(u'>').trimmed();

    summary.size = leadingNumber(fields.at(3));
    // The relay writes English month names and a numeric offset, whatever
    // the device's language: RFC 2822 reads exactly that.
    summary.date = QDateTime::fromString(fields.at(4).trimmed(), Qt::RFC2822Date);
    summary.subject = fields.at(5).trimmed();
    return summary;
}
