/*
 * Reports a change to the stations or parameters that the weather database refused. The database's
 * failure text is logged under the weather change category. It is then shown, with the wording of
 * the change, in a one-button alert over the given widget.
 */
#include "screens/weather/WeatherChangeAlert.h"

#include "ui/AlertView.h"
#include "weather/WeatherDatabase.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcWeatherChange, "quillon.weather.change")

void WeatherChangeAlert::show(QWidget *context, const QString &change, const WeatherDatabase &database)
{
    const QString why = database.failureText();
    qCWarning(lcWeatherChange).noquote() << change << "was not saved:" << why;
    auto *alert = new AlertView(QStringLiteral("Cannot Save"),
                                QStringLiteral("%1 could not be saved: %2. Your weather settings stay as they were.")
                                    .arg(change, why),
                                nullptr, QStringLiteral("Ok"));
    alert->show(context);
}
