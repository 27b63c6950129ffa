/*
 * Tests drive an in-process relay simulator over a local socket, either through a raw client
 * speaking the protocol line by line or through a full mail session harness. The simulator takes a
 * delivery folder, a keep folder for uploads and optionally the configuration file it serves; each
 * test listens on an ephemeral port and points the client or harness at it. The anonymous helpers
 * read and write files, run one complete download exchange and count configuration requests in the
 * simulator's recorded transcripts.
 */
#include "fakes/RelaySimulator.h"
#include "fakes/RelayTestClient.h"
#include "platform/Bundle.h"
#include "formats/Bzip2.h"
#include "relay/RelayChecksum.h"
#include "support/MailSessionHarness.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    // On failure QVERIFY only returns from this helper, but the failure is still recorded against
    // the running test.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Logs on, downloads the whole bundle, acknowledges it and logs off; returns
// the decompressed bundle (empty when nothing waited).
QByteArray collect(RelaySimulator &sim, const QString &user)
{
    // "no connection" stands in for a bundle so any comparison with real content fails without
    // blocking on reads.
    RelayTestClient client(sim.port());
    if (!client.connected())
        return "no connection";
    client.login(user, QStringLiteral("any-password"));
    client.send("qget 0\r\n");
    // The second word of the header is the compressed bundle's byte count; a missing word parses
    // as 0.
    const QList<QByteArray> header = client.readUntil("\r\n\r\n").trimmed().split(' ');
    const qint64 size = header.value(1).toLongLong();
    // With nothing waiting the helper returns before sending ACK, so nothing is acknowledged.
    if (size == 0)
        return {};
    const auto plain = Bzip2::decompress(client.readExactly(size));
    client.send("ACK\r\nBYE\r\n");
    // Reading to close lets the simulator end the session before the next call connects.
    client.readToClose();
    // "corrupt" marks a bundle Bzip2 could not decompress, so it never equals expected content.
    return plain.ok ? plain.data : QByteArray("corrupt");
}

