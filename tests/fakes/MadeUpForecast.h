#pragma once

#include <QByteArray>
#include <QDateTime>

// The relay's side of a weather request, for the simulator and tests: a
// small forecast made up for the stations and parameters asked, over the days
// and at the step asked, starting at the last full hour before now. Smooth,
// plausible values, the same for the same request and hour. A request that
// asks for the parameter list ("Update": 1) gets it. Empty for a request
// that is not a weather request.
namespace MadeUpForecast {

QByteArray reply(const QByteArray &requestJson, const QDateTime &now);

} // namespace MadeUpForecast
