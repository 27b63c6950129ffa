// One whole send/receive mail session (MailSession), 20 messages out and
// 20 in of a few kilobytes each, through a link shaped like a satellite data
// call: 9,600 bit/s each way and 1.0 s round trips, between the application
// and the fake relay on loopback.
//
// Prints the session's time beside the least time the link allows (the bytes
// on the wire at the link's rate plus one round trip for every connection and
// one for every time the client waited for the relay's answer), and the bytes
// on the wire beside the size of the same 40 messages compressed by the
// "bzip2 -3" command.
//
// Then the same mail once more over a link that drops once in the middle of
// the upload and once in the middle of the download, the user starting a new
// session after each drop: the time of all sessions beside the least the link
// allows for all their bytes, and the bytes of each bundle that crossed the
// link twice (none when a transfer resumes from the relay's checkpoint).

#include "BenchSupport.h"
#include "formats/Bzip2.h"
#include "formats/MimeLibrary.h"
#include "mail/MailSession.h"
#include "support/MailSessionHarness.h"
#include "support/MailSessionRecorder.h"
#include "support/ShapingProxy.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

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

// Fills the Outbox and the relay with the benchmark's mail; returns the
// incoming messages as the relay holds them.
QByteArray addMail(MailSessionHarness &h)
{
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
    return incoming;
}

struct Sessions
{
    int count = 0;
    double seconds = 0;         // from the first start to the last "Done"
    double importedSeconds = 0; // until the Inbox held all the mail
};

// Runs sessions one after another, as a user presses "Send/Receive Mail"
// again after a dropped call, until all the mail has moved both ways. Each is
// driven as the session screen drives it, without the screen.
std::optional<Sessions> runUntilAllMailMoved(MailSessionHarness &h, int maxSessions)
{
    Sessions sessions;
    QElapsedTimer clock;
    clock.start();
    while (sessions.count < maxSessions) {
        MailSessionRecorder recorder;
        std::unique_ptr<MailSession> session = h.makeSession(recorder);
        session->start();
        ++sessions.count;
        if (!MailSessionHarness::waitUntilFinished(recorder, 900000)) {
            std::fprintf(stderr, "bench_session: session %d did not end\n", sessions.count);
            return std::nullopt;
        }
        sessions.seconds = double(clock.nsecsElapsed()) / 1e9;
        // Once the relay counts the bundle delivered, the import finishes it.
        const bool received = h.relayAccount().waitingCount() == 0 && h.waitForInbox(kMessagesEachWay, 120000);
        sessions.importedSeconds = double(clock.nsecsElapsed()) / 1e9;
        session.reset();
        h.waitForRelayIdle(60000);
        if (received && h.folder(Mailbox::SentMail).size() == kMessagesEachWay)
            return sessions;
    }
    std::fprintf(stderr, "bench_session: the mail did not move in %d sessions\n", maxSessions);
    return std::nullopt;
}

// The least time the link allows for what crossed it: its bytes at the
// link's rate, one round trip to open each connection and one for every time
// the client waited for the relay.
struct Least
{
    qint64 wire = 0;
    int roundTrips = 0;
    double transferSeconds = 0;
    double seconds = 0;
};

Least leastFor(const ShapingProxy &link, const QList<FakeRelayTranscript> &transcripts)
{
    Least least;
    least.wire = link.bytesToServer() + link.bytesToClient();
    for (const FakeRelayTranscript &transcript : transcripts)
        least.roundTrips += 1 + BenchSupport::answeredTurns(transcript);
    least.transferSeconds = double(least.wire) * 8.0 / kBitsPerSecond;
    least.seconds = least.transferSeconds + least.roundTrips * kRoundTripSeconds;
    return least;
}

// Bytes of a file that reached the far side more than once, from the ranges
// [start, start + length) of it that each attempt carried, in order.
qint64 bytesCarriedTwice(const QList<std::pair<qint64, qint64>> &ranges)
{
    qint64 twice = 0;
    qint64 covered = 0;
    for (const auto &[start, length] : ranges) {
        twice += std::clamp<qint64>(covered - start, 0, length);
        covered = std::max(covered, start + length);
    }
    return twice;
}

