/*
 * Turns a downloaded weather reply file into stored state. process reads and parses the file, then
 * writes the forecast property list with the requested stations' positions merged in. It then
 * applies any parameter list to the weather database, and only after that updates the forecast's
 * user defaults. processReply runs process with the session's status and diagnostic lines and
 * passes the outcome to the finished callback on the main queue. The stations given to
 * setRequestedStations are read during the write, so they must be set before a reply arrives. A
 * refused reply or a failed write returns before any default is touched.
 */
#include "WeatherReplyProcessor.h"

#include "platform/Dispatch.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "weather/WeatherDefaults.h"
#include "weather/WeatherReply.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcWeatherProcessing, "quillon.weather.processing")

WeatherReplyProcessor::WeatherReplyProcessor(UserDefaults &defaults, QString applicationSupport, Finished finished,
                                             int busyTimeoutMs, std::shared_ptr<const void> servicesLease)
    : m_defaults(defaults)
    , m_applicationSupport(std::move(applicationSupport))
    , m_finished(std::move(finished))
    , m_busyTimeoutMs(busyTimeoutMs)
    , m_servicesLease(std::move(servicesLease))
{
}

void WeatherReplyProcessor::processReply(const QString &jsonPath, RelayExchange &session)
{
    // The lambdas hold session by reference; they are called only inside process, which returns
    // before processReply does.
    const WeatherReplyOutcome outcome = process(
        jsonPath, [&session](const QString &line) { session.addStringToStatus(line); },
        [&session](const QString &line) { session.addDiagnostic(line); });
    // The callback and the outcome are copied into the queued task, because this call has returned
    // by the time the main queue runs it.
    if (m_finished)
        MainQueue::async([finished = m_finished, outcome] { finished(outcome); });
}

WeatherReplyOutcome WeatherReplyProcessor::process(const QString &jsonPath,
                                                   const std::function<void(const QString &)> &status,
                                                   const std::function<void(const QString &)> &diagnostic)
{
    using Result = WeatherReplyOutcome::Result;
    status(QStringLiteral("processing incoming file"));
    QFile file(jsonPath);
    // A file that cannot be opened gives empty bytes, which go to parse like any other content, so
    // an unreadable file has no outcome of its own.
    const QByteArray json = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();

    WeatherReply::Error error;
    const std::optional<WeatherReply> reply = WeatherReply::parse(json, &error);
    // The error flag splits Undecodable from Refused; only the undecodable case adds a line to the
    // status.
    if (!reply && error.undecodable) {
        qCWarning(lcWeatherProcessing).noquote() << "weather reply is not JSON:" << error.description;
        status(QStringLiteral("\nFailed to decode the incoming file, json error"));
        return {Result::Undecodable, error.description, {}};
    }
    if (!reply) {
        qCWarning(lcWeatherProcessing).noquote()
            << "exception in processing the weather.json file has occurred:" << error.description;
        return {Result::Refused, error.description, {}};
    }
    diagnostic(QStringLiteral("decoded json file"));
    // The T separator becomes a space, so a time received as yyyy-MM-ddTHH:mm:ss is shown as
    // yyyy-MM-dd HH:mm:ss.
    diagnostic(QStringLiteral("weather date is %1").arg(QString(reply->refTime).replace(u'T', u' ')));

    // The forecast file first: if it cannot be written, the defaults still
    // describe the forecast that is stored.
    diagnostic(QStringLiteral("parsed json, now saving"));
    const QString forecastPath = QDir(m_applicationSupport).filePath(WeatherFiles::forecast);
    QString writeError;
    // On failure nothing below runs, so the defaults and the parameter list keep describing the
    // forecast already on disk.
    if (!PropertyList::write(forecastPath, withRequestedPositions(reply->forecast), &writeError)) {
        const QString problem = QStringLiteral("cannot write %1").arg(WeatherFiles::forecast);
        qCWarning(lcWeatherProcessing).noquote() << writeError;
        qCWarning(lcWeatherProcessing).noquote() << "exception in processing the weather.json file has occurred:"
                                                 << problem;
        return {Result::WriteFailed, problem, {}};
    }

    QStringList added;
    // No update and no problem text means the reply carried no "Update"; only one that is present
    // but unusable is logged.
    if (reply->update) {
        added = updateParameters(*reply->update, diagnostic);
    } else if (!reply->updateProblem.isEmpty()) {
        qCWarning(lcWeatherProcessing).noquote() << "parameter update ignored:" << reply->updateProblem;
    }

    // The version comparison ignores case. When no version is stored yet, the flag is not raised.
    // A differing version sets weatherNeedsUpdate again even if updateParameters cleared it just
    // above, so the next request asks for the list.
    if (reply->hasWeatherVersion && reply->version) {
        diagnostic(QStringLiteral("weather version is %1").arg(*reply->version));
        const QVariant stored = m_defaults.object(WeatherDefaultKeys::weatherVersion);
        if (stored.isValid()
            && UserDefaults::toString(stored).compare(*reply->version, Qt::CaseInsensitive) != 0)
            m_defaults.set(WeatherDefaultKeys::weatherNeedsUpdate, true, UserDefaults::Writer::Program);
    }
    // The version is stored even without hasWeatherVersion, in which case it replaces the stored
    // one without any comparison.
    if (reply->version)
        m_defaults.set(WeatherDefaultKeys::weatherVersion, *reply->version, UserDefaults::Writer::Program);
    m_defaults.set(WeatherDefaultKeys::lastWeatherUpdateDate, reply->refTime, UserDefaults::Writer::Program);
    m_defaults.set(WeatherDefaultKeys::weatherInterval, qlonglong(reply->interval), UserDefaults::Writer::Program);
    // For example, interval 3 with a longest series of 17 values gives 3 × 16 / 24 = 2 days.
    m_defaults.set(WeatherDefaultKeys::weatherNumberOfDays, reply->numberOfDays(), UserDefaults::Writer::Program);
    status(QStringLiteral("\nParsing of new weather data is complete."));
    return {Result::Stored, {}, added};
}

