/*
 * Turns the relay's JSON reply into a WeatherReply: the reference time, forecast interval,
 * optional version and parameter list, and the station series that go into the property-list
 * forecast. parse refuses the whole reply on a JSON error, a root that is not an object, any
 * control character in a key or text, an unreadable ref_time, or an interval outside
 * 1..maxInterval. Every other top-level entry is converted by plistValue into forecast. Station
 * objects keep only non-empty array series, and longestSeries tracks the longest array so that
 * numberOfDays can derive the days covered.
 */
#include "WeatherReply.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcWeatherReply, "quillon.weather.reply")

namespace {

const QString kRefTime = QStringLiteral("ref_time");
const QString kUpdate = QStringLiteral("Update");
const QString kVersion = QStringLiteral("version");
const QString kInterval = QStringLiteral("interval");
const QString kWeatherVersion = QStringLiteral("weatherVersion");

// A JSON value as a property list can hold it. Integral numbers stay
// integers, the others reals; null becomes "" (an empty cell).
QVariant plistValue(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QString();
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Integral values below 9e15 in magnitude, where a double is still exact, become
        // qlonglong: 12.0 becomes 12, while 12.5 stays a real.
        if (std::trunc(d) == d && std::fabs(d) < 9.0e15)
            return qlonglong(d);
        return d;
    }
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array: {
        QVariantList list;
        for (const QJsonValue &item : value.toArray())
            list.append(plistValue(item));
        return list;
    }
    case QJsonValue::Object: {
        QVariantMap map;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            map.insert(it.key(), plistValue(it.value()));
        return map;
    }
    }
    return QString();
}

// The reply's numbers are read as the relay's other client reads them: a
// number, or a text that starts with one.
std::optional<qint64> leadingInteger(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        // Non-finite values and magnitudes above 2e9 are refused; the rest are truncated toward
        // zero, so 6.9 reads as 6.
        if (!std::isfinite(d) || std::fabs(d) > 2.0e9)
            return std::nullopt;
        return qint64(d);
    }
    if (value.isString()) {
        const QString text = value.toString().trimmed();
        qsizetype end = 0;
        if (end < text.size() && (text[end] == u'-' || text[end] == u'+'))
            ++end;
        // The prefix, sign included, stops at 12 characters: "24h" reads as 24, while "abc" or a
        // lone "-" leaves a prefix that does not convert, so nothing is returned.
        while (end < text.size() && text[end].isDigit() && end < 12)
            ++end;
        bool ok = false;
        const qint64 n = text.left(end).toLongLong(&ok);
        return ok ? std::optional<qint64>(n) : std::nullopt;
    }
    return std::nullopt;
}

bool holdsControlCharacter(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

// The first key or text, at any depth, that holds a control character. The
// property list cuts a key at a NUL (two stations would become one) and XML
// cannot carry most other control characters, so such a reply is refused
// whole before any of it is stored.
std::optional<QString> textWithControlCharacter(const QJsonValue &value)
{
    if (value.isString())
        return holdsControlCharacter(value.toString()) ? std::optional<QString>(value.toString()) : std::nullopt;
    if (value.isArray()) {
        for (const QJsonValue &item : value.toArray()) {
            if (auto found = textWithControlCharacter(item))
                return found;
        }
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (holdsControlCharacter(it.key()))
                return it.key();
            if (auto found = textWithControlCharacter(it.value()))
                return found;
        }
    }
    return std::nullopt;
}

std::optional<QList<WeatherParameterTexts>> parameterList(const QJsonValue &value, QString *problem)
{
    if (!value.isObject()) {
        *problem = QStringLiteral("the parameter list is not an object");
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    if (object.isEmpty()) {
        *problem = QStringLiteral("the parameter list is empty");
        return std::nullopt;
    }
    QList<WeatherParameterTexts> list;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QJsonArray texts = it.value().toArray();
        // Each entry must map a non-empty code to exactly three strings, taken as label,
        // description and units; one bad entry rejects the whole list, and problem names that
        // entry's code.
        const bool wellFormed = it.value().isArray() && texts.size() == 3 && texts[0].isString()
                                && texts[1].isString() && texts[2].isString() && !it.key().isEmpty();
        if (!wellFormed) {
            *problem = QStringLiteral("parameter %1 is not three texts").arg(it.key());
            return std::nullopt;
        }
        list.append({it.key(), texts[0].toString(), texts[1].toString(), texts[2].toString()});
    }
    return list;
}

} // namespace

