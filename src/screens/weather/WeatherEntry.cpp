/*
 * Decides what tapping Weather does and carries it out. showWeatherView asks WeatherGateDecision
 * which road to take, from whether the weather database and the forecast file exist, the stored
 * last-update date, the stored number of days and the clock. Two roads act at once; the other
 * three show an alert tagged with its road, with this object as delegate. clickedButtonAtIndex
 * reads that tag back to open the settings, the download screen or the forecast. The services are
 * fetched afresh from the supplied function on every call, so each step sees the current window
 * and navigation controller.
 */
#include "WeatherEntry.h"

#include "platform/UserDefaults.h"
#include "screens/weather/WeatherSettingsVC.h"
#include "screens/weather/weatherFetchCommander.h"
#include "ui/AlertView.h"
#include "ui/NavigationController.h"
#include "ui/ViewTag.h"
#include "weather/WeatherDatabase.h"
#include "weather/WeatherDefaults.h"
#include "weather/WeatherGate.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcWeatherEntry, "quillon.weather.entry")

WeatherEntry::WeatherEntry(std::function<WeatherScreenServices()> services, Clock now, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_now(std::move(now))
{
}

// The injected clock, rather than the system time, gives the "now" that the gate measures the
// forecast's age against, so a test can fix it.
void WeatherEntry::showWeatherView()
{
    const WeatherScreenServices services = m_services();
    const QString support = services.applicationSupport();
    const WeatherGateDecision decision = WeatherGateDecision::decide(
        QFile::exists(WeatherDatabase::pathIn(support)), QFile::exists(QDir(support).filePath(WeatherFiles::forecast)),
        services.defaults.object(WeatherDefaultKeys::lastWeatherUpdateDate),
        services.defaults.integer(WeatherDefaultKeys::weatherNumberOfDays), m_now());
    AlertView *alert = nullptr;
    switch (decision.road) {
    case WeatherGateDecision::Road::NotConfigured:
        alert = new AlertView(QStringLiteral("Weather is not Configured"),
                              QStringLiteral("Weather is not configured. After you configure stations and parameters, "
                                             "tap \"Weather\" again."),
                              this, QStringLiteral("Ok"));
        // The tag is the only link from an alert back to its road: clickedButtonAtIndex switches
        // on it.
        ViewTag::set(alert, NotConfiguredTag);
        break;
    case WeatherGateDecision::Road::Download:
        openDownloadScreen();
        return;
    case WeatherGateDecision::Road::Show:
        showForecast();
        return;
    case WeatherGateDecision::Road::MustDownload:
        qCInfo(lcWeatherEntry) << "fetch new weather";
        alert = new AlertView(
            QStringLiteral("Weather"),
            QStringLiteral("Your weather over %1 days old, you must download new weather to continue")
                .arg(decision.daysOld),
            this, QStringLiteral("Cancel"), {QStringLiteral("Ok")});
        ViewTag::set(alert, MustDownloadTag);
        break;
    case WeatherGateDecision::Road::OfferDownload:
        qCInfo(lcWeatherEntry) << "warn about weather";
        alert = new AlertView(QStringLiteral("Weather"),
                              QStringLiteral("Your weather over %1 days old, do you want to view the weather or "
                                             "download new weather data?")
                                  .arg(decision.daysOld),
                              this, QStringLiteral("Cancel"), {QStringLiteral("Download"), QStringLiteral("Continue")});
        ViewTag::set(alert, OfferDownloadTag);
        break;
    }
    alert->show(services.window);
}

void WeatherEntry::clickedButtonAtIndex(AlertView *alert, int index)
{
    // An alert without one of the three tags falls to the default case and is ignored.
    const int tag = ViewTag::of(alert);
    switch (tag) {
    // The not-configured alert has only its "Ok" button, so any index leads to the settings.
    case NotConfiguredTag:
        openSettings();
        return;
    case MustDownloadTag:
    case OfferDownloadTag:
        // Index 1 opens the download screen for both alerts. Index 2 shows the stored forecast
        // only for the offer alert, so the must-download alert never leads past the download.
        if (index == 1)
            openDownloadScreen();
        else if (index == 2 && tag == OfferDownloadTag)
            showForecast();
        return;
    default:
        return;
    }
}

void WeatherEntry::openDownloadScreen()
{
    const WeatherScreenServices services = m_services();
    // Without a navigation controller there is nothing to present over, and the call does nothing.
    if (!services.navigationController)
        return;
    auto *screen = new weatherFetchCommander(services);
    // The download screen is wrapped in its own navigation controller and presented, animated,
    // over the current one.
    services.navigationController->presentViewController(new NavigationController(screen), true);
}

void WeatherEntry::openSettings()
{
    const WeatherScreenServices services = m_services();
    if (services.navigationController)
        services.navigationController->pushViewController(new WeatherSettingsVC(services), true);
}

void WeatherEntry::showForecast()
{
    const WeatherScreenServices services = m_services();
    // An empty showWeather means the forecast screen is not there, so the call is skipped.
    if (services.showWeather)
        services.showWeather();
}
