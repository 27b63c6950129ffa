/*
 * Tests OutboxPacker against a PackingFixture that provides an outbox store, an outbound folder,
 * defaults and a recording screen. Each test adds Outgoing messages and queued control messages,
 * builds a packer, then calls convertOutboxMessages, which returns whether any mail was held back
 * as too big, and afterwards processMail, which yields a BundleResult and writes outboundN.bz2.
 * The bundle is read back as BundleRecords and parsed with MimeLibrary to check content, order and
 * headers, while reloaded messages show the status and fileNum each one ends with. Between the two
 * calls, held mail is sent with concatenateBigMailFiles, skipped with skipBigMail or dropped with
 * removeBigFiles.
 */
#include "platform/Dispatch.h"
#include "formats/MimeLibrary.h"
#include "relay/OutboundFolder.h"
#include "tst_packing_fixture.h"

#include <QTest>

// The Outbox packed into one outbound bundle: the message files, their order,
// the held-back big mail, the queued control messages, and the undoing of a
// packing that is cancelled or cannot be compressed.
class PackingTest : public QObject
{
    Q_OBJECT

    MimeLibrary m_mime;

    // Bytes 0 to 255 repeating, so every byte value, including NUL, CR and LF, must pass through
    // attachment encoding; 3000 bytes run the full range eleven times and part of a twelfth.
    static QByteArray everyByte(int size)
    {
        // Left uninitialised because the loop writes every index.
        QByteArray bytes(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            bytes[i] = char(i % 256);
        return bytes;
    }

    static QStringList names(const QList<BundleRecord> &records)
    {
        QStringList list;
        for (const BundleRecord &record : records)
            list.append(record.name);
        return list;
    }

    static QStringList addresses(const QList<MimeAddress> &list)
    {
        QStringList result;
        // A missing name becomes empty, so a nameless recipient prints as |address.
        for (const MimeAddress &address : list)
            result.append(address.name.value_or(QString()) + u'|' + address.address);
        return result;
    }

    // True when every LF follows a CR; an LF at index 0 fails. A lone CR is not looked for.
    static bool onlyCrlfLineEnds(const QByteArray &bytes)
    {
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
                return false;
        }
        return true;
    }

