#pragma once

#include "ui/CollectionViewDataSource.h"
#include "weather/ForecastTimeAxis.h"
#include "weather/WeatherValueFormatter.h"
#include "weather/WeatherDatabase.h"

#include <QHash>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <optional>

class CollectionView;
class SegmentedControl;
class UserDefaults;

// One station's forecast: a day selector over a grid with a time row (each
// step's time and weather icon) and one row per active parameter, each value
// in the units the user chose. The selector and the grid follow each other:
// choosing a day scrolls its first step to the left edge, scrolling selects
// the day at the left edge.
//
// The time axis (reference time, interval, days, time zone) is read from the
// user defaults once, when the page is built; the unit choices whenever the
// defaults change, and the grid is redrawn at once when they differ.
// A relay series of any length is shown: the time row is as long as the
// longest series, and a missing icon shows icon 0.
class weatherDetailPage : public QWidget, public CollectionViewDataSource
{
    Q_OBJECT

public:
    weatherDetailPage(const QSize &size, UserDefaults &defaults, bool datedSegments, QWidget *parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    // Lent by the pager, which outlives its pages.
    void setWeatherDB(WeatherDatabase *database) { m_weatherDB = database; }
    // The station's entry of the forecast; call after setWeatherDB.
    void setDictionary(const QVariantMap &station);

    // The active parameter codes, in their order, that match one of the keys ignoring case.
    QStringList filterCodes(const QStringList &keys) const;
    QString formatValue(const QVariant &value, const QString &code) const;
    QString headerTitle(const QString &code) const;

    SegmentedControl *daysOfTheWeek() const { return m_daysOfTheWeek; }
    CollectionView *collectionView() const { return m_collectionView; }
    const ForecastTimeAxis &timeAxis() const { return m_axis; }
    QStringList sectionCodes() const { return m_sectionCodes; }

    int numberOfSections(CollectionView *view) override;
    int numberOfItemsInSection(CollectionView *view, int section) override;
    CollectionReusableView *cellForItem(CollectionView *view, const IndexPath &indexPath) override;
    CollectionReusableView *supplementaryView(CollectionView *view, const QString &kind,
                                              const IndexPath &indexPath) override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The grid as wide as the whole columns that fit and no taller than its
    // rows, under a day selector of the same width.
    void placeGrid();
    void daysDidChange(int segment);
    void gridDidScroll();
    // Stops a scroll on whole columns and rows, moving on in the direction
    // it went: a column half scrolled out cuts its text mid-letter.
    bool snapToWholeSteps();
    QVariant entryFor(const QString &code) const;
    int longestSeries() const;
    void followUnitChoices();

    UserDefaults &m_defaults;
    ForecastTimeAxis m_axis;
    QString m_name;
    WeatherDatabase *m_weatherDB = nullptr;
    QVariantMap m_weatherDict;
    QStringList m_sectionCodes;
    // The parameters by upper-case code, read once per dictionary.
    QHash<QString, WeatherParameter> m_parameters;
    WeatherUnitChoices m_units;
    SegmentedControl *m_daysOfTheWeek;
    CollectionView *m_collectionView;
    bool m_scrollingToDay = false;
    QPoint m_lastOffset;
};

// The phone's page: weekday names alone on the day selector.
class weatherDetail_iPhone : public weatherDetailPage
{
    Q_OBJECT
public:
    weatherDetail_iPhone(const QSize &size, UserDefaults &defaults, QWidget *parent = nullptr)
        : weatherDetailPage(size, defaults, false, parent)
    {
    }
};

// The tablet's page: the day selector adds the date.
class weatherDetail_iPad : public weatherDetailPage
{
    Q_OBJECT
public:
    weatherDetail_iPad(const QSize &size, UserDefaults &defaults, QWidget *parent = nullptr)
        : weatherDetailPage(size, defaults, true, parent)
    {
    }
};
