/*
 * Decides whether the stored forecast is shown, offered for refresh or must be downloaded, from
 * whether the database and the forecast file exist, the stored reference time and the days the
 * forecast covers. decide reads the reference time with referenceTime, counts whole days up to now
 * with wholeDaysBetween, and compares the days that remain against a threshold.
 */
#include "WeatherGate.h"

#include <QTimeZone>

QDateTime WeatherGateDecision::referenceTime(const QString &stored)
{
    // Every "T" but a last character is the date's separator.
    QString text = stored;
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == u'T')
            text[i] = u' ';
    }
    QDateTime time = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // fromString reads the text as local time, so the same date and clock time are rebuilt in UTC
    // to read the stored text as GMT.
    if (time.isValid())
        time = QDateTime(time.date(), time.time(), QTimeZone::utc());
    return time;
}

qint64 WeatherGateDecision::wholeDaysBetween(const QDateTime &from, const QDateTime &to)
{
    // Integer division truncates toward zero, so a gap shorter than a day gives 0 whichever time
    // comes first.
    return from.secsTo(to) / (24 * 60 * 60);
}

WeatherGateDecision WeatherGateDecision::decide(bool databaseExists, bool forecastFileExists,
                                                const QVariant &lastUpdateDate, qint64 numberOfDays,
                                                const QDateTime &now)
{
    if (!databaseExists)
        return {Road::NotConfigured, 0};
    if (!lastUpdateDate.isValid() || !forecastFileExists)
        return {Road::Download, 0};
    // A reference time that cannot be read is a forecast that cannot be
    // placed in time: it is downloaded again.
    const QDateTime reference = referenceTime(lastUpdateDate.toString());
    if (!reference.isValid())
        return {Road::Download, 0};
    const qint64 days = wholeDaysBetween(reference, now);
    const qint64 remaining = numberOfDays - days;
    const qint64 threshold = numberOfDays > 3 ? 5 : 2;
    // Example with numberOfDays 7: at 2 days old, 5 remain and reach threshold 5, so Show; at 3
    // days old it is OfferDownload; at 7 days old it is MustDownload. With numberOfDays 1 and 0
    // days old, 1 remains and the first test shows it even though the threshold is 2.
    if ((numberOfDays == 1 && remaining == 1) || remaining >= threshold)
        return {Road::Show, days};
    if (remaining < 1)
        return {Road::MustDownload, days};
    return {Road::OfferDownload, days};
}
