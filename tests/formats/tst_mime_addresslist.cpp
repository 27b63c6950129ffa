/*
 * Tests that MimeAddressList::parse splits recipient text at commas, semicolons and line ends into
 * entries, where each entry either gives mailboxes or, if anything in it is malformed or
 * ambiguous, is handed back as its whole text. The tests also check that asciiForm converts only
 * an address's domain to ASCII. The entries test reduces every parsed entry to strings through
 * described, so a single QStringList comparison checks the mailboxes and the refused entries
 * together, in order. Both tests are data-driven, with one row per kind of input.
 */
#include "formats/MimeAddressList.h"
#include "formats/MimeLibrary.h"

#include <QTest>

// Recipient text as people type, paste or link it, read entry by entry: each
// entry either gives mailboxes that can be sent, or is handed back whole.
class MimeAddressListTest : public QObject
{
    Q_OBJECT

    MimeLibrary m_mime;

    // "name|address" per mailbox, "!text" for an entry that is not an address.
    static QStringList described(const QList<MimeAddressList::Entry> &entries)
    {
        QStringList list;
        for (const MimeAddressList::Entry &entry : entries) {
            // A refused entry is written as '!' plus its full text. Its mailboxes are still listed
            // after it, so a row would show any mailboxes such an entry carried.
            if (!entry.isAddress())
                list << u'!' + entry.text;
            for (const MimeAddress &mailbox : entry.mailboxes)
                list << mailbox.name.value_or(QString()) + u'|' + mailbox.address;
        }
        return list;
    }

private Q_SLOTS:
    void entries_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("entries");