// The parts of the upload that reached the relay: every "qsend" announces the
// bytes that follow, which end at the end of the bundle.
QList<std::pair<qint64, qint64>> uploadRanges(const QList<FakeRelayTranscript> &transcripts, qint64 bundleSize)
{
    static const QByteArray command = "qsend client.q.bz2 ";
    QList<std::pair<qint64, qint64>> ranges;
    for (const FakeRelayTranscript &transcript : transcripts) {
        const QByteArray &sent = transcript.fromClient;
        for (qsizetype at = sent.indexOf(command); at >= 0; at = sent.indexOf(command, at + 1)) {
            const qsizetype lineEnd = sent.indexOf("\r\n", at);
            if (lineEnd < 0)
                break;
            const qint64 announced = sent.mid(at, lineEnd - at).split(' ').value(2).toLongLong();
            const qint64 arrived = std::min<qint64>(announced, sent.size() - (lineEnd + 2));
            ranges.append({bundleSize - announced, arrived});
            at = lineEnd + 2 + arrived - 1;
        }
    }
    return ranges;
}

// The parts of the inbound bundle that reached the client: every "qget"
// header's body starts at the offset the client asked for; of it, only what
// the link carried to the client on that connection arrived.
QList<std::pair<qint64, qint64>> downloadRanges(const QList<FakeRelayTranscript> &transcripts,
                                                const QList<ShapingProxy::Carried> &carried)
{
    QList<std::pair<qint64, qint64>> ranges;
    for (qsizetype i = 0; i < transcripts.size() && i < carried.size(); ++i) {
        const FakeRelayTranscript &transcript = transcripts[i];
        const qsizetype ask = transcript.fromClient.indexOf("qget ");
        const qsizetype header = transcript.fromServer.indexOf("inbound.bz2 ");
        if (ask < 0 || header < 0)
            continue;
        const qsizetype headerEnd = transcript.fromServer.indexOf("\r\n\r\n", header);
        if (headerEnd < 0)
            continue;
        const qint64 offset = transcript.fromClient.mid(ask + 5, transcript.fromClient.indexOf("\r\n", ask) - ask - 5).toLongLong();
        const qint64 body = transcript.fromServer.mid(header).split(' ').value(1).toLongLong();
        const qint64 arrived = std::clamp<qint64>(carried[i].toClient - (headerEnd + 4), 0, body);
        ranges.append({offset, arrived});
    }
    return ranges;
}

// The application with the benchmark's mail, its relay behind the shaped link.
struct Setup
{
    std::unique_ptr<MailSessionHarness> h;
    std::unique_ptr<ShapingProxy> link;
    QByteArray incoming; // as the relay holds it
};

std::unique_ptr<Setup> setUp()
{
    auto setup = std::make_unique<Setup>();
    // Real time: the link sets the pace, and its timeouts are a profile's.
    setup->h = std::make_unique<MailSessionHarness>(1.0, 600);
    if (!setup->h->isReady()) {
        std::fprintf(stderr, "bench_session: the application could not be set up\n");
        return nullptr;
    }
    setup->link = std::make_unique<ShapingProxy>(QStringLiteral("127.0.0.1"), setup->h->relay.port(),
                                                 ShapingProxy::Link{kBitsPerSecond, kRoundTripSeconds});
    if (!setup->link->listen()) {
        std::fprintf(stderr, "bench_session: the shaped link could not listen\n");
        return nullptr;
    }
    setup->h->useRelayAt(QStringLiteral("127.0.0.1"), setup->link->port());
    setup->incoming = addMail(*setup->h);
    return setup;
}

} // namespace