QByteArray shippedNetIni()
{
    QFile file(Bundle::defaultResourceDirectory() + QStringLiteral("/Net.Ini"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The sample mail relay-sim delivers when started by ./run.
QString samplesFolder()
{
    return QStringLiteral(QUILLON_TEST_DATA_DIR "/../../tools/relay-sim/samples");
}

int configurationRequests(RelaySimulator &sim)
{
    int count = 0;
    // Counts are summed over every recorded transcript, so the total grows across sessions instead
    // of resetting per call.
    for (const FakeRelayTranscript &transcript : sim.relay().transcripts())
        count += int(transcript.fromClient.count("qini\r\n"));
    return count;
}

} // namespace

class RelaySimulatorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each message file waits once for every account, and a file added later
    // waits once more.
    void deliversEveryMessageOnceToEachAccount()
    {
        QTemporaryDir deliver;
        QTemporaryDir keep;
        // msg-b is written first, yet the bundle lists msg-a first and notes.txt never appears:
        // only .eml files are delivered, in name order.
        writeFile(deliver.filePath(QStringLiteral("msg-b.eml")), "X-HBK-ID: msg-b\r\n\r\nsecond\r\n");
        writeFile(deliver.filePath(QStringLiteral("msg-a.eml")), "X-HBK-ID: msg-a\r\n\r\nfirst\r\n");
        writeFile(deliver.filePath(QStringLiteral("notes.txt")), "not a message");
        RelaySimulator sim(deliver.path(), keep.path());
        QVERIFY(sim.listen(QHostAddress::LocalHost, 0));

        const QByteArray a = "X-HBK-ID: msg-a\r\n\r\nfirst\r\n";
        const QByteArray b = "X-HBK-ID: msg-b\r\n\r\nsecond\r\n";
        // One "id size" line per message, a blank line, then the bodies back to back; msg-a's body
        // is 26 bytes and msg-b's 27, giving "msg-a 26" and "msg-b 27".
        const QByteArray both = "msg-a " + QByteArray::number(a.size()) + "\r\nmsg-b " + QByteArray::number(b.size())
                                + "\r\n\r\n" + a + b;
        QCOMPARE(collect(sim, QStringLiteral("alice")), both);
        // A second download for the same account is empty, while another account still receives
        // both messages.
        QCOMPARE(collect(sim, QStringLiteral("alice")), QByteArray());
        QCOMPARE(collect(sim, QStringLiteral("bob")), both);

        const QByteArray c = "X-HBK-ID: msg-c\r\n\r\nthird\r\n";
        writeFile(deliver.filePath(QStringLiteral("msg-c.eml")), c);
        QCOMPARE(collect(sim, QStringLiteral("alice")), "msg-c " + QByteArray::number(c.size()) + "\r\n\r\n" + c);
    }

    void keepsEveryUploadAsReceived()
    {
        QTemporaryDir deliver;
        QTemporaryDir keep;
        RelaySimulator sim(deliver.path(), keep.path());
        QVERIFY(sim.listen(QHostAddress::LocalHost, 0));
        const QByteArray upload = Bzip2::compress("temp-1.eml 5\nhello").data;
        for (int i = 0; i < 2; ++i) {
            RelayTestClient client(sim.port());
            QVERIFY(client.connected());
            client.login(QStringLiteral("alice"), QStringLiteral("pw"));
            // The line carries a name, the byte count and a trailing 0, and the compressed bytes
            // follow it at once.
            client.send("qsend client.q.bz2 " + QByteArray::number(upload.size()) + " 0\r\n" + upload);
            QCOMPARE(client.readUntil("\r\n\r\n"), QByteArray("ACK\r\n\r\n"));
        }
        const QStringList kept = QDir(keep.path()).entryList(QDir::Files, QDir::Name);
        // Kept files are named from the user and a running count, not from the name the client
        // sent, and keep the upload byte for byte.
        QCOMPARE(kept, (QStringList{QStringLiteral("alice-upload1.bz2"), QStringLiteral("alice-upload2.bz2")}));
        QFile file(keep.filePath(kept.first()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), upload);
    }

    // The "chk" reply announces the checksum of exactly the bytes "qini"
    // serves, compressed as the relay sends them.
    void servesItsNetIniWithTheAnnouncedChecksum()
    {
        QTemporaryDir deliver;
        QTemporaryDir keep;
        const QByteArray ini = shippedNetIni();
        QVERIFY(!ini.isEmpty());
        RelaySimulator sim(deliver.path(), keep.path(), ini);
        QVERIFY(sim.listen(QHostAddress::LocalHost, 0));

        RelayTestClient client(sim.port());
        QVERIFY(client.connected());
        QCOMPARE(client.login(QStringLiteral("alice"), QStringLiteral("pw")),
                 "chk 0 0 0 0 " + QByteArray::number(RelayChecksum::of(ini)) + "\r\n\r\n");
        client.send("qini\r\n");
        // The "qini" reply is a size line ended by a blank line, followed by that many compressed
        // bytes.
        const qint64 size = client.readUntil("\r\n\r\n").trimmed().toLongLong();
        QVERIFY(size > 0);
        const auto plain = Bzip2::decompress(client.readExactly(size));
        QVERIFY(plain.ok);
        QCOMPARE(plain.data, ini);
    }

    // A session fetches the relay's configuration only while its own copy
    // differs; once installed, the next session does not ask again.
    void sessionFetchesTheConfigurationOnlyWhileItDiffers_data()
    {
        QTest::addColumn<bool>("olderCopyShipped");
        QTest::addColumn<int>("firstSessionRequests");
        QTest::newRow("the application ships the same file") << false << 0;
        QTest::newRow("the application ships an older file") << true << 1;
    }

    void sessionFetchesTheConfigurationOnlyWhileItDiffers()
    {
        QFETCH(bool, olderCopyShipped);
        QFETCH(int, firstSessionRequests);
        const QByteArray served = shippedNetIni();
        QByteArray older = served;
        older.replace("ipxferto=60", "ipxferto=90");
        // Replacing one setting makes the shipped copy differ; the check guards that the text was
        // found, since otherwise both rows would behave alike.
        QVERIFY(older != served);

        MailSessionHarness h;
        QVERIFY(h.isReady());
        if (olderCopyShipped)
            QVERIFY(h.env.putResource(QStringLiteral("Net.Ini"), older));
        QTemporaryDir deliver;
        QTemporaryDir keep;
        RelaySimulator sim(deliver.path(), keep.path(), served);
        QVERIFY(sim.listen(QHostAddress::LocalHost, 0));
        h.useRelayAt(QStringLiteral("127.0.0.1"), sim.port());

        const QString installed = h.env.applicationSupport() + QStringLiteral("/Net.Ini");
        QString log;
        QVERIFY(h.runSession(&log));
        // A matching shipped copy causes no request and nothing is written to application support;
        // an older one causes exactly one request that installs the served file there.
        QCOMPARE(configurationRequests(sim), firstSessionRequests);
        QCOMPARE(log.contains(QStringLiteral("requesting new ini file")), firstSessionRequests > 0);
        QCOMPARE(log.contains(QStringLiteral("installing net.ini")), firstSessionRequests > 0);
        QCOMPARE(readFile(installed), firstSessionRequests > 0 ? served : QByteArray());

        QVERIFY(h.runSession(&log));
        // The second session asks nothing new, and two transcripts show one connection per
        // session.
        QCOMPARE(configurationRequests(sim), firstSessionRequests);
        QVERIFY2(!log.contains(QStringLiteral("requesting new ini file")), qPrintable(log));
        QCOMPARE(sim.relay().transcripts().size(), 2);
    }

    // The sample mail reaches the Inbox whole: a PDF attachment is saved as
    // sent, and the HTML mail's inline image is unpacked where its page
    // points.
    void sampleMailImportsWithItsAttachmentAndInlineImage()
    {
        MailSessionHarness h;
        QVERIFY(h.isReady());
        QTemporaryDir keep;
        RelaySimulator sim(samplesFolder(), keep.path(), shippedNetIni());
        QVERIFY(sim.listen(QHostAddress::LocalHost, 0));
        h.useRelayAt(QStringLiteral("127.0.0.1"), sim.port());

        QVERIFY(h.runSession());
        QVERIFY(h.waitForInbox(4));
        // Subjects are compared in the order the harness returns them.
        QCOMPARE(h.subjects(Mailbox::Inbox),
                 (QStringList{QStringLiteral("Barometer this morning"), QStringLiteral("Passage plan for Thursday"),
                              QStringLiteral("Welcome aboard"), QStringLiteral("Wetter f\u00fcr morgen")}));

        const QString support = h.env.applicationSupport();
        const QByteArray pdf = readFile(support + QStringLiteral("/passage-3/passage-plan.pdf"));
        // Checking the PDF's header and end marker shows the attachment was saved whole at both
        // ends.
        QVERIFY(pdf.startsWith("%PDF-1.4\n"));
        QVERIFY(pdf.endsWith("%%EOF\n"));

        Message_qPort barometer;
        // A default message stays invalid unless one with this XID is found, which isValid then
        // checks.
        for (const Message_qPort &message : h.folder(Mailbox::Inbox))
            if (message.XID() == QLatin1String("barometer-4"))
                barometer = message;
        QVERIFY(barometer.isValid());
        // The HTML must point into the message's own parts folder, and the file there must start
        // with the PNG signature.
        QVERIFY2(barometer.messageBodyHTML().contains(QLatin1String("barometer-4/parts/chart.png")),
                 qPrintable(barometer.messageBodyHTML()));
        QVERIFY(readFile(support + QStringLiteral("/barometer-4/parts/chart.png")).startsWith("\x89PNG\r\n\x1a\n"));
    }
};

QTEST_MAIN(RelaySimulatorTest)
#include "tst_relaysimulator.moc"
