// One dial and one hang-up against each fake device on loopback, at the
// devices' real pacing, polls and waits scaled by a factor (--scale, 0.1 by
// default) that is printed with the results.
//
// Prints each kind's time beside the least time its protocol allows at that
// scale: the access point's paced exchanges and re-poll waits, the AT devices'
// answer to the dial command, and the terminal's poll pauses and the wait
// after it reports the link up.

#include "fakes/FakeAccessPoint.h"
#include "fakes/FakeAtDevice.h"
#include "fakes/FakeDialerCommander.h"
#include "fakes/FakeSoapTerminal.h"
#include "link/ApxProtocol.h"
#include "link/DialerFactory.h"
#include "link/ipDialAPX.h"
#include "link/ipDialKestrel.h"
#include "platform/Bundle.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTest>

#include <cstdio>

namespace {

// How long the AT devices take to answer the dial command, in seconds.
constexpr double kAtConnectSeconds = 5.0;

struct Result
{
    bool ok = false;
    double seconds = 0;
};

Result dialAndHangUp(const QVariantMap &settings, DialerEnvironment env)
{
    auto commander = std::make_shared<FakeDialerCommander>();
    auto dialer = DialerFactory::make(DialerProfile::fromSettings(settings), env).dialer;
    if (!dialer)
        return {};
    dialer->setCommander(commander);
    QElapsedTimer clock;
    clock.start();
    dialer->logon(QStringLiteral("127.0.0.1"), quint16(settings.value("ipdialport").toUInt()));
    const bool up = QTest::qWaitFor([&] { return !commander->endings().isEmpty(); }, 600000);
    if (!up || commander->endings() != QStringList{"established"})
        return {};
    dialer->HangUp();
    const bool down = QTest::qWaitFor([&] { return commander->endings().size() == 2; }, 600000);
    return {down && commander->endings().last() == QLatin1String("closed"), clock.elapsed() / 1000.0};
}

QVariantMap deviceProfile(const QString &kind, quint16 port)
{
    return {{"index", 1},        {"ipproto", kind},     {"ipdialno", "127.0.0.1"}, {"ipdialport", QString::number(port)},
            {"ipconto", "30"},   {"dialno", "008816"}, {"ipdialchat", "ATZ OK ATD$dialno CONNECT"},
            {"ipdischat", "ATH0 OK"}, {"firewallSetting", 2}, {"md5checksum", QString::fromLatin1(FakeAtDeviceScript().checksum)}};
}

void print(const char *kind, const Result &r, double leastSeconds)
{
    if (!r.ok)
        std::printf("%-8s  failed\n", kind);
    else
        std::printf("%-8s  %7.2f s  %7.2f s\n", kind, r.seconds, leastSeconds);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("quillon.*=false"));
    double scale = 0.1;
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--scale"));
    if (at >= 0) {
        bool ok = false;
        scale = args.value(at + 1).toDouble(&ok);
        if (!ok || scale <= 0) {
            std::fprintf(stderr, "bench_dial: --scale needs a positive number\n");
            return 2;
        }
    }
    DialerEnvironment env;
    env.timing = Timing{scale};
    env.relayHost = QStringLiteral("127.0.0.1");
    env.relayPort = 4433;
    std::printf("one dial and one hang-up per device, pacing and polls scaled by %.3f\n", scale);
    std::printf("%-8s  %9s  %9s\n", "kind", "taken", "least");

    {
        // First dial of the run: log-on, state, diagnostics, dial parameters,
        // firewall rules and initialisation, state, connect (9 paced
        // exchanges), then two polls with one re-poll wait; the hang-up is the
        // disconnect request and two polls.
        FakeAccessPoint ap;
        FakeAccessPointScript script;
        script.afterConnect = {{1, 1}, {2, 1}};
        script.afterDisconnect = {{3, 1}, {0, 1}};
        ap.setScript(script);
        ap.listen();
        DialerEnvironment apEnv = env;
        apEnv.firewallTemplate = ApxProtocol::loadFirewallTemplate(Bundle({Bundle::defaultResourceDirectory()}, {}));
        const double exchange = 2 * ipDialAPX::pacingSeconds;
        const double least = (9 * exchange + 2 * exchange + ipDialAPX::repollSeconds) + 3 * exchange;
        print("apx", dialAndHangUp(deviceProfile("apx", ap.port()), apEnv), least * scale);
    }
    for (const char *kind : {"at", "jvx"}) {
        // Nothing is paced: the device's answer to the dial command is all.
        FakeAtDevice device;
        FakeAtDeviceScript script;
        script.delays["ATD"] = env.timing.ms(kAtConnectSeconds);
        device.setScript(script);
        device.listen();
        // The extended device logs on first, with its factory password.
        DialerEnvironment atEnv = env;
        atEnv.jvxDefaultPassword = QString::fromLatin1(script.password);
        print(kind, dialAndHangUp(deviceProfile(kind, device.port()), atEnv), kAtConnectSeconds * scale);
    }
    {
        // Three status answers (1, 1, 4) with two poll pauses, the wait after
        // the link is up; the hang-up's two answers (3, 0) with one pause.
        FakeSoapTerminal terminal;
        FakeSoapTerminalScript script;
        script.afterOn = {1, 1, 4};
        script.afterOff = {3, 0};
        terminal.setScript(script);
        terminal.listen();
        QVariantMap profile = deviceProfile("kestrel", 80);
        profile["ipdialno"] = QStringLiteral("127.0.0.1:%1").arg(terminal.port());
        profile["password"] = script.password;
        const double least = 2 * ipDialKestrel::pollSeconds + ipDialKestrel::connectedSettleSeconds
                             + ipDialKestrel::pollSeconds;
        print("kestrel", dialAndHangUp(profile, env), least * scale);
    }
    return 0;
}
