#include "weather/ForecastTimeAxis.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// The most steps a forecast can have is 7 days hourly; anything far beyond
// that is not a forecast and must not size the grid.
constexpr int largestNumberOfDays = 31;

// Whole elapsed days as a calendar counts them: a day is complete only once the
// end's time of day has reached the start's.
int wholeDaysBetween(const QDateTime &from, const QDateTime &to)
{
    int days = int(from.date().daysTo(to.date()));
    if (days > 0 && to.time() < from.time())
        --days;
    else if (days < 0 && to.time() > from.time())
        ++days;
    return days;
}

// The month and day of a date in the locale's order, as "M-dd" would be written
// there. A locale that writes the month as a name or separates with blanks
// (the C locale: "d MMM yyyy") would give "01 3", which reads as two numbers:
// it gets "M-dd" itself.
QString monthDay(const QDate &date, const QLocale &locale)
{
    const QString pattern = locale.dateFormat(QLocale::ShortFormat);
    qsizetype dayAt = pattern.indexOf(u'd');
    qsizetype monthAt = pattern.indexOf(u'M');
    QChar separator = u'-';
    for (QChar c : pattern) {
        if (!c.isLetter()) {
            separator = c;
            break;
        }
    }
    if (separator.isSpace() || pattern.contains(QLatin1String("MMM"))) {
        separator = u'-';
        dayAt = monthAt = -1;
    }
    const QString month = QString::number(date.month());
    const QString day = QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'));
    return dayAt >= 0 && monthAt >= 0 && dayAt < monthAt ? day + separator + month : month + separator + day;
}

} // namespace

ForecastTimeAxis::ForecastTimeAxis(const Settings &settings)
    : m_zone(settings.useGMT ? QTimeZone::utc() : settings.localZone)
    , m_locale(settings.locale)
    , m_interval(settings.interval)
    , m_numberOfDays(std::clamp(settings.numberOfDays, 0, largestNumberOfDays))
{
    QString text = settings.referenceTime;
    text.replace(u'T', u' ');
    QDateTime start = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!start.isValid() || m_interval < 1)
        return;
    start.setTimeZone(QTimeZone::utc());
    m_start = start.toTimeZone(m_zone);
    m_valid = true;

    m_dayCount = m_numberOfDays + (m_start.time().hour() != 0 ? 1 : 0);
    int lastDay = -1;
    const int lastColumn = m_dayCount * 24 / m_interval;
    for (int column = 0; column <= lastColumn; ++column) {
        const int day = stepTime(column).date().day();
        if (day != lastDay)
            m_firstColumns.append(column);
        lastDay = day;
    }
}

int ForecastTimeAxis::columnCount() const
{
    return m_valid ? m_numberOfDays * 24 / m_interval + 1 : 0;
}

QDateTime ForecastTimeAxis::stepTime(int column) const
{
    return m_start.addSecs(qint64(column) * m_interval * 3600).toTimeZone(m_zone);
}

QString ForecastTimeAxis::stepLabel(int column) const
{
    if (!m_valid)
        return {};
    // Steps fall on whole hours: some locales' short format still carries
    // seconds (the C locale's "HH:mm:ss"), which only widen the grid.
    static const QRegularExpression seconds(QStringLiteral("[^hHmaApPt]?s+"));
    QString pattern = m_locale.timeFormat(QLocale::ShortFormat);
    pattern.remove(seconds);
    return m_locale.toString(stepTime(column).time(), pattern);
}

bool ForecastTimeAxis::beginsDay(int column) const
{
    if (!m_valid || column < 0)
        return false;
    return column == 0 || stepTime(column).date() != stepTime(column - 1).date();
}

QString ForecastTimeAxis::dayLabel(int column) const
{
    if (!m_valid)
        return {};
    return m_locale.standaloneDayName(stepTime(column).date().dayOfWeek(), QLocale::ShortFormat);
}

QString ForecastTimeAxis::dayAndTimeLabel(int column) const
{
    if (!m_valid)
        return {};
    return dayLabel(column) + u' ' + stepLabel(column);
}

QStringList ForecastTimeAxis::segmentTitles(bool withDate) const
{
    QStringList titles;
    if (!m_valid)
        return titles;
    for (int k = 0; k < m_dayCount; ++k) {
        const QDate date = m_start.date().addDays(k);
        QString title = m_locale.standaloneDayName(date.dayOfWeek(), QLocale::ShortFormat);
        if (withDate)
            title += u' ' + monthDay(date, m_locale);
        titles << title;
    }
    return titles;
}

int ForecastTimeAxis::segmentForDate(const QDateTime &now) const
{
    if (!m_valid)
        return -1;
    const int days = wholeDaysBetween(m_start, now.toTimeZone(m_zone));
    return days >= 0 && days < m_dayCount ? days : -1;
}

int ForecastTimeAxis::segmentForColumnPosition(double position) const
{
    int segment = -1;
    for (int k = 0; k < m_firstColumns.size() && k < m_dayCount; ++k) {
        if (m_firstColumns[k] <= position)
            segment = k;
    }
    return segment;
}
