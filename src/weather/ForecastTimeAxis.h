#pragma once

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTimeZone>

// The time row of a forecast: when each step falls, where each calendar day
// begins, and the day selector's segments, in GMT or in the device's time zone
// (step times and day boundaries always in the same zone).
class ForecastTimeAxis
{
public:
    struct Settings
    {
        QString referenceTime;      // "lastWeatherUpdateDate": "2014-03-01T06:00:00", GMT
        int interval = 0;           // "weatherInterval": whole hours between steps
        int numberOfDays = 0;       // "weatherNumberOfDays"
        bool useGMT = false;        // "useGMT"
        QTimeZone localZone = QTimeZone::systemTimeZone();
        QLocale locale;
    };

    explicit ForecastTimeAxis(const Settings &settings);

    // False without a readable reference time or with an interval below 1: the
    // grid then shows no steps and the selector no days.
    bool isValid() const { return m_valid; }
    QDateTime startDate() const { return m_start; }
    QTimeZone zone() const { return m_zone; }
    int interval() const { return m_interval; }

    // Columns the forecast's days cover: numberOfDays × 24 / interval + 1.
    int columnCount() const;
    QDateTime stepTime(int column) const;
    // The step's time of day, in the locale's short time format without seconds.
    QString stepLabel(int column) const;
    // Whether the column is the first step of its calendar day (the first
    // column always is).
    bool beginsDay(int column) const;
    // The step's short weekday name ("Wed").
    QString dayLabel(int column) const;
    // The step's short weekday name and time ("Wed 00:00"): the day selector's
    // segments are of equal width and stand over other days' columns, so the
    // grid names the day itself.
    QString dayAndTimeLabel(int column) const;

    // One per calendar day touched: days + 1 when the forecast starts after midnight.
    int dayCount() const { return m_dayCount; }
    // For each calendar day, the column of its first step.
    QList<int> firstColumnOfDays() const { return m_firstColumns; }
    // Short stand-alone weekday names; tablets add the date, day and month in the locale's order.
    QStringList segmentTitles(bool withDate) const;
    // Whole days from the start to now: today's segment, or -1 when today lies
    // outside the forecast.
    int segmentForDate(const QDateTime &now) const;
    // The day whose first column is the last at or left of a column position
    // (a real number); -1 before the first.
    int segmentForColumnPosition(double position) const;

private:
    bool m_valid = false;
    QDateTime m_start;
    QTimeZone m_zone;
    QLocale m_locale;
    int m_interval = 0;
    int m_numberOfDays = 0;
    int m_dayCount = 0;
    QList<int> m_firstColumns;
};
