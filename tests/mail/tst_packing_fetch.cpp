/*
 * Checks the fetch request that packing the Outbox appends to a bundle for the relay, asking it to
 * poll the user's other mailboxes. Every test builds a PackingFixture, stores accounts and
 * defaults, makes a packer, calls convertOutboxMessages and then processMail, and reads the bundle
 * back through bzip2 and the fake relay's record parser. The request is a header line (relay
 * address, byte length of what follows, the word fetch and three numbers) followed by one poll
 * line per enabled mailbox. The tests cover when it is sent or held back, its place after the
 * messages, its byte count, and which mailboxes it refuses to carry.
 */
#include "formats/MimeLibrary.h"
#include "tst_packing_fixture.h"

#include <QTest>

// The request for the relay to fetch the user's other mailboxes: the last
// record of a bundle, when remote fetching is on and no bundle already waits.
class PackingFetchTest : public QObject
{
    Q_OBJECT

    MimeLibrary m_mime;

    // The worked example: relay user "joe" on "example.net", two enabled
    // mailboxes (one IMAP over SSL, one POP3) and a disabled one.
    static void setUpExample(PackingFixture &fixture)
    {
        fixture.domain = QStringLiteral("example.net");
        fixture.account().qportAccount().setAccountName(QStringLiteral("joe"));
        fixture.context().save();
        fixture.addRemoteMailbox("imap.example.org", 3, 993, "joe.b", "s3cret", true);
        fixture.addRemoteMailbox("pop.example.com", 2, 110, "jb", "pw", false);
        // Disabled, so exampleRecord holds no line for it; only the first mailbox, the one with
        // SSL on, gets the trailing "ssl".
        fixture.addRemoteMailbox("old.example.com", 1, 143, "joe", "gone", false, false);
        fixture.defaults.set(QStringLiteral("remoteFetchEnabled"), true);
        // With these three settings stored, the header reads "fetch 0 1 5"; theLengthCountsBytes
        // stores none of them and gets "0 0 0".
        fixture.defaults.set(QStringLiteral("remoteFetchAsyncMode"), false);
        fixture.defaults.set(QStringLiteral("remoteFetchDebugMode"), true);
        fixture.defaults.set(QStringLiteral("fetchNumber"), 5);
    }

    static QByteArray exampleRecord()
    {
        // 194 is the byte count of the two poll lines: 103 for the IMAP line and 91 for the POP3
        // line, each with its line feed.
        return "joe@example.net 194 fetch 0 1 5\n"
               "poll imap.example.org protocol IMAP port 993 username \"joe.b\" password \"s3cret\" to joe@example.net ssl\n"
               "poll pop.example.com protocol POP3 port 110 username \"jb\" password \"pw\" to joe@example.net\n";
    }

private Q_SLOTS:
    // With nothing else to send, the bundle holds the request alone; its bytes
    // repeat from session to session, so the already-delivered test must not
    // take it for the previous upload.
    void aFetchRequestAloneMakesABundle()
    {
        PackingFixture fixture;
        QVERIFY(fixture.isReady());
        setUpExample(fixture);
        auto packer = fixture.makePacker();
        // An empty Outbox converts nothing, yet processMail still writes a bundle because the
        // fetch request alone is enough to send.
        QVERIFY(!packer->convertOutboxMessages());
        QCOMPARE(packer->processMail(), OutboxPacker::BundleResult::Compressed);
        QVERIFY(packer->skipACKCheck());
        QCOMPARE(PackingFixture::bunzip2(fixture.bundlePath(packer->outboundIndex())), exampleRecord());
        // The pending flag is raised exactly when the request goes into the bundle, as
        // whenTheRequestIsLeftOut checks for each case.
        QVERIFY(fixture.defaults.boolean(QStringLiteral("ServerCommandPending")));
    }

    void theFetchRequestFollowsTheMessages()
    {
        PackingFixture fixture;
        QVERIFY(fixture.isReady());
        setUpExample(fixture);
        Outgoing outgoing;
        outgoing.subject = "hello";
        fixture.addMessage(outgoing);
        // The queued control message sits in the outbound folder and is packed as sync.eml, after
        // the Outbox message.
        QVERIFY(fixture.queueControlMessage("sync", "sync", "sync"));
        auto packer = fixture.makePacker();
        QVERIFY(!packer->convertOutboxMessages());
        QCOMPARE(packer->processMail(), OutboxPacker::BundleResult::Compressed);
        // With messages in the bundle, the already-delivered test is kept.
        QVERIFY(!packer->skipACKCheck());
        const QByteArray plain = PackingFixture::bunzip2(fixture.bundlePath(packer->outboundIndex()));
        QVERIFY(plain.endsWith(exampleRecord()));
        const auto records = fixture.records(packer->outboundIndex());
        QVERIFY(records);
        // Order is message, control message, then the request; the request's first header word is
        // the relay address, not an .eml name.
        QCOMPARE(records->size(), 3);
        QCOMPARE(records->at(0).name, QStringLiteral("temp-1.eml"));
        QCOMPARE(records->at(1).name, QStringLiteral("sync.eml"));
        QCOMPARE(records->at(2).header, QByteArray("joe@example.net 194 fetch 0 1 5"));
    }

