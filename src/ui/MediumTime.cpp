/*
 * Adds seconds after the last minutes letter when they are missing, so "h:mm AP" becomes "h:mm:ss
 * AP".
 */
#include "MediumTime.h"

QString mediumTimeFormat(const QLocale &locale)
{
    QString format = locale.timeFormat(QLocale::ShortFormat);
    if (!format.contains(u's')) {
        const qsizetype minutes = format.lastIndexOf(u'm');
        if (minutes >= 0)
            format.insert(minutes + 1, QStringLiteral(":ss"));
    }
    return format;
}