    // The subjects of the message records of a bundle, in bundle order.
    static QStringList subjects(PackingFixture &fixture, const QList<BundleRecord> &records)
    {
        QStringList list;
        for (const BundleRecord &record : records) {
            // Message files, packed .eml and held .qeml alike, are named temp followed by a
            // number; control records such as sync.eml are left out.
            if (record.name.startsWith(QStringLiteral("temp"))) {
                const std::optional<MimeMessage> message = fixture.message(record);
                // The two placeholders tell a message without a subject apart from a record
                // MimeLibrary could not parse.
                list.append(message ? message->subject().value_or(QStringLiteral("<none>")) : QStringLiteral("<unreadable>"));
            }
        }
        return list;
    }

private Q_SLOTS:
    void bundleReadsBackAsTheSameMessages()
    {
        PackingFixture fixture;
        QVERIFY(fixture.isReady());
        // Covers every byte value, so a binary attachment that loses or alters any byte fails the
        // compare at the end.
        const QByteArray chart = everyByte(3000);
        const QByteArray notes = QStringLiteral("Ölstand prüfen\r\nline two\r\n").toUtf8();
        Outgoing first;
        first.subject = QStringLiteral("Grüße aus dem Süden — ☀");
        // Non-ASCII text and a line holding only a dot must come back unchanged after the 7-bit
        // packing checked below.
        first.body = QStringLiteral("Liebe Zoë,\r\n.\r\nFrom the boat: 12°C, wind 5 kn.\r\nÅse\r\n");
        first.minutesAgo = 30;
        first.to = {{QStringLiteral("Zoë Ågren"), QStringLiteral("zoe@example.se")}, {QString(), QStringLiteral("crew@example.net")}};
        first.cc = {{QStringLiteral("Harbour Master"), QStringLiteral("hm@port.example.org")}};
        first.bcc = {{QStringLiteral("Archive"), QStringLiteral("archive@example.net")}};
        first.files = {{QStringLiteral("chart.bin"), chart, QStringLiteral("application/octet-stream")},
                       {QStringLiteral("notes.txt"), notes, QStringLiteral("text/plain")}};
        // first keeps the default priority and is the oldest, so it is packed last, after the
        // priority 2 and 1 messages.
        const Message_qPort a = fixture.addMessage(first);

        Outgoing urgent;
        urgent.subject = QStringLiteral("Position report");
        urgent.body = QStringLiteral("34°S 151°E\r\n");
        urgent.priority = 2;
        urgent.minutesAgo = 5;
        urgent.useHTML = true;
        const Message_qPort b = fixture.addMessage(urgent);

        Outgoing opened; // queued from an opened mail address
        opened.subject = QStringLiteral("From a link");
        opened.priority = 1;
        // This status is packed like an unsent one: c ends packed into bundle 4 as well.
        opened.status = 5;
        opened.minutesAgo = 10;
        const Message_qPort c = fixture.addMessage(opened);

        // Already packed into bundle 3, whose file exists, so it must be neither repacked nor
        // moved, and outbound3.bz2 must survive.
        Outgoing alreadyPacked;
        alreadyPacked.subject = QStringLiteral("In an older bundle");
        alreadyPacked.status = 8;
        alreadyPacked.fileNum = 3;
        const Message_qPort d = fixture.addMessage(alreadyPacked);
        QVERIFY(PackingFixture::writeFile(fixture.bundlePath(3), "waiting"));

        // Control messages lie as .eml files in the outbound folder; their bytes are kept to
        // compare with the bundle's records.
        QVERIFY(fixture.queueControlMessage(QStringLiteral("size 20"), QStringLiteral("size 20"), QStringLiteral("inboundControlMessage")));
        QVERIFY(fixture.queueControlMessage(QStringLiteral("SMS"), QStringLiteral("sms off\r\n"), QStringLiteral("SMSControlMessage")));
        const QByteArray sizeControl = PackingFixture::readFile(fixture.outbound() + "/inboundControlMessage.eml");
        const QByteArray smsControl = PackingFixture::readFile(fixture.outbound() + "/SMSControlMessage.eml");
        // Index 3 is taken by the waiting bundle, so the new bundle must use 4 and leave the
        // default at 5.
        fixture.defaults.set(QStringLiteral("nextOutboundFileIndex"), 4);

        // The session's worker packs; the store is reached through the main queue.
        auto packer = fixture.makePacker();
        // Written on the worker and polled here, hence atomic; held and result are read only after
        // done is true. QTRY processes events between polls, so work the packer posts to the main
        // queue can run during the wait.
        std::atomic<bool> done{false};
        bool held = true;
        // Starts as Failed, so a worker that never ran cannot pass the compare.
        OutboxPacker::BundleResult result = OutboxPacker::BundleResult::Failed;
        GlobalQueue::async([&] {
            held = packer->convertOutboxMessages();
            result = packer->processMail();
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
        // None of the three new messages exceeds the size limit in force, so nothing is held back.
        QVERIFY(!held);
        QCOMPARE(result, OutboxPacker::BundleResult::Compressed);
        // The bundle takes the stored nextOutboundFileIndex, and the default moves on by one.
        QCOMPARE(packer->outboundIndex(), 4);
        QVERIFY(!packer->skipACKCheck());
        QCOMPARE(fixture.defaults.integer("nextOutboundFileIndex"), 5);
        QCOMPARE(fixture.outboundFiles(), (QStringList{"outbound3.bz2", "outbound4.bz2"}));
        // The bzip2 signature BZh with block size digit 3.
        QVERIFY(PackingFixture::readFile(fixture.bundlePath(4)).startsWith("BZh3"));

        const QStringList lines = fixture.screen->statusLines();
        QVERIFY(lines.contains(QStringLiteral("converting 3 outbox messages")));
        QVERIFY(lines.contains(QStringLiteral("converting file(s) to outbound format")));
        // Each label comes with the part already packed; once the packing is
        // over, the bar is empty and the label gone: nothing was sent yet.
        QCOMPARE(fixture.screen->progressLabels(),
                 (QStringList{"converting 1 of 3", "converting 2 of 3", "converting 3 of 3", ""}));
        QCOMPARE(fixture.screen->progress(), (QList<float>{0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 0.0f}));

        const auto records = fixture.records(4);
        QVERIFY(records);
        // Three packed messages plus two control messages; d is not included because it already
        // belongs to bundle 3.
        QCOMPARE(records->size(), 5);
        // Packed messages first, in packing order (priority 2, 1, 0), then the
        // queued control messages.
        QCOMPARE(names(*records).mid(0, 3), (QStringList{"temp-1.eml", "temp0.eml", "temp1.eml"}));
        QCOMPARE(subjects(fixture, *records), (QStringList{urgent.subject, opened.subject, first.subject}));
        QStringList controlNames = names(*records).mid(3);
        // The order of control messages is not fixed, so their names are sorted before comparing.
        controlNames.sort();
        QCOMPARE(controlNames, (QStringList{"SMSControlMessage.eml", "inboundControlMessage.eml"}));
        for (const BundleRecord &record : records->mid(3)) {
            // A control record's header is its file name, a space and the content length in bytes;
            // a 9-byte content under SMSControlMessage.eml gives "SMSControlMessage.eml 9".
            QCOMPARE(record.header, record.name.toUtf8() + ' ' + QByteArray::number(record.content.size()));
            // Control content goes into the bundle byte for byte as it was queued.
            QCOMPARE(record.content, record.name == "SMSControlMessage.eml" ? smsControl : sizeControl);
        }

        // Index 2 holds first, packed last of the three because its priority is lowest.
        const BundleRecord &packedFirst = records->at(2);
        QVERIFY(onlyCrlfLineEnds(packedFirst.content));
        // The relay reads the envelope from the raw field: one line, as written.
        const QByteArray headerBlock = packedFirst.content.left(packedFirst.content.indexOf("\r\n\r\n") + 2);
        // Forward-Path lists To, then Cc, then Bcc addresses, each in angle brackets and separated
        // by bare commas, on one unfolded line.
        QVERIFY2(headerBlock.contains("\r\nForward-Path: <zoe@example.se>,<crew@example.net>,<hm@port.example.org>,"
                                      "<archive@example.net>\r\n"),
                 headerBlock.constData());
        QVERIFY2(headerBlock.contains("\r\nMIME-Version: 1.0\r\n"), headerBlock.constData());
        // Every byte must be below 0x80, so the non-ASCII subject, names and body have to be
        // encoded.
        for (const char byte : packedFirst.content)
            QVERIFY(static_cast<unsigned char>(byte) < 0x80); // the relay gets 7-bit text
        const std::optional<MimeMessage> read = fixture.message(packedFirst);
        QVERIFY(read);
        QCOMPARE(read->from()->name.value_or(QString()), QStringLiteral("Ann Lee"));
        // The sender comes from the fixture's account, not from Outgoing, which sets no sender.
        QCOMPARE(read->from()->address, QStringLiteral("annl@quillon.example.net"));
        QCOMPARE(addresses(read->to()), (QStringList{"Zoë Ågren|zoe@example.se", "|crew@example.net"}));
        QCOMPARE(addresses(read->cc()), QStringList{"Harbour Master|hm@port.example.org"});
        QCOMPARE(addresses(read->bcc()), QStringList{"Archive|archive@example.net"});
        QCOMPARE(read->header("Forward-Path").value_or(QString()).trimmed(),
                 QStringLiteral("<zoe@example.se>,<crew@example.net>,<hm@port.example.org>,<archive@example.net>"));
        QCOMPARE(read->header("MIME-Version").value_or(QString()).trimmed(), QStringLiteral("1.0"));
        QCOMPARE(read->subject().value_or(QString()), first.subject);
        // The date is the fixture's base time minus minutesAgo: 30 minutes is 1800 seconds.
        QCOMPARE(read->date(), PackingFixture::baseTime().addSecs(-30 * 60));
        QCOMPARE(read->textBody().value_or(QString()), first.body);
        QVERIFY(!read->htmlBody());
        const QList<MimeAttachment> files = read->attachments();
        QCOMPARE(files.size(), 2);
        QCOMPARE(files.at(0).originalName, QStringLiteral("chart.bin"));
        QCOMPARE(files.at(0).contentType, QStringLiteral("application/octet-stream"));
        QCOMPARE(files.at(1).originalName, QStringLiteral("notes.txt"));
        const QString saved = fixture.support() + "/readback";
        // saveAttachments is non-const while read is a const optional, hence the cast.
        QVERIFY(const_cast<MimeMessage &>(*read).saveAttachments(saved));
        // Saved files are read by fileName, which need not equal originalName.
        QCOMPARE(PackingFixture::readFile(saved + u'/' + files.at(0).fileName), chart);
        QCOMPARE(PackingFixture::readFile(saved + u'/' + files.at(1).fileName), notes);

        const std::optional<MimeMessage> readUrgent = fixture.message(records->at(0));
        QVERIFY(readUrgent);
        QCOMPARE(readUrgent->textBody().value_or(QString()), urgent.body);
        QVERIFY(!readUrgent->htmlBody()); // the HTML choice still sends the plain body only
        QVERIFY(readUrgent->cc().isEmpty() && readUrgent->bcc().isEmpty());
        // urgent leaves to at its Outgoing default, which packs as this single envelope entry.
        QCOMPARE(readUrgent->header("Forward-Path").value_or(QString()).trimmed(), QStringLiteral("<bob@example.net>"));

        // Every new message ends in the packed status with the new bundle's index; d keeps bundle
        // 3.
        for (const Message_qPort &message : {a, b, c}) {
            QCOMPARE(fixture.reload(message).status(), 8);
            QCOMPARE(fixture.reload(message).fileNum(), 4);
        }
        QCOMPARE(fixture.reload(d).status(), 8);
        QCOMPARE(fixture.reload(d).fileNum(), 3);
        // Every status change was saved to the store, leaving nothing pending in the context.
        QVERIFY(!fixture.context().hasChanges());
    }

    // The raw header block of the one message packed from outgoing.
    static QByteArray packedHeaderBlock(const Outgoing &outgoing)
    {
        // Any failure returns an empty block, so callers need only one isEmpty check.
        PackingFixture fixture;
        if (!fixture.isReady())
            return {};
        fixture.addMessage(outgoing);
        auto packer = fixture.makePacker();
        packer->convertOutboxMessages();
        if (packer->processMail() != OutboxPacker::BundleResult::Compressed)
            return {};
        const std::optional<QList<BundleRecord>> records = fixture.records(packer->outboundIndex());
        if (!records || records->isEmpty())
            return {};
        const QByteArray &content = records->first().content;
        // Same cut as above: the header lines up to and including the last line's CR LF.
        return content.left(content.indexOf("\r\n\r\n") + 2);
    }

    // One header field of a header block, its folded lines joined again.
    static QByteArray unfoldedField(const QByteArray &block, const QByteArray &name)
    {
        // The leading CR LF anchors the match at the start of a line and the colon and space close
        // the name, so To does not match inside Reply-To.
        const qsizetype start = block.indexOf("\r\n" + name + ": ");
        if (start < 0)
            return {};
        QByteArray value;
        // Skips the CR LF, the name and ": " to reach the first value byte.
        for (qsizetype i = start + 2 + name.size() + 2; i < block.size(); ++i) {
            if (block.mid(i, 2) == "\r\n") {
                // A CR LF followed by anything other than a space or tab ends the field; followed
                // by a blank, it is a fold.
                if (i + 2 >= block.size() || (block[i + 2] != ' ' && block[i + 2] != '\t'))
                    break;
                i += 2;
                // All blanks that start the continuation collapse into one space: "a,\r\n  b"
                // unfolds to "a, b".
                while (i + 1 < block.size() && (block[i + 1] == ' ' || block[i + 1] == '\t'))
                    ++i;
                value += ' ';
                continue;
            }
            value += block[i];
        }
        return value;
    }

    // A name goes beside an address only when it is a person's name: never the
    // address repeated, nor the words that received mail is stored with when
    // it names nobody.
    void recipientNamesArePackedOnlyWhenTheyAreNames_data()
    {
        QTest::addColumn<QString>("storedName"); // beside dave@x.org (To) and carol@x.org (Cc, Bcc)
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<QByteArray>("copy");

        QTest::newRow("a person's name") << "Dave Lee" << QByteArray("Dave Lee <dave@x.org>") << QByteArray("Dave Lee <carol@x.org>");
        // The stored name equals the address apart from case, so it is expected to be dropped and
        // the bare address packed.
        QTest::newRow("the address again") << "" << QByteArray("dave@x.org") << QByteArray("carol@x.org");
        // Both placeholder texts are expected to be dropped like an empty name.
        QTest::newRow("recipient placeholder") << "No name specified" << QByteArray("dave@x.org") << QByteArray("carol@x.org");
        QTest::newRow("sender placeholder") << "No from name found" << QByteArray("dave@x.org") << QByteArray("carol@x.org");
        // Quotes around a stored name are expected to be removed, leaving the same header as an
        // unquoted name.
        QTest::newRow("name stored in quotes") << "\"Dave Lee\"" << QByteArray("Dave Lee <dave@x.org>") << QByteArray("Dave Lee <carol@x.org>");
    }

    void recipientNamesArePackedOnlyWhenTheyAreNames()
    {
        QFETCH(QString, storedName);
        QFETCH(QByteArray, to);
        QFETCH(QByteArray, copy);
        // An empty stored name stands for the address itself, in other case.
        const auto stored = [&storedName](const QString &address) { return storedName.isEmpty() ? address.toUpper() : storedName; };
        Outgoing outgoing;
        outgoing.subject = QStringLiteral("names");
        outgoing.to = {{stored(QStringLiteral("dave@x.org")), QStringLiteral("dave@x.org")}};
        outgoing.cc = {{stored(QStringLiteral("carol@x.org")), QStringLiteral("carol@x.org")}};
        // Bcc gets the same entries and is expected to be written into the packed header just like
        // Cc.
        outgoing.bcc = outgoing.cc;
        const QByteArray block = packedHeaderBlock(outgoing);
        QVERIFY2(!block.isEmpty(), "nothing was packed");
        QCOMPARE(unfoldedField(block, "To"), to);
        QCOMPARE(unfoldedField(block, "Cc"), copy);
        QCOMPARE(unfoldedField(block, "Bcc"), copy);
    }

    // Two hundred recipients without names cost their addresses and the
    // separators, not each address twice.
    void recipientsWithoutNamesCostTheirAddressesOnly()
    {
        Outgoing outgoing;
        outgoing.subject = QStringLiteral("many");
        // Clears the default recipient so only the 200 generated ones are counted.
        outgoing.to.clear();
        QByteArrayList addresses;
        for (int i = 0; i < 200; ++i) {
            const QString address = QStringLiteral("user%1@example.com").arg(i);
            // Name equal to address, so each is expected to be packed as the bare address.
            outgoing.to.append({address, address});
            addresses.append(address.toLatin1());
        }
        const QByteArray block = packedHeaderBlock(outgoing);
        QVERIFY2(!block.isEmpty(), "nothing was packed");
        const QByteArray to = unfoldedField(block, "To");
        QCOMPARE(to, addresses.join(", "));
        // The bare list is 10 × 17 + 90 × 18 + 100 × 19 = 3690 bytes plus 199 separators of 2
        // bytes, 4088 in all; repeating each address would pass 4200.
        QVERIFY2(to.size() < 4200, QByteArray::number(to.size()).constData());
    }

    // Expected order: priority 2, then 1, then 0, and within a priority the older message first
    // (40 minutes before 5).
    void packsByPriorityThenAge()
    {
        PackingFixture fixture;
        QVERIFY(fixture.isReady());
        const auto add = [&](const QString &subject, int priority, int minutesAgo) {
            Outgoing outgoing;
            outgoing.subject = subject;
            outgoing.priority = priority;
            outgoing.minutesAgo = minutesAgo;
            return fixture.addMessage(outgoing);
        };
        add("normal old", 0, 50);
        add("urgent new", 2, 5);
        add("high", 1, 20);
        add("urgent old", 2, 40);
        add("normal new", 0, 1);
        // A priority outside 0 to 2; the message must stay unsent with no bundle index.
        const Message_qPort unknown = add("priority three", 3, 60);

        auto packer = fixture.makePacker();
        // No size limit is set here, so nothing is held and the call returns false.
        QVERIFY(!packer->convertOutboxMessages());
        QCOMPARE(packer->processMail(), OutboxPacker::BundleResult::Compressed);
        const auto records = fixture.records(packer->outboundIndex());
        QVERIFY(records);
        QCOMPARE(subjects(fixture, *records), (QStringList{"urgent old", "urgent new", "high", "normal old", "normal new"}));
        // A priority outside 0 to 2 is never packed, yet counts in "converting %i of %i".
        QCOMPARE(fixture.reload(unknown).status(), 0);
        QCOMPARE(fixture.reload(unknown).fileNum(), -1);
        const QStringList labels = fixture.screen->progressLabels();
        // The last label is the empty one, so this is the final counter shown: five packed, though
        // six were counted.
        QCOMPARE(labels.value(labels.size() - 2), QStringLiteral("converting 5 of 6"));
    }

    void heldBackAboveTheSizeLimit_data()
    {
        QTest::addColumn<int>("overLimit"); // bytes the file lies above limit × 1024
        QTest::addColumn<bool>("held");
        // A file exactly at the limit is packed; only a larger one is held, so the check is
        // strictly greater than.
        QTest::newRow("exactly at the limit") << 0 << false;
        QTest::newRow("one byte above") << 1 << true;
    }

    void heldBackAboveTheSizeLimit()
    {
        QFETCH(int, overLimit);
        QFETCH(bool, held);

        // The packed file grows byte for byte with a one-line body: measure once,
        // then pad the body so the file lands where the row wants it.
        Outgoing outgoing;
        outgoing.subject = QStringLiteral("Logbook");
        outgoing.body = QStringLiteral("x");
        qint64 measured = 0;
        {
            PackingFixture probe;
            probe.addMessage(outgoing);
            auto packer = probe.makePacker();
            packer->convertOutboxMessages();
            QCOMPARE(packer->processMail(), OutboxPacker::BundleResult::Compressed);
            // Size of the packed file for a one-character body, the base for the padding below.
            measured = probe.records(packer->outboundIndex())->first().content.size();
        }
        // limitKb is the next whole KB above the measurement. With measured 700: limitKb 1, body
        // 1024 − 700 + 1 + overLimit characters; growing by 324 bytes past the one-character base,
        // the file lands at 1024 + overLimit.
        const int limitKb = int(measured / 1024) + 1;
        outgoing.body = QString(int(limitKb * 1024 - measured + 1 + overLimit), u'x');

        PackingFixture fixture;
        QVERIFY(fixture.isReady());
        // The limit is read in kilobytes of 1024 bytes.
        fixture.defaults.set(QStringLiteral("outboundSizeLimit"), limitKb);
        const Message_qPort message = fixture.addMessage(outgoing);
        auto packer = fixture.makePacker();
        QCOMPARE(packer->convertOutboxMessages(), held);
        const QList<BigMailEntry> bigMail = packer->bigMailArray();
        if (!held) {
            QVERIFY(bigMail.isEmpty());
            QCOMPARE(fixture.reload(message).status(), 8);
            QCOMPARE(packer->processMail(), OutboxPacker::BundleResult::Compressed);
            // The packed file sits exactly on the limit, confirming the padding arithmetic.
            QCOMPARE(fixture.records(packer->outboundIndex())->first().content.size(), limitKb * 1024);
            return;
        }
        QCOMPARE(bigMail.size(), 1);
        QCOMPARE(bigMail.first().Subject, outgoing.subject);
        // The held size is the file's byte count, one above limitKb × 1024.
        QCOMPARE(bigMail.first().Size, qint64(limitKb) * 1024 + 1);
        // A held message is written under a .qeml name; being the only message, it gets the first
        // number, -1.
        QCOMPARE(bigMail.first().Path, fixture.outbound() + "/temp-1.qeml");
        QCOMPARE(bigMail.first().ID, message.uri());
        QCOMPARE(QFileInfo(bigMail.first().Path).size(), bigMail.first().Size);
        // Held messages take status 7, the held-back state named in
        // cancellingWhilePackingUndoesThePacking.
        QCOMPARE(fixture.reload(message).status(), 7);
        // Only the held file is left in the outbound folder; no .eml was written for it.
        QCOMPARE(fixture.outboundFiles(), QStringList{"temp-1.qeml"});
    }

    void aLimitOfZeroHoldsEverything()
    {
        PackingFixture fixture;
        // A limit of 0 holds every message, however small.
        fixture.defaults.set(QStringLiteral("outboundSizeLimit"), 0);
        Outgoing outgoing;
        outgoing.subject = "one";
        fixture.addMessage(outgoing);
        outgoing.subject = "two";
        fixture.addMessage(outgoing);
        auto packer = fixture.makePacker();
        QVERIFY(packer->convertOutboxMessages());
        QCOMPARE(packer->bigMailArray().size(), 2);
        // Held files are numbered in packing order like packed ones.
        QCOMPARE(fixture.outboundFiles(), (QStringList{"temp-1.qeml", "temp0.qeml"}));
    }

    void sendingHeldMailPutsItIntoTheBundle()
    {
        PackingFixture fixture;
        QVERIFY(fixture.isReady());
        // A 4 KB limit: the 20000-byte attachment exceeds it, small does not.
        fixture.defaults.set(QStringLiteral("outboundSizeLimit"), 4);
        Outgoing small;
        small.subject = "small";
        small.minutesAgo = 10;
        const Message_qPort smallMessage = fixture.addMessage(small);
        Outgoing big;
        big.subject = "big";
        big.files = {{"photo.jpg", everyByte(20000), "image/jpeg"}};
        const Message_qPort bigMessage = fixture.addMessage(big);
        QVERIFY(fixture.queueControlMessage("sync", "sync", "sync"));

        auto packer = fixture.makePacker();
        QVERIFY(packer->convertOutboxMessages());
        QCOMPARE(packer->bigMailArray().size(), 1);
        // small is older, so it is packed first as temp-1.eml and big gets temp0.
        QCOMPARE(QFileInfo(packer->bigMailArray().first().Path).fileName(), QStringLiteral("temp0.qeml"));
        packer->concatenateBigMailFiles(); // the user chose Send
        // Sending marks the held message packed with the current bundle index before processMail
        // runs.
        QCOMPARE(fixture.reload(bigMessage).status(), 8);
        QCOMPARE(fixture.reload(bigMessage).fileNum(), packer->outboundIndex());

        QCOMPARE(packer->processMail(), OutboxPacker::BundleResult::Compressed);
        QVERIFY(fixture.screen->statusLines().contains("converting bigmail messages to outbound format"));
        // After compression only the bundle remains: message files, held file and the queued
        // control file are gone from the folder.
        QCOMPARE(fixture.outboundFiles(), QStringList{OutboundFolder::bundleFileName(packer->outboundIndex())});
        const auto records = fixture.records(packer->outboundIndex());
        QVERIFY(records);
        // The held record keeps its .qeml name and its place in packing order, before the control
        // message.
        QCOMPARE(names(*records), (QStringList{"temp-1.eml", "temp0.qeml", "sync.eml"}));
        const std::optional<MimeMessage> read = fixture.message(records->at(1));
        QVERIFY(read);
        QCOMPARE(read->subject().value_or(QString()), QStringLiteral("big"));
        QCOMPARE(read->attachments().size(), 1);
        QCOMPARE(read->attachments().first().part.size(), 20000);
        QCOMPARE(fixture.reload(smallMessage).status(), 8);
        // The held list is emptied once its files are in the bundle.
        QVERIFY(packer->bigMailArray().isEmpty());
    }

    void skippingHeldMailKeepsItUnsent()
    {
        PackingFixture fixture;
        QVERIFY(fixture.isReady());
        fixture.defaults.set(QStringLiteral("outboundSizeLimit"), 4);
        Outgoing big;
        big.files = {{"photo.jpg", everyByte(20000), "image/jpeg"}};
        big.subject = "first big";
        big.minutesAgo = 10;
        const Message_qPort first = fixture.addMessage(big);
        big.subject = "second big";
        big.minutesAgo = 5;
        const Message_qPort second = fixture.addMessage(big);

        auto packer = fixture.makePacker();
        QVERIFY(packer->convertOutboxMessages());
        QCOMPARE(packer->bigMailArray().size(), 2);
        const QString skippedPath = packer->bigMailArray().first().Path;
        // Index 2 is past the two held entries, so nothing is skipped.
        QVERIFY(!packer->skipBigMail(2));
        // Index 0 is the older first big: its file is deleted and its message returns to status 0
        // and fileNum -1.
        QVERIFY(packer->skipBigMail(0));
        QVERIFY(!QFile::exists(skippedPath));
        QCOMPARE(fixture.reload(first).status(), 0);
        QCOMPARE(fixture.reload(first).fileNum(), -1);
        QCOMPARE(packer->bigMailArray().size(), 1);
        QCOMPARE(packer->bigMailArray().first().Subject, QStringLiteral("second big"));

        packer->concatenateBigMailFiles();
        QCOMPARE(packer->processMail(), OutboxPacker::BundleResult::Compressed);
        const auto records = fixture.records(packer->outboundIndex());
        QVERIFY(records);
        QCOMPARE(subjects(fixture, *records), QStringList{"second big"});
        QCOMPARE(fixture.reload(second).status(), 8);
        // The skipped message stays unsent after the bundle is made.
        QCOMPARE(fixture.reload(first).status(), 0);
    }

    // The user sends none of the held mail and the session ends without a
    // connection: every queued control message is still queued, unchanged.
    void cancellingTheBigMailDecisionKeepsControlMessages()
    {
        PackingFixture fixture;
        QVERIFY(fixture.isReady());
        fixture.defaults.set(QStringLiteral("outboundSizeLimit"), 4);
        Outgoing small;
        small.subject = "small";
        // Packed messages are expected to get back this exact status on cancel, not 0.
        small.status = 5;
        const Message_qPort smallMessage = fixture.addMessage(small);
        Outgoing big;
        big.subject = "big";
        big.files = {{"photo.jpg", everyByte(20000), "image/jpeg"}};
        const Message_qPort bigMessage = fixture.addMessage(big);
        QVERIFY(fixture.queueControlMessage("size 20", "size 20", "inboundControlMessage"));
        QVERIFY(fixture.queueControlMessage("K-77", "retrieve", "K-77"));
        const QStringList before = fixture.outboundFiles();
        const QByteArray retrieve = PackingFixture::readFile(fixture.outbound() + "/K-77.eml");

        auto packer = fixture.makePacker();
        QVERIFY(packer->convertOutboxMessages());
        // Dropping held mail resets its message at once, before any cleanup.
        packer->removeBigFiles();
        QCOMPARE(fixture.reload(bigMessage).status(), 0);
        // The cancel flag is set before cleanup, which runs as for a session ending without a
        // connection.
        fixture.screen->cancelled = true;
        packer->cleanupOutboundFiles();

        QCOMPARE(fixture.outboundFiles(), before);
        QCOMPARE(PackingFixture::readFile(fixture.outbound() + "/K-77.eml"), retrieve);
        // cleanup restores each message's status from before packing and clears its bundle index.
        QCOMPARE(fixture.reload(smallMessage).status(), 5);
        QCOMPARE(fixture.reload(smallMessage).fileNum(), -1);
        QCOMPARE(fixture.reload(bigMessage).status(), 0);
        QCOMPARE(fixture.reload(bigMessage).fileNum(), -1);
        // After cleanup the result is Cancelled and nothing is written to the folder.
        QCOMPARE(packer->processMail(), OutboxPacker::BundleResult::Cancelled);
        QCOMPARE(fixture.outboundFiles(), before);
    }

    void cancellingWhilePackingUndoesThePacking()
    {
        PackingFixture fixture;
        QVERIFY(fixture.isReady());
        QList<Message_qPort> messages;
        for (int i = 0; i < 3; ++i) {
            Outgoing outgoing;
            outgoing.subject = QStringLiteral("message %1").arg(i);
            outgoing.minutesAgo = 10 - i;
            outgoing.status = i == 1 ? 7 : 0; // one held back by an earlier session
            outgoing.fileNum = i == 1 ? 2 : -1;
            messages.append(fixture.addMessage(outgoing));
        }
        QVERIFY(fixture.queueControlMessage("SMS", "sms off\r\n", "SMSControlMessage"));
        const QStringList before = fixture.outboundFiles();
        // The screen cancels when this label appears, that is while the last of the three messages
        // is packed.
        fixture.screen->cancelAtLabel = QStringLiteral("converting 3 of 3");

        auto packer = fixture.makePacker();
        // Returns false: the earlier held message was packed again rather than held, as no limit
        // is set.
        QVERIFY(!packer->convertOutboxMessages());
        QCOMPARE(fixture.outboundFiles(), before);
        QCOMPARE(fixture.reload(messages[0]).status(), 0);
        QCOMPARE(fixture.reload(messages[0]).fileNum(), -1);
        // A message held by an earlier session gets back its status 7 and fileNum 2.
        QCOMPARE(fixture.reload(messages[1]).status(), 7);
        QCOMPARE(fixture.reload(messages[1]).fileNum(), 2);
        QCOMPARE(fixture.reload(messages[2]).status(), 0);
        QCOMPARE(packer->processMail(), OutboxPacker::BundleResult::Cancelled);
        QCOMPARE(fixture.outboundFiles(), before);
        // The undoing reaches the store too: no changes are left pending.
        QVERIFY(!fixture.context().hasChanges());
    }

    void compressionFailureUndoesThePacking()
    {
        PackingFixture fixture;
        QVERIFY(fixture.isReady());
        Outgoing outgoing;
        outgoing.subject = "stays";
        const Message_qPort message = fixture.addMessage(outgoing);
        QVERIFY(fixture.queueControlMessage("SMS", "sms off\r\n", "SMSControlMessage"));
        const QStringList before = fixture.outboundFiles();

        auto packer = fixture.makePacker();
        QVERIFY(!packer->convertOutboxMessages());
        // Something under the bundle's name that the compressed file cannot replace.
        QVERIFY(QDir().mkpath(fixture.bundlePath(packer->outboundIndex()) + "/blocked"));
        QCOMPARE(packer->processMail(), OutboxPacker::BundleResult::Failed);
        QVERIFY(fixture.screen->statusLines().contains("can't compress the outbound file! Aborting"));
        // The failure puts the outbound folder back as it was, including the control file.
        QCOMPARE(fixture.outboundFiles(), before);
        QCOMPARE(fixture.reload(message).status(), 0);
        QCOMPARE(fixture.reload(message).fileNum(), -1);
    }

    void missingAttachmentKeepsTheMessageInTheOutbox_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("fileLiesThere"); // at the path the name leads to
        QTest::newRow("file gone from its folder") << "report.pdf" << false;
        // The name climbs out of the attachment folder to a file that really exists; it must be
        // treated as missing, not read.
        QTest::newRow("name leading out of its folder") << "../secret.txt" << true;
    }

    void missingAttachmentKeepsTheMessageInTheOutbox()
    {
        QFETCH(QString, name);
        QFETCH(bool, fileLiesThere);
        PackingFixture fixture;
        QVERIFY(fixture.isReady());
        if (fileLiesThere)
            QVERIFY(PackingFixture::writeFile(fixture.support() + "/secret.txt", "not for sending"));
        Outgoing broken;
        broken.subject = "with attachment";
        broken.files = {{name, "bytes", "application/pdf", false}};
        const Message_qPort brokenMessage = fixture.addMessage(broken);
        Outgoing fine;
        fine.subject = "fine";
        const Message_qPort fineMessage = fixture.addMessage(fine);

        auto packer = fixture.makePacker();
        QVERIFY(!packer->convertOutboxMessages());
        // Exactly one warning is raised for the broken message.
        QCOMPARE(fixture.screen->warnings.load(), 1);
        QCOMPARE(fixture.reload(brokenMessage).status(), 0);
        QCOMPARE(fixture.reload(brokenMessage).fileNum(), -1);
        // The attachment entry is kept, so the message can be fixed and sent later.
        QCOMPARE(fixture.reload(brokenMessage).theAttachmentFolder().attachments().size(), 1);
        // A bad message does not stop the others from being packed.
        QCOMPARE(fixture.reload(fineMessage).status(), 8);
        QCOMPARE(packer->processMail(), OutboxPacker::BundleResult::Compressed);
        const auto records = fixture.records(packer->outboundIndex());
        QVERIFY(records);
        QCOMPARE(subjects(fixture, *records), QStringList{"fine"});
    }

    void unsendableAddressKeepsTheMessageInTheOutbox_data()
    {
        QTest::addColumn<QString>("address");
        // Would close the angle bracket and add a second Forward-Path entry.
        QTest::newRow("second envelope entry") << "bob@example.net>,<eve@example.org";
        QTest::newRow("line break") << "bob@example.net\r\nBcc: eve@example.org";
        // An empty address is refused too.
        QTest::newRow("empty") << "";
    }

    void unsendableAddressKeepsTheMessageInTheOutbox()
    {
        QFETCH(QString, address);
        PackingFixture fixture;
        QVERIFY(fixture.isReady());
        Outgoing outgoing;
        outgoing.subject = "odd recipient";
        outgoing.cc = {{"Someone", address}};
        const Message_qPort message = fixture.addMessage(outgoing);

        auto packer = fixture.makePacker();
        QVERIFY(!packer->convertOutboxMessages());
        QCOMPARE(fixture.reload(message).status(), 0);
        QCOMPARE(fixture.reload(message).fileNum(), -1);
        bool reported = false;
        // The message is expected among the status lines, with text after the prefix.
        for (const QString &line : fixture.screen->statusLines())
            reported = reported || line.startsWith("save eml failed, error is ");
        QVERIFY(reported);
        // The only message failed and no control message is queued, so no bundle is made.
        QCOMPARE(packer->processMail(), OutboxPacker::BundleResult::NothingToSend);
        QVERIFY(fixture.outboundFiles().isEmpty());
    }

    void nothingToSendMakesNoBundle()
    {
        PackingFixture fixture;
        QVERIFY(fixture.isReady());
        fixture.defaults.set(QStringLiteral("nextOutboundFileIndex"), 9);
        auto packer = fixture.makePacker();
        QVERIFY(!packer->convertOutboxMessages());
        QCOMPARE(packer->processMail(), OutboxPacker::BundleResult::NothingToSend);
        QVERIFY(fixture.outboundFiles().isEmpty());
        // No bundle means no index: -1, and the stored next index is left untouched.
        QCOMPARE(packer->outboundIndex(), -1);
        QCOMPARE(fixture.defaults.integer("nextOutboundFileIndex"), 9);
    }

    void packedMessagesAloneStillSendControlMessages()
    {
        PackingFixture fixture;
        QVERIFY(fixture.isReady());
        Outgoing outgoing;
        // Already packed into waiting bundle 1, so only the control message goes into the new
        // bundle.
        outgoing.status = 8;
        outgoing.fileNum = 1;
        const Message_qPort waiting = fixture.addMessage(outgoing);
        QVERIFY(PackingFixture::writeFile(fixture.bundlePath(1), "waiting"));
        QVERIFY(fixture.queueControlMessage("purge", "purge", "purge"));
        auto packer = fixture.makePacker();
        QVERIFY(!packer->convertOutboxMessages());
        QCOMPARE(packer->processMail(), OutboxPacker::BundleResult::Compressed);
        const auto records = fixture.records(packer->outboundIndex());
        QVERIFY(records);
        QCOMPARE(names(*records), QStringList{"purge.eml"});
        QCOMPARE(fixture.reload(waiting).fileNum(), 1);
        // Called again (the list emptied while the worker waited): no second bundle.
        QCOMPARE(packer->processMail(), OutboxPacker::BundleResult::Compressed);
        // Two files: the waiting bundle 1 and the one made by the first call.
        QCOMPARE(fixture.outboundFiles().size(), 2); // the waiting bundle and this one
    }

    void onlySafeNamesBecomeRecords()
    {
        PackingFixture fixture;
        QVERIFY(fixture.isReady());
        QVERIFY(fixture.queueControlMessage("sync", "sync", "sync"));
        const QByteArray sync = PackingFixture::readFile(fixture.outbound() + "/sync.eml");
        // Names with a space, nothing before .eml, or a leading dash, each holding a copy of the
        // sync message.
        for (const QString &name : {QStringLiteral("two words.eml"), QStringLiteral(".eml"), QStringLiteral("-x.eml")})
            QVERIFY(PackingFixture::writeFile(fixture.outbound() + u'/' + name, sync));
        auto packer = fixture.makePacker();
        packer->convertOutboxMessages();
        QCOMPARE(packer->processMail(), OutboxPacker::BundleResult::Compressed);
        const auto records = fixture.records(packer->outboundIndex());
        QVERIFY(records);
        QCOMPARE(names(*records), QStringList{"sync.eml"});
        // Files with refused names are left in the folder, not deleted.
        QVERIFY(QFile::exists(fixture.outbound() + "/two words.eml"));
    }

    // Held files of a session that ran in the background are not left to pile
    // up: their messages are packed again, into fresh files.
    void heldFilesOfAnEarlierSessionAreReplaced()
    {
        PackingFixture fixture;
        QVERIFY(fixture.isReady());
        fixture.defaults.set(QStringLiteral("outboundSizeLimit"), 4);
        // Left-over held files that no held message in the store points to.
        QVERIFY(PackingFixture::writeFile(fixture.outbound() + "/temp-1.qeml", "left over"));
        QVERIFY(PackingFixture::writeFile(fixture.outbound() + "/temp5.qeml", "left over"));
        Outgoing big;
        big.subject = "still big";
        big.status = 7;
        big.fileNum = 2;
        big.files = {{"photo.jpg", everyByte(20000), "image/jpeg"}};
        fixture.addMessage(big);

        auto packer = fixture.makePacker();
        QVERIFY(packer->convertOutboxMessages());
        // temp5 is deleted and temp-1 is rewritten for the message still held; the load below
        // shows its content is fresh.
        QCOMPARE(fixture.outboundFiles(), QStringList{"temp-1.qeml"});
        MimeMessage held;
        QVERIFY(held.load(packer->bigMailArray().first().Path));
        QCOMPARE(held.subject().value_or(QString()), QStringLiteral("still big"));
    }

    void bundleNumbersNeverReplaceAWaitingBundle()
    {
        PackingFixture fixture;
        QVERIFY(fixture.isReady());
        QVERIFY(PackingFixture::writeFile(fixture.bundlePath(3), "waiting"));
        fixture.defaults.set(QStringLiteral("nextOutboundFileIndex"), 3);
        Outgoing outgoing;
        outgoing.subject = "new";
        fixture.addMessage(outgoing);
        auto packer = fixture.makePacker();
        packer->convertOutboxMessages();
        // Index 3 is skipped because its bundle file still waits.
        QCOMPARE(packer->outboundIndex(), 4);
        QCOMPARE(packer->processMail(), OutboxPacker::BundleResult::Compressed);
        QCOMPARE(PackingFixture::readFile(fixture.bundlePath(3)), QByteArray("waiting"));
        // The default moves past the index actually used, from 4 to 5.
        QCOMPARE(fixture.defaults.integer("nextOutboundFileIndex"), 5);
    }
};

QTEST_MAIN(PackingTest)
#include "tst_packing.moc"
