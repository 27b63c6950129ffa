// device-sim --kind apx|at|jvx|kestrel --port N
// Runs one fake satellite device on 127.0.0.1, so a whole dial and hang-up can
// be watched without the device: the call comes up after a few polls (a few
// seconds for the AT devices), and every request is printed as it arrives.

#include "fakes/FakeAccessPoint.h"
#include "fakes/FakeAtDevice.h"
#include "fakes/FakeSoapTerminal.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

// The AT devices answer the dial command after this long.
constexpr int kConnectDelayMs = 4000;
constexpr int kPrintIntervalMs = 200;

struct Simulator
{
    std::unique_ptr<LoopbackServer> server;
    // Lines describing the requests seen so far, in order.
    std::function<QStringList()> requests;
};

Simulator makeSimulator(const QString &kind)
{
    Simulator sim;
    if (kind == QLatin1String("apx")) {
        auto ap = std::make_unique<FakeAccessPoint>();
        FakeAccessPointScript script;
        script.afterConnect = {{1, 1}, {1, 1}, {1, 1}, {2, 1}};
        ap->setScript(script);
        FakeAccessPoint *raw = ap.get();
        sim.requests = [raw] {
            QStringList out;
            for (const FakeApRequest &r : raw->requests())
                out.append(QStringLiteral("step %1").arg(r.step));
            return out;
        };
        sim.server = std::move(ap);
    } else if (kind == QLatin1String("at") || kind == QLatin1String("jvx")) {
        auto device = std::make_unique<FakeAtDevice>();
        FakeAtDeviceScript script;
        script.delays["ATD"] = kConnectDelayMs;
        script.statusPollsUntilUp = 2;
        device->setScript(script);
        FakeAtDevice *raw = device.get();
        sim.requests = [raw] {
            QStringList out;
            for (const QByteArray &line : raw->commands())
                // The log-on line carries the password: shown without it.
                out.append(line.toLower().startsWith("at+login=") ? QStringLiteral("at+login=...")
                                                                   : QString::fromLatin1(line));
            return out;
        };
        sim.server = std::move(device);
    } else if (kind == QLatin1String("kestrel")) {
        auto terminal = std::make_unique<FakeSoapTerminal>();
        FakeSoapTerminalScript script;
        script.password.clear(); // the shipped profile's "password" is empty
        script.afterOn = {1, 1, 2, 2, 4};
        terminal->setScript(script);
        FakeSoapTerminal *raw = terminal.get();
        sim.requests = [raw] { return raw->actions(); };
        sim.server = std::move(terminal);
    }
    return sim;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A satellite device for trying dials locally."));
    parser.addHelpOption();
    const QCommandLineOption kind(QStringLiteral("kind"), QStringLiteral("Device kind: apx, at, jvx or kestrel."),
                                  QStringLiteral("KIND"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port to listen on."), QStringLiteral("N"));
    parser.addOptions({kind, port});
    parser.process(app);

    bool portOk = false;
    const uint portNumber = parser.value(port).toUInt(&portOk);
    Simulator sim = makeSimulator(parser.value(kind));
    if (!portOk || portNumber == 0 || portNumber > 65535 || !sim.server) {
        std::fputs(qPrintable(parser.helpText()), stderr);
        return 2;
    }
    if (!sim.server->listen(QHostAddress::LocalHost, quint16(portNumber))) {
        std::fprintf(stderr, "device-sim: cannot listen on 127.0.0.1:%u: %s\n", portNumber,
                     qPrintable(sim.server->errorString()));
        return 1;
    }
    std::printf("device-sim (%s) listening on 127.0.0.1:%u\n", qPrintable(parser.value(kind)), portNumber);
    std::fflush(stdout);

    qsizetype printed = 0;
    QTimer printer;
    QObject::connect(&printer, &QTimer::timeout, [&] {
        const QStringList requests = sim.requests();
        for (; printed < requests.size(); ++printed)
            std::printf("<- %s\n", qPrintable(requests.at(printed)));
        std::fflush(stdout);
    });
    printer.start(kPrintIntervalMs);
    return app.exec();
}
