/*
 * Tests how packed Outbox mail is settled once the relay answers. Each test builds a
 * PackingFixture with mail in its store and bundle files in its outbound folder, packs a session
 * or records an acceptance in an OutboundLedger, and then calls OutboundSettlement. It then checks
 * each message's reloaded status, file number and folder, along with the files left in the
 * outbound folder. Acceptance moves a bundle's messages to Sent Mail and deletes the bundle file.
 * A refusal or reset returns the messages to the Outbox with status 0 and file number -1. The next
 * packSession run shows which messages go out again.
 */
#include "mail/OutboundSettlement.h"
#include "relay/OutboundLedger.h"
#include "formats/MimeLibrary.h"
#include "tst_packing_fixture.h"

#include <QTest>

// The Outbox after the relay's answer: an accepted bundle's messages become
// sent mail, a refused bundle's go back to the Outbox.
class PackingSettleTest : public QObject
{
    Q_OBJECT

    MimeLibrary m_mime;

    // Defaults of status 0 and file number -1 are the same pair isWaiting expects for a message
    // that is in no bundle.
    static Outgoing message(const QString &subject, int status = 0, int fileNum = -1)
    {
        Outgoing outgoing;
        outgoing.subject = subject;
        outgoing.status = status;
        outgoing.fileNum = fileNum;
        return outgoing;
    }

    // One session's packing, as the session screen runs it.
    static int packSession(PackingFixture &fixture)
    {
        // A fresh packer runs each time, so each call is one whole session: the Outbox is
        // converted, then the mail is processed.
        auto packer = fixture.makePacker();
        packer->convertOutboxMessages();
        // Returns the bundle index only when processMail reports Compressed, and -1 otherwise, so
        // callers can check bundle >= 0 before settling.
        return packer->processMail() == OutboxPacker::BundleResult::Compressed ? packer->outboundIndex() : -1;
    }

    static bool isSent(const PackingFixture &fixture, const Message_qPort &message)
    {
        // The message is reloaded from the store, so the check sees what settlement saved rather
        // than the test's own copy.
        const Message_qPort now = fixture.reload(message);
        // Sent means both status 6 and the Sent Mail folder; a message with the right status in
        // another folder fails.
        return now.status() == 6 && now.mailbox() == fixture.folder(Mailbox::SentMail);
    }

    static bool isWaiting(const PackingFixture &fixture, const Message_qPort &message, int status, int fileNum)
    {
        const Message_qPort now = fixture.reload(message);
        // All three must match. Tests pass the status and file number that packSession leaves, or
        // 0 and -1 for a message that was returned.
        return now.status() == status && now.fileNum() == fileNum && now.mailbox() == fixture.folder(Mailbox::Outbox);
    }

private Q_SLOTS:
    void acceptedBundleMovesItsMessagesToSentMail()
    {
        PackingFixture fixture;
        QVERIFY(fixture.isReady());
        const Message_qPort first = fixture.addMessage(message("first"));
        const Message_qPort second = fixture.addMessage(message("second"));
        const int bundle = packSession(fixture);
        QVERIFY(bundle >= 0);
        // Added after packing, with status 7 and the new bundle's number. After settlement it is
        // expected back at 0 and -1, not sent.
        const Message_qPort held = fixture.addMessage(message("held back", 7, bundle));
        // Written after packing and never packed, so settling the bundle must leave it alone.
        const Message_qPort later = fixture.addMessage(message("written during the session"));

        QVERIFY(fixture.queueControlMessage("sync", "sync", "sync")); // for the next session

        OutboundSettlement settlement(fixture.context(), fixture.support());
        // Settlement should delete only the bundle's .bz2 file. The sync control message queued
        // for the next session stays in the folder.
        QVERIFY(settlement.moveMessagesToSentFolder(bundle));
        QCOMPARE(fixture.outboundFiles(), QStringList{"sync.eml"});
        QVERIFY(isSent(fixture, first));
        QVERIFY(isSent(fixture, second));
        QVERIFY(isWaiting(fixture, held, 0, -1));
        QVERIFY(isWaiting(fixture, later, 0, -1));
        // No unsaved changes remain, so settlement saved its own changes.
        QVERIFY(!fixture.context().hasChanges());
    }