    void whenTheRequestIsLeftOut_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("requested");
        QTest::newRow("remote fetch off") << "off" << false;
        QTest::newRow("no enabled mailbox") << "none enabled" << false;
        QTest::newRow("an outbound bundle waits") << "outbound bundle" << false;
        // Only a numbered bundle in the outbound folder holds the request back: bz2 files
        // elsewhere in Application Support and an unnumbered outbound.bz2 do not.
        QTest::newRow("only an inbound and a weather file wait") << "other bz2" << true;
        QTest::newRow("a file named like a bundle but not one") << "bundle-like" << true;
    }

    void whenTheRequestIsLeftOut()
    {
        QFETCH(QString, situation);
        QFETCH(bool, requested);
        PackingFixture fixture;
        QVERIFY(fixture.isReady());
        setUpExample(fixture);
        Outgoing outgoing;
        outgoing.subject = "hello";
        fixture.addMessage(outgoing);
        if (situation == "off")
            fixture.defaults.set(QStringLiteral("remoteFetchEnabled"), false);
        if (situation == "none enabled") {
            for (const remoteServer &mailbox : fixture.account().fetchServerAccounts())
                mailbox.setIsEnabled(false);
            fixture.context().save();
        }
        if (situation == "outbound bundle")
            QVERIFY(PackingFixture::writeFile(fixture.bundlePath(7), "an earlier session's bundle"));
        if (situation == "other bz2") {
            QVERIFY(PackingFixture::writeFile(fixture.support() + "/inbound/inbound.bz2", "partial download"));
            QVERIFY(PackingFixture::writeFile(fixture.support() + "/weather.json.bz2", "weather request"));
        }
        if (situation == "bundle-like")
            QVERIFY(PackingFixture::writeFile(fixture.outbound() + "/outbound.bz2", "not a numbered bundle"));

        auto packer = fixture.makePacker();
        packer->convertOutboxMessages();
        QCOMPARE(packer->processMail(), OutboxPacker::BundleResult::Compressed);
        // A waiting bundle keeps its already-delivered test: it may be the very
        // bundle the relay holds.
        QVERIFY(!packer->skipACKCheck());
        const auto records = fixture.records(packer->outboundIndex());
        QVERIFY(records);
        // Two records when the request is added (message, then request), otherwise the message
        // alone.
        QCOMPARE(records->size(), requested ? 2 : 1);
        QCOMPARE(records->first().name, QStringLiteral("temp-1.eml"));
        if (requested)
            QCOMPARE(records->last().header, QByteArray("joe@example.net 194 fetch 0 1 5"));
        QCOMPARE(fixture.defaults.boolean(QStringLiteral("ServerCommandPending")), requested);
    }

    void aWaitingBundleWithNothingNewMakesNoBundle()
    {
        PackingFixture fixture;
        QVERIFY(fixture.isReady());
        setUpExample(fixture);
        QVERIFY(PackingFixture::writeFile(fixture.bundlePath(2), "an earlier session's bundle"));
        auto packer = fixture.makePacker();
        QVERIFY(!packer->convertOutboxMessages());
        // Nothing in the Outbox and a bundle already waiting: no new bundle is written, not even
        // for the fetch request, so outbound2.bz2 stays the only file.
        QCOMPARE(packer->processMail(), OutboxPacker::BundleResult::NothingToSend);
        QCOMPARE(fixture.outboundFiles(), QStringList{"outbound2.bz2"});
        QVERIFY(!packer->skipACKCheck());
    }

    // The length counts the bytes that follow, whatever the characters.
    void theLengthCountsBytes()
    {
        PackingFixture fixture;
        QVERIFY(fixture.isReady());
        fixture.defaults.set(QStringLiteral("remoteFetchEnabled"), true);
        fixture.addRemoteMailbox("mail.example.de", 4, 993, QStringLiteral("jörg"), QStringLiteral("grüß"), false);
        auto packer = fixture.makePacker();
        packer->convertOutboxMessages();
        QCOMPARE(packer->processMail(), OutboxPacker::BundleResult::Compressed);
        // This line is 104 characters but 107 UTF-8 bytes, since ö, ü and ß take two bytes each;
        // the header must say 107.
        const QByteArray line = QStringLiteral("poll mail.example.de protocol IMAP port 993 username \"jörg\" password "
                                               "\"grüß\" to annl@quillon.example.net\n")
                                    .toUtf8();
        QCOMPARE(PackingFixture::bunzip2(fixture.bundlePath(packer->outboundIndex())),
                 "annl@quillon.example.net " + QByteArray::number(line.size()) + " fetch 0 0 0\n" + line);
    }

    // A quote or line break in a mailbox's fields would end its line early and
    // let the rest read as another command: such a mailbox is left out.
    void aMailboxTheRequestCannotCarryIsLeftOut_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        // A line feed, a quote or a backslash in a field, or a blank in the server name, would
        // each let part of a field be read as further words or commands.
        QTest::newRow("line break in the password") << "pop.example.com" << "jb" << "pw\npoll evil.example protocol POP3";
        QTest::newRow("quote in the user name") << "pop.example.com" << "j\"b" << "pw";
        QTest::newRow("backslash in the password") << "pop.example.com" << "jb" << "p\\w";
        QTest::newRow("blank in the server name") << "pop.example.com to x" << "jb" << "pw";
    }

    void aMailboxTheRequestCannotCarryIsLeftOut()
    {
        QFETCH(QString, server);
        QFETCH(QString, user);
        QFETCH(QString, password);
        PackingFixture fixture;
        QVERIFY(fixture.isReady());
        setUpExample(fixture);
        // The extra mailbox is enabled by default, so only its unfit field can keep it out.
        fixture.addRemoteMailbox(server, 2, 110, user, password, false);
        auto packer = fixture.makePacker();
        packer->convertOutboxMessages();
        QCOMPARE(packer->processMail(), OutboxPacker::BundleResult::Compressed);
        // The bundle is byte for byte the example's, length 194 included, so the unfit mailbox
        // adds neither a line nor any bytes to the count.
        QCOMPARE(PackingFixture::bunzip2(fixture.bundlePath(packer->outboundIndex())), exampleRecord());
    }
};

QTEST_MAIN(PackingFetchTest)
#include "tst_packing_fetch.moc"
