// The fake relay is the peer every session test trusts, so its bytes are
// checked here against the protocol with a plain blocking client.

#include "fakes/FakeRelay.h"
#include "fakes/RelayTestClient.h"
#include "formats/Bzip2.h"
#include "relay/RelayChecksum.h"

#include <QTest>

namespace {

using Client = RelayTestClient;

// Builds the smallest mail the relay bundles: an X-HBK-ID header carrying the id, a Subject, a
// blank line, the body and a final CRLF. For id "msg1" and body "one" that is 10 + 4 + 19 + 3 + 2
// = 38 bytes, which the download test expects in the bundle's index.
QByteArray message(const QString &id, const QByteArray &body)
{
    return "X-HBK-ID: " + id.toLatin1() + "\r\nSubject: test\r\n\r\n" + body + "\r\n";
}

} // namespace

class FakeRelayTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each counter set on the account shows up in the login reply, in this order:
    // serverCheckpoint, the size of partialUpload (4000), the number of waiting messages (1),
    // prevUploadCsum, and a value the reply derives from ini.
    void logonReportsCountersAndByeCloses()
    {
        FakeRelay relay;
        QVERIFY(relay.listen());
        relay.addAccount(QStringLiteral("sailor"), QStringLiteral("pw"));
        relay.updateAccount(QStringLiteral("sailor"), [](FakeRelayAccount &a) {
            a.serverCheckpoint = 5000;
            a.partialUpload = QByteArray(4000, 'u');
            a.waiting.append({QStringLiteral("m1"), "x"});
            a.prevUploadCsum = -32641;
            a.ini = "abc";
        });
        // RelayTestClient is a plain blocking client connected to this relay's port; each read
        // waits for the bytes it asks for.
        Client client(relay);
        QVERIFY(client.connected());
        // login uses kind 0 unless given one, and every reply of the login kind ends with an empty
        // line, "\r\n\r\n".
        QCOMPARE(client.login(QStringLiteral("sailor"), QStringLiteral("pw")),
                 QByteArray("chk 5000 4000 1 -32641 294\r\n\r\n"));
        client.send("BYE\r\n");
        QCOMPARE(client.readToClose(), QByteArray("BYE\r\n"));
        QVERIFY(client.isClosed());

        // The transcript is filled in on the relay's side, so the test polls for up to 30 s;
        // value(0) instead of first() keeps the poll valid while no transcript exists yet.
        QTRY_VERIFY_WITH_TIMEOUT(relay.transcripts().value(0).finished, 30000);
        const FakeRelayTranscript t = relay.transcripts().first();
        // The login line is recorded exactly as RelayTestClient sent it, with the fields it adds
        // after the password.
        QCOMPARE(t.fromClient, QByteArray("login sailor pw i1.0 0 0\r\nBYE\r\n"));
        QCOMPARE(t.fromServer, QByteArray("chk 5000 4000 1 -32641 294\r\n\r\nBYE\r\n"));
        QCOMPARE(t.user, QStringLiteral("sailor"));
        // logonKinds holds one kind number per login made on the connection.
        QCOMPARE(t.logonKinds, QList<int>{0});
        // closedByServer tells the relay's own close after "BYE" from the client simply going
        // away.
        QVERIFY(t.closedByServer);
    }

    // Rows show which logons the relay refuses: a wrong password, any logon while refuseLogon is
    // set, and kind 99 on an account without web access. Kind 3 is let in without web access, so
    // only kind 99 depends on webAccess.
    void refusedLogons_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("refuseSwitch");
        QTest::addColumn<bool>("webAccess");
        QTest::addColumn<QByteArray>("reply");
        const QByteArray refused = "ERR bad login\r\n\r\n";
        QTest::newRow("wrong password") << "nope" << 0 << false << true << refused;
        QTest::newRow("refusal switch") << "pw" << 0 << true << true << refused;
        QTest::newRow("web check without web access") << "pw" << 99 << false << false << refused;
        QTest::newRow("web check with web access") << "pw" << 99 << false << true << QByteArray("chk 0 0 0 0 0\r\n\r\n");
        QTest::newRow("mail session without web access") << "pw" << 3 << false << false
                                                         << QByteArray("chk 0 0 0 0 0\r\n\r\n");
    }

    void refusedLogons()
    {
        QFETCH(QString, password);
        QFETCH(int, kind);
        QFETCH(bool, refuseSwitch);
        QFETCH(bool, webAccess);
        QFETCH(QByteArray, reply);
        FakeRelay relay;
        QVERIFY(relay.listen());
        relay.addAccount(QStringLiteral("sailor"), QStringLiteral("pw"));
        relay.updateAccount(QStringLiteral("sailor"), [&](FakeRelayAccount &a) { a.webAccess = webAccess; });
        FakeRelayFaults faults;
        faults.refuseLogon = refuseSwitch;
        relay.setFaults(faults);
        Client client(relay);
        QVERIFY(client.connected());
        QCOMPARE(client.login(QStringLiteral("sailor"), password, kind), reply);
        // A refused logon is still recorded in logonKinds.
        QCOMPARE(relay.transcripts().first().logonKinds, QList<int>{kind});
    }

    // An upload cut off part-way is kept; the next connection sees its size as
    // the client checkpoint and continues it; the completed upload's checksum
    // comes back in the following counters.
    void uploadResumesFromCheckpoint()
    {
        FakeRelay relay;
        QVERIFY(relay.listen());
        relay.addAccount(QStringLiteral("sailor"), QStringLiteral("pw"));
        // Ten bytes, so the split 4 + 6 below is easy to follow.
        const QByteArray bundle = "0123456789";
        {
            Client client(relay);
            QVERIFY(client.connected());
            QCOMPARE(client.login(QStringLiteral("sailor"), QStringLiteral("pw")), QByteArray("chk 0 0 0 0 0\r\n\r\n"));
            // "qsend" announces the whole 10-byte size, but only 4 bytes follow before the client
            // leaves the block and its socket is closed.
            client.send("qsend client.q.bz2 10 0\r\n" + bundle.left(4));
        }
        // The kept bytes are read only after the relay has finished the dropped connection.
        QTRY_VERIFY_WITH_TIMEOUT(relay.transcripts().value(0).finished, 30000);
        QCOMPARE(relay.account(QStringLiteral("sailor"))->partialUpload, bundle.left(4));

        Client client(relay);
        QVERIFY(client.connected());
        // The second counter, 4, is the size of the kept partial upload.
        QCOMPARE(client.login(QStringLiteral("sailor"), QStringLiteral("pw")), QByteArray("chk 0 4 0 0 0\r\n\r\n"));
        // This time the header announces the 6 bytes still missing, and they follow in the same
        // segment.
        client.send("qsend client.q.bz2 6 1\r\n" + bundle.mid(4));
        QCOMPARE(client.readUntil("\r\n\r\n"), QByteArray("ACK\r\n\r\n"));
        const qint32 sum = RelayChecksum::of(bundle);
        // A second login on the same connection shows the new counters: the size of the partial
        // upload is back to 0, and the fourth field is the checksum of all 10 bytes, not of either
        // piece.
        QCOMPARE(client.login(QStringLiteral("sailor"), QStringLiteral("pw")),
                 "chk 0 0 0 " + QByteArray::number(sum) + " 0\r\n\r\n");
        const auto account = relay.account(QStringLiteral("sailor"));
        // The two pieces are stored as one upload, and only once.
        QCOMPARE(account->uploads, QList<QByteArray>{bundle});
        QVERIFY(account->partialUpload.isEmpty());
    }

    // Rows: no override gives "ACK" and keeps the upload; an override reply is sent instead of
    // "ACK" and the upload is not kept; a lost acknowledgement closes the connection with no reply
    // but still keeps the upload.
    void uploadFaults_data()
    {
        QTest::addColumn<QByteArray>("override");
        QTest::addColumn<bool>("loseAck");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("kept");
        QTest::newRow("accepted") << QByteArray() << false << QByteArray("ACK\r\n\r\n") << 1;
        QTest::newRow("refused") << QByteArray("ERR quota\r\n\r\n") << false << QByteArray("ERR quota\r\n\r\n") << 0;
        QTest::newRow("acknowledgement lost") << QByteArray() << true << QByteArray() << 1;
    }

    void uploadFaults()
    {
        QFETCH(QByteArray, override);
        QFETCH(bool, loseAck);
        QFETCH(QByteArray, reply);
        QFETCH(int, kept);
        FakeRelay relay;
        QVERIFY(relay.listen());
        relay.addAccount(QStringLiteral("sailor"), QStringLiteral("pw"));
        FakeRelayFaults faults;
        faults.uploadReplyOverride = override;
        faults.loseUploadAck = loseAck;
        relay.setFaults(faults);
        Client client(relay);
        QVERIFY(client.connected());
        // The login reply is not checked here; it is checked in the logon tests.
        client.login(QStringLiteral("sailor"), QStringLiteral("pw"));
        // A 3-byte upload, announced and sent in one segment.
        client.send("qsend client.q.bz2 3 0\r\nabc");
        if (loseAck) {
            // With the acknowledgement lost the relay closes without sending a byte, so
            // readToClose returns empty.
            QCOMPARE(client.readToClose(), QByteArray());
            QVERIFY(client.isClosed());
        } else {
            QCOMPARE(client.readUntil("\r\n\r\n"), reply);
        }
        QCOMPARE(relay.account(QStringLiteral("sailor"))->uploads.size(), kept);
    }

    void uploadStoppedAfterBytesKeepsWhatArrived_data()
    {
        // Both rows stop taking the upload after 3 of its 8 bytes; they differ only in whether the
        // relay then closes.
        QTest::addColumn<bool>("cut");
        QTest::newRow("cut: the relay closes") << true;
        QTest::newRow("stall: the relay stops taking it, connection open") << false;
    }

    void uploadStoppedAfterBytesKeepsWhatArrived()
    {
        QFETCH(bool, cut);
        FakeRelay relay;
        QVERIFY(relay.listen());
        relay.addAccount(QStringLiteral("sailor"), QStringLiteral("pw"));
        FakeRelayFaults faults;
        (cut ? faults.cutUploadAfter : faults.stallUploadAfter) = 3;
        relay.setFaults(faults);
        Client client(relay);
        QVERIFY(client.connected());
        client.login(QStringLiteral("sailor"), QStringLiteral("pw"));
        client.send("qsend client.q.bz2 8 0\r\nabcdefgh");
        if (cut) {
            // The bytes up to the close are read and dropped; only the close itself matters here.
            client.readToClose();
            QVERIFY(client.isClosed());
            QTRY_VERIFY_WITH_TIMEOUT(relay.transcripts().value(0).finished, 30000);
        } else {
            // In the stall case nothing comes back within 100 ms, the connection stays open, and
            // no upload is complete.
            QVERIFY(client.staysQuiet(100));
            QVERIFY(!client.isClosed());
            QVERIFY(relay.account(QStringLiteral("sailor"))->uploads.isEmpty());
        }
        // In both cases the 3 bytes that arrived, "abc", are already kept as the partial upload.
        QCOMPARE(relay.account(QStringLiteral("sailor"))->partialUpload, QByteArray("abc"));
    }

    // The bundle is cut after 10 bytes; the next connection resumes from 10 and
    // gets the rest with count -1; the two halves make the whole bundle, and
    // "ACK" delivers its messages.
    void downloadResumesFromOffsetAndAckDelivers()
    {
        FakeRelay relay;
        QVERIFY(relay.listen());
        relay.addAccount(QStringLiteral("sailor"), QStringLiteral("pw"));
        // Two messages are queued in this order; the bundle's index and contents follow the same
        // order.
        relay.queueMessage(QStringLiteral("sailor"), QStringLiteral("msg1"), message(QStringLiteral("msg1"), "one"));
        relay.queueMessage(QStringLiteral("sailor"), QStringLiteral("msg2"), message(QStringLiteral("msg2"), "two"));
        FakeRelayFaults faults;
        // The relay closes after 10 bytes of the bundle body, not counting the header line.
        faults.cutDownloadAfter = 10;
        relay.setFaults(faults);

        QByteArray received;
        {
            Client client(relay);
            QVERIFY(client.connected());
            // The third counter, 2, is the number of waiting messages.
            QCOMPARE(client.login(QStringLiteral("sailor"), QStringLiteral("pw")), QByteArray("chk 0 0 2 0 0\r\n\r\n"));
            client.send("qget 0\r\n");
            // The download header has three words: the file name, the body size and, here, the
            // message count.
            const QByteArray header = client.readUntil("\r\n\r\n");
            const QList<QByteArray> words = header.trimmed().split(' ');
            QCOMPARE(words.size(), 3);
            QCOMPARE(words[0], QByteArray("inbound.bz2"));
            QCOMPARE(words[2], QByteArray("2"));
            received = client.readToClose();
            QCOMPARE(received.size(), 10);
            QVERIFY(client.isClosed());
        }
        // account->bundle is the whole compressed bundle the relay built, read here so the two
        // halves can be checked against it.
        const QByteArray bundle = relay.account(QStringLiteral("sailor"))->bundle;
        // The relay records 10 as its checkpoint once it has handled the cut, so the test polls
        // for it.
        QTRY_COMPARE_WITH_TIMEOUT(relay.account(QStringLiteral("sailor"))->serverCheckpoint, 10, 30000);

        // Clearing the faults lets the second download run to its end.
        relay.setFaults({});
        Client client(relay);
        QVERIFY(client.connected());
        // The first counter now reports the resume point, 10.
        QCOMPARE(client.login(QStringLiteral("sailor"), QStringLiteral("pw")), QByteArray("chk 10 0 2 0 0\r\n\r\n"));
        client.send("qget 10\r\n");
        // The size in the header is only what is left: bundle.size() - 10.
        QCOMPARE(client.readUntil("\r\n\r\n"), "inbound.bz2 " + QByteArray::number(bundle.size() - 10) + " -1\r\n\r\n");
        received += client.readExactly(bundle.size() - 10);
        QCOMPARE(received, bundle);
        const auto plain = Bzip2::decompress(received);
        QVERIFY(plain.ok);
        const QByteArray one = message(QStringLiteral("msg1"), "one");
        const QByteArray two = message(QStringLiteral("msg2"), "two");
        // The plain bundle is an index of "id size" lines, an empty line, then the messages back
        // to back; with 38-byte messages it begins "msg1 38\r\nmsg2 38\r\n\r\n".
        QCOMPARE(plain.data, "msg1 " + QByteArray::number(one.size()) + "\r\nmsg2 " + QByteArray::number(two.size())
                                 + "\r\n\r\n" + one + two);

        // "ACK" and "BYE" are sent together; only "BYE" is answered.
        client.send("ACK\r\nBYE\r\n");
        QCOMPARE(client.readToClose(), QByteArray("BYE\r\n"));
        const auto account = relay.account(QStringLiteral("sailor"));
        // After "ACK" both messages are delivered, the bundle is dropped, the checkpoint goes back
        // to 0 and nothing is left waiting.
        QCOMPARE(account->delivered.size(), 2);
        QVERIFY(account->bundle.isEmpty());
        QCOMPARE(account->serverCheckpoint, 0);
        QCOMPARE(account->waitingCount(), 0);
    }

    // With the download's "ACK" lost the relay still counts the whole bundle;
    // "qack <size>" (sent with "qget" in one segment) settles it.
    void qackSettlesBundleWhoseAckWasLost()
    {
        FakeRelay relay;
        QVERIFY(relay.listen());
        relay.addAccount(QStringLiteral("sailor"), QStringLiteral("pw"));
        relay.queueMessage(QStringLiteral("sailor"), QStringLiteral("msg1"), message(QStringLiteral("msg1"), "one"));
        FakeRelayFaults faults;
        // With this fault the relay does not act on "ACK", so the messages stay waiting.
        faults.ignoreDownloadAck = true;
        relay.setFaults(faults);
        qint64 size = 0;
        {
            Client client(relay);
            QVERIFY(client.connected());
            client.login(QStringLiteral("sailor"), QStringLiteral("pw"));
            client.send("qget 0\r\n");
            // The size is the second word of the header "inbound.bz2 <size> <count>".
            size = client.readUntil("\r\n\r\n").split(' ').value(1).toLongLong();
            QVERIFY(size > 0);
            QCOMPARE(client.readExactly(size).size(), size);
            // The "ACK" is sent and the client then leaves the block, closing its socket.
            client.send("ACK\r\n");
        }
        QTRY_VERIFY_WITH_TIMEOUT(relay.transcripts().value(0).finished, 30000);
        Client client(relay);
        QVERIFY(client.connected());
        // The next login reports the whole bundle size as the checkpoint and the message as still
        // waiting.
        QCOMPARE(client.login(QStringLiteral("sailor"), QStringLiteral("pw")),
                 "chk " + QByteArray::number(size) + " 0 1 0 0\r\n\r\n");
        client.send("qack " + QByteArray::number(size) + "\r\nqget 0\r\n");
        // Once "qack" has settled the bundle, "qget" finds nothing: size 0 and count 0.
        QCOMPARE(client.readUntil("\r\n\r\n"), QByteArray("inbound.bz2 0 0\r\n\r\n"));
        QCOMPARE(relay.account(QStringLiteral("sailor"))->delivered.size(), 1);
    }

    void stalledDownloadKeepsConnectionOpen()
    {
        FakeRelay relay;
        QVERIFY(relay.listen());
        relay.addAccount(QStringLiteral("sailor"), QStringLiteral("pw"));
        relay.queueMessage(QStringLiteral("sailor"), QStringLiteral("msg1"), message(QStringLiteral("msg1"), "one"));
        FakeRelayFaults faults;
        // The relay sends 5 bytes of the body and then nothing, without closing.
        faults.stallDownloadAfter = 5;
        relay.setFaults(faults);
        Client client(relay);
        QVERIFY(client.connected());
        client.login(QStringLiteral("sailor"), QStringLiteral("pw"));
        client.send("qget 0\r\n");
        // The header is read and dropped; only the body bytes are counted.
        client.readUntil("\r\n\r\n");
        QCOMPARE(client.readExactly(5).size(), 5);
        QVERIFY(client.staysQuiet(100));
        // The checkpoint equals the bytes sent before the stall and is read right away, with no
        // polling.
        QCOMPARE(relay.account(QStringLiteral("sailor"))->serverCheckpoint, 5);
    }

    void resetAndConfiguration()
    {
        FakeRelay relay;
        QVERIFY(relay.listen());
        relay.addAccount(QStringLiteral("sailor"), QStringLiteral("pw"));
        const QByteArray ini = "[Network]\r\nname=test\r\n";
        relay.updateAccount(QStringLiteral("sailor"), [&](FakeRelayAccount &a) {
            a.ini = ini;
            a.partialUpload = "part";
            a.serverCheckpoint = 7;
        });
        Client client(relay);
        QVERIFY(client.connected());
        // The counters show the checkpoint 7, the 4 bytes of "part", and RelayChecksum::of(ini) as
        // the fifth field.
        QCOMPARE(client.login(QStringLiteral("sailor"), QStringLiteral("pw")),
                 "chk 7 4 0 0 " + QByteArray::number(RelayChecksum::of(ini)) + "\r\n\r\n");
        client.send("qsvrrst\r\n");
        // "qsvrrst" is answered with a single "OK\r\n", without the empty line other replies
        // carry.
        QCOMPARE(client.readUntil("\r\n"), QByteArray("OK\r\n"));
        // The short wait checks that no second line follows the "OK".
        QVERIFY(client.staysQuiet(50));
        client.send("qini\r\n");
        // "qini" is answered with "<size>\r\n\r\n" followed by that many bytes of bzip2 data.
        const qint64 size = client.readUntil("\r\n\r\n").trimmed().toLongLong();
        const auto plain = Bzip2::decompress(client.readExactly(size));
        QVERIFY(plain.ok);
        QCOMPARE(plain.data, ini);
        const auto account = relay.account(QStringLiteral("sailor"));
        QCOMPARE(account->resets, 1);
        QVERIFY(account->partialUpload.isEmpty());
        // The reset is counted once, and it clears both the partial upload and the checkpoint.
        QCOMPARE(account->serverCheckpoint, 0);
    }

    void configurationFaults()
    {
        FakeRelay relay;
        QVERIFY(relay.listen());
        relay.addAccount(QStringLiteral("sailor"), QStringLiteral("pw"));
        Client client(relay);
        QVERIFY(client.connected());
        client.login(QStringLiteral("sailor"), QStringLiteral("pw"));
        client.send("qini\r\n");
        // Without an ini the size is 0 and no body follows.
        QCOMPARE(client.readUntil("\r\n\r\n"), QByteArray("0\r\n\r\n"));

        FakeRelayFaults faults;
        faults.corruptIniBody = true;
        // Faults and account values may change while the connection is open; the second login on
        // the same connection reads them anew.
        relay.setFaults(faults);
        relay.updateAccount(QStringLiteral("sailor"), [](FakeRelayAccount &a) { a.iniChecksumOverride = 77; });
        // iniChecksumOverride replaces the fifth counter.
        QCOMPARE(client.login(QStringLiteral("sailor"), QStringLiteral("pw")), QByteArray("chk 0 0 0 0 77\r\n\r\n"));
        client.send("qini\r\n");
        const qint64 size = client.readUntil("\r\n\r\n").trimmed().toLongLong();
        QVERIFY(size > 0);
        // corruptIniBody still sends a body of the announced size, but it does not decompress.
        QVERIFY(!Bzip2::decompress(client.readExactly(size)).ok);
    }

    void weatherExchange()
    {
        FakeRelay relay;
        QVERIFY(relay.listen());
        relay.addAccount(QStringLiteral("sailor"), QStringLiteral("pw"));
        const QByteArray json = R"({"ref_time":"2024-01-01T00:00:00","interval":3})";
        relay.updateAccount(QStringLiteral("sailor"), [&](FakeRelayAccount &a) { a.weatherReply = json; });
        Client client(relay);
        QVERIFY(client.connected());
        client.login(QStringLiteral("sailor"), QStringLiteral("pw"));
        // "wx 5" announces the 5 bytes that follow in the same segment; the relay records them as
        // they arrived.
        client.send("wx 5\r\nBZh91");
        // The weather header has two words: the file name and the body size.
        const QList<QByteArray> header = client.readUntil("\r\n\r\n").split(' ');
        QCOMPARE(header.size(), 2);
        QCOMPARE(header[0], QByteArray("incoming_weather.bz2"));
        const auto reply = Bzip2::decompress(client.readExactly(header[1].trimmed().toLongLong()));
        QVERIFY(reply.ok);
        // The decompressed body is exactly the account's weatherReply.
        QCOMPARE(reply.data, json);
        QCOMPARE(relay.account(QStringLiteral("sailor"))->weatherRequests, QList<QByteArray>{"BZh91"});
    }

    // Split replies leave in pieces no larger than asked, only for the chosen
    // command, and add up to the same bytes.
    void splitRepliesArriveInPieces()
    {
        FakeRelay relay;
        QVERIFY(relay.listen());
        relay.addAccount(QStringLiteral("sailor"), QStringLiteral("pw"));
        FakeRelayFaults faults;
        faults.splitCommand = "login";
        // The 17-byte login reply in 4-byte pieces gives 4 + 4 + 4 + 4 + 1, as in the list below.
        faults.splitPieceBytes = 4;
        faults.splitDelayMs = 5;
        relay.setFaults(faults);
        Client client(relay);
        QVERIFY(client.connected());
        QCOMPARE(client.login(QStringLiteral("sailor"), QStringLiteral("pw")), QByteArray("chk 0 0 0 0 0\r\n\r\n"));
        client.send("BYE\r\n");
        client.readToClose();
        QTRY_VERIFY_WITH_TIMEOUT(relay.transcripts().value(0).finished, 30000);
        QList<QByteArray> serverPieces;
        const FakeRelayTranscript transcript = relay.transcripts().first();
        // pieces holds both directions; the client's are skipped.
        for (const auto &piece : transcript.pieces)
            if (!piece.fromClient)
                serverPieces << piece.bytes;
        // The "BYE" reply is sent whole, because only "login" was chosen for splitting.
        QCOMPARE(serverPieces, (QList<QByteArray>{"chk ", "0 0 ", "0 0 ", "0\r\n\r", "\n", "BYE\r\n"}));
    }

    void unansweredCommandLeavesConnectionOpen()
    {
        FakeRelay relay;
        QVERIFY(relay.listen());
        relay.addAccount(QStringLiteral("sailor"), QStringLiteral("pw"));
        FakeRelayFaults faults;
        // A command named in unanswered gets no reply and the connection stays open.
        faults.unanswered = {"BYE"};
        relay.setFaults(faults);
        Client client(relay);
        QVERIFY(client.connected());
        client.login(QStringLiteral("sailor"), QStringLiteral("pw"));
        client.send("BYE\r\n");
        QVERIFY(client.staysQuiet(100));
    }

    void commandsBeforeLogonAreRefused()
    {
        // No account is even added: any command before a logon gets this error.
        FakeRelay relay;
        QVERIFY(relay.listen());
        Client client(relay);
        QVERIFY(client.connected());
        client.send("qget 0\r\n");
        QCOMPARE(client.readUntil("\r\n\r\n"), QByteArray("ERR not logged on\r\n\r\n"));
    }

    void outboundRecordsAreParsed()
    {
        // Each record is a header line whose second word is the body size, then that many bytes
        // with no separator. The third header carries more words after its size, and its 9 bytes,
        // "poll x\r\n\n", include their own line ends.
        const QByteArray plain = "temp-1.eml 5\nhellotemp0.eml 3\nabcsailor@example.net 9 fetch 0 1 2\npoll x\r\n\n";
        const auto records = FakeRelay::outboundRecords(plain);
        QVERIFY(records);
        QCOMPARE(records->size(), 3);
        // A record comes back as the whole header line paired with its body.
        QCOMPARE(records->at(0), std::make_pair(QByteArray("temp-1.eml 5"), QByteArray("hello")));
        QCOMPARE(records->at(1).second, QByteArray("abc"));
        QCOMPARE(records->at(2).second, QByteArray("poll x\r\n\n"));
        // A header announcing 50 bytes with only 5 behind it makes the whole parse fail.
        QVERIFY(!FakeRelay::outboundRecords("temp-1.eml 50\nshort"));
    }
};

QTEST_MAIN(FakeRelayTest)
#include "tst_fakerelay.moc"
