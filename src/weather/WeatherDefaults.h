#pragma once

#include <QString>

// The user-default keys of weather: the forecast's state written by the reply
// processing and read by the weather gate and the forecast screens, the
// position of the "Current Location" station, and the display and request
// choices of the weather settings.
namespace WeatherDefaultKeys {

// The stored forecast: its reference time ("yyyy-MM-ddTHH:mm:ss", GMT), the
// hours between values, the days it covers, the relay's parameter-list
// version, and whether the next request asks for the parameter list.
inline const QString lastWeatherUpdateDate = QStringLiteral("lastWeatherUpdateDate");
inline const QString weatherInterval = QStringLiteral("weatherInterval");
inline const QString weatherNumberOfDays = QStringLiteral("weatherNumberOfDays");
inline const QString weatherVersion = QStringLiteral("weatherVersion");
inline const QString weatherNeedsUpdate = QStringLiteral("weatherNeedsUpdate");

// The device's last position, degrees, south and west negative.
inline const QString lastKnownLatitude = QStringLiteral("lastKnownLatitude");
inline const QString lastKnownLongitude = QStringLiteral("lastKnownLongitude");

inline const QString displayFrequencyIndex = QStringLiteral("displayFrequencyIndex");
inline const QString useGMT = QStringLiteral("useGMT");
inline const QString durationIndex = QStringLiteral("durationIndex");
inline const QString temperatureIndex = QStringLiteral("temperatureIndex");
inline const QString pressureIndex = QStringLiteral("pressureIndex");
inline const QString heightIndex = QStringLiteral("heightIndex");
inline const QString windSpeedIndex = QStringLiteral("windSpeedIndex");
inline const QString locationFormatIndex = QStringLiteral("locationFormatIndex");
inline const QString showQuadrants = QStringLiteral("showQuadrants");

} // namespace WeatherDefaultKeys

namespace WeatherFiles {

inline const QString database = QStringLiteral("weather.sqldb");
inline const QString forecast = QStringLiteral("weather_stations.plist");
inline const QString request = QStringLiteral("weather.json");
inline const QString compressedRequest = QStringLiteral("weather.json.bz2");
inline const QString compressedReply = QStringLiteral("incoming_weather.bz2");
inline const QString reply = QStringLiteral("incoming_weather.json");

} // namespace WeatherFiles

// A station's entry in the forecast file holds, besides its parameter codes
// and the weather icons, the position its forecast was asked for (degrees,
// south and west negative, as the request sent them): the device may have
// moved since, and "Current Location" is named by where the forecast is for.
namespace ForecastKeys {

inline const QString latitude = QStringLiteral("LATITUDE");
inline const QString longitude = QStringLiteral("LONGITUDE");

} // namespace ForecastKeys

// Both coordinates at this value: the station has no position yet.
inline constexpr double kNoPosition = 9999.0;
