// A weather reply as the relay sends it, once unpacked, and its header line:
// whatever arrives, an accepted reply can be placed in time (a reference time
// and a step of at least an hour), its day count cannot overflow or go
// negative, its parameter list is whole, and its forecast survives the
// property list it is stored in without losing or shifting a value.

#include "FuzzSupport.h"

#include "platform/PropertyList.h"
#include "relay/socketForWeather.h"
#include "weather/WeatherReply.h"

namespace {

// The count of values in every series, station by station.
QList<qsizetype> seriesLengths(const QVariantMap &forecast)
{
    QList<qsizetype> lengths;
    for (auto it = forecast.begin(); it != forecast.end(); ++it) {
        if (it.value().typeId() == QMetaType::QVariantMap) {
            const QVariantMap station = it.value().toMap();
            for (auto s = station.begin(); s != station.end(); ++s)
                lengths.append(s.value().toList().size());
        } else if (it.value().typeId() == QMetaType::QVariantList) {
            lengths.append(it.value().toList().size());
        }
    }
    return lengths;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::ensureApplication();
    const QByteArray input = FuzzSupport::bytes(data, size);

    // The header: an accepted size is one the session may allocate.
    const std::optional<qint32> announced = socketForWeather::parseCommand(QString::fromLatin1(input.left(256)));
    if (announced)
        FUZZ_CHECK(*announced >= 1 && *announced <= socketForWeather::maxReplyBytes, QString::fromLatin1(input.left(256)));

    WeatherReply::Error error;
    const std::optional<WeatherReply> reply = WeatherReply::parse(input, &error);
    if (!reply) {
        FUZZ_CHECK(!error.description.isEmpty(), QString::fromUtf8(input.left(200)));
        return 0;
    }
    FUZZ_CHECK(reply->interval >= 1 && reply->interval <= WeatherReply::maxInterval, QString::number(reply->interval));
    FUZZ_CHECK(!reply->refTime.isEmpty(), QString());
    FUZZ_CHECK(reply->numberOfDays() >= 0, QString::number(reply->numberOfDays()));
    for (const QString &key : {QStringLiteral("ref_time"), QStringLiteral("interval"), QStringLiteral("version"),
                               QStringLiteral("Update")})
        FUZZ_CHECK(!reply->forecast.contains(key), key);
    if (reply->update) {
        FUZZ_CHECK(!reply->update->isEmpty(), QString());
        for (const WeatherParameterTexts &p : *reply->update)
            FUZZ_CHECK(!p.code.isEmpty(), QString());
    }

    const std::optional<QVariant> stored = PropertyList::fromXml(PropertyList::toXml(reply->forecast));
    FUZZ_CHECK(stored.has_value(), QStringLiteral("the forecast cannot be stored"));
    FUZZ_CHECK(seriesLengths(stored->toMap()) == seriesLengths(reply->forecast),
               QStringLiteral("a series changed length in the forecast file"));
    return 0;
}
