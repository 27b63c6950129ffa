// relay-sim --port N --deliver DIR --keep DIR [--address A] [--ini FILE]
// Runs the fake relay as a program, so a whole mail session can be tried on
// one machine (the review mode's endpoint is 127.0.0.1 port 3333).

#include "fakes/RelaySimulator.h"
#include "platform/Bundle.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

// Reads the command line, checks every input, then starts a RelaySimulator and hands control to
// the Qt event loop. Port, deliver and keep are required; a missing one or a bad port prints the
// help text and exits with 2. A missing deliver folder, a keep folder that cannot be created, an
// unparsable address or an unreadable configuration file also exit with 2. Only a failure to
// listen exits with 1. The configuration file's whole content is read before the simulator is
// built and passed to it with both folder paths.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A relay server for trying mail sessions locally."));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port to listen on."), QStringLiteral("N"));
    const QCommandLineOption deliver(QStringLiteral("deliver"),
                                     QStringLiteral("Folder of .eml files offered once to every account."),
                                     QStringLiteral("DIR"));
    const QCommandLineOption keep(QStringLiteral("keep"), QStringLiteral("Folder that receives every upload."),
                                  QStringLiteral("DIR"));
    const QCommandLineOption address(QStringLiteral("address"),
                                     QStringLiteral("Address to listen on (default 127.0.0.1)."), QStringLiteral("A"),
                                     QStringLiteral("127.0.0.1"));
    // The application's own file by default, so a client that ships it does
    // not spend a round trip fetching it.
    const QCommandLineOption ini(QStringLiteral("ini"),
                                 QStringLiteral("Network configuration file served to every account (default: the "
                                                "application's Net.Ini)."),
                                 QStringLiteral("FILE"), Bundle::defaultResourceDirectory() + QStringLiteral("/Net.Ini"));
    parser.addOptions({port, deliver, keep, address, ini});
    parser.process(app);

    bool portOk = false;
    // toUInt fails on empty or non-numeric text, so an absent --port leaves portOk false. The
    // range check rejects 0 and values the quint16 cast below would wrap: 70000 would become 4464.
    const uint portNumber = parser.value(port).toUInt(&portOk);
    if (!portOk || portNumber == 0 || portNumber > 65535 || !parser.isSet(deliver) || !parser.isSet(keep)) {
        std::fputs(qPrintable(parser.helpText()), stderr);
        return 2;
    }
    if (!QFileInfo(parser.value(deliver)).isDir()) {
        std::fprintf(stderr, "relay-sim: no such folder: %s\n", qPrintable(parser.value(deliver)));
        return 2;
    }
    // mkpath also succeeds when the folder already exists, so an existing keep folder is reused.
    if (!QDir().mkpath(parser.value(keep))) {
        std::fprintf(stderr, "relay-sim: cannot create %s\n", qPrintable(parser.value(keep)));
        return 2;
    }
    // The text must be a literal address; a host name such as localhost gives a null address and
    // is refused.
    const QHostAddress host(parser.value(address));
    if (host.isNull()) {
        std::fprintf(stderr, "relay-sim: not an address: %s\n", qPrintable(parser.value(address)));
        return 2;
    }

    QFile iniFile(parser.value(ini));
    if (!iniFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "relay-sim: cannot read %s: %s\n", qPrintable(iniFile.fileName()),
                     qPrintable(iniFile.errorString()));
        return 2;
    }

    RelaySimulator simulator(parser.value(deliver), parser.value(keep), iniFile.readAll());
    if (!simulator.listen(host, quint16(portNumber))) {
        std::fprintf(stderr, "relay-sim: cannot listen on %s:%u: %s\n", qPrintable(host.toString()), portNumber,
                     qPrintable(simulator.errorString()));
        return 1;
    }
    std::printf("relay-sim listening on %s:%u, serving %s\n", qPrintable(host.toString()), portNumber,
                qPrintable(iniFile.fileName()));
    std::fflush(stdout);
    // The simulator only serves connections while the event loop runs, and the program's exit code
    // is whatever exec returns.
    return app.exec();
}
