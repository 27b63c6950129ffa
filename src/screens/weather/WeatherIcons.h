#pragma once

#include <QPixmap>
#include <QString>

// The weather icon images "weather_00" to "weather_14", drawn by the
// application itself: small, plain pictures that read at a glance on a
// 100 by 32 point cell. 00 stands for a step without an icon.
//
//  00 none given   01 clear         02 mostly clear  03 partly cloudy  04 mostly cloudy
//  05 overcast     06 fog           07 drizzle       08 rain           09 heavy rain
//  10 thunderstorm 11 snow          12 sleet         13 freezing rain  14 windy
namespace WeatherIcons {

// "weather_" and the number, at least two digits: 3 gives weather_03.
QString nameFor(int number);
// The image of that name, or a null pixmap when there is none.
QPixmap image(const QString &name);
// What a screen reader says for it; empty when there is no such image.
QString description(const QString &name);

} // namespace WeatherIcons
