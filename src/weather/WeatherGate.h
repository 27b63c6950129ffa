#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

// Whether the stored forecast can be shown when the user asks for the
// weather, should be refreshed first, or must be downloaded.
struct WeatherGateDecision
{
    enum class Road {
        NotConfigured, // no "weather.sqldb": the settings must come first
        Download,      // no forecast stored: the download screen opens
        Show,          // fresh enough: the forecast shows at once
        MustDownload,  // too old: only a download goes on (alert tag 100)
        OfferDownload, // ageing: view it or download (alert tag 200)
    };
    Road road = Road::NotConfigured;
    qint64 daysOld = 0; // D, for the alerts' texts

    static WeatherGateDecision decide(bool databaseExists, bool forecastFileExists, const QVariant &lastUpdateDate,
                                      qint64 numberOfDays, const QDateTime &now);

    // The reference time "yyyy-MM-ddTHH:mm:ss", read as GMT; invalid when it
    // cannot be read.
    static QDateTime referenceTime(const QString &stored);
    // Whole 24-hour periods from one time to another (0 for 23:00 to 01:00).
    static qint64 wholeDaysBetween(const QDateTime &from, const QDateTime &to);
};
