#pragma once

#include "screens/weather/ForecastScreenServices.h"
#include "ui/AlertViewDelegate.h"
#include "ui/ViewController.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class AlertView;
class PageControl;
class QLabel;
class QPushButton;
class QScrollArea;
class WeatherDatabase;
class weatherDetailPage;

// The forecast: one page per station, side by side, swiped or chosen with the
// page control; the title names the station shown. It offers a new download
// and the weather settings, and shows the disclaimer until the user asks not
// to see it again. Phones (masterWeatheriPhoneVC) list the active stations
// that have forecast data; tablets (masterWeatheriPadVC) every active
// station, a station without data showing its time row alone.
class masterWeatherPager : public ViewController, public AlertViewDelegate
{
    Q_OBJECT

public:
    static inline const QString disclaimerTitle = QStringLiteral("Weather Disclaimer");

    masterWeatherPager(ForecastScreenServices services, bool tablet, QWidget *parent = nullptr);
    ~masterWeatherPager() override;

    // Rebuilds every page from the forecast file and the database.
    void loadStations();

    QStringList orderedListOfStations() const { return m_orderedListOfStations; }
    QList<weatherDetailPage *> pages() const;
    int currentIndex() const { return m_currentIndex; }
    PageControl *pageControl() const { return m_pageControl; }
    QScrollArea *scrollView() const { return m_scrollView; }
    QLabel *updateDateLabel() const { return m_updateDateLabel; }
    // Shows page index, as the page control does.
    void showPage(int index);

    void loadView() override;
    void viewDidLoad() override;
    void clickedButtonAtIndex(AlertView *alert, int index) override;
    // The disclaimer read, the keyboard starts on the forecast itself.
    void didDismissWithButtonIndex(AlertView *alert, int index) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void reload();
    void showSettings();
    void scrollViewDidScroll();
    void pageControlDidChange(int page);
    void updateTitle();
    void layoutPages();
    void placePagesInTabChain();
    void showOnlyCurrentPage();
    weatherDetailPage *makePage(const QSize &size);
    // Says that the stored forecast at path cannot be read.
    void tellForecastUnreadable(const QString &path);

    ForecastScreenServices m_services;
    bool m_tablet;
    std::unique_ptr<WeatherDatabase> m_weatherDB;
    QVariantMap m_stationsDict;
    QStringList m_orderedListOfStations;
    QList<QPointer<weatherDetailPage>> m_myViews;
    int m_currentIndex = 0;

    QScrollArea *m_scrollView = nullptr;
    QWidget *m_contentView = nullptr;
    PageControl *m_pageControl = nullptr;
    QLabel *m_updateDateLabel = nullptr;
    QPushButton *m_reloadButton = nullptr;
    QPushButton *m_settingsButton = nullptr;
};

class masterWeatheriPhoneVC : public masterWeatherPager
{
    Q_OBJECT
public:
    explicit masterWeatheriPhoneVC(ForecastScreenServices services, QWidget *parent = nullptr)
        : masterWeatherPager(std::move(services), false, parent)
    {
    }
};

class masterWeatheriPadVC : public masterWeatherPager
{
    Q_OBJECT
public:
    explicit masterWeatheriPadVC(ForecastScreenServices services, QWidget *parent = nullptr)
        : masterWeatherPager(std::move(services), true, parent)
    {
    }
};
