#include "MailDates.h"

#include <QRegularExpression>

namespace {

// The long date without its weekday and with the month abbreviated: "Dec 13,
// 2026" where the long form reads "Sunday, December 13, 2026".
QString mediumDate(const QDate &date, const QLocale &locale)
{
    // A list shows this date on every row: the pattern is compiled once.
    static const QRegularExpression weekday(QStringLiteral("d{4}[,.]?\\s*"));
    QString format = locale.dateFormat(QLocale::LongFormat);
    format.remove(weekday);
    format.replace(QLatin1String("MMMM"), QLatin1String("MMM"));
    return locale.toString(date, format.trimmed());
}

} // namespace

namespace MailDates {

QString listDate(const QDateTime &date, const QDate &today, const QLocale &locale)
{
    if (!date.isValid())
        return {};
    const QDate day = date.toLocalTime().date();
    if (day == today)
        return QStringLiteral("Today");
    if (day == today.addDays(-1))
        return QStringLiteral("Yesterday");
    return mediumDate(day, locale);
}

QString headerDate(const QDateTime &date, const QLocale &locale)
{
    if (!date.isValid())
        return {};
    const QDateTime local = date.toLocalTime();
    return mediumDate(local.date(), locale) + QStringLiteral(", ") + locale.toString(local.time(), QLocale::ShortFormat);
}

} // namespace MailDates
