// Downloads a 2,000-message inbound bundle from the fake relay over loopback
// through a whole mail session and splits it into message files. Prints the
// bytes on the wire beside the size of the same messages compressed by the
// "bzip2 -3" command, and the time to unpack the bundle into message files
// beside the time of the decompression alone. Then parses a downloaded
// "Net.Ini" whose profile list has 100,000 lines, almost all naming a
// missing section.

#include "fakes/FakeCommander.h"
#include "fakes/FakeRelay.h"
#include "platform/Bundle.h"
#include "formats/Bzip2.h"
#include "platform/UserDefaults.h"
#include "relay/InboundBundle.h"
#include "relay/NetIniParser.h"
#include "relay/socketForMail.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

// The same count is queued on the relay and then required both as .eml files in the inbox and as
// files written by the splitter; any mismatch makes main return 1.
constexpr int kMessages = 2000;
const QString kUser = QStringLiteral("sailor");
const QString kPassword = QStringLiteral("pw0rd");

// Mail-like text: headers and a body of words, 1 to 6 KB per message.
QList<FakeRelayMessage> makeMessages()
{
    static const char *const words[] = {"position", "weather",  "wind",   "knots", "course", "harbour", "fuel",
                                        "crew",     "tomorrow", "arrive", "north", "swell",  "report",  "the",
                                        "and",      "we",       "are",    "at",    "south",  "sail"};
    // A fixed seed yields the same message sizes and words on every run, so wire sizes and timings
    // can be compared between runs.
    QRandomGenerator random(2024);
    QList<FakeRelayMessage> messages;
    for (int i = 0; i < kMessages; ++i) {
        const QString id = QStringLiteral("msg%1").arg(i);
        QByteArray m = "X-HBK-ID: " + id.toLatin1() + "\r\nFrom: Shore Office <office@example.net>\r\nTo: "
                       "sailor@example.net\r\nSubject: Daily report " + QByteArray::number(i)
                       + "\r\nDate: 12 Mar 2014 08:00:00 +0000\r\n\r\n";
        // The target is 1000 to 5999 bytes. The loop stops at the first word that reaches it, so a
        // message can overshoot by one word and its separator, plus the final CRLF appended below.
        const int target = 1000 + int(random.bounded(5000));
        while (m.size() < target) {
            m += words[random.bounded(int(std::size(words)))];
            // About one word in twelve is followed by CRLF rather than a space, which gives the
            // body short, uneven lines.
            m += (random.bounded(12) == 0) ? "\r\n" : " ";
        }
        messages.append({id, m + "\r\n"});
    }
    return messages;
}

