#pragma once

#include "screens/weather/WeatherScreenServices.h"
#include "ui/AlertViewDelegate.h"

#include <QDateTime>
#include <QObject>

#include <functional>

// The home screen's Weather entry (the weather gate): shows the stored
// forecast when it is fresh, offers or requires a download when it is old,
// opens the download screen when there is none, and sends the user to the
// weather settings while weather is not set up.
class WeatherEntry : public QObject, public AlertViewDelegate
{
    Q_OBJECT

public:
    // The alerts' tags.
    enum Tag { MustDownloadTag = 100, OfferDownloadTag = 200, NotConfiguredTag = 400 };

    using Clock = std::function<QDateTime()>;

    WeatherEntry(std::function<WeatherScreenServices()> services, Clock now = [] {
        return QDateTime::currentDateTimeUtc();
    }, QObject *parent = nullptr);

    void showWeatherView();
    void clickedButtonAtIndex(AlertView *alert, int index) override;

    // The download screen, presented over the navigation controller.
    void openDownloadScreen();
    void openSettings();

private:
    void showForecast();

    std::function<WeatherScreenServices()> m_services;
    Clock m_now;
};