// A requested station's position is added only where its name keys a map in the forecast; absent
// names and non-map entries are skipped. The forecast is taken by value, so the reply's own map is
// left unchanged.
QVariantMap WeatherReplyProcessor::withRequestedPositions(QVariantMap forecast) const
{
    for (const WeatherStation &station : m_requestedStations) {
        const auto entry = forecast.find(station.name);
        if (entry == forecast.end() || entry->typeId() != QMetaType::QVariantMap)
            continue;
        QVariantMap series = entry->toMap();
        series.insert(ForecastKeys::latitude, station.latitude);
        series.insert(ForecastKeys::longitude, station.longitude);
        *entry = series;
    }
    return forecast;
}

QStringList WeatherReplyProcessor::updateParameters(const QList<WeatherParameterTexts> &list,
                                                    const std::function<void(const QString &)> &diagnostic)
{
    qCInfo(lcWeatherProcessing) << "processing update";
    diagnostic(QStringLiteral("parsing weather parameter update"));
    const QString path = WeatherDatabase::pathIn(m_applicationSupport);
    // Opening would create the file, and its presence means weather is set up.
    if (!QFile::exists(path)) {
        qCWarning(lcWeatherProcessing) << "no weather.sqldb for the parameter update";
        // A missing database ends the update with no parameters added and weatherNeedsUpdate left
        // as it was.
        return {};
    }
    WeatherDatabase database(path, m_busyTimeoutMs);
    QStringList added;
    // An open failure and an apply failure share one log line and both return an empty list, so
    // the needs-update flag stays set.
    if (!database.open() || !database.applyParameterList(list, &added)) {
        // The old list stays; the next request asks for the list again.
        qCWarning(lcWeatherProcessing).noquote()
            << "parameter update failed:" << database.file().lastErrorMessage();
        return {};
    }
    diagnostic(QStringLiteral("weather update complete"));
    // Cleared only once the list is applied, so a failed update is retried by the next request.
    m_defaults.set(WeatherDefaultKeys::weatherNeedsUpdate, false, UserDefaults::Writer::Program);
    return added;
}
