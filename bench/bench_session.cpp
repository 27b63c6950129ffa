// One whole send/receive session from the session screen, 20 messages out and
// 20 in of a few kilobytes each, through a link shaped like a satellite data
// call: 9,600 bit/s each way and 1.0 s round trips, between the application
// and the fake relay on loopback.
//
// Prints the session's time beside the least time the link allows (the bytes
// on the wire at the link's rate plus one round trip for the connection and
// one for every time the client waited for the relay's answer), and the bytes
// on the wire beside the size of the same 40 messages compressed by the
// "bzip2 -3" command.

#include "platform/Bzip2.h"
#include "screens/mail/mailCommanderiPhoneVC.h"
#include "support/MailSessionHarness.h"
#include "support/ShapingProxy.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kMessagesEachWay = 20;
constexpr double kBitsPerSecond = 9600.0;
constexpr double kRoundTripSeconds = 1.0;

// Mail-like text of about the given size.
QString mailText(QRandomGenerator &random, int bytes)
{
    static const char *const words[] = {
        "position", "weather", "wind",  "knots", "course", "harbour", "fuel",  "crew",  "tomorrow", "arrive",
        "north",    "swell",   "report", "the",  "and",    "we",      "are",   "at",    "south",    "sail",
        "engine",   "water",   "stores", "noon", "barometer", "falling", "steady", "reef", "anchor", "watch"};
    QString text;
    while (text.size() < bytes) {
        text += QLatin1String(words[random.bounded(int(std::size(words)))]);
        text += random.bounded(14) == 0 ? QStringLiteral(".\n") : QStringLiteral(" ");
    }
    return text;
}

qint64 bzip2CommandSize(const QByteArray &bytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("messages"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return -1;
    file.close();
    QProcess bzip2;
    bzip2.start(QStringLiteral("bzip2"), {QStringLiteral("-3"), QStringLiteral("-c"), path});
    if (!bzip2.waitForFinished(120000) || bzip2.exitCode() != 0)
        return -1;
    return bzip2.readAllStandardOutput().size();
}

// Turns of the conversation: every time the relay answered after the client
// had spoken, the client waited one round trip.
int answeredTurns(const FakeRelayTranscript &transcript)
{
    int turns = 0;
    bool clientSpoke = false;
    for (const FakeRelayTranscript::Piece &piece : transcript.pieces) {
        if (piece.fromClient) {
            clientSpoke = true;
        } else if (clientSpoke) {
            ++turns;
            clientSpoke = false;
        }
    }
    return turns;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));

    // Real time: the link sets the pace, and its timeouts are a profile's.
    MailSessionHarness h(1.0, 600);
    if (!h.isReady()) {
        std::fprintf(stderr, "bench_session: the application could not be set up\n");
        return 1;
    }
    ShapingProxy link(QStringLiteral("127.0.0.1"), h.relay.port(), {kBitsPerSecond, kRoundTripSeconds});
    if (!link.listen()) {
        std::fprintf(stderr, "bench_session: the shaped link could not listen\n");
        return 1;
    }
    h.useRelayAt(QStringLiteral("127.0.0.1"), link.port());

    QRandomGenerator random(1969);
    QByteArray incoming;
    for (int i = 0; i < kMessagesEachWay; ++i) {
        OutgoingMail mail;
        mail.subject = QStringLiteral("Noon report %1").arg(i + 1);
        mail.body = mailText(random, 2000 + int(random.bounded(3000)));
        h.addOutgoing(mail);

        const QString id = QStringLiteral("W%1").arg(i + 1);
        const QByteArray message = MailSessionHarness::relayMessage(
            id, QStringLiteral("Routing advice %1").arg(i + 1), mailText(random, 2000 + int(random.bounded(3000))).toUtf8());
        h.relay.queueMessage(MailSessionHarness::user, id, message);
        incoming += message;
    }

    QElapsedTimer clock;
    clock.start();
    mailCommanderiPhoneVC *screen = h.startSession();
    if (!h.waitUntilDone(screen, 900000)) {
        std::fprintf(stderr, "bench_session: the session did not end\n");
        return 1;
    }
    const double sessionSeconds = double(clock.nsecsElapsed()) / 1e9;
    const bool imported = h.waitForInbox(kMessagesEachWay, 120000);
    const double importedSeconds = double(clock.nsecsElapsed()) / 1e9;
    h.close(screen);
    h.waitForRelayIdle(60000);

    const FakeRelayAccount account = h.relayAccount();
    const QList<FakeRelayTranscript> transcripts = h.relay.transcripts();
    if (account.uploads.size() != 1 || transcripts.size() != 1 || !imported
        || h.folder(Mailbox::SentMail).size() != kMessagesEachWay) {
        std::fprintf(stderr, "bench_session: the session did not move all the mail (uploads %d, connections %d)\n",
                     int(account.uploads.size()), int(transcripts.size()));
        return 1;
    }

    // The outgoing messages as the relay received them, before compression.
    QByteArray outgoing;
    if (const auto records = FakeRelay::outboundRecords(Bzip2::decompress(account.uploads.first()).data)) {
        for (const auto &[header, bytes] : *records)
            outgoing += bytes;
    }

    const qint64 wire = link.bytesToServer() + link.bytesToClient();
    const int roundTrips = 1 + answeredTurns(transcripts.first());
    const double transferSeconds = double(wire) * 8.0 / kBitsPerSecond;
    const double leastSeconds = transferSeconds + roundTrips * kRoundTripSeconds;
    const qint64 bzOut = bzip2CommandSize(outgoing);
    const qint64 bzIn = bzip2CommandSize(incoming);

    std::printf("link                 %.0f bit/s each way, %.1f s round trip\n", kBitsPerSecond, kRoundTripSeconds);
    std::printf("session time         %8.1f s   (all mail imported after %.1f s)\n", sessionSeconds, importedSeconds);
    std::printf("least the link allows%8.1f s   (%lld bytes at the link's rate %.1f s + %d round trips)\n",
                leastSeconds, static_cast<long long>(wire), transferSeconds, roundTrips);
    std::printf("over the least       %8.1f s   (%.0f %%)\n", sessionSeconds - leastSeconds,
                100.0 * (sessionSeconds - leastSeconds) / leastSeconds);
    std::printf("bytes on the wire    %8lld     (to the relay %lld, from the relay %lld)\n", static_cast<long long>(wire),
                static_cast<long long>(link.bytesToServer()), static_cast<long long>(link.bytesToClient()));
    std::printf("bzip2 -3 of the mail %8lld     (%d out: %lld of %lld, %d in: %lld of %lld bytes)\n",
                static_cast<long long>(bzOut + bzIn), kMessagesEachWay, static_cast<long long>(bzOut),
                static_cast<long long>(outgoing.size()), kMessagesEachWay, static_cast<long long>(bzIn),
                static_cast<long long>(incoming.size()));
    return 0;
}