        QTest::newRow("bare") << "ann@x.net" << QStringList{"|ann@x.net"};
        QTest::newRow("display name") << "Ann Lee <ann@x.net>" << QStringList{"Ann Lee|ann@x.net"};
        QTest::newRow("address alone in brackets") << "<ann@x.net>" << QStringList{"|ann@x.net"};
        // Quoting turns an address-like display name into plain text. The unquoted variant in the
        // next row is refused whole instead.
        QTest::newRow("quoted name that is an address")
            << "\"ann@old.org\" <ann@new.org>" << QStringList{"ann@old.org|ann@new.org"};
        QTest::newRow("unquoted name that is an address")
            << "bob@y.com <ann@x.net>" << QStringList{"!bob@y.com <ann@x.net>"};
        QTest::newRow("quoted comma") << "\"Lee, Ann\" <ann@x.net>, bob@y.com"
                                      << QStringList{"Lee, Ann|ann@x.net", "|bob@y.com"};
        QTest::newRow("semicolons") << "ann@x.net; bob@y.com;cy@z.org" << QStringList{"|ann@x.net", "|bob@y.com", "|cy@z.org"};
        QTest::newRow("one a line") << "ann@x.net\nbob@y.com\r\nCy <cy@z.org>\r\n"
                                    << QStringList{"|ann@x.net", "|bob@y.com", "Cy|cy@z.org"};
        QTest::newRow("apostrophe") << "o'brien@x.ie" << QStringList{"|o'brien@x.ie"};
        // The domain comes back in its punycode form, the same result as the already-ASCII input
        // in the next row.
        QTest::newRow("international domain") << QString::fromUtf8("ann@bücher.de") << QStringList{"|ann@xn--bcher-kva.de"};
        QTest::newRow("international domain in ASCII") << "ann@xn--bcher-kva.de" << QStringList{"|ann@xn--bcher-kva.de"};
        QTest::newRow("comment as name") << "ann@x.net (Ann Lee)" << QStringList{"Ann Lee|ann@x.net"};
        // Inside quotes, the line break belongs to the name and becomes a space. The Bcc text
        // therefore stays inside the name and adds no recipient.
        QTest::newRow("line break in a quoted name")
            << "\"Ann\nBcc: eve@evil.example.net\" <ann@x.net>" << QStringList{"Ann Bcc: eve@evil.example.net|ann@x.net"};
        // Without quotes, the line break ends the entry. The text splits into two refused entries
        // rather than yielding a name that looks like a header.
        QTest::newRow("line break in an unquoted name")
            << "Ann\nBcc: eve@evil.example.net <ann@x.net>"
            << QStringList{"!Ann", "!Bcc: eve@evil.example.net <ann@x.net>"};
        // The members of a group are read as mailboxes and the group name is dropped. The
        // semicolon that closes the group also ends that entry.
        QTest::newRow("group") << "crew: a@x.net, b@y.net; cy@z.org" << QStringList{"|a@x.net", "|b@y.net", "|cy@z.org"};
        // A group with no members yields no mailbox, so its entry is handed back as text.
        QTest::newRow("empty group") << "undisclosed-recipients:;" << QStringList{"!undisclosed-recipients:;"};
        QTest::newRow("comma inside brackets")
            << "Marta <marta@x.net, crew@x.net>" << QStringList{"!Marta <marta@x.net, crew@x.net>"};
        QTest::newRow("bracket left open") << "Ann <ann@x.net" << QStringList{"!Ann <ann@x.net"};
        QTest::newRow("bracket left open ends with its line")
            << "Ann <ann@x.net\nbob@y.com" << QStringList{"!Ann <ann@x.net", "|bob@y.com"};
        QTest::newRow("two without a separator") << "a@x.net b@y.net" << QStringList{"!a@x.net b@y.net"};
        // These rows and the next one are inputs that the library would change rather than read as
        // typed, by dropping or joining an address. They are refused whole.
        QTest::newRow("what the library would drop")
            << "a@x.net ann.@x.net b@y.net" << QStringList{"!a@x.net ann.@x.net b@y.net"};
        QTest::newRow("what the library would join") << "a@x.net .ann@x.net" << QStringList{"!a@x.net .ann@x.net"};
        QTest::newRow("words beside an address")
            << "crew1@boat.example.net, marta at marina" << QStringList{"|crew1@boat.example.net", "!marta at marina"};
        // Blank entries between separators give nothing at all, not even refused entries.
        QTest::newRow("empty entries") << " , ann@x.net,, ;\n" << QStringList{"|ann@x.net"};
        QTest::newRow("nothing") << "" << QStringList{};
        // Each malformed address comes back as a single refused entry with its text unchanged.
        // addRow puts the input into the row name, so a failure shows which address caused it.
        for (const char *malformed : {".ann@x.net", "ann.@x.net", "ann@x..net", "ann@-x.net", "ann@x-.net",
                                      "ann@x_y.net", "ann@localhost", "ann@[192.0.2.1]", "ann@192.0.2.1",
                                      "\"ann lee\"@x.net", "ann@", "@x.net", "ann", "Ann Lee"})
            QTest::addRow("malformed %s", malformed) << QString::fromLatin1(malformed)
                                                     << QStringList{u'!' + QString::fromLatin1(malformed)};
        // parse refuses a non-ASCII local part, while asciiForm in the test below returns it as it
        // was.
        QTest::newRow("international local part")
            << QString::fromUtf8("jörg@x.de") << QStringList{QString::fromUtf8("!jörg@x.de")};
    }

    void entries()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, entries);
        QCOMPARE(described(MimeAddressList::parse(text)), entries);
    }

    void asciiForm_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("ascii");
        QTest::newRow("plain") << "ann@x.net" << "ann@x.net";
        QTest::newRow("international domain") << QString::fromUtf8("ann@bücher.de") << "ann@xn--bcher-kva.de";
        QTest::newRow("already ASCII") << "ann@xn--bcher-kva.de" << "ann@xn--bcher-kva.de";
        QTest::newRow("international local part kept") << QString::fromUtf8("jörg@x.de") << QString::fromUtf8("jörg@x.de");
        // Only the domain is converted: what the packing must refuse stays as it was.
        QTest::newRow("second envelope entry kept") << "bob@x.net>,<eve@y.org" << "bob@x.net>,<eve@y.org";
        // The line break sits after the @, so the domain as a whole is not converted: "bücher"
        // stays unencoded and the string comes back byte for byte.
        QTest::newRow("line break kept") << QString::fromUtf8("bob@bücher.de\r\nBcc: eve@y.org")
                                         << QString::fromUtf8("bob@bücher.de\r\nBcc: eve@y.org");
    }

    void asciiForm()
    {
        QFETCH(QString, address);
        QFETCH(QString, ascii);
        QCOMPARE(MimeAddressList::asciiForm(address), ascii);
    }
};

QTEST_GUILESS_MAIN(MimeAddressListTest)
#include "tst_mime_addresslist.moc"
