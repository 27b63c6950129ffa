// Whole mail sessions against the fake relay: the server reset, the
// configuration refresh, and the fault table: a connection cut at many points
// of the upload and the download, followed by sessions until everything is
// through. The relay must end up with every upload exactly once, the inbound
// files must equal what the relay sent, and no byte the relay already held
// may cross the link twice.

#include "TransferFixture.h"

#include <QRegularExpression>

using namespace transfer;

Q_DECLARE_METATYPE(FakeRelayFaults)

namespace {

const QString kRestartUpload = QStringLiteral("bRestartUpload");

QMap<QString, QByteArray> byFileName(const QList<FakeRelayMessage> &messages)
{
    QMap<QString, QByteArray> files;
    for (const auto &m : messages)
        files.insert(m.id + QStringLiteral(".eml"), m.bytes);
    return files;
}

// The commands of one connection's client bytes, with the body of each
// "qsend" skipped by its announced length (a cut one may be shorter).
struct ClientCommand
{
    QByteArray line;
    int logonsBefore = 0;
};

QList<ClientCommand> clientCommands(const QByteArray &stream)
{
    QList<ClientCommand> commands;
    int logons = 0;
    qsizetype at = 0;
    while (at < stream.size()) {
        const qsizetype end = stream.indexOf("\r\n", at);
        if (end < 0)
            break;
        const QByteArray line = stream.mid(at, end - at);
        at = end + 2;
        commands.append({line, logons});
        if (line.startsWith("login "))
            ++logons;
        if (line.startsWith("qsend "))
            at += line.split(' ').value(2).toLongLong();
    }
    return commands;
}

// The "chk" replies of one connection, in order, as their five numbers.
QList<QList<qint64>> chkReplies(const QByteArray &serverStream)
{
    QList<QList<qint64>> replies;
    static const QRegularExpression chk(QStringLiteral("chk (-?\\d+) (-?\\d+) (-?\\d+) (-?\\d+) (-?\\d+)\r\n\r\n"));
    // Only the bytes before a download body can hold a reply.
    const qsizetype header = serverStream.indexOf("inbound.bz2 ");
    const QString text = QString::fromLatin1(header < 0 ? serverStream : serverStream.left(header));
    for (auto it = chk.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QList<qint64> numbers;
        for (int i = 1; i <= 5; ++i)
            numbers.append(m.captured(i).toLongLong());
        replies.append(numbers);
    }
    return replies;
}

// Checks one connection against the relay's counters. An upload continues
// exactly at the relay's checkpoint when it holds part of a bundle, and sends a
// whole bundle only when it holds none; a download asks from exactly the
// relay's checkpoint, unless that bundle was acknowledged with "qack".
void checkNothingResent(const FakeRelayTranscript &t, const QList<qint64> &bundleSizes, int index)
{
    const QString where = QStringLiteral("connection %1: ").arg(index);
    const QList<QList<qint64>> chk = chkReplies(t.fromServer);
    bool acknowledged = false;
    for (const ClientCommand &command : clientCommands(t.fromClient)) {
        const QList<QByteArray> words = command.line.split(' ');
        const QString text = where + QString::fromLatin1(command.line);
        if (command.line.startsWith("qsend ")) {
            QVERIFY2(command.logonsBefore >= 1 && command.logonsBefore <= chk.size(), qPrintable(text));
            const qint64 held = chk[command.logonsBefore - 1][1];
            const qint64 count = words[2].toLongLong();
            if (held > 0) {
                QVERIFY2(words[3] == "1", qPrintable(text + QStringLiteral(" while the relay held %1").arg(held)));
                QVERIFY2(bundleSizes.contains(count + held), qPrintable(text));
            } else {
                QVERIFY2(words[3] == "0" && bundleSizes.contains(count), qPrintable(text));
            }
        } else if (command.line.startsWith("qack ")) {
            acknowledged = true;
        } else if (command.line.startsWith("qget ")) {
            QVERIFY2(!chk.isEmpty(), qPrintable(text));
            const qint64 offset = words[1].toLongLong();
            if (acknowledged) {
                QVERIFY2(offset == 0 && t.fromServer.contains("inbound.bz2 0 0\r\n\r\n"),
                         qPrintable(text + QStringLiteral(": a bundle acknowledged with qack was served again")));
            } else {
                const qint64 held = chk.last()[0];
                QVERIFY2(offset == held, qPrintable(text + QStringLiteral(" while the relay had sent %1").arg(held)));
            }
        }
    }
}

} // namespace

class TransferTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void serverReset()
    {
        TransferFixture f;
        f.defaults.set(QStringLiteral("resetServer"), QStringLiteral("resetServer"));
        QVERIFY(f.runSession());
        QCOMPARE(f.lastTranscript().fromClient, kLogon + "qsvrrst\r\nBYE\r\n");
        QVERIFY(f.lastTranscript().fromServer.contains("OK\r\n"));
        QCOMPARE(f.account().resets, 1);
        QVERIFY(!f.defaults.object(QStringLiteral("resetServer")).isValid());

        QVERIFY(f.runSession());
        QCOMPARE(f.lastTranscript().fromClient, kLogon + "BYE\r\n");
        QCOMPARE(f.account().resets, 1);
    }

    // A reset drops the relay's partial upload: the bundle is then sent whole,
    // not as a tail appended to nothing.
    void resetDropsTheUploadCheckpoint()
    {
        TransferFixture f;
        f.defaults.set(kRestartUpload, true);
        const QByteArray bundle = f.queueBundle(1, 8000);
        FakeRelayFaults faults;
        faults.cutUploadAfter = 3000;
        f.relay.setFaults(faults);
        QVERIFY(f.runSession());
        QCOMPARE(f.account().clientCheckpoint(), 3000);

        f.relay.setFaults({});
        f.defaults.set(QStringLiteral("resetServer"), QStringLiteral("resetServer"));
        QVERIFY(f.runSession());
        QCOMPARE(f.lastTranscript().fromClient, kLogon + "qsvrrst\r\nqsend client.q.bz2 "
                                                    + QByteArray::number(bundle.size()) + " 0\r\n" + bundle + kLogon
                                                    + "BYE\r\n");
        QCOMPARE(f.account().uploads, QList<QByteArray>{bundle});
    }

    // The configuration is fetched when its checksum differs from the
    // relay's; the installed file, or else the resource copy, is compared.
    void configurationCheck_data()
    {
        QTest::addColumn<QByteArray>("installed");
        QTest::addColumn<QByteArray>("resource");
        QTest::addColumn<bool>("fetched");
        const QByteArray relayIni = netIni("relay9.example.net");
        QTest::newRow("installed equals the relay's") << relayIni << QByteArray() << false;
        QTest::newRow("installed differs") << netIni() << relayIni << true;
        QTest::newRow("none installed, resource equals") << QByteArray() << relayIni << false;
        QTest::newRow("empty installed, resource equals") << QByteArray("") << relayIni << false;
        QTest::newRow("none installed, resource differs") << QByteArray() << netIni() << true;
    }

    void configurationCheck()
    {
        QFETCH(QByteArray, installed);
        QFETCH(QByteArray, resource);
        QFETCH(bool, fetched);
        TransferFixture f;
        const QByteArray relayIni = netIni("relay9.example.net");
        f.relay.updateAccount(kUser, [&](FakeRelayAccount &a) { a.ini = relayIni; });
        if (!installed.isNull())
            TransferFixture::writeFile(f.appSupport + QStringLiteral("/Net.Ini"), installed);
        if (!resource.isEmpty())
            TransferFixture::writeFile(f.resources + QStringLiteral("/Net.Ini"), resource);
        QVERIFY(f.runSession());
        QCOMPARE(f.lastTranscript().fromClient, kLogon + (fetched ? "qini\r\n" : "") + "BYE\r\n");
        QCOMPARE(f.commander->hasLine(QStringLiteral("requesting new ini file")), fetched);
        QCOMPARE(f.commander->hasLine(QStringLiteral("installing net.ini")), fetched);
        if (fetched) {
            const QString netIniPath = f.appSupport + QStringLiteral("/Net.Ini");
            QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(f.appSupport + QStringLiteral("/Net.backup")), 30000);
            QCOMPARE(TransferFixture::readFile(netIniPath), relayIni);
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(f.configuration.netPlistPath()), 30000);
            for (const char *name : {"Net.Ini.bz2", "Net_temp.Ini"})
                QVERIFY(!QFile::exists(f.appSupport + QLatin1Char('/') + QLatin1String(name)));
        }
    }

    // A configuration body that does not decompress, unpacks beyond any
    // configuration file, or that the parser refuses, leaves the installed
    // file as it was; the session goes on.
    void badConfigurationKeepsTheOldOne_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<bool>("corruptBody");
        QTest::addColumn<bool>("installedBefore");
        QTest::addColumn<QString>("line");
        // No hosts: the parser refuses it.
        const QByteArray noHosts = "[PORTS]\r\n7000=standard\r\n\r\n";
        const QString refused =
            QStringLiteral("the downloaded network configuration was refused; the previous one stays in use");
        QByteArray padded = netIni();
        while (padded.size() <= RelayLimits{}.maxUnpackedIniBytes)
            padded += ";" + QByteArray(1000, 'x') + "\r\n";
        QTest::newRow("not bzip2") << noHosts << true << true << "Failed to decompress the incoming ini file.";
        QTest::newRow("unpacks beyond the bound") << padded << false << true
                                                  << "Failed to decompress the incoming ini file.";
        QTest::newRow("refused by the parser") << noHosts << false << true << refused;
        QTest::newRow("refused, none installed before") << noHosts << false << false << refused;
    }

    void badConfigurationKeepsTheOldOne()
    {
        QFETCH(QByteArray, ini);
        QFETCH(bool, corruptBody);
        QFETCH(bool, installedBefore);
        QFETCH(QString, line);
        TransferFixture f;
        const QString netIniPath = f.appSupport + QStringLiteral("/Net.Ini");
        const QByteArray old = netIni();
        if (installedBefore)
            TransferFixture::writeFile(netIniPath, old);
        f.relay.updateAccount(kUser, [&](FakeRelayAccount &a) { a.ini = ini; });
        FakeRelayFaults faults;
        faults.corruptIniBody = corruptBody;
        f.relay.setFaults(faults);
        f.queueMessages(makeMessages(1, 100));
        QVERIFY(f.runSession());
        QTRY_VERIFY2_WITH_TIMEOUT(f.commander->hasLine(line), qPrintable(f.commander->lines().join(u'\n')), 30000);
        QThreadPool::globalInstance()->waitForDone();
        QCOMPARE(QFile::exists(netIniPath), installedBefore);
        if (installedBefore)
            QCOMPARE(TransferFixture::readFile(netIniPath), old);
        for (const char *name : {"Net.Ini.bz2", "Net_temp.Ini", "Net.backup"})
            QVERIFY2(!QFile::exists(f.appSupport + QLatin1Char('/') + QLatin1String(name)), name);
        QVERIFY(!QFile::exists(f.configuration.netPlistPath()));
        // The session went on to the mail.
        QCOMPARE(f.lastTranscript().fromClient, kLogon + "qini\r\nqget 0\r\nACK\r\nBYE\r\n");
        QCOMPARE(f.inboundMessages().size(), 1);
    }

    // The fault table. Two bundles to send and four messages to receive;
    // the first session meets the fault, later sessions run clean.
    void faultTable_data()
    {
        QTest::addColumn<FakeRelayFaults>("faults");
        auto cutUpload = [](qint64 k) {
            FakeRelayFaults f;
            f.cutUploadAfter = k;
            return f;
        };
        auto cutDownload = [](qint64 k, bool stall) {
            FakeRelayFaults f;
            (stall ? f.stallDownloadAfter : f.cutDownloadAfter) = k;
            return f;
        };
        // The first bundle is about 900 bytes, the second about 6000, the
        // inbound bundle about 9000.
        QTest::newRow("upload cut before its first byte") << cutUpload(0);
        QTest::newRow("upload cut after 1 byte") << cutUpload(1);
        QTest::newRow("upload cut after 39 bytes") << cutUpload(39);
        QTest::newRow("upload cut inside the first bundle") << cutUpload(500);
        QTest::newRow("upload cut inside the second bundle") << cutUpload(2000);
        QTest::newRow("upload cut near the second bundle's end") << cutUpload(5900);
        QTest::newRow("upload kept, acknowledgement lost") << [] {
            FakeRelayFaults f;
            f.loseUploadAck = true;
            return f;
        }();
        QTest::newRow("upload refused") << [] {
            FakeRelayFaults f;
            f.uploadReplyOverride = "ERR try later\r\n\r\n";
            return f;
        }();
        QTest::newRow("log-on between uploads unanswered") << [] {
            FakeRelayFaults f;
            f.logonsAnswered = 1;
            return f;
        }();
        QTest::newRow("download cut after the header") << cutDownload(0, false);
        QTest::newRow("download cut after 1 byte") << cutDownload(1, false);
        QTest::newRow("download cut after 100 bytes") << cutDownload(100, false);
        QTest::newRow("download cut half-way") << cutDownload(4000, false);
        QTest::newRow("download cut before the last byte") << cutDownload(-2, false);
        QTest::newRow("download stalls after 1 byte") << cutDownload(1, true);
        QTest::newRow("download stalls half-way") << cutDownload(4000, true);
        QTest::newRow("download stalls before the last byte") << cutDownload(-2, true);
        QTest::newRow("download acknowledgement lost") << [] {
            FakeRelayFaults f;
            f.ignoreDownloadAck = true;
            return f;
        }();
    }

    void faultTable()
    {
        QFETCH(FakeRelayFaults, faults);
        TransferFixture f;
        // The steady state: an earlier session ended with an empty queue.
        f.defaults.set(kRestartUpload, true);
        const QByteArray b1 = f.queueBundle(1, 800);
        const QByteArray b2 = f.queueBundle(2, 6000);
        const QList<FakeRelayMessage> messages = makeMessages(4, 3000);
        f.queueMessages(messages);
        const QByteArray inbound = Bzip2::compress(FakeRelay::inboundBundle(messages)).data;
        QVERIFY(b1.size() > 500 && b1.size() < 2000 && b2.size() > 5900);
        QVERIFY(inbound.size() > 4000);
        // "Before the last byte" rows.
        if (faults.cutDownloadAfter == -2)
            faults.cutDownloadAfter = inbound.size() - 1;
        if (faults.stallDownloadAfter == -2)
            faults.stallDownloadAfter = inbound.size() - 1;
        f.relay.setFaults(faults);
        QVERIFY(f.runSession());

        f.relay.setFaults({});
        const bool refused = !faults.uploadReplyOverride.isEmpty();
        for (int session = 0; session < 4; ++session) {
            const bool done = QDir(f.appSupport + QStringLiteral("/outbound")).entryList(QDir::Files).isEmpty()
                              && f.account().waitingCount() == 0 && f.inboundMessages().size() == messages.size();
            if (done)
                break;
            QVERIFY(f.runSession());
        }

        // Every byte at the relay exactly once (a refused bundle is handed
        // back to the Outbox and packed anew, so only the other one arrives).
        QCOMPARE(f.account().uploads, refused ? QList<QByteArray>{b2} : (QList<QByteArray>{b1, b2}));
        QCOMPARE(f.account().partialUpload, QByteArray());
        QCOMPARE(f.inboundMessages(), byFileName(messages));
        QCOMPARE(f.account().delivered.size(), messages.size());
        QCOMPARE(f.account().waitingCount(), 0);

        const QList<qint64> sizes{b1.size(), b2.size()};
        const QList<FakeRelayTranscript> transcripts = f.relay.transcripts();
        for (int i = 0; i < transcripts.size(); ++i)
            checkNothingResent(transcripts[i], sizes, i);
        // Each bundle's bytes crossed the link once beyond what a cut lost in
        // flight: never the whole inbound bundle twice.
        qsizetype inboundBodies = 0;
        for (const auto &t : transcripts)
            inboundBodies += t.fromServer.size();
        QVERIFY(inboundBodies < 2 * inbound.size());
    }
};

QTEST_MAIN(TransferTest)
#include "tst_transfer.moc"
