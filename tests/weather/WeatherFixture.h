#pragma once

#include "fakes/FakeRelay.h"
#include "formats/Bzip2.h"
#include "platform/UserDefaults.h"
#include "weather/WeatherDatabase.h"
#include "weather/WeatherDefaults.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

// An Application Support folder with a seeded "weather.sqldb", user defaults
// that point at a fake relay over a direct profile, and forecast replies to
// serve.
namespace WeatherFixture {

inline const QString user = QStringLiteral("sailor");
inline const QString password = QStringLiteral("s3cret");

// A reply with every series of the given length for each station.
inline QByteArray reply(const QStringList &stations, int seriesLength = 41, int interval = 3,
                        const QJsonObject &extra = {})
{
    QJsonObject root{{QStringLiteral("ref_time"), QStringLiteral("2014-03-01T06:00:00")},
                     {QStringLiteral("interval"), interval},
                     {QStringLiteral("version"), QStringLiteral("7")}};
    for (const QString &name : stations) {
        QJsonArray tmp, icon;
        for (int i = 0; i < seriesLength; ++i) {
            tmp.append(293.15 + i);
            icon.append(3);
        }
        root.insert(name, QJsonObject{{QStringLiteral("TMP"), tmp}, {QStringLiteral("ICON"), icon}});
    }
    for (auto it = extra.begin(); it != extra.end(); ++it)
        root.insert(it.key(), it.value());
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

inline void pointAtRelay(UserDefaults &defaults, quint16 port, int ipxferto = 5)
{
    // The shipped configuration's direct profile, as the application chooses it at its first start.
    defaults.set(QStringLiteral("connectionSettings"),
                 QVariantMap{{QStringLiteral("name"), QStringLiteral("Internet")},
                             {QStringLiteral("settings"),
                              QVariantMap{{QStringLiteral("index"), 0},
                                          {QStringLiteral("ipproto"), QStringLiteral("network")},
                                          {QStringLiteral("ipconto"), 5},
                                          {QStringLiteral("ipxferto"), ipxferto}}}});
    defaults.set(QStringLiteral("serverSettings"),
                 QVariantMap{{QStringLiteral("ipaddress"), QStringLiteral("127.0.0.1")},
                             {QStringLiteral("port"), int(port)}});
}

// Seeds the database with one located station besides "Current Location".
inline bool seed(const QString &applicationSupport, bool withHome = true)
{
    WeatherDatabase db(WeatherDatabase::pathIn(applicationSupport));
    if (!db.open() || !db.seedIfEmpty())
        return false;
    return !withHome || db.addStation({QStringLiteral("Home"), 51.5, -0.12, true, 0});
}

// The request a relay received, unpacked and parsed.
inline QJsonObject request(const QByteArray &compressed)
{
    const auto plain = Bzip2::decompress(compressed);
    return plain ? QJsonDocument::fromJson(plain.data).object() : QJsonObject();
}

} // namespace WeatherFixture