int main(int argc, char *argv[])
{
    BenchSupport::useOffscreenPlatform();
    QApplication app(argc, argv);
    BenchSupport::silenceLogs();
    // One for the whole program: the library cannot start again once shut down
    // between the two runs' applications.
    MimeLibrary mime;

    qint64 toServerWhole = 0;
    qint64 toClientWhole = 0;
    {
        const std::unique_ptr<Setup> setup = setUp();
        if (!setup)
            return 1;
        MailSessionHarness *h = setup->h.get();
        const ShapingProxy &link = *setup->link;
        const QByteArray &incoming = setup->incoming;

        const std::optional<Sessions> sessions = runUntilAllMailMoved(*h, 1);
        const FakeRelayAccount account = h->relayAccount();
        const QList<FakeRelayTranscript> transcripts = h->relay.transcripts();
        if (!sessions || account.uploads.size() != 1 || transcripts.size() != 1) {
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

        const Least least = leastFor(link, transcripts);
        const qint64 bzOut = BenchSupport::bzip2CommandSize(outgoing);
        const qint64 bzIn = BenchSupport::bzip2CommandSize(incoming);
        toServerWhole = link.bytesToServer();
        toClientWhole = link.bytesToClient();

        std::printf("link                 %.0f bit/s each way, %.1f s round trip\n", kBitsPerSecond, kRoundTripSeconds);
        std::printf("session time         %8.1f s   (all mail imported after %.1f s)\n", sessions->seconds,
                    sessions->importedSeconds);
        std::printf("least the link allows%8.1f s   (%lld bytes at the link's rate %.1f s + %d round trips)\n",
                    least.seconds, static_cast<long long>(least.wire), least.transferSeconds, least.roundTrips);
        std::printf("over the least       %8.1f s   (%.0f %%)\n", sessions->seconds - least.seconds,
                    100.0 * (sessions->seconds - least.seconds) / least.seconds);
        std::printf("bytes on the wire    %8lld     (to the relay %lld, from the relay %lld)\n",
                    static_cast<long long>(least.wire), static_cast<long long>(link.bytesToServer()),
                    static_cast<long long>(link.bytesToClient()));
        std::printf("bzip2 -3 of the mail %8lld     (%d out: %lld of %lld, %d in: %lld of %lld bytes)\n",
                    static_cast<long long>(bzOut + bzIn), kMessagesEachWay, static_cast<long long>(bzOut),
                    static_cast<long long>(outgoing.size()), kMessagesEachWay, static_cast<long long>(bzIn),
                    static_cast<long long>(incoming.size()));
    }

    // The same mail over a link that drops halfway through each transfer.
    const std::unique_ptr<Setup> setup = setUp();
    if (!setup)
        return 1;
    MailSessionHarness *h = setup->h.get();
    ShapingProxy &link = *setup->link;
    link.cutOnce(ShapingProxy::Way::ToServer, toServerWhole / 2);
    link.cutOnce(ShapingProxy::Way::ToClient, toClientWhole / 2);

    const std::optional<Sessions> sessions = runUntilAllMailMoved(*h, 5);
    const FakeRelayAccount account = h->relayAccount();
    const QList<FakeRelayTranscript> transcripts = h->relay.transcripts();
    if (!sessions || account.uploads.size() != 1 || link.cuts() != 2) {
        std::fprintf(stderr, "bench_session: with the link cut the mail did not move (uploads %d, cuts %d)\n",
                     int(account.uploads.size()), link.cuts());
        return 1;
    }
    const qint64 uploadSize = account.uploads.first().size();
    qint64 downloadSize = 0;
    for (const auto &[offset, length] : downloadRanges(transcripts, link.carried()))
        downloadSize = std::max(downloadSize, offset + length);
    const qint64 uploadTwice = bytesCarriedTwice(uploadRanges(transcripts, uploadSize));
    const qint64 downloadTwice = bytesCarriedTwice(downloadRanges(transcripts, link.carried()));
    const Least least = leastFor(link, transcripts);

    std::printf("\nthe link cut once during the upload and once during the download\n");
    std::printf("time of %d sessions   %8.1f s   (all mail imported after %.1f s)\n", sessions->count,
                sessions->seconds, sessions->importedSeconds);
    std::printf("least the link allows%8.1f s   (%lld bytes at the link's rate %.1f s + %d round trips)\n",
                least.seconds, static_cast<long long>(least.wire), least.transferSeconds, least.roundTrips);
    std::printf("over the least       %8.1f s   (%.0f %%)\n", sessions->seconds - least.seconds,
                100.0 * (sessions->seconds - least.seconds) / least.seconds);
    std::printf("bytes sent twice     %8lld     (upload %lld of %lld, download %lld of %lld)\n",
                static_cast<long long>(uploadTwice + downloadTwice), static_cast<long long>(uploadTwice),
                static_cast<long long>(uploadSize), static_cast<long long>(downloadTwice),
                static_cast<long long>(downloadSize));
    return 0;
}