// Takes a file that has already been written. Returns -1 if bzip2 cannot start, runs past 120
// seconds or exits nonzero.
qint64 bzip2CommandSize(const QString &path)
{
    QProcess bzip2;
    bzip2.start(QStringLiteral("bzip2"), {QStringLiteral("-3"), QStringLiteral("-c"), path});
    if (!bzip2.waitForFinished(120000) || bzip2.exitCode() != 0)
        return -1;
    return bzip2.readAllStandardOutput().size();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A failed open or a short write ends the process with status 1, so bzip2 or the decompressor
    // never reads a partial file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Silences info and debug output from the quillon categories but keeps their warnings, so the
    // printed figures stay readable.
    QLoggingCategory::setFilterRules(QStringLiteral("quillon.*.info=false\nquillon.*.debug=false"));

    const QList<FakeRelayMessage> messages = makeMessages();
    QByteArray plainMessages;
    for (const auto &m : messages)
        plainMessages += m.bytes;

    QTemporaryDir dir;
    const QString appSupport = dir.filePath(QStringLiteral("Application Support"));
    // The session writes its message files into inbound, and that folder is counted after the
    // session to check the result.
    QDir().mkpath(appSupport + QStringLiteral("/outbound"));
    QDir().mkpath(appSupport + QStringLiteral("/inbound"));
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.plist")));
    // These transfer and connection settings reach the session through the environment built from
    // these defaults.
    defaults.set(QStringLiteral("connectionSettings"),
                 QVariantMap{{QStringLiteral("settings"), QVariantMap{{QStringLiteral("ipxferto"), 120},
                                                                      {QStringLiteral("ipconto"), 60}}}});
    const Bundle bundle({}, {{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("2.1")}});

    FakeRelay relay;
    if (!relay.listen()) {
        std::fprintf(stderr, "cannot listen: %s\n", qPrintable(relay.errorString()));
        return 1;
    }
    relay.addAccount(kUser, kPassword);
    for (const auto &m : messages)
        relay.queueMessage(kUser, m.id, m.bytes);

    RelayEnvironment env{defaults, bundle};
    env.applicationSupport = appSupport;
    auto commander = std::make_shared<FakeCommander>();
    QElapsedTimer session;
    session.start();
    {
        // The session lives only inside this block, so it is destroyed before the clock is read,
        // and sessionMs includes its teardown. The wait gives up after 600000 ms.
        auto commanderSession = socketForMail::create(commander, env);
        commanderSession->logon(QStringLiteral("127.0.0.1"), relay.port(), kUser, kPassword);
        if (!QTest::qWaitFor([&] { return commander->transferCompletes() > 0; }, 600000)) {
            std::fprintf(stderr, "the session did not end\n");
            return 1;
        }
    }
    const double sessionMs = double(session.nsecsElapsed()) / 1e6;
    const int files = QDir(appSupport + QStringLiteral("/inbound")).entryList({QStringLiteral("*.eml")}).size();
    if (files != kMessages) {
        std::fprintf(stderr, "expected %d message files, found %d\n%s\n", kMessages, files,
                     qPrintable(commander->lines().join(u'\n')));
        return 1;
    }
    // The byte counts are read only after the relay marks the first transcript finished, so they
    // include the last exchanges of the conversation.
    if (!QTest::qWaitFor([&] { return relay.transcripts().value(0).finished; }, 30000)) {
        std::fprintf(stderr, "the relay did not see the connection end\n");
        return 1;
    }
    const FakeRelayTranscript t = relay.transcripts().value(0);

    // The same bundle once more, unpacked and split as a session does,
    // beside its decompression alone.
    const QByteArray compressed = Bzip2::compress(FakeRelay::inboundBundle(messages)).data;
    const QString bz2 = dir.filePath(QStringLiteral("inbound.bz2"));
    writeFile(bz2, compressed);
    // Both passes use the same output bound, so they decompress exactly the same amount of data.
    const qint64 unpackBound = RelayLimits{}.maxUnpackedBundleBytes;
    QElapsedTimer timer;
    timer.start();
    // A callback that accepts every chunk and keeps nothing gives the time of decompression by
    // itself.
    if (!Bzip2::decompressFileInto(bz2, [](const char *, qint64) { return true; }, unpackBound)) {
        std::fprintf(stderr, "decompression failed\n");
        return 1;
    }
    const double decompressMs = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    InboundBundle::Splitter splitter(dir.filePath(QStringLiteral("split")),
                                     {RelayLimits{}.maxMessageListBytes, RelayLimits{}.maxWaitingMessages});
    // The second pass feeds the same stream into the splitter. splitMs minus decompressMs is
    // therefore the cost of splitting and writing the message files.
    const Bzip2::Result unpacked = Bzip2::decompressFileInto(
        bz2, [&splitter](const char *data, qint64 size) { return splitter.feed(data, size); }, unpackBound);
    const InboundBundle::Split split = splitter.finish();
    const double splitMs = double(timer.nsecsElapsed()) / 1e6;
    // Success needs a good decompression, no split failure and exactly kMessages written files.
    if (!unpacked || split.failure != InboundBundle::Failure::None || split.written.size() != kMessages) {
        std::fprintf(stderr, "split failed\n");
        return 1;
    }

    const QString plainPath = dir.filePath(QStringLiteral("messages.txt"));
    writeFile(plainPath, plainMessages);
    // The reference compresses the concatenated messages without the bundle framing, so the ratio
    // below compares the whole conversation with the bare payload.
    const qint64 reference = bzip2CommandSize(plainPath);

    std::printf("%d messages, %lld bytes of mail\n", kMessages, qint64(plainMessages.size()));
    std::printf("bytes on the wire:          %10lld (to the client %lld, from it %lld)\n",
                qint64(t.fromServer.size() + t.fromClient.size()), qint64(t.fromServer.size()),
                qint64(t.fromClient.size()));
    // A negative reference means the bzip2 command could not be run; a note is printed instead of
    // a ratio.
    if (reference >= 0)
        std::printf("bzip2 -3 of the messages:   %10lld (wire / bzip2 -3 = %.3f)\n", reference,
                    double(t.fromServer.size() + t.fromClient.size()) / double(reference));
    else
        std::printf("bzip2 -3 of the messages:   (the bzip2 command could not be run)\n");
    std::printf("whole session:              %10.1f ms\n", sessionMs);
    std::printf("decompression alone:        %10.1f ms\n", decompressMs);
    // For example, 300 ms to split and 200 ms to decompress prints 1.50.
    std::printf("unpacked into message files:%10.1f ms (unpack and split / decompression = %.2f)\n", splitMs,
                splitMs / decompressMs);

    // Under [ISPS] there are 100,000 entries named "Profile 0" to "Profile 99999". Only the last
    // has a section, so the parser must skip 99,999 references to sections that do not exist.
    QStringList ini{QStringLiteral("[ISPS]")};
    for (int i = 0; i < 100000; ++i)
        ini.append(QStringLiteral("%1=Profile %1").arg(i));
    ini << QString() << QStringLiteral("[Profile 99999]") << QStringLiteral("ipproto=network") << QString();
    timer.restart();
    // Only the parse is timed. Building and joining the text with CRLF happen before the timer
    // restarts.
    const NetIniParseResult parsed = NetIniParser::parse(ini.join(QStringLiteral("\r\n")));
    std::printf("Net.Ini, 100,000 profiles:  %10.1f ms (%lld profile found)\n", double(timer.nsecsElapsed()) / 1e6,
                qint64(parsed.profiles().size()));
    return 0;
}