qint64 WeatherReply::numberOfDays() const
{
    // With interval 6 and 29 values the series spans 6 * 28 = 168 hours, or 7 days; with 28
    // values, 162 hours gives 6, because a partial day is dropped.
    if (longestSeries < 1)
        return 0;
    return qint64(interval) * (longestSeries - 1) / 24;
}

std::optional<WeatherReply> WeatherReply::parse(const QByteArray &json, Error *error)
{
    // error is filled only when the caller passed one; undecodable is true only when the input is
    // not a JSON object at all.
    const auto refuse = [error](bool undecodable, const QString &why) {
        if (error)
            *error = {undecodable, why};
        return std::nullopt;
    };
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return refuse(true, parseError.errorString());
    if (!document.isObject())
        return refuse(true, QStringLiteral("the reply is not a JSON object"));
    const QJsonObject object = document.object();
    if (const std::optional<QString> text = textWithControlCharacter(object)) {
        QString shown = *text;
        // Control characters in the quoted text become '?', and the text is cut to 40 characters
        // before it goes into the message.
        for (QChar &c : shown) {
            if (c.category() == QChar::Other_Control)
                c = u'?';
        }
        return refuse(false, QStringLiteral("the reply holds a control character in \"%1\"").arg(shown.left(40)));
    }

    WeatherReply reply;
    const QJsonValue refTime = object.value(kRefTime);
    const QString refText = refTime.toString();
    // Every T is replaced, and the parsed time only validates the text; refTime keeps the text
    // exactly as it was sent.
    const QDateTime when = QDateTime::fromString(QString(refText).replace(u'T', u' '),
                                                 QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!refTime.isString() || !when.isValid())
        return refuse(false, QStringLiteral("the reply has no usable reference time"));
    reply.refTime = refText;

    const std::optional<qint64> interval = leadingInteger(object.value(kInterval));
    if (!interval || *interval < 1 || *interval > maxInterval)
        return refuse(false, QStringLiteral("the reply has no usable forecast interval"));
    reply.interval = qint32(*interval);

    if (object.contains(kVersion)) {
        const QJsonValue version = object.value(kVersion);
        // A version that is not a string, such as a number, is kept in its text form.
        reply.version = version.isString() ? version.toString() : version.toVariant().toString();
    }
    // Only whether the key is present is recorded; the key is not skipped below, so its value also
    // lands in forecast.
    reply.hasWeatherVersion = object.contains(kWeatherVersion);
    if (object.contains(kUpdate))
        reply.update = parameterList(object.value(kUpdate), &reply.updateProblem);

    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString &key = it.key();
        if (key == kRefTime || key == kUpdate || key == kVersion || key == kInterval)
            continue;
        const QJsonValue value = it.value();
        if (value.isObject()) {
            QVariantMap station;
            const QJsonObject series = value.toObject();
            for (auto s = series.begin(); s != series.end(); ++s) {
                const QJsonArray values = s.value().toArray();
                // Only a code with values is a series; the rest is dropped.
                if (!s.value().isArray() || values.isEmpty())
                    continue;
                // Values are counted before conversion, across every station and every top-level
                // series, so numberOfDays follows the longest one.
                reply.longestSeries = std::max<qint64>(reply.longestSeries, values.size());
                station.insert(s.key(), plistValue(s.value()));
            }
            reply.forecast.insert(key, station);
        } else if (value.isArray()) {
            reply.longestSeries = std::max<qint64>(reply.longestSeries, value.toArray().size());
            reply.forecast.insert(key, plistValue(value));
        } else if (value.isNull()) {
            // Null entries are logged and dropped, not stored as empty cells.
            qCInfo(lcWeatherReply).noquote() << "reply entry" << key << "is null; left out";
        } else {
            qCInfo(lcWeatherReply).noquote() << "reply entry" << key << "is neither a station nor a series";
            // Any other scalar is logged and still stored.
            reply.forecast.insert(key, plistValue(value));
        }
    }
    return reply;
}
