#pragma once

#include <QString>

class QWidget;
class WeatherDatabase;

// A change to the stations or parameters that "weather.sqldb" did not take (a
// full disk, a damaged file, a file that cannot be written) is told, with the
// reason: the screens then show what is stored, and what was typed stays in
// its editor for another try.
namespace WeatherChangeAlert {

// change names what was not saved, as the start of a sentence ("The station
// “Boat”", "Switching “Wave height” on"); database holds the failure.
void show(QWidget *context, const QString &change, const WeatherDatabase &database);

} // namespace WeatherChangeAlert