    // Only the relay's acceptance makes a message sent: the answer itself, or
    // its record when the answer could not be settled at once. An older
    // bundle whose file is gone without a record was never delivered (the
    // program ended before it was compressed): its message is packed again.
    void onlyRecordedAcceptanceSettlesOlderBundles()
    {
        PackingFixture fixture;
        QVERIFY(fixture.isReady());
        // Bundle 4 has no file and no ledger record. Bundle 5 is recorded as accepted but also has
        // no file. Bundles 6 and 9 have waiting files. Bundle 7 is the one being answered.
        const Message_qPort neverMade = fixture.addMessage(message("bundle 4, never compressed", 8, 4));
        const Message_qPort recorded = fixture.addMessage(message("bundle 5, answer recorded", 8, 5));
        const Message_qPort queued = fixture.addMessage(message("bundle 6, still queued", 8, 6));
        const Message_qPort accepted = fixture.addMessage(message("bundle 7", 8, 7));
        const Message_qPort newer = fixture.addMessage(message("bundle 9", 8, 9));
        QVERIFY(OutboundLedger(fixture.outbound()).recordAccepted(5));
        QVERIFY(PackingFixture::writeFile(fixture.bundlePath(6), "waiting"));
        QVERIFY(PackingFixture::writeFile(fixture.bundlePath(7), "uploaded"));
        QVERIFY(PackingFixture::writeFile(fixture.bundlePath(9), "waiting"));

        OutboundSettlement settlement(fixture.context(), fixture.support());
        // Settling 7 also settles 5 from its record. Bundle 4 (older, no file, no record) and
        // bundle 6 (older, file still queued) keep status 8. Bundle 9 is newer, so it and its file
        // are left alone.
        QVERIFY(settlement.moveMessagesToSentFolder(7));
        QCOMPARE(fixture.outboundFiles(), (QStringList{"outbound6.bz2", "outbound9.bz2"}));
        QVERIFY(isSent(fixture, recorded));
        QVERIFY(isSent(fixture, accepted));
        QVERIFY(isWaiting(fixture, neverMade, 8, 4));
        QVERIFY(isWaiting(fixture, queued, 8, 6));
        QVERIFY(isWaiting(fixture, newer, 8, 9));

        // The next packing takes the message of the bundle never made.
        fixture.defaults.set(QStringLiteral("nextOutboundFileIndex"), 10);
        // The index was set to 10 just before, so the new bundle is outbound10. Only bundle 4's
        // message is taken; bundle 6's message keeps its number because its file still exists.
        QCOMPARE(packSession(fixture), 10);
        QVERIFY(isWaiting(fixture, neverMade, 8, 10));
        QVERIFY(isWaiting(fixture, queued, 8, 6));
        const auto records = fixture.records(10);
        QVERIFY(records);
        QCOMPARE(records->size(), 1);
        // The record's subject is compared with the message that was never compressed, which shows
        // the one packed entry is that message.
        QCOMPARE(fixture.message(records->first())->subject().value_or(QString()), neverMade.subjectLine());
    }

    // The session recorded an acceptance, but nobody settled it (the screen
    // was closed, the program ended): the next packing does, before it looks
    // for unsent mail, and the bundle never leaves again.
    void recordedAcceptanceIsSettledByTheNextPacking()
    {
        PackingFixture fixture;
        QVERIFY(fixture.isReady());
        const Message_qPort a = fixture.addMessage(message("a"));
        const Message_qPort b = fixture.addMessage(message("b"));
        const int bundle = packSession(fixture);
        QVERIFY(bundle >= 0);
        // Records the acceptance the way a session would, but never calls OutboundSettlement, so
        // the next packing has to settle it.
        QVERIFY(OutboundLedger(fixture.outbound()).recordAccepted(bundle));
        const Message_qPort c = fixture.addMessage(message("c"));

        // The second packing settles the recorded bundle before it gathers mail. Only c is packed,
        // so the records list has one entry and the old bundle's file is gone.
        const int next = packSession(fixture);
        QCOMPARE(next, bundle + 1);
        QVERIFY(isSent(fixture, a));
        QVERIFY(isSent(fixture, b));
        QVERIFY(isWaiting(fixture, c, 8, next));
        // Only the new bundle's file is left, which shows the accepted bundle is not sent a second
        // time.
        QCOMPARE(fixture.outboundFiles(), QStringList{OutboundFolder::bundleFileName(next)});
        const auto records = fixture.records(next);
        QVERIFY(records);
        QCOMPARE(records->size(), 1);
    }

