// Downloads of the inbound bundle against the fake relay: a whole bundle,
// resumes after a cut or a stall, "qack" of a bundle whose "ACK" was lost,
// broken bundles and hostile message ids; and the split itself.

#include "TransferFixture.h"

#include "relay/InboundBundle.h"

#include <QRegularExpression>

#include <algorithm>
#include <atomic>

using namespace transfer;

namespace {

const QString kLastDownload = QStringLiteral("lastDownloadCheckSum");

// The lines that say why a downloaded bundle was not unpacked, or that it is damaged.
const QRegularExpression kUnpackOutcome(QStringLiteral(
    "^(The received mail could not be unpacked: |An error occurred, incoming file is corrupted|failed to find the "
    "message list in the incoming file$)"));

QMap<QString, QByteArray> byFileName(const QList<FakeRelayMessage> &messages)
{
    QMap<QString, QByteArray> files;
    for (const auto &m : messages)
        files.insert(m.id + QStringLiteral(".eml"), m.bytes);
    return files;
}

// Serves this plain bundle (compressed) for the given messages.
void serveBundle(TransferFixture &f, const QByteArray &compressed, qsizetype count)
{
    f.relay.updateAccount(kUser, [&](FakeRelayAccount &a) {
        a.bundle = compressed;
        a.bundleMessages = QList<FakeRelayMessage>(count, {QStringLiteral("x"), "x"});
        a.serverCheckpoint = 0;
    });
}

} // namespace

class DownloadTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wholeBundle()
    {
        TransferFixture f;
        const QList<FakeRelayMessage> messages = makeMessages(3, 700);
        f.queueMessages(messages);
        QVERIFY(f.runSession());

        QCOMPARE(f.inboundMessages(), byFileName(messages));
        const qsizetype size = Bzip2::compress(FakeRelay::inboundBundle(messages)).data.size();
        QCOMPARE(f.lastTranscript().fromClient, kLogon + "qget 0\r\nACK\r\nBYE\r\n");
        QVERIFY(f.commander->hasLine(QStringLiteral("server has sent 3 message(s)")));
        QVERIFY(f.commander->hasLine(QStringLiteral("incoming file size is %1.").arg(size)));
        QVERIFY(f.commander->progressLabels().contains(QStringLiteral("receiving mail from server")));
        QCOMPARE(f.commander->progress().last(), 1.0f);
        QCOMPARE(f.account().delivered.size(), 3);
        QCOMPARE(f.defaults.integer(kLastDownload), size);
        QVERIFY(!QFile::exists(f.inboundPath(QStringLiteral("inbound.bz2"))));
        QVERIFY(!QFile::exists(f.inboundPath(QStringLiteral("inbound.Mail"))));
        QTRY_COMPARE_WITH_TIMEOUT(f.imports(), 1, 30000);
    }

    // The link is cut, or stalls, part-way through the body. What arrived is
    // kept; the next session asks only for the rest, and the messages come
    // out whole.
    void interruptedBodyResumes_data()
    {
        QTest::addColumn<bool>("stall");
        QTest::addColumn<QString>("errorLine");
        QTest::newRow("cut") << false << "socket error (Socket Closed By Remote Peer), disconnecting";
        QTest::newRow("stall") << true << "socket error (Read Operation Timed Out), disconnecting";
    }

    void interruptedBodyResumes()
    {
        QFETCH(bool, stall);
        QFETCH(QString, errorLine);
        TransferFixture f;
        const QList<FakeRelayMessage> messages = makeMessages(5, 3000);
        f.queueMessages(messages);
        FakeRelayFaults faults;
        (stall ? faults.stallDownloadAfter : faults.cutDownloadAfter) = 5000;
        f.relay.setFaults(faults);
        QVERIFY(f.runSession());
        const QByteArray bundle = f.account().bundle;
        QCOMPARE(TransferFixture::readFile(f.inboundPath(QStringLiteral("inbound.bz2"))), bundle.left(5000));
        QVERIFY(f.inboundMessages().isEmpty());
        QVERIFY2(f.commander->hasLine(errorLine), qPrintable(f.commander->lines().join(u'\n')));
        QCOMPARE(f.account().serverCheckpoint, 5000);

        f.relay.setFaults({});
        QVERIFY(f.runSession());
        QCOMPARE(f.lastTranscript().fromClient, kLogon + "qget 5000\r\nACK\r\nBYE\r\n");
        QVERIFY(f.lastTranscript().fromServer.contains(
            "inbound.bz2 " + QByteArray::number(bundle.size() - 5000) + " -1\r\n\r\n" + bundle.mid(5000)));
        QVERIFY(f.commander->hasLine(QStringLiteral("incoming file size is %1.").arg(bundle.size() - 5000)));
        QCOMPARE(f.inboundMessages(), byFileName(messages));
        QCOMPARE(f.account().delivered.size(), 5);
    }

    // The bundle was split but the relay never saw the "ACK": the next
    // session acknowledges it with "qack" instead of fetching it again, and
    // the mark is cleared once used.
    void lostAcknowledgementIsSentAsQack()
    {
        TransferFixture f;
        const QList<FakeRelayMessage> messages = makeMessages(2, 400);
        f.queueMessages(messages);
        FakeRelayFaults faults;
        faults.ignoreDownloadAck = true;
        f.relay.setFaults(faults);
        QVERIFY(f.runSession());
        const qint32 size = qint32(f.account().bundle.size());
        QCOMPARE(f.account().serverCheckpoint, size);
        QCOMPARE(f.inboundMessages().size(), 2);

        f.relay.setFaults({});
        QVERIFY(f.runSession());
        QCOMPARE(f.lastTranscript().fromClient, kLogon + "qack " + QByteArray::number(size) + "\r\nqget 0\r\n");
        QVERIFY(f.commander->hasLine(QStringLiteral("sent qack")));
        QVERIFY(f.commander->hasLine(QStringLiteral("no incoming mail")));
        QVERIFY(!f.commander->hasLine(QStringLiteral("failed to parse the server command")));
        QCOMPARE(f.account().delivered.size(), 2);
        QCOMPARE(f.inboundMessages(), byFileName(messages));
        QCOMPARE(f.defaults.integer(kLastDownload), 0);
    }

    // Bundles refused for what they hold would come again at every session,
    // at the user's cost: each is kept among the unreadable mail exactly as
    // it came, acknowledged, and named to the user. The message list is
    // checked whole before a message is written, so nothing is added to
    // "inbound" and a message waiting there from before stays; the next
    // session brings the relay's next mail.
    void brokenBundles_data()
    {
        QTest::addColumn<QByteArray>("compressed");
        QTest::addColumn<int>("announced");
        QTest::addColumn<qint64>("unpackBound");
        QTest::addColumn<QStringList>("lines");

        const qint64 bound = RelayLimits{}.maxUnpackedBundleBytes;
        const QByteArray m1 = relayMessage(QStringLiteral("m1"), "one");
        const QByteArray m2 = relayMessage(QStringLiteral("m2"), "two");
        const QByteArray list = "m1 " + QByteArray::number(m1.size()) + "\r\nm2 " + QByteArray::number(m2.size());
        const QByteArray whole = Bzip2::compress(list + "\r\n\r\n" + m1 + m2).data;
        const QString corrupted = QStringLiteral("An error occurred, incoming file is corrupted?");
        const QString damaged = QStringLiteral("An error occurred, incoming file is corrupted");
        const auto refused = [](const QString &reason) {
            return QStringLiteral("The received mail could not be unpacked: ") + reason;
        };
        const QString malformed = refused(QStringLiteral("its message list is malformed"));
        const QString unpromised = refused(QStringLiteral("its message list promises more bytes than it holds"));
        const QString tooMany =
            refused(QStringLiteral("its message list names more messages than the server announced"));

        QTest::newRow("truncated stream") << whole.left(whole.size() - 8) << 2 << bound << QStringList{damaged};
        QTest::newRow("not bzip2") << QByteArray("plainly not compressed data") << 2 << bound
                                   << QStringList{damaged};
        QTest::newRow("no list end") << Bzip2::compress("m1 5\r\nm2 3\r\nabcdefgh").data << 2 << bound
                                     << QStringList{QStringLiteral(
                                                        "failed to find the message list in the incoming file"),
                                                    corrupted};
        QTest::newRow("one-word line") << Bzip2::compress("m1\r\n\r\n" + m1).data << 2 << bound
                                       << QStringList{refused(QStringLiteral("its message list names no message")), corrupted};
        QTest::newRow("negative length") << Bzip2::compress("m1 -5\r\n\r\n" + m1).data << 2 << bound
                                         << QStringList{malformed, corrupted};
        QTest::newRow("length not a number") << Bzip2::compress("m1 5x\r\n\r\n" + m1).data << 2 << bound
                                             << QStringList{malformed, corrupted};

        // Eighty megabytes of nothing behind a list that promises them pack
        // into a few kilobytes: past the bound of one message, and the bundle
        // holds no other. Nothing says it is damaged.
        const QByteArray bomb =
            Bzip2::compress("m1 83886080\r\n\r\n" + QByteArray(80 * 1024 * 1024, '\0')).data;
        QTest::newRow("bomb") << bomb << 1 << bound
                              << QStringList{refused(QStringLiteral("its messages are too large"))};
        // A message within its own bound, but the unpacking stops at the
        // bundle's bound before that message is whole: too large, not cut short.
        const QByteArray big = relayMessage(QStringLiteral("big"), QByteArray(200 * 1024, 'b'));
        QTest::newRow("past the unpack bound before a message is whole")
            << Bzip2::compress("big " + QByteArray::number(big.size()) + "\r\n\r\n" + big).data << 1
            << qint64(64 * 1024) << QStringList{refused(QStringLiteral("it is too large"))};
        QTest::newRow("more messages than announced")
            << Bzip2::compress(list + "\r\nm3 3\r\n\r\n" + m1 + m2 + "abc").data << 2 << bound
            << QStringList{tooMany, corrupted};
        QTest::newRow("only empty messages") << Bzip2::compress("m1 0\r\nm2 0\r\n\r\n").data << 2 << bound
                                             << QStringList{refused(QStringLiteral("its message list names no message")),
                                                            corrupted};
        QByteArray overflowing;
        for (int i = 0; i < 10; ++i)
            overflowing += "a" + QByteArray::number(i) + " 999999999999999999\r\n";
        QTest::newRow("offsets past any file") << Bzip2::compress(overflowing + "\r\n" + m1).data << 10 << bound
                                               << QStringList{unpromised, corrupted};
        QByteArray tiny;
        for (int i = 0; i < 20000; ++i)
            tiny += "t" + QByteArray::number(i) + " 1\r\n";
        QTest::newRow("20,000 tiny messages") << Bzip2::compress(tiny + "\r\n" + QByteArray(20000, 'x')).data << 2
                                              << bound << QStringList{tooMany, corrupted};
    }

    void brokenBundles()
    {
        QFETCH(QByteArray, compressed);
        QFETCH(int, announced);
        QFETCH(qint64, unpackBound);
        QFETCH(QStringList, lines);
        TransferFixture f;
        f.limits.maxUnpackedBundleBytes = unpackBound;
        const QByteArray earlier = relayMessage(QStringLiteral("earlier"), "waiting for the import");
        TransferFixture::writeFile(f.inboundPath(QStringLiteral("earlier.eml")), earlier);
        serveBundle(f, compressed, announced);
        QVERIFY(f.runSession());
        // What the bundle came to is said in these words, and in no others.
        QCOMPARE(f.commander->lines().filter(kUnpackOutcome), lines);
        const QMap<QString, QByteArray> kept = f.keptAside();
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept.first(), compressed);
        QVERIFY2(QRegularExpression(QStringLiteral("^received-[0-9]{8}-[0-9]{6}\\.bz2$")).match(kept.firstKey()).hasMatch(),
                 qPrintable(kept.firstKey()));
        QVERIFY2(f.commander->hasLine(
                     QStringLiteral("The received mail is kept as %1/%2 and will not be fetched again")
                         .arg(UnreadableMail::folderIn(f.documents), kept.firstKey())),
                 qPrintable(f.commander->lines().join(u'\n')));
        QCOMPARE(f.lastTranscript().fromClient, kLogon + "qget 0\r\nACK\r\nBYE\r\n");
        QCOMPARE(f.account().waitingCount(), 0);
        QCOMPARE(QDir(f.appSupport + QStringLiteral("/inbound")).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("earlier.eml")});
        QCOMPARE(f.inboundMessages().value(QStringLiteral("earlier.eml")), earlier);
        QCOMPARE(f.imports(), 0);
        // Should the "ACK" have been lost, the next session would send "qack".
        QCOMPARE(f.defaults.integer(kLastDownload), compressed.size());

        // The relay's next mail comes in the next session, from the beginning.
        const QList<FakeRelayMessage> good = makeMessages(2, 300);
        f.queueMessages(good);
        QVERIFY(f.runSession());
        QCOMPARE(f.lastTranscript().fromClient, kLogon + "qget 0\r\nACK\r\nBYE\r\n");
        for (const auto &m : good)
            QCOMPARE(f.inboundMessages().value(m.id + QStringLiteral(".eml")), m.bytes);
        QCOMPARE(f.inboundMessages().value(QStringLiteral("earlier.eml")), earlier);
        QCOMPARE(f.keptAside(), kept);
    }

    // A refused bundle that cannot be kept (here no folder can be made for
    // it) is not acknowledged: the relay keeps it. It stays where it came in,
    // so the next session that can keep it does so without fetching it again.
    void refusedBundleThatCannotBeKeptIsNotAcknowledged()
    {
        TransferFixture f;
        const QString documents = f.documents;
        f.documents = f.dir.filePath(QStringLiteral("a file, not a folder"));
        TransferFixture::writeFile(f.documents, "x");
        const QByteArray compressed = Bzip2::compress("m1 5\r\nm2 3\r\nabcdefgh").data;
        serveBundle(f, compressed, 2);
        QVERIFY(f.runSession());
        QVERIFY2(f.commander->hasLine(
                     QStringLiteral("The received mail could not be kept aside; the server keeps it until it can be")),
                 qPrintable(f.commander->lines().join(u'\n')));
        QCOMPARE(f.lastTranscript().fromClient, kLogon + "qget 0\r\n");
        QCOMPARE(TransferFixture::readFile(f.inboundPath(QStringLiteral("inbound.bz2"))), compressed);
        QCOMPARE(f.account().bundle, compressed);

        f.documents = documents;
        QVERIFY(f.runSession());
        const QByteArray resume = "qget " + QByteArray::number(compressed.size()) + "\r\n";
        QCOMPARE(f.lastTranscript().fromClient, kLogon + resume + "ACK\r\nBYE\r\n");
        QVERIFY(!f.lastTranscript().fromServer.contains(compressed));
        QCOMPARE(f.keptAside().values(), QByteArrayList{compressed});
        QCOMPARE(f.account().waitingCount(), 0);
        QVERIFY(!QFile::exists(f.inboundPath(QStringLiteral("inbound.bz2"))));
    }

    // An entry of no bytes spoils only itself: the other messages are
    // written and imported, the bundle is acknowledged, the user is told
    // which entries were empty, and the bundle is kept as it came.
    void emptyEntriesArePassedOver()
    {
        TransferFixture f;
        const QByteArray m1 = relayMessage(QStringLiteral("m1"), "one");
        const QByteArray m3 = relayMessage(QStringLiteral("m3"), "three");
        const QByteArray compressed = Bzip2::compress("m1 " + QByteArray::number(m1.size()) + "\r\nm2 0\r\nm3 "
                                                      + QByteArray::number(m3.size()) + "\r\n\r\n" + m1 + m3)
                                          .data;
        serveBundle(f, compressed, 3);
        QVERIFY(f.runSession());
        QCOMPARE(f.inboundMessages(), (QMap<QString, QByteArray>{{QStringLiteral("m1.eml"), m1},
                                                                 {QStringLiteral("m3.eml"), m3}}));
        QCOMPARE(f.lastTranscript().fromClient, kLogon + "qget 0\r\nACK\r\nBYE\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(f.imports(), 1, 30000);
        QCOMPARE(f.entriesNotImported(), 1);
        QVERIFY2(f.commander->hasLine(
                     QStringLiteral("1 message(s) of the received mail were empty and could not be imported: m2")),
                 qPrintable(f.commander->lines().join(u'\n')));
        QCOMPARE(f.keptAside().values(), QByteArrayList{compressed});
        QVERIFY(f.commander->hasLine(QStringLiteral("The received mail is kept as %1/%2")
                                         .arg(UnreadableMail::folderIn(f.documents), f.keptAside().firstKey())));
        QCOMPARE(f.account().waitingCount(), 0);
    }

    // One bad entry spoils only itself: the messages that can be read are
    // written and imported, the bundle is acknowledged and kept as it came,
    // and the entries passed over are named and counted.
    void oneBadEntrySpoilsOnlyItself_data()
    {
        QTest::addColumn<QList<FakeRelayMessage>>("messages");
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<qint64>("messageBound");
        QTest::addColumn<qint64>("unpackBound");
        QTest::addColumn<QStringList>("passedOver");
        QTest::addColumn<QString>("line");

        const qint64 messageBound = RelayLimits{}.maxUnpackedMessageBytes;
        const qint64 unpackBound = RelayLimits{}.maxUnpackedBundleBytes;
        const auto bundleOf = [](const QList<FakeRelayMessage> &messages) { return FakeRelay::inboundBundle(messages); };
        const QList<FakeRelayMessage> three = makeMessages(3, 400);
        QByteArray promising = bundleOf(three);
        const QByteArray lastLength = QByteArray::number(three.last().bytes.size());
        promising.replace("msg3 " + lastLength + "\r\n",
                          "msg3 " + QByteArray::number(three.last().bytes.size() + 500) + "\r\n");
        QTest::newRow("the list promises 500 bytes more for the last message")
            << three << promising << messageBound << unpackBound << QStringList{"msg3"}
            << QStringLiteral("1 message(s) of the received mail were cut short and could not be imported: msg3");

        // The bundle holds every byte it promises; the unpacking stops in
        // the middle of its last message: that one is too large, not cut short.
        const QByteArray whole = bundleOf(three);
        QTest::newRow("the unpack bound stops the bundle in its last message")
            << three << whole << messageBound << qint64(whole.size() - three.last().bytes.size() / 2)
            << QStringList{"msg3"}
            << QStringLiteral("1 message(s) of the received mail were too large to unpack and could not be imported: "
                              "msg3");

        QList<FakeRelayMessage> thirty = makeMessages(30, 300);
        thirty[14].bytes = relayMessage(thirty[14].id, QByteArray(200 * 1024, 'a'));
        QTest::newRow("one message past the size bound beside 29 good ones")
            << thirty << bundleOf(thirty) << qint64(64 * 1024) << unpackBound << QStringList{"msg15"}
            << QStringLiteral("1 message(s) of the received mail were too large to unpack and could not be imported: "
                              "msg15");

        // Packs far better than a thousandfold, yet is one ordinary message
        // among three others: all four come in.
        QList<FakeRelayMessage> subject = makeMessages(3, 400);
        QByteArray phrase;
        while (phrase.size() < 10 * 1024 * 1024)
            phrase += "Fair winds and following seas. ";
        subject.append({QStringLiteral("long"), "X-HBK-ID: long\r\nFrom: a@example.net\r\nSubject: " + phrase
                                                    + "\r\n\r\nA long subject.\r\n"});
        QTest::newRow("a 10 MB subject beside three ordinary messages")
            << subject << bundleOf(subject) << messageBound << unpackBound << QStringList{} << QString();
    }

    void oneBadEntrySpoilsOnlyItself()
    {
        QFETCH(QList<FakeRelayMessage>, messages);
        QFETCH(QByteArray, plain);
        QFETCH(qint64, messageBound);
        QFETCH(qint64, unpackBound);
        QFETCH(QStringList, passedOver);
        QFETCH(QString, line);
        TransferFixture f;
        f.limits.maxUnpackedMessageBytes = messageBound;
        f.limits.maxUnpackedBundleBytes = unpackBound;
        const QByteArray compressed = Bzip2::compress(plain).data;
        QVERIFY(!compressed.isEmpty());
        serveBundle(f, compressed, messages.size());
        QVERIFY(f.runSession());

        QMap<QString, QByteArray> expected = byFileName(messages);
        for (const QString &id : passedOver)
            expected.remove(id + QStringLiteral(".eml"));
        QCOMPARE(f.inboundMessages(), expected);
        QCOMPARE(f.lastTranscript().fromClient, kLogon + "qget 0\r\nACK\r\nBYE\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(f.imports(), 1, 30000);
        QCOMPARE(f.entriesNotImported(), passedOver.size());
        QVERIFY(!QFile::exists(f.inboundPath(QStringLiteral("inbound.bz2"))));
        if (passedOver.isEmpty()) {
            QVERIFY(qint64(plain.size()) > qint64(compressed.size()) * RelayLimits{}.maxUnpackRatio);
            QVERIFY(f.keptAside().isEmpty());
            return;
        }
        QVERIFY2(f.commander->hasLine(line), qPrintable(f.commander->lines().join(u'\n')));
        QCOMPARE(f.keptAside().values(), QByteArrayList{compressed});
        QVERIFY(f.commander->hasLine(QStringLiteral("The received mail is kept as %1/%2")
                                         .arg(UnreadableMail::folderIn(f.documents), f.keptAside().firstKey())));
    }

    // A split cut off by a kill leaves the message it was writing half
    // written under a hidden name; the next split clears it away.
    void halfWrittenMessageOfAKilledSplitIsCleared()
    {
        TransferFixture f;
        const QString leftover = f.inboundPath(QStringLiteral(".quillon-Ab12Cd.part"));
        QVERIFY(QDir().mkpath(QFileInfo(leftover).absolutePath()));
        TransferFixture::writeFile(leftover, "X-HBK-ID: msg1\r\nFrom: a@exa");
        const QList<FakeRelayMessage> messages = makeMessages(2, 300);
        f.queueMessages(messages);
        QVERIFY(f.runSession());
        QCOMPARE(f.inboundMessages(), byFileName(messages));
        QVERIFY(!QFile::exists(leftover));
        QCOMPARE(QDir(f.appSupport + QStringLiteral("/inbound")).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    // The room on the disk is weighed against the announced size before the
    // body is read: without it the connection ends at once, nothing is
    // saved, and the relay keeps the bundle. The room kept free grows with
    // the bundle, so a nearly full device still receives a small one.
    void freeSpaceIsCheckedBeforeTheBody_data()
    {
        QTest::addColumn<qint64>("free");
        QTest::addColumn<bool>("fetched");
        const qint64 margin = RelayLimits{}.minFreeDiskMarginBytes;
        QTest::newRow("less than the bundle") << qint64(1000) << false;
        QTest::newRow("the bundle, not its margin") << margin - 1 << false;
        QTest::newRow("a small bundle on a nearly full disk") << 3 * margin << true;
    }

    void freeSpaceIsCheckedBeforeTheBody()
    {
        QFETCH(qint64, free);
        QFETCH(bool, fetched);
        TransferFixture f;
        f.bytesAvailable = [free](const QString &) { return free; };
        const QList<FakeRelayMessage> messages = makeMessages(5, 6000);
        f.queueMessages(messages);
        if (!fetched) {
            // The body trickles, so that a client that reads it would be seen to.
            FakeRelayFaults faults;
            faults.splitCommand = "qget";
            faults.splitPieceBytes = 512;
            faults.splitDelayMs = 100;
            f.relay.setFaults(faults);
        }
        QVERIFY(f.runSession());
        const QByteArray bundle = f.account().bundle;
        if (fetched) {
            QCOMPARE(f.inboundMessages(), byFileName(messages));
            QCOMPARE(f.lastTranscript().fromClient, kLogon + "qget 0\r\nACK\r\nBYE\r\n");
            return;
        }
        const QString line = f.commander->lines().filter(QStringLiteral("Not enough free space to receive the mail")).value(0);
        QVERIFY2(line.contains(QStringLiteral("%1 bytes are waiting").arg(bundle.size()))
                     && line.contains(QStringLiteral("only %1 bytes are free").arg(free)),
                 qPrintable(f.commander->lines().join(u'\n')));
        QCOMPARE(f.lastTranscript().fromClient, kLogon + "qget 0\r\n");
        QVERIFY(f.lastTranscript().fromServer.size() < bundle.size());
        QVERIFY(QDir(f.appSupport + QStringLiteral("/inbound")).entryList(QDir::Files | QDir::Hidden).isEmpty());
        QCOMPARE(f.account().waitingCount(), messages.size());
    }

    // Room that runs out while the body arrives: nothing is unpacked, and
    // the bundle waits as it came, unacknowledged, until a session with room
    // splits it without fetching it again.
    void noRoomToUnpack()
    {
        TransferFixture f;
        auto free = std::make_shared<std::atomic<qint64>>(qint64(1) << 30);
        f.bytesAvailable = [free](const QString &) { return free->exchange(0); };
        const QList<FakeRelayMessage> messages = makeMessages(2, 300);
        f.queueMessages(messages);
        QVERIFY(f.runSession());
        QVERIFY2(f.commander->hasLine(QStringLiteral("The received mail could not be unpacked: not enough free space")),
                 qPrintable(f.commander->lines().join(u'\n')));
        const QByteArray bundle = f.account().bundle;
        QCOMPARE(f.lastTranscript().fromClient, kLogon + "qget 0\r\n");
        QCOMPARE(QDir(f.appSupport + QStringLiteral("/inbound")).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("inbound.bz2")});
        QCOMPARE(TransferFixture::readFile(f.inboundPath(QStringLiteral("inbound.bz2"))), bundle);

        f.bytesAvailable = DiskSpace::bytesAvailable;
        QVERIFY(f.runSession());
        const QByteArray resume = "qget " + QByteArray::number(bundle.size()) + "\r\n";
        QCOMPARE(f.lastTranscript().fromClient, kLogon + resume + "ACK\r\nBYE\r\n");
        QVERIFY(!f.lastTranscript().fromServer.contains(bundle));
        QCOMPARE(f.inboundMessages(), byFileName(messages));
        QCOMPARE(f.account().waitingCount(), 0);
    }

    // Ids that would leave the inbound folder or hide a file never become
    // file names: the messages are saved under names of our own, the bundle
    // is acknowledged, and nothing appears outside "inbound".
    void hostileMessageIds()
    {
        TransferFixture f;
        const QList<FakeRelayMessage> messages{
            {QStringLiteral("../outbound/outbound99.bz2"), relayMessage(QStringLiteral("h1"), "escape")},
            {QStringLiteral("/tmp/quillon-escape"), relayMessage(QStringLiteral("h2"), "absolute")},
            {QStringLiteral(".hidden"), relayMessage(QStringLiteral("h3"), "dot")},
            {QStringLiteral("ok-1"), relayMessage(QStringLiteral("ok-1"), "fine")},
        };
        f.queueMessages(messages);
        const QStringList before = f.allFiles();
        QVERIFY(f.runSession());

        QVERIFY(f.lastTranscript().fromClient.endsWith("ACK\r\nBYE\r\n"));
        QVERIFY(f.commander->hasLine(
            QStringLiteral("3 message id(s) could not be used as file names; those messages were saved under new names")));
        QVERIFY(!QFile::exists(f.outboundPath(99)));
        QVERIFY(!QFile::exists(QStringLiteral("/tmp/quillon-escape.eml")));
        const QMap<QString, QByteArray> files = f.inboundMessages();
        QCOMPARE(files.value(QStringLiteral("ok-1.eml")), messages[3].bytes);
        QList<QByteArray> contents = files.values();
        QList<QByteArray> expected;
        for (const auto &m : messages)
            expected.append(m.bytes);
        std::sort(contents.begin(), contents.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(contents, expected);
        QVERIFY(!QFile::exists(f.appSupport + QStringLiteral("/outbound/outbound99.bz2.eml")));
        for (const QString &name : f.allFiles())
            QVERIFY2(before.contains(name) || name == QLatin1String("defaults.plist")
                         || name.startsWith(QLatin1String("Application Support/inbound/")),
                     qPrintable(name));
    }

    // A message whose file is still waiting for the import is not replaced.
    void duplicateIdGetsANameOfItsOwn()
    {
        TransferFixture f;
        TransferFixture::writeFile(f.inboundPath(QStringLiteral("msg1.eml")), "not imported yet");
        const QList<FakeRelayMessage> messages = makeMessages(1, 100);
        f.queueMessages(messages);
        QVERIFY(f.runSession());
        const QMap<QString, QByteArray> files = f.inboundMessages();
        QCOMPARE(files.size(), 2);
        QCOMPARE(files.value(QStringLiteral("msg1.eml")), QByteArray("not imported yet"));
        const QString other = files.firstKey();
        QVERIFY2(QRegularExpression(QStringLiteral("^msg1-[0-9]{1,6}\\.eml$")).match(other).hasMatch(),
                 qPrintable(other));
        QCOMPARE(files.value(other), messages[0].bytes);
    }

    void downloadHeaders_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("two words") << QByteArray("inbound.bz2 100\r\n\r\n")
                                   << QStringList{QStringLiteral("unable to parse server response inbound.bz2 100"),
                                                  QStringLiteral("failed to parse the server command")};
        QTest::newRow("size 0") << QByteArray("inbound.bz2 0 3\r\n\r\n")
                                << QStringList{QStringLiteral("no incoming mail")};
        QTest::newRow("count 0") << QByteArray("inbound.bz2 100 0\r\n\r\n")
                                 << QStringList{QStringLiteral("no incoming mail")};
        QTest::newRow("continuation of nothing")
            << QByteArray("inbound.bz2 100 -1\r\n\r\n")
            << QStringList{QStringLiteral("Inconsistent state, aborting transfer and resetting. Try again."),
                           QStringLiteral("failed to parse the server command")};
        QTest::newRow("size beyond a bundle")
            << QByteArray("inbound.bz2 2147483647 3\r\n\r\n")
            << QStringList{QStringLiteral("unable to parse server response inbound.bz2 2147483647 3"),
                           QStringLiteral("failed to parse the server command")};
        QTest::newRow("negative size") << QByteArray("inbound.bz2 -10 3\r\n\r\n")
                                       << QStringList{QStringLiteral("unable to parse server response inbound.bz2 -10 3"),
                                                      QStringLiteral("failed to parse the server command")};
    }

    // Headers that announce nothing usable end the session without reading
    // a body or sending anything more.
    void downloadHeaders()
    {
        QFETCH(QByteArray, header);
        QFETCH(QStringList, lines);
        TransferFixture f;
        f.queueMessages(makeMessages(3, 100));
        FakeRelayFaults faults;
        faults.downloadHeaderOverride = header;
        f.relay.setFaults(faults);
        QVERIFY(f.runSession());
        for (const QString &line : lines)
            QVERIFY2(f.commander->hasLine(line), qPrintable(f.commander->lines().join(u'\n')));
        QCOMPARE(f.lastTranscript().fromClient, kLogon + "qget 0\r\n");
        QVERIFY(f.inboundMessages().isEmpty());
    }

    void manyMessagesWarning_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("200") << 200;
        QTest::newRow("201") << 201;
    }

    void manyMessagesWarning()
    {
        QFETCH(int, count);
        TransferFixture f;
        f.queueMessages(makeMessages(count, 10));
        QVERIFY(f.runSession());
        const bool warned = count > 200;
        QCOMPARE(f.commander->hasLine(QStringLiteral("--> WARNING")), warned);
        QCOMPARE(f.commander->hasLine(QStringLiteral(
                     "The server will take a while to process %1 messages for delivery, please wait")
                                          .arg(count)),
                 warned);
        QCOMPARE(f.inboundMessages().size(), count);
    }

    // The wait for the body grows with the announced message count only up
    // to a bound: a relay that announces 100,000 messages and then sends
    // nothing is given up on after that bound and one extension (unbounded,
    // 100,000 x 20 s / 100 would be 20,000 s). One that keeps sending, in
    // pieces further apart than the first wait, is extended while it does.
    void bodyWait_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::newRow("silent relay") << true;
        QTest::newRow("relay still sending") << false;
    }

    void bodyWait()
    {
        QFETCH(bool, silent);
        TransferFixture f;
        f.limits.maxBodyWaitSeconds = 40; // 2 s at this scale, the extension 3 s
        const QList<FakeRelayMessage> messages = makeMessages(3, 3000);
        serveBundle(f, Bzip2::compress(FakeRelay::inboundBundle(messages)).data, 100000);
        FakeRelayFaults faults;
        if (silent) {
            faults.stallDownloadAfter = 0;
        } else {
            // Eight pieces 0.8 s apart: the body needs two extensions.
            faults.splitCommand = "qget";
            faults.splitPieceBytes = int(f.account().bundle.size() / 8) + 1;
            faults.splitDelayMs = int(16 * kFast * 1000);
        }
        f.relay.setFaults(faults);
        QVERIFY(f.runSession());
        if (silent) {
            QVERIFY2(f.commander->hasLine(QStringLiteral("socket error (Read Operation Timed Out), disconnecting")),
                     qPrintable(f.commander->lines().join(u'\n')));
            QVERIFY(f.inboundMessages().isEmpty());
        } else {
            QCOMPARE(f.inboundMessages(), byFileName(messages));
            QVERIFY(f.lastTranscript().fromClient.endsWith("ACK\r\nBYE\r\n"));
        }
    }

    // The split on its own, on the examples of the bundle format: the same
    // outcome whether the bytes come at once or one at a time.
    void split_data()
    {
        using Failure = InboundBundle::Failure;
        using End = InboundBundle::Splitter::End;
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<End>("end");
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QByteArrayList>("contents");
        QTest::addColumn<QByteArrayList>("cut");
        QTest::addColumn<QByteArrayList>("pastBound");
        QTest::newRow("two messages") << QByteArray("m1 5\r\nm2 3\r\n\r\nabcdefgh") << End::Whole << Failure::None
                                      << QStringList{"m1.eml", "m2.eml"} << QByteArrayList{"abcde", "fgh"}
                                      << QByteArrayList{} << QByteArrayList{};
        QTest::newRow("short line ends the list")
            << QByteArray("m1 5\r\nab\r\nm2 3\r\n\r\nabcdefgh") << End::Whole << Failure::None
            << QStringList{"m1.eml"} << QByteArrayList{"abcde"} << QByteArrayList{} << QByteArrayList{};
        QTest::newRow("one-word line") << QByteArray("m1 5\r\nmessage\r\n\r\nabcdefgh") << End::Whole
                                       << Failure::MalformedList << QStringList{} << QByteArrayList{}
                                       << QByteArrayList{} << QByteArrayList{};
        QTest::newRow("bare line feed is no separator")
            << QByteArray("m1 5\nm2 3\r\n\r\nabcdefgh") << End::Whole << Failure::MalformedList << QStringList{}
            << QByteArrayList{} << QByteArrayList{} << QByteArrayList{};
        QTest::newRow("no list end") << QByteArray("m1 5\r\nm2 3\r\nabcdefgh") << End::Whole
                                     << Failure::NoMessageList << QStringList{} << QByteArrayList{}
                                     << QByteArrayList{} << QByteArrayList{};
        QTest::newRow("zero-length message") << QByteArray("m1 0\r\nm2 3\r\n\r\nabc") << End::Whole
                                             << Failure::None << QStringList{"m2.eml"} << QByteArrayList{"abc"}
                                             << QByteArrayList{} << QByteArrayList{};
        QTest::newRow("only zero-length messages") << QByteArray("m1 0\r\nm2 0\r\n\r\n") << End::Whole
                                                   << Failure::EmptyList << QStringList{} << QByteArrayList{}
                                                   << QByteArrayList{} << QByteArrayList{};
        QTest::newRow("more messages than allowed") << QByteArray("m1 1\r\nm2 1\r\nm3 1\r\n\r\nabc") << End::Whole
                                                    << Failure::TooManyMessages << QStringList{} << QByteArrayList{}
                                                    << QByteArrayList{} << QByteArrayList{};
        QTest::newRow("last message cut short") << QByteArray("m1 5\r\nm2 4\r\n\r\nabcdefgh") << End::Whole
                                                << Failure::None << QStringList{"m1.eml"} << QByteArrayList{"abcde"}
                                                << QByteArrayList{"m2"} << QByteArrayList{};
        QTest::newRow("only message cut short") << QByteArray("m1 9\r\n\r\nabcdefgh") << End::Whole
                                                << Failure::Truncated << QStringList{} << QByteArrayList{}
                                                << QByteArrayList{} << QByteArrayList{};
        QTest::newRow("bytes after the last message") << QByteArray("m1 5\r\n\r\nabcdefgh") << End::Whole
                                                      << Failure::None << QStringList{"m1.eml"}
                                                      << QByteArrayList{"abcde"} << QByteArrayList{}
                                                      << QByteArrayList{};
        // The unpacking stopped at its bound: what is not whole is past it.
        QTest::newRow("bound inside the last message") << QByteArray("m1 5\r\nm2 4\r\n\r\nabcdefgh")
                                                       << End::AtBound << Failure::None << QStringList{"m1.eml"}
                                                       << QByteArrayList{"abcde"} << QByteArrayList{}
                                                       << QByteArrayList{"m2"};
        QTest::newRow("bound inside the only message") << QByteArray("m1 9\r\n\r\nabcdefgh") << End::AtBound
                                                       << Failure::PastUnpackBound << QStringList{}
                                                       << QByteArrayList{} << QByteArrayList{} << QByteArrayList{};
        QTest::newRow("bound after the last message") << QByteArray("m1 5\r\nm2 3\r\n\r\nabcdefgh")
                                                      << End::AtBound << Failure::None
                                                      << QStringList{"m1.eml", "m2.eml"}
                                                      << QByteArrayList{"abcde", "fgh"} << QByteArrayList{}
                                                      << QByteArrayList{};
    }

    void split()
    {
        QFETCH(QByteArray, plain);
        QFETCH(InboundBundle::Splitter::End, end);
        QFETCH(InboundBundle::Failure, failure);
        QFETCH(QStringList, names);
        QFETCH(QByteArrayList, contents);
        QFETCH(QByteArrayList, cut);
        QFETCH(QByteArrayList, pastBound);
        for (const qsizetype pieceSize : {plain.size(), qsizetype(1)}) {
            QTemporaryDir dir;
            const QString inbound = dir.filePath(QStringLiteral("inbound"));
            InboundBundle::Splitter splitter(inbound, {1 << 20, 2});
            for (qsizetype at = 0; at < plain.size(); at += pieceSize)
                if (!splitter.feed(plain.constData() + at, std::min(pieceSize, plain.size() - at)))
                    break;
            const InboundBundle::Split split = splitter.finish(end);
            QCOMPARE(split.failure, failure);
            QCOMPARE(split.cutIds, cut);
            QCOMPARE(split.oversizeIds, pastBound);
            const QDir folder(inbound);
            QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden, QDir::Name), names);
            QCOMPARE(split.written.size(), names.size());
            for (int i = 0; i < names.size(); ++i) {
                QCOMPARE(split.written[i].path, folder.filePath(names[i]));
                QCOMPARE(split.written[i].messageId + ".eml", names[i].toLatin1());
                QCOMPARE(TransferFixture::readFile(folder.filePath(names[i])), contents[i]);
            }
        }
    }

    // The list is gathered across the pieces the decompression hands over:
    // a list end that falls across two pieces is found wherever it is cut,
    // every message lands at its place, and a list beyond the bound counts
    // as missing.
    void messageListAcrossPieces_data()
    {
        QTest::addColumn<int>("cutInListEnd");
        QTest::newRow("before the list end") << 0;
        QTest::newRow("after its first byte") << 1;
        QTest::newRow("in its middle") << 2;
        QTest::newRow("before its last byte") << 3;
        QTest::newRow("right after it") << 4;
    }

    void messageListAcrossPieces()
    {
        QFETCH(int, cutInListEnd);
        // Longer than the bound below; one byte per message, each telling
        // where it stood.
        QByteArray list;
        QByteArray messages;
        QByteArrayList ids;
        while (list.size() < 8000) {
            ids.append("id" + QByteArray::number(ids.size()).rightJustified(30, '0'));
            list += ids.last() + " 1\r\n";
            messages += char('a' + ids.size() % 26);
        }
        list.chop(2);
        const QByteArray plain = list + "\r\n\r\n" + messages;
        const qsizetype at = list.size() + cutInListEnd;

        QTemporaryDir dir;
        InboundBundle::Splitter splitter(dir.filePath(QStringLiteral("inbound")), {1 << 20, ids.size()});
        QVERIFY(splitter.feed(plain.constData(), at));
        QVERIFY(splitter.feed(plain.constData() + at, plain.size() - at));
        const InboundBundle::Split split = splitter.finish();
        QCOMPARE(split.failure, InboundBundle::Failure::None);
        QCOMPARE(split.written.size(), ids.size());
        for (qsizetype i = 0; i < ids.size(); ++i) {
            QCOMPARE(split.written[i].messageId, ids[i]);
            QCOMPARE(TransferFixture::readFile(split.written[i].path), messages.mid(i, 1));
        }

        QTemporaryDir bounded;
        const QString inbound = bounded.filePath(QStringLiteral("inbound"));
        InboundBundle::Splitter boundedSplitter(inbound, {4096, ids.size()});
        QVERIFY(!boundedSplitter.feed(plain.constData(), plain.size()));
        QCOMPARE(boundedSplitter.finish().failure, InboundBundle::Failure::NoMessageList);
        QVERIFY(!QFileInfo::exists(inbound) || QDir(inbound).isEmpty());
    }
};

QTEST_MAIN(DownloadTest)
#include "tst_download.moc"
