/*
 * Tests the ShapingProxy's one-shot cut in each direction between a RelayTestClient and a
 * FakeRelay. Each test arms the cut at a byte offset, runs one connection through the proxy and
 * checks that the link closes there. It then checks that the cut fired once, that the proxy's byte
 * count stops at the offset, and that the relay's record matches what got through. The upload test
 * also opens a second connection to show that a spent cut lets the whole transfer through.
 */
#include "fakes/FakeRelay.h"
#include "fakes/RelayTestClient.h"
#include "formats/Bzip2.h"
#include "support/ShapingProxy.h"

#include <QRandomGenerator>
#include <QTest>

// The link's cut switch, which the session benchmark relies on to drop a
// transfer at a known byte: the bytes before the cut arrive, none after, and
// the next connection goes through.
class ShapingProxyTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cutToTheRelayEndsTheUploadAtThatByte()
    {
        FakeRelay relay;
        QVERIFY(relay.listen());
        relay.addAccount(QStringLiteral("ann"), QStringLiteral("pw"));
        ShapingProxy link(QStringLiteral("127.0.0.1"), relay.port(), {});
        QVERIFY(link.listen());

        const QByteArray login = "login ann pw i1.0 0 0\r\n";
        // The command line states the compressed size, so the relay expects the whole upload even
        // though only half of it will get through.
        const QByteArray upload = Bzip2::compress(QByteArray(3000, 'x') + QByteArray::number(12345)).data;
        const QByteArray command = "qsend client.q.bz2 " + QByteArray::number(upload.size()) + " 0\r\n";
        const qint64 kept = upload.size() / 2;
        // The offset counts every byte sent toward the server: the log-on line, the command line,
        // then half the upload. The relay therefore sees exactly the first kept bytes of the
        // payload.
        link.cutOnce(ShapingProxy::Way::ToServer, login.size() + command.size() + kept);

        RelayTestClient client(link.port());
        QVERIFY(client.connected());
        QVERIFY(client.login(QStringLiteral("ann"), QStringLiteral("pw")).startsWith("chk "));
        client.send(command + upload);
        client.readToClose();
        QVERIFY(client.isClosed());
        // The relay's partial upload is read only after its transcript is finished, so the close
        // has been fully handled first.
        QVERIFY(QTest::qWaitFor([&] { return !relay.transcripts().isEmpty() && relay.transcripts().first().finished; }, 30000));
        QCOMPARE(link.cuts(), 1);
        QCOMPARE(relay.account(QStringLiteral("ann"))->partialUpload, upload.left(kept));
        QCOMPARE(link.carried().first().toServer, login.size() + command.size() + kept);

        // The switch is spent: the next connection carries the whole upload.
        RelayTestClient again(link.port());
        QVERIFY(again.connected());
        again.login(QStringLiteral("ann"), QStringLiteral("pw"));
        again.send(command + upload);
        // The relay answers ACK only for a complete upload, so this shows that the second
        // connection was not cut.
        QCOMPARE(again.readUntil("\r\n\r\n"), QByteArray("ACK\r\n\r\n"));
        QCOMPARE(relay.account(QStringLiteral("ann"))->uploads, QList<QByteArray>{upload});
        QCOMPARE(link.cuts(), 1);
    }

    void cutToTheClientEndsTheDownloadAtThatByte()
    {
        FakeRelay relay;
        QVERIFY(relay.listen());
        relay.addAccount(QStringLiteral("ann"), QStringLiteral("pw"));
        // Random bytes stay about as large compressed, so the cut lands inside.
        QByteArray message(4000, Qt::Uninitialized);
        // A fixed seed gives the same message, and so the same compressed size, on every run.
        QRandomGenerator random(7);
        for (char &c : message)
            c = char(random.bounded(256));
        relay.queueMessage(QStringLiteral("ann"), QStringLiteral("m1"), message);
        ShapingProxy link(QStringLiteral("127.0.0.1"), relay.port(), {});
        QVERIFY(link.listen());
        const qint64 cutAt = 500;
        link.cutOnce(ShapingProxy::Way::ToClient, cutAt);

        RelayTestClient client(link.port());
        QVERIFY(client.connected());
        const QByteArray chk = client.login(QStringLiteral("ann"), QStringLiteral("pw"));
        client.send("qget 0\r\n");
        const QByteArray rest = client.readToClose();
        QVERIFY(client.isClosed());
        // The log-on reply and everything after it add up to exactly the cut. For example, a
        // 20-byte reply leaves 480 bytes of download.
        QCOMPARE(chk.size() + rest.size(), cutAt);
        QCOMPARE(link.carried().first().toClient, cutAt);
        // What reached the client must be an unchanged prefix of what the relay wrote.
        QVERIFY(relay.transcripts().first().fromServer.startsWith(chk + rest));
        QCOMPARE(link.cuts(), 1);
    }
};

QTEST_MAIN(ShapingProxyTest)
#include "tst_shapingproxy.moc"