    // A refusal that arrives for a bundle the relay is recorded to have
    // accepted changes nothing: the acceptance stands.
    void recordedAcceptanceOutweighsALaterRefusal()
    {
        PackingFixture fixture;
        QVERIFY(fixture.isReady());
        const Message_qPort packed = fixture.addMessage(message("packed", 8, 3));
        QVERIFY(PackingFixture::writeFile(fixture.bundlePath(3), "uploaded"));
        QVERIFY(OutboundLedger(fixture.outbound()).recordAccepted(3));
        OutboundSettlement settlement(fixture.context(), fixture.support());
        // A refusal given as a bare file name (not a path) still returns true. The ledger's
        // acceptance wins: the message becomes sent and the file is deleted.
        QVERIFY(settlement.resetOutboundQueue(OutboundFolder::bundleFileName(3)));
        QVERIFY(isSent(fixture, packed));
        QVERIFY(fixture.outboundFiles().isEmpty());
    }

    // Two sessions left two bundles; the newer one is accepted first.
    void twoQueuedBundlesSettleOneByOne()
    {
        PackingFixture fixture;
        QVERIFY(fixture.isReady());
        const Message_qPort early = fixture.addMessage(message("early"));
        const int first = packSession(fixture);
        const Message_qPort late = fixture.addMessage(message("late"));
        const int second = packSession(fixture);
        QCOMPARE(second, first + 1);

        OutboundSettlement settlement(fixture.context(), fixture.support());
        // Settling the newer bundle first leaves the older bundle's message packed under its own
        // number until its answer arrives.
        QVERIFY(settlement.moveMessagesToSentFolder(second));
        QVERIFY(isSent(fixture, late));
        QVERIFY(isWaiting(fixture, early, 8, first));
        QVERIFY(settlement.moveMessagesToSentFolder(first));
        QVERIFY(isSent(fixture, early));
    }

    // A refused bundle's messages go back to the Outbox and leave again with the
    // next session; control messages queued meanwhile stay queued.
    void refusedBundleReturnsItsMessages()
    {
        PackingFixture fixture;
        QVERIFY(fixture.isReady());
        const Message_qPort refused = fixture.addMessage(message("refused"));
        // The message sits in bundle 40, which has a file of its own. The refusal of the other
        // bundle must not touch it.
        const Message_qPort other = fixture.addMessage(message("in another bundle", 8, 40));
        QVERIFY(PackingFixture::writeFile(fixture.bundlePath(40), "waiting"));
        const int bundle = packSession(fixture);
        QVERIFY(bundle >= 0);
        // The control message is queued after packing, so it sits outside the refused bundle and
        // must stay as it is.
        QVERIFY(fixture.queueControlMessage("move 20", "move 20", "purgeInboxControlMessage"));

        OutboundSettlement settlement(fixture.context(), fixture.support());
        // This time the refusal is given as a full path. Only the refused message goes back to the
        // Outbox, and only its bundle file is removed.
        QVERIFY(settlement.resetOutboundQueue(fixture.bundlePath(bundle)));
        QVERIFY(isWaiting(fixture, refused, 0, -1));
        QVERIFY(isWaiting(fixture, other, 8, 40));
        QCOMPARE(fixture.outboundFiles(), (QStringList{"outbound40.bz2", "purgeInboxControlMessage.eml"}));

        const int next = packSession(fixture);
        QCOMPARE(next, bundle + 1);
        const auto records = fixture.records(next);
        QVERIFY(records);
        // The next bundle holds two records: first the returned message, then the control message
        // file, which is packed along with the mail.
        QCOMPARE(records->size(), 2);
        QCOMPARE(fixture.message(records->first())->subject().value_or(QString()), QStringLiteral("refused"));
        QCOMPARE(records->last().name, QStringLiteral("purgeInboxControlMessage.eml"));
    }

