// Uploads of queued bundles against the fake relay: order, acknowledgement,
// restart from the server's checkpoint, the bundle the server already holds,
// refusal and the log-on between uploads.

#include "TransferFixture.h"

using namespace transfer;

namespace {

QByteArray qsend(qsizetype count, bool restart)
{
    return "qsend client.q.bz2 " + QByteArray::number(count) + ' ' + (restart ? '1' : '0') + "\r\n";
}

const QString kRestartUpload = QStringLiteral("bRestartUpload");

} // namespace

class UploadTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nothingQueued_data()
    {
        QTest::addColumn<int>("waiting");
        QTest::addColumn<QByteArray>("afterLogon");
        QTest::addColumn<bool>("noInboundLine");
        QTest::newRow("mail waiting") << 3 << QByteArray("qget 0\r\nACK\r\nBYE\r\n") << false;
        QTest::newRow("nothing waiting") << 0 << QByteArray("BYE\r\n") << true;
    }

    void nothingQueued()
    {
        QFETCH(int, waiting);
        QFETCH(QByteArray, afterLogon);
        QFETCH(bool, noInboundLine);
        TransferFixture f;
        f.queueMessages(makeMessages(waiting, 100));
        QVERIFY(f.runSession());
        QCOMPARE(f.lastTranscript().fromClient, kLogon + afterLogon);
        QVERIFY(f.commander->hasLine(QStringLiteral("No outbound mail")));
        QCOMPARE(f.commander->hasLine(QStringLiteral("No inbound mail")), noInboundLine);
        QCOMPARE(f.inboundMessages().size(), waiting);
    }

    // Bundles go out in the order of their numbers, whatever the folder
    // listing says, each acknowledged one followed by a log-on; every
    // acknowledgement settles its own bundle on the main queue before the end.
    void uploadsInNumberOrder()
    {
        TransferFixture f;
        const QByteArray b10 = f.queueBundle(10, 3000);
        const QByteArray b9 = f.queueBundle(9, 2000);
        const QByteArray b2 = f.queueBundle(2, 1000);
        QVERIFY(f.runSession());

        const FakeRelayTranscript t = f.lastTranscript();
        QCOMPARE(t.fromClient, kLogon + qsend(b2.size(), false) + b2 + kLogon + qsend(b9.size(), false) + b9 + kLogon
                                   + qsend(b10.size(), false) + b10 + kLogon + "BYE\r\n");
        QCOMPARE(f.account().uploads, (QList<QByteArray>{b2, b9, b10}));
        QCOMPARE(f.commander->events(),
                 (QStringList{QStringLiteral("moveMessagesToSentFolder 2"), QStringLiteral("moveMessagesToSentFolder 9"),
                              QStringLiteral("moveMessagesToSentFolder 10"), QStringLiteral("transferComplete")}));
        QVERIFY(f.commander->storeMessagesOnlyOnMain());
        // Each acceptance stays recorded until the commander has settled it.
        QCOMPARE(QDir(f.appSupport + QStringLiteral("/outbound")).entryList(QDir::Files, QDir::Name),
                 (QStringList{"outbound10.accepted", "outbound2.accepted", "outbound9.accepted"}));
        QCOMPARE(f.commander->lines().count(QStringLiteral("messages were successfully sent to the server")), 3);
        QVERIFY(f.commander->hasLine(QStringLiteral("sending file of size %1").arg(b9.size())));
        QVERIFY(f.commander->progressLabels().contains(QStringLiteral("sending file to server")));
        QCOMPARE(f.commander->progress().last(), 1.0f);
    }

    // The relay closes in the middle of an upload. The next session continues
    // from the server's checkpoint when restarts are allowed, else it sends
    // the whole bundle afresh; either way the relay ends with it once.
    void cutUploadResumes_data()
    {
        QTest::addColumn<bool>("restartAllowed");
        QTest::newRow("restart allowed") << true;
        QTest::newRow("restart not allowed") << false;
    }

    void cutUploadResumes()
    {
        QFETCH(bool, restartAllowed);
        TransferFixture f;
        f.defaults.set(kRestartUpload, restartAllowed);
        const QByteArray bundle = f.queueBundle(4, 10000);
        FakeRelayFaults faults;
        faults.cutUploadAfter = 4000;
        f.relay.setFaults(faults);
        QVERIFY(f.runSession());
        QCOMPARE(f.account().partialUpload, bundle.left(4000));
        QVERIFY(QFile::exists(f.outboundPath(4)));
        QCOMPARE(f.commander->events(), QStringList{QStringLiteral("transferComplete")});

        f.relay.setFaults({});
        QVERIFY(f.runSession());
        const QByteArray sent = restartAllowed ? qsend(bundle.size() - 4000, true) + bundle.mid(4000)
                                               : qsend(bundle.size(), false) + bundle;
        QCOMPARE(f.lastTranscript().fromClient, kLogon + sent + kLogon + "BYE\r\n");
        QCOMPARE(f.commander->hasLine(QStringLiteral("restart xfer blk size %1").arg(bundle.size() - 4000)),
                 restartAllowed);
        QCOMPARE(f.account().uploads, QList<QByteArray>{bundle});
        QCOMPARE(f.commander->events().first(), QStringLiteral("moveMessagesToSentFolder 4"));
    }

    // The server's checkpoint belongs to the bundle that was cut. After the
    // queue was thrown away, a new bundle must not be sent as its tail.
    void checkpointOfAThrownAwayBundleIsNotContinued()
    {
        TransferFixture f;
        f.defaults.set(kRestartUpload, true);
        f.queueBundle(4, 10000);
        FakeRelayFaults faults;
        faults.cutUploadAfter = 4000;
        f.relay.setFaults(faults);
        QVERIFY(f.runSession());
        f.relay.setFaults({});

        f.session = f.makeSession();
        f.session->deleteQueuedFiles();
        QTRY_COMPARE_WITH_TIMEOUT(f.commander->transferCompletes(), 1, 30000);
        QVERIFY(!QFile::exists(f.outboundPath(4)));
        QVERIFY(!f.defaults.boolean(kRestartUpload));
        f.session.reset();

        f.defaults.set(kRestartUpload, true); // a later "Continue later"
        const QByteArray next = f.queueBundle(5, 12000);
        QVERIFY(f.runSession());
        QCOMPARE(f.lastTranscript().fromClient, kLogon + qsend(next.size(), false) + next + kLogon + "BYE\r\n");
        QCOMPARE(f.account().uploads, QList<QByteArray>{next});
    }

    // The relay kept a whole upload but its acknowledgement was lost: the
    // next session recognises the bundle by its checksum and does not send
    // it again, unless told to skip that check.
    void lostAcknowledgement_data()
    {
        QTest::addColumn<bool>("skipACKCheck");
        QTest::newRow("recognised") << false;
        QTest::newRow("check skipped") << true;
    }

    void lostAcknowledgement()
    {
        QFETCH(bool, skipACKCheck);
        TransferFixture f;
        const QByteArray bundle = f.queueBundle(7, 5000);
        FakeRelayFaults faults;
        faults.loseUploadAck = true;
        f.relay.setFaults(faults);
        QVERIFY(f.runSession());
        QCOMPARE(f.account().uploads.size(), 1);
        QVERIFY(QFile::exists(f.outboundPath(7)));

        f.relay.setFaults({});
        QVERIFY(f.runSession(skipACKCheck));
        if (skipACKCheck) {
            QCOMPARE(f.lastTranscript().fromClient, kLogon + qsend(bundle.size(), false) + bundle + kLogon + "BYE\r\n");
            QCOMPARE(f.account().uploads.size(), 2);
        } else {
            QCOMPARE(f.lastTranscript().fromClient, kLogon + "BYE\r\n");
            QCOMPARE(f.account().uploads.size(), 1);
            // The queue ran empty with no mail waiting: a later cut upload may resume.
            QVERIFY(f.defaults.boolean(kRestartUpload));
        }
        QCOMPARE(f.commander->events(),
                 (QStringList{QStringLiteral("moveMessagesToSentFolder 7"), QStringLiteral("transferComplete")}));
        QVERIFY(!QFile::exists(f.outboundPath(7)));
    }

    // After an acknowledged upload the relay reports that upload's checksum.
    // A following bundle with the same checksum was never sent, so it must
    // still go out rather than count as delivered.
    void equalChecksumOfAnotherBundleIsNoProofOfDelivery()
    {
        TransferFixture f;
        const QByteArray bundle = f.queueBundle(5, 3000);
        TransferFixture::writeFile(f.outboundPath(6), bundle);
        QVERIFY(f.runSession());
        QCOMPARE(f.account().uploads, (QList<QByteArray>{bundle, bundle}));
        QCOMPARE(f.lastTranscript().fromClient, kLogon + qsend(bundle.size(), false) + bundle + kLogon
                                                    + qsend(bundle.size(), false) + bundle + kLogon + "BYE\r\n");
    }

    // An empty bzip2 stream holds no message: deleted unsent, and the
    // session goes on to the waiting mail.
    void emptyBundleIsDeletedUnsent()
    {
        TransferFixture f;
        const QByteArray empty = Bzip2::compress({}).data;
        QCOMPARE(empty.size(), 14);
        TransferFixture::writeFile(f.outboundPath(3), empty);
        f.queueMessages(makeMessages(1, 50));
        QVERIFY(f.runSession());
        QCOMPARE(f.lastTranscript().fromClient, kLogon + "qget 0\r\nACK\r\nBYE\r\n");
        QVERIFY(!QFile::exists(f.outboundPath(3)));
        QVERIFY(f.account().uploads.isEmpty());
        QCOMPARE(f.inboundMessages().size(), 1);
    }

    // A refused upload hands its bundle back to the Outbox and ends the
    // session without "BYE"; later bundles stay queued.
    void refusedUpload()
    {
        TransferFixture f;
        const QByteArray b3 = f.queueBundle(3, 2000);
        f.queueBundle(4, 2000);
        FakeRelayFaults faults;
        faults.uploadReplyOverride = "ERR mailbox full\r\n\r\n";
        f.relay.setFaults(faults);
        QVERIFY(f.runSession());
        QCOMPARE(f.lastTranscript().fromClient, kLogon + qsend(b3.size(), false) + b3);
        QVERIFY(f.commander->hasLine(QStringLiteral("file outbound3.bz2 failed to send")));
        QVERIFY(f.commander->hasLine(QStringLiteral("server response was ERR mailbox full")));
        QCOMPARE(f.commander->events(), (QStringList{QStringLiteral("resetOutboundQueue outbound3.bz2"),
                                                     QStringLiteral("transferComplete")}));
        QVERIFY(f.commander->storeMessagesOnlyOnMain());
        QVERIFY(!QFile::exists(f.outboundPath(3)));
        QVERIFY(QFile::exists(f.outboundPath(4)));
    }

    // The relay's acknowledgement is read in any case; a refusal whose words
    // hold the letters only ("track") stays a refusal.
    void uploadReplyReadInAnyCase_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("lower case") << QByteArray("ack\r\n\r\n") << true;
        QTest::newRow("mixed case, with a number") << QByteArray("Ack 3\r\n\r\n") << true;
        QTest::newRow("refusal in lower case") << QByteArray("err mailbox full\r\n\r\n") << false;
        QTest::newRow("refusal holding the letters") << QByteArray("err track full\r\n\r\n") << false;
    }

    void uploadReplyReadInAnyCase()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, accepted);
        TransferFixture f;
        f.queueBundle(3, 2000);
        FakeRelayFaults faults;
        faults.uploadReplyOverride = reply;
        f.relay.setFaults(faults);
        QVERIFY(f.runSession());
        QCOMPARE(f.commander->events().value(0), accepted ? QStringLiteral("moveMessagesToSentFolder 3")
                                                          : QStringLiteral("resetOutboundQueue outbound3.bz2"));
        QCOMPARE(f.commander->events().last(), QStringLiteral("transferComplete"));
        QVERIFY(!QFile::exists(f.outboundPath(3)));
    }

    // The log-on reply between uploads arrives a byte at a time. It is read
    // to its end, so the next upload's "ACK" is read as the acknowledgement
    // and not mistaken for a refusal.
    void logonBetweenUploadsInPieces()
    {
        TransferFixture f(0.05); // the pieces take a while; the reply timeout must outlast them
        const QByteArray b1 = f.queueBundle(1, 1500);
        const QByteArray b2 = f.queueBundle(2, 1500);
        FakeRelayFaults faults;
        faults.splitCommand = "login";
        faults.splitPieceBytes = 1;
        faults.splitDelayMs = 2;
        f.relay.setFaults(faults);
        QVERIFY(f.runSession());
        QCOMPARE(f.account().uploads, (QList<QByteArray>{b1, b2}));
        QCOMPARE(f.commander->events(),
                 (QStringList{QStringLiteral("moveMessagesToSentFolder 1"), QStringLiteral("moveMessagesToSentFolder 2"),
                              QStringLiteral("transferComplete")}));
        QVERIFY(f.lastTranscript().fromClient.endsWith(kLogon + "BYE\r\n"));
    }

    void refusedLogonBetweenUploads()
    {
        TransferFixture f;
        f.queueBundle(1, 1500);
        f.queueBundle(2, 1500);
        // Accepted once; the password no longer matches for the next log-on.
        f.relay.setLogonHook([](const QString &, FakeRelayAccount &a) { a.password = QStringLiteral("changed"); });
        QVERIFY(f.runSession());
        QVERIFY(f.commander->hasLine(QStringLiteral("Failed to log on to the server: the server did not accept the user name or password; "
                                                              "check them in the account settings")));
        QVERIFY(f.commander->hasLine(QStringLiteral("failed to continue logon to server?")));
        QCOMPARE(f.commander->events(),
                 (QStringList{QStringLiteral("moveMessagesToSentFolder 1"), QStringLiteral("transferComplete")}));
        QCOMPARE(f.account().uploads.size(), 1);
        QVERIFY(!QFile::exists(f.outboundPath(1)));
        QVERIFY(QFile::exists(f.outboundPath(2)));
    }

    // The queue is thrown away while a bundle's upload has no answer: the
    // relay may hold it whole, so it is withdrawn, not deleted, and its
    // messages stay packed. The next log-on's counters settle it, before
    // anything else is uploaded: delivered when the relay holds it whole,
    // back to the Outbox (its control messages queued again) otherwise.
    void withdrawnBundleIsSettledByTheNextLogon_data()
    {
        QTest::addColumn<bool>("relayHoldsItWhole");
        QTest::newRow("relay took it, answer lost") << true;
        QTest::newRow("relay holds part of it") << false;
    }

    void withdrawnBundleIsSettledByTheNextLogon()
    {
        QFETCH(bool, relayHoldsItWhole);
        TransferFixture f;
        f.queueBundle(4, 12000);
        FakeRelayFaults faults;
        if (relayHoldsItWhole)
            faults.loseUploadAck = true;
        else
            faults.cutUploadAfter = 4000;
        f.relay.setFaults(faults);
        QVERIFY(f.runSession());
        f.relay.setFaults({});
        QCOMPARE(f.account().uploads.size(), relayHoldsItWhole ? 1 : 0);

        f.session = f.makeSession();
        f.session->deleteQueuedFiles();
        QTRY_COMPARE_WITH_TIMEOUT(f.commander->transferCompletes(), 1, 30000);
        f.session.reset();
        QVERIFY(!QFile::exists(f.outboundPath(4)));
        QVERIFY(QFile::exists(f.appSupport + QStringLiteral("/outbound/outbound4.withdrawn")));
        QCOMPARE(f.commander->events(), QStringList{QStringLiteral("transferComplete")});

        const QByteArray next = f.queueBundle(5, 3000);
        QVERIFY(f.runSession());
        QCOMPARE(f.commander->events().first(), relayHoldsItWhole ? QStringLiteral("moveMessagesToSentFolder 4")
                                                                  : QStringLiteral("resetOutboundQueue outbound4.bz2"));
        QVERIFY(!QFile::exists(f.appSupport + QStringLiteral("/outbound/outbound4.withdrawn")));
        QCOMPARE(QFile::exists(f.appSupport + QStringLiteral("/outbound/outbound4.accepted")), relayHoldsItWhole);
        QCOMPARE(f.lastTranscript().fromClient, kLogon + qsend(next.size(), false) + next + kLogon + "BYE\r\n");
        QCOMPARE(f.account().uploads.size(), relayHoldsItWhole ? 2 : 1);
    }

    void deleteQueuedFilesThrowsTheQueueAway()
    {
        TransferFixture f;
        f.queueBundle(1, 100);
        f.queueBundle(2, 100);
        f.defaults.set(kRestartUpload, true);
        f.session = f.makeSession();
        f.session->deleteQueuedFiles();
        QTRY_COMPARE_WITH_TIMEOUT(f.commander->transferCompletes(), 1, 30000);
        QCOMPARE(QDir(f.appSupport + QStringLiteral("/outbound")).entryList(QDir::Files), QStringList());
        QVERIFY(!f.defaults.boolean(kRestartUpload));
        QVERIFY(f.relay.transcripts().isEmpty());
    }

    void bundleNumbers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("number");
        QTest::newRow("plain") << "outbound12.bz2" << 12;
        QTest::newRow("path") << "/x/outbound/outbound0.bz2" << 0;
        QTest::newRow("no number") << "outbound.bz2" << -1;
        QTest::newRow("other name") << "notes.bz2" << -1;
        QTest::newRow("trailing text") << "outbound3.bz2.part" << -1;
        QTest::newRow("trailing line feed") << "outbound3.bz2\n" << -1;
    }

    void bundleNumbers()
    {
        QFETCH(QString, name);
        QFETCH(int, number);
        QCOMPARE(socketForMail::bzFileNumber(name), number);
    }
};

QTEST_MAIN(UploadTest)
#include "tst_upload.moc"
