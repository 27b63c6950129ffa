/*
 * Builds the request sent to the weather relay. build reads the active stations and parameter
 * codes from the database and fills in the current location from the stored last position. It then
 * puts the forecast length, the step, an optional update flag, the located stations and the codes
 * into one JSON object. write stores that object compactly and replaces it with its bzip2 form.
 * requestedStations reads the stations back out of a built object for the reply processor, and
 * failureLine gives the status text for each outcome that stops the update.
 */
#include "WeatherRequest.h"

#include "formats/Bzip2.h"
#include "platform/ReplacingFile.h"
#include "platform/UserDefaults.h"
#include "weather/WeatherDefaults.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcWeatherRequest, "quillon.weather.request")

int WeatherRequest::daysFor(qlonglong durationIndex)
{
    // Out-of-range indexes are clamped first: index 2 gives 5 days, -1 gives 3 and 9 gives 7.
    return int(std::clamp<qlonglong>(durationIndex, 0, 4) + 3);
}

int WeatherRequest::hourlyFor(qlonglong displayFrequencyIndex)
{
    // Only 0 and 1 are named; any other index, negative ones included, gives 6.
    switch (displayFrequencyIndex) {
    case 0:
        return 1;
    case 1:
        return 3;
    default:
        return 6;
    }
}

bool WeatherRequest::isLocated(double latitude, double longitude)
{
    // NaN and infinities fail isfinite before the range tests; the bounds are inclusive, so a
    // latitude of 90 or a longitude of -180 counts as located.
    return std::isfinite(latitude) && std::isfinite(longitude) && std::fabs(latitude) <= 90
           && std::fabs(longitude) <= 180;
}

namespace {

double storedCoordinate(const UserDefaults &defaults, const QString &key)
{
    // A key that was never stored gives kNoPosition rather than whatever real() returns for it,
    // leaving the decision to the isLocated check in build.
    return defaults.object(key).isValid() ? defaults.real(key) : kNoPosition;
}

} // namespace

WeatherRequest::Outcome WeatherRequest::build(WeatherDatabase &database, const UserDefaults &defaults,
                                              const StatusLine &status, QJsonObject *request)
{
    status(QStringLiteral("building the request file"));
    // A file that cannot be read lists nothing, which must not be taken
    // for a user who switched everything off.
    const auto unreadable = [&] {
        status(QStringLiteral("cannot read the stations and parameters: %1").arg(database.failureText()));
        return Outcome::DatabaseUnreadable;
    };
    QList<WeatherStation> stations = database.activeStations();
    // hadError is checked after each read because an empty list alone cannot tell a failed read
    // from one where nothing is active.
    if (database.file().hadError())
        return unreadable();
    for (WeatherStation &station : stations) {
        // Only the station named currentLocationName takes its position from the defaults; every
        // other station keeps its database position.
        if (station.name == WeatherDatabase::currentLocationName) {
            station.latitude = storedCoordinate(defaults, WeatherDefaultKeys::lastKnownLatitude);
            station.longitude = storedCoordinate(defaults, WeatherDefaultKeys::lastKnownLongitude);
        }
    }
    status(QStringLiteral("found the required stations"));
    const QStringList codes = database.activeParameterCodes();
    if (database.file().hadError())
        return unreadable();
    status(QStringLiteral("found the requested parameters"));
    // Both reads are checked for errors first, so an unreadable database is reported as
    // DatabaseUnreadable rather than NothingActive.
    if (stations.isEmpty() || codes.isEmpty())
        return Outcome::NothingActive;

    status(QStringLiteral("processing the lists"));
    QJsonObject json;
    // The reply processor sets this flag when the relay's version changes and clears it once a
    // parameter list is applied.
    if (defaults.boolean(WeatherDefaultKeys::weatherNeedsUpdate)) {
        status(QStringLiteral("requesting a parameter update"));
        json.insert(QStringLiteral("Update"), 1);
    }
    const int days = daysFor(defaults.integer(WeatherDefaultKeys::durationIndex));
    json.insert(QStringLiteral("Days"), days);
    status(QStringLiteral("Num days: %1").arg(days));
    const int hourly = hourlyFor(defaults.integer(WeatherDefaultKeys::displayFrequencyIndex));
    json.insert(QStringLiteral("Hourly"), hourly);
    status(QStringLiteral("hour interval: %1").arg(hourly));

    QJsonArray located;
    for (const WeatherStation &station : stations) {
        // Stations without a usable position are dropped without a status line; if that leaves
        // none, the build stops with NoLocatedStation even though stations are active.
        if (!isLocated(station.latitude, station.longitude))
            continue;
        located.append(QJsonObject{{QStringLiteral("NAME"), station.name},
                                   {QStringLiteral("LATITUDE"), station.latitude},
                                   {QStringLiteral("LONGITUDE"), station.longitude}});
    }
    if (located.isEmpty())
        return Outcome::NoLocatedStation;
    json.insert(QStringLiteral("STATIONS"), located);
    status(QStringLiteral("added %1 stations").arg(located.size()));
    json.insert(QStringLiteral("Parameters"), QJsonArray::fromStringList(codes));
    status(QStringLiteral("added %1 parameters").arg(codes.size()));
    *request = json;
    return Outcome::Built;
}