    // Each name lacks the form of a bundle file: the outbound prefix, a non-negative number and
    // .bz2. Because bundles 0 and 3 exist, a parse that fell back to 0 or picked the 3 out of
    // xoutbound3.bz2 would be caught.
    void onlyABundleNameResetsAnything_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << "";
        QTest::newRow("no number") << "outbound.bz2";
        QTest::newRow("letters for a number") << "outboundab.bz2";
        QTest::newRow("negative") << "outbound-1.bz2";
        QTest::newRow("another file") << "weather.json.bz2";
        QTest::newRow("prefixed") << "xoutbound3.bz2";
        QTest::newRow("too short") << "outbound";
    }

    void onlyABundleNameResetsAnything()
    {
        QFETCH(QString, name);
        PackingFixture fixture;
        QVERIFY(fixture.isReady());
        const Message_qPort zero = fixture.addMessage(message("bundle 0", 8, 0));
        const Message_qPort three = fixture.addMessage(message("bundle 3", 8, 3));
        QVERIFY(PackingFixture::writeFile(fixture.bundlePath(0), "waiting"));
        QVERIFY(PackingFixture::writeFile(fixture.bundlePath(3), "waiting"));
        OutboundSettlement settlement(fixture.context(), fixture.support());
        // Each name must make the reset return false and leave both files and both messages
        // untouched.
        QVERIFY(!settlement.resetOutboundQueue(name));
        QCOMPARE(fixture.outboundFiles(), (QStringList{"outbound0.bz2", "outbound3.bz2"}));
        QVERIFY(isWaiting(fixture, zero, 8, 0));
        QVERIFY(isWaiting(fixture, three, 8, 3));
    }

    // "Reset Outbound Queue" without a session: every waiting bundle goes and
    // its messages are unsent again, but the bundle whose upload got no answer
    // may be at the relay already: it is withdrawn and its messages stay
    // packed until the relay's next log-on reply tells.
    void resettingTheWholeQueueReturnsEveryPackedMessage_data()
    {
        QTest::addColumn<QString>("inFlight");
        // An empty name means no upload is waiting for an answer.
        QTest::newRow("no upload in flight") << QString();
        QTest::newRow("bundle 2 in flight") << QStringLiteral("outbound2.bz2");
    }

    void resettingTheWholeQueueReturnsEveryPackedMessage()
    {
        QFETCH(QString, inFlight);
        PackingFixture fixture;
        QVERIFY(fixture.isReady());
        // Bundles 1 and 2 have files. Bundle 3's message has no file, and the unsent message has
        // status 5 and no bundle number.
        const Message_qPort a = fixture.addMessage(message("a", 8, 1));
        const Message_qPort b = fixture.addMessage(message("b", 8, 2));
        const Message_qPort orphan = fixture.addMessage(message("bundle never made", 8, 3));
        QVERIFY(PackingFixture::writeFile(fixture.bundlePath(1), "waiting"));
        QVERIFY(PackingFixture::writeFile(fixture.bundlePath(2), "waiting"));
        const Message_qPort unsent = fixture.addMessage(message("c", 5));
        QVERIFY(fixture.queueControlMessage("SMS", "sms off\r\n", "SMSControlMessage"));
        OutboundSettlement settlement(fixture.context(), fixture.support());
        // The reset returns messages from a bundle with a file and from one without, and leaves
        // the status 5 message as it is. The SMS control message file stays queued either way.
        QVERIFY(settlement.resetAllPackedMessages(inFlight));
        QVERIFY(isWaiting(fixture, a, 0, -1));
        QVERIFY(isWaiting(fixture, orphan, 0, -1));
        QVERIFY(isWaiting(fixture, unsent, 5, -1));
        if (inFlight.isEmpty()) {
            QVERIFY(isWaiting(fixture, b, 0, -1));
            QCOMPARE(fixture.outboundFiles(), QStringList{"SMSControlMessage.eml"});
        } else {
            QVERIFY(isWaiting(fixture, b, 8, 2));
            // With outbound2.bz2 in flight, that file is renamed outbound2.withdrawn rather than
            // deleted, and b keeps status 8 and number 2. Bundle 1 is reset as usual.
            QCOMPARE(fixture.outboundFiles(), (QStringList{"SMSControlMessage.eml", "outbound2.withdrawn"}));
        }
    }

    void noSentMailFolderSettlesNothing()
    {
        PackingFixture fixture;
        QVERIFY(fixture.isReady());
        const Message_qPort packed = fixture.addMessage(message("packed", 8, 1));
        // The Sent Mail folder is deleted and the deletion saved, so settlement finds no folder to
        // move messages into.
        QVERIFY(fixture.context().deleteObject(fixture.folder(Mailbox::SentMail)));
        QVERIFY(fixture.context().save());
        OutboundSettlement settlement(fixture.context(), fixture.support());
        // With no Sent Mail folder, settlement returns false and the packed message keeps status 8
        // and bundle 1.
        QVERIFY(!settlement.moveMessagesToSentFolder(1));
        QVERIFY(isWaiting(fixture, packed, 8, 1));
    }
};

QTEST_MAIN(PackingSettleTest)
#include "tst_packing_settle.moc"
