// One weather exchange, as a new user's first update asks it (the parameter
// list included, two stations, five standard parameters, 5 days at 3 hours),
// through a link shaped like a satellite data call: 9,600 bit/s each way and
// 1.0 s round trips, between the weather session and the fake relay, which
// answers with a made-up forecast.
//
// Prints the exchange's time beside the least time the link allows (the bytes
// on the wire at the link's rate plus one round trip to connect and one for
// every time the client waited for the relay), and the request's bytes on the
// wire beside the size the "bzip2 -3" command gives its JSON.

#include "BenchSupport.h"
#include "fakes/FakeCommander.h"
#include "fakes/MadeUpForecast.h"
#include "platform/Bundle.h"
#include "formats/Bzip2.h"
#include "platform/UserDefaults.h"
#include "relay/socketForWeather.h"
#include "support/ShapingProxy.h"
#include "weather/WeatherDefaults.h"
#include "weather/WeatherReplyProcessor.h"
#include "weather/WeatherRequest.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTest>

#include <cstdio>

namespace {

constexpr double kBitsPerSecond = 9600.0;
constexpr double kRoundTripSeconds = 1.0;
const QString kUser = QStringLiteral("sailor");
const QString kPassword = QStringLiteral("s3cret");

} // namespace

int main(int argc, char *argv[])
{
    BenchSupport::useOffscreenPlatform();
    QApplication app(argc, argv);
    BenchSupport::silenceLogs();

    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.plist")));
    const Bundle bundle({}, {{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("2.1")}});
    FakeRelay relay;
    relay.listen();
    relay.addAccount(kUser, kPassword);
    relay.setWeatherHook([](const QString &, const QByteArray &request) {
        return MadeUpForecast::reply(request, QDateTime::currentDateTimeUtc());
    });
    ShapingProxy link(QStringLiteral("127.0.0.1"), relay.port(), {kBitsPerSecond, kRoundTripSeconds});
    if (!link.listen()) {
        std::fprintf(stderr, "bench_weather: the shaped link could not listen\n");
        return 1;
    }
    defaults.set(QStringLiteral("serverSettings"),
                 QVariantMap{{QStringLiteral("ipaddress"), QStringLiteral("127.0.0.1")},
                             {QStringLiteral("port"), int(link.port())}});
    defaults.set(QStringLiteral("connectionSettings"),
                 QVariantMap{{QStringLiteral("settings"), QVariantMap{{QStringLiteral("index"), 0},
                                                                      {QStringLiteral("ipconto"), 60},
                                                                      {QStringLiteral("ipxferto"), 600}}}});
    defaults.set(WeatherDefaultKeys::weatherNeedsUpdate, true);
    defaults.set(WeatherDefaultKeys::durationIndex, 2);
    defaults.set(WeatherDefaultKeys::displayFrequencyIndex, 1);
    defaults.set(WeatherDefaultKeys::lastKnownLatitude, -33.9);
    defaults.set(WeatherDefaultKeys::lastKnownLongitude, 18.4);

    WeatherDatabase db(WeatherDatabase::pathIn(dir.path()));
    QJsonObject request;
    if (!db.open() || !db.seedIfEmpty() || !db.addStation({QStringLiteral("Home"), 51.5, -0.12, true, 0})
        || WeatherRequest::build(db, defaults, [](const QString &) {}, &request) != WeatherRequest::Outcome::Built
        || WeatherRequest::write(request, dir.path()) != WeatherRequest::Outcome::Built) {
        std::fprintf(stderr, "bench_weather: the request could not be built\n");
        return 1;
    }
    db.close();
    const QByteArray requestJson = QJsonDocument(request).toJson(QJsonDocument::Compact);
    QFile compressed(QDir(dir.path()).filePath(WeatherFiles::compressedRequest));
    const qint64 requestFileBytes = compressed.size();

    auto commander = std::make_shared<FakeCommander>();
    bool stored = false;
    auto processor = std::make_shared<WeatherReplyProcessor>(
        defaults, dir.path(),
        [&](const WeatherReplyOutcome &o) { stored = o.result == WeatherReplyOutcome::Result::Stored; });
    auto session = socketForWeather::create(commander, RelayEnvironment{defaults, bundle, Timing{}, {}, dir.path()},
                                            processor);
    QElapsedTimer clock;
    clock.start();
    session->logon(kUser, kPassword);
    if (!QTest::qWaitFor([&] { return commander->transferCompletes() > 0; }, 600000) || !stored) {
        std::fprintf(stderr, "bench_weather: the exchange did not store a forecast\n%s\n",
                     qPrintable(commander->lines().join(u'\n')));
        return 1;
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;

    const QList<FakeRelayTranscript> transcripts = relay.transcripts();
    int roundTrips = 0;
    for (const FakeRelayTranscript &t : transcripts)
        roundTrips += 1 + BenchSupport::answeredTurns(t);
    const qint64 wire = link.bytesToServer() + link.bytesToClient();
    const double least = double(wire) * 8.0 / kBitsPerSecond + roundTrips * kRoundTripSeconds;
    const QByteArray &sent = transcripts.value(0).fromClient;
    const qsizetype wx = sent.indexOf("wx ");
    const qint64 requestOnWire = wx < 0 ? -1 : qint64(sent.indexOf("\r\n", wx) + 2 - wx) + requestFileBytes;

    std::printf("weather exchange at %.0f bit/s, %.1f s round trips\n", kBitsPerSecond, kRoundTripSeconds);
    std::printf("  time %.2f s, least the link allows %.2f s (%lld bytes on the wire, %d round trips)\n", seconds,
                least, static_cast<long long>(wire), roundTrips);
    std::printf("  request on the wire %lld bytes (\"wx\" line and body), its JSON %lld bytes, bzip2 -3 of it %lld "
                "bytes\n",
                static_cast<long long>(requestOnWire), static_cast<long long>(requestJson.size()),
                static_cast<long long>(BenchSupport::bzip2CommandSize(requestJson)));
    std::printf("  reply to the client %lld bytes\n", static_cast<long long>(link.bytesToClient()));
    return 0;
}
