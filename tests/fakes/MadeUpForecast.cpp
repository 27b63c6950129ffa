/*
 * Builds a made-up weather forecast reply in JSON from a JSON request. Days and Hourly fix the
 * number of steps from the current whole UTC hour. Each named station gets one series per
 * requested parameter code, plus ICON. Values come from two sine waves, shifted by station index,
 * with temperatures also lowered by latitude, so the same request at the same hour always gives
 * the same reply. An Update of 1 adds label, description and units for each parameter in
 * WeatherDatabase::seedParameters().
 */
#include "MadeUpForecast.h"

#include "weather/WeatherDatabase.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <cmath>

namespace {

// One value of a parameter at step i of a station at latitude lat.
QJsonValue valueFor(const QString &code, int i, double hours, double lat, int station)
{
    // day repeats every 24 hours and slow every 120, each shifted by the station index (3 and 7
    // hours per station), so stations differ.
    const double day = std::sin((hours + station * 3) * M_PI / 12.0); // the daily swing
    const double slow = std::sin((hours + station * 7) * M_PI / 60.0); // weather passing by
    if (code == QLatin1String("TMP") || code == QLatin1String("DEWP") || code == QLatin1String("PTMP"))
        return std::round((288.0 - std::fabs(lat) * 0.3 + 4 * day + 3 * slow - (code == "DEWP" ? 4 : 0)) * 100) / 100;
    if (code == QLatin1String("PRES") || code == QLatin1String("PRMSL"))
        return std::round(101325 + 900 * slow + (code == "PRMSL" ? 150 : 0));
    if (code == QLatin1String("WNDSPD"))
        return std::round((6 + 4 * slow + 1.5 * day) * 10) / 10;
    if (code == QLatin1String("WNDDIR") || code == QLatin1String("DIRPW"))
        return (200 + i * 7 + station * 40) % 360;
    if (code == QLatin1String("HTSGW"))
        return std::round((1.2 + 0.8 * slow) * 10) / 10;
    if (code == QLatin1String("PERPW"))
        return std::round(7 + 2 * slow);
    if (code == QLatin1String("VIS"))
        return 20000;
    // Codes starting with C (except CPRAT) are 0 or 1, and 1 only while slow is above 0.8.
    if (code.startsWith(QLatin1Char('C')) && code != QLatin1String("CPRAT"))
        return slow > 0.8 ? 1 : 0; // the yes/no parameters
    if (code == QLatin1String("TCDC") || code == QLatin1String("TCLC") || code == QLatin1String("THP"))
        return int(std::round(std::clamp(50 + 45 * slow, 0.0, 100.0)));
    if (code == QLatin1String("UVI"))
        return int(std::max(0.0, std::round(6 * day)));
    // Every other code is max(0, 2·slow) rounded to tenths, so it is never negative.
    return std::round(std::max(0.0, 2 * slow) * 10) / 10;
}

} // namespace

QByteArray MadeUpForecast::reply(const QByteArray &requestJson, const QDateTime &now)
{
    const QJsonObject request = QJsonDocument::fromJson(requestJson).object();
    if (request.isEmpty())
        return {};
    // A missing or non-numeric field gives the default of 3, and values are clamped into 1..16
    // days and 1..24 hours.
    const int days = std::clamp(request.value(QStringLiteral("Days")).toInt(3), 1, 16);
    const int hourly = std::clamp(request.value(QStringLiteral("Hourly")).toInt(3), 1, 24);
    // Integer division, plus one step for the end: 3 days at 3 hours gives 25 values, and 1 day at
    // 5 hours gives 24 / 5 + 1 = 5.
    const int steps = days * 24 / hourly + 1;
    const QDateTime utc = now.toUTC();
    // Minutes and seconds are dropped, so the reply is identical within an hour.
    const QDateTime start(utc.date(), QTime(utc.time().hour(), 0), QTimeZone::utc());

    QJsonObject reply{{QStringLiteral("ref_time"), start.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))},
                      {QStringLiteral("interval"), hourly},
                      {QStringLiteral("version"), QStringLiteral("1")}};
    const QJsonArray parameters = request.value(QStringLiteral("Parameters")).toArray();
    const QJsonArray stations = request.value(QStringLiteral("STATIONS")).toArray();
    for (qsizetype s = 0; s < stations.size(); ++s) {
        const QJsonObject station = stations[s].toObject();
        const double lat = station.value(QStringLiteral("LATITUDE")).toDouble();
        QJsonObject series;
        for (const QJsonValue &code : parameters) {
            QJsonArray values;
            for (int i = 0; i < steps; ++i)
                values.append(valueFor(code.toString(), i, double(start.time().hour() + i * hourly), lat, int(s)));
            series.insert(code.toString(), values);
        }
        QJsonArray icons;
        for (int i = 0; i < steps; ++i)
            icons.append((i / 4 + int(s)) % 5);
        series.insert(QStringLiteral("ICON"), icons);
        // Keyed by station NAME, so a later station with the same name replaces the earlier
        // series.
        reply.insert(station.value(QStringLiteral("NAME")).toString(), series);
    }
    // Only the exact value 1 adds the table; a missing field reads as 0.
    if (request.value(QStringLiteral("Update")).toInt() == 1) {
        QJsonObject update;
        for (const WeatherParameter &p : WeatherDatabase::seedParameters())
            update.insert(p.code, QJsonArray{p.label, p.description, p.units});
        reply.insert(QStringLiteral("Update"), update);
    }
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}