QList<WeatherStation> WeatherRequest::requestedStations(const QJsonObject &request)
{
    QList<WeatherStation> stations;
    for (const QJsonValue &value : request.value(QStringLiteral("STATIONS")).toArray()) {
        const QJsonObject station = value.toObject();
        // A missing NAME gives an empty string and a missing coordinate gives kNoPosition.
        stations.append({station.value(QStringLiteral("NAME")).toString(),
                         station.value(QStringLiteral("LATITUDE")).toDouble(kNoPosition),
                         station.value(QStringLiteral("LONGITUDE")).toDouble(kNoPosition), true, 0});
    }
    return stations;
}

WeatherRequest::Outcome WeatherRequest::write(const QJsonObject &request, const QString &applicationSupport)
{
    const QDir folder(applicationSupport);
    const QString plain = folder.filePath(WeatherFiles::request);
    const QString compressed = folder.filePath(WeatherFiles::compressedRequest);
    // The old compressed file is removed first, so a failure at any later step leaves no request
    // from an earlier run behind.
    QFile::remove(compressed);
    const QByteArray bytes = QJsonDocument(request).toJson(QJsonDocument::Compact);
    ReplacingFile file(plain);
    // A short write counts as a failure, like a failed open or commit.
    if (!file.open() || file.file().write(bytes) != bytes.size() || !file.commit(false)) {
        qCWarning(lcWeatherRequest).noquote() << "cannot write" << plain << file.errorString();
        return Outcome::WriteFailed;
    }
    const Bzip2::Result packed = Bzip2::compressFile(plain, compressed);
    // The plain file is removed whether or not compression succeeded.
    QFile::remove(plain);
    if (!packed) {
        qCWarning(lcWeatherRequest).noquote() << "cannot compress the weather request:" << packed.error;
        return Outcome::CompressionFailed;
    }
    return Outcome::Built;
}

QString WeatherRequest::failureLine(Outcome outcome)
{
    // Each enumerator has a case here; the return after the switch covers any value outside the
    // enum.
    switch (outcome) {
    case Outcome::Built:
        return {};
    case Outcome::NothingActive:
        return QStringLiteral("\nCan't continue, list of stations is empty or parameters are all turned off");
    case Outcome::DatabaseUnreadable:
        return QStringLiteral("\nCan't continue, the weather station database cannot be read; it was left as it is");
    case Outcome::NoLocatedStation:
        return QStringLiteral("\nNo weather locations are availble or active.");
    case Outcome::WriteFailed:
        return QStringLiteral("failed to write the request file");
    case Outcome::CompressionFailed:
        return QStringLiteral("failed to compress the request file");
    }
    return {};
}
