/*
 * Checks how emailAddress parses typed text into a display name and an address. The constructor
 * keeps a text only when it holds exactly one address. parseList splits a list into the addresses
 * it could parse plus the entries it could not. Each test slot takes its rows from the matching
 * _data table. An empty expected address in a row means the text must be rejected.
 */
#include "formats/MimeLibrary.h"
#include "mail/emailAddress.h"

#include <QTest>

class EmailAddressTest : public QObject
{
    Q_OBJECT

    MimeLibrary m_mime;

private Q_SLOTS:
    // The one address a text holds, or none: what the social screens hand the
    // compose screen as its recipient.
    void singleAddress_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        // With no display name, name() falls back to the address, as the "bare" and "brackets
        // only" rows show.
        QTest::newRow("bare") << "ann@example.net" << "ann@example.net" << "ann@example.net";
        QTest::newRow("blanks around") << "  ann@example.net \n" << "ann@example.net" << "ann@example.net";
        QTest::newRow("angle brackets") << "Ann Lee <ann.lee+x@mail.example.net>" << "Ann Lee"
                                        << "ann.lee+x@mail.example.net";
        QTest::newRow("quoted display name") << "\"Ann Lee\" <ann@example.net>" << "Ann Lee" << "ann@example.net";
        QTest::newRow("brackets only") << "<ann@example.net>" << "ann@example.net" << "ann@example.net";
        QTest::newRow("blanks after the brackets") << "Ann <ann@example.net>  " << "Ann" << "ann@example.net";
        // A rejected text gives an empty name as well as an empty address.
        QTest::newRow("empty") << "" << "" << "";
        QTest::newRow("nothing") << "no address here" << "" << "";
        // A domain without a dot is rejected, so a single-label host does not count as an address.
        QTest::newRow("no domain dot") << "ann@localhost" << "" << "";
        QTest::newRow("two addresses") << "ann@example.net bob@example.net" << "" << "";
        QTest::newRow("two in a list") << "ann@example.net, bob@example.net" << "" << "";
        QTest::newRow("trailing text") << "ann@example.net hello" << "" << "";
        // Text after a CR LF is not skipped: the whole text is rejected.
        QTest::newRow("header injection") << "ann@example.net\r\nBcc: eve@example.net" << "" << "";
        QTest::newRow("empty brackets") << "ann@example.net <>" << "" << "";
        QTest::newRow("address after the brackets") << "Ann <ann@example.net> bob@example.net" << "" << "";
    }

    void singleAddress()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(QString, address);
        const emailAddress parsed(text);
        QCOMPARE(parsed.name(), name);
        QCOMPARE(parsed.address(), address);
        // isEmpty() must follow the address alone, whatever name() returns.
        QCOMPARE(parsed.isEmpty(), address.isEmpty());
    }

    // A display name that holds an address is not kept: the recipient is
    // named by the address the mail goes to.
    void nameHoldingAnAddressIsNotKept_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("address");
        // Quotes do not save a name that holds an address. hasName() is false, and name() falls
        // back to the address.
        QTest::newRow("another address") << "\"ann@old.org\" <ann@new.org>" << "ann@new.org";
        QTest::newRow("the same address") << "\"ann@x.net\" <ann@x.net>" << "ann@x.net";
        // The CR LF and the second address inside the quotes also drop the name, while the
        // bracketed address is kept.
        QTest::newRow("a header line pasted into it") << "\"Ann\r\nBcc: eve@evil.example.net\" <ann@x.net>"
                                                      << "ann@x.net";
    }

    void nameHoldingAnAddressIsNotKept()
    {
        QFETCH(QString, text);
        QFETCH(QString, address);
        const emailAddress parsed(text);
        QCOMPARE(parsed.address(), address);
        QVERIFY(!parsed.hasName());
        // With no name kept, name() returns the address, the same fallback the unnamed
        // singleAddress rows show.
        QCOMPARE(parsed.name(), address);
    }

    // A typed list splits at commas, semicolons and line breaks outside quotes
    // and brackets; each entry is an address or is handed back as it was typed.
    void lists_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QStringList>("rest");
        // Each expected entry is "name|address", the form lists() builds. The rest column holds
        // the entries that were not parsed, exactly as typed.
        QTest::newRow("named then bare") << "Marta Ilha <marta@example.net>, crew@example.net"
                                         << QStringList{"Marta Ilha|marta@example.net", "crew@example.net|crew@example.net"}
                                         << QStringList{};
        QTest::newRow("quoted comma") << "\"Ilha, Marta\" <marta@example.net>"
                                      << QStringList{"Ilha, Marta|marta@example.net"} << QStringList{};
        // A comma inside angle brackets does not split, so the one entry holds two addresses and
        // goes wholly to rest.
        QTest::newRow("comma inside brackets") << "Marta <marta@example.net, crew@example.net>"
                                               << QStringList{} << QStringList{"Marta <marta@example.net, crew@example.net>"};
        // An unquoted comma does split. The first part has no address and goes to rest, while the
        // second part parses with its own name.
        QTest::newRow("unquoted comma in a name") << "Ilha, Marta <marta@example.net>"
                                                  << QStringList{"Marta|marta@example.net"} << QStringList{"Ilha"};
        // Blank entries between separators are dropped, not returned as rest.
        QTest::newRow("empty entries") << " , ann@example.net,, " << QStringList{"ann@example.net|ann@example.net"}
                                       << QStringList{};
        QTest::newRow("semicolons and line breaks")
            << "ann@example.net; bob@example.net\ncy@example.net"
            << QStringList{"ann@example.net|ann@example.net", "bob@example.net|bob@example.net",
                           "cy@example.net|cy@example.net"}
            << QStringList{};
        // A parenthesised comment after the address becomes its name.
        QTest::newRow("comment as name") << "ann@example.net (Ann Lee)" << QStringList{"Ann Lee|ann@example.net"}
                                         << QStringList{};
        // A group's label and its closing semicolon are not entries; the group's members parse as
        // plain addresses.
        QTest::newRow("group") << "crew: a@example.net, b@example.net;"
                               << QStringList{"a@example.net|a@example.net", "b@example.net|b@example.net"}
                               << QStringList{};
        // A local part that starts with a dot and a domain label that starts with a hyphen are
        // each rejected, and kept in order in rest.
        QTest::newRow("malformed among good")
            << "ann@example.net, .ann@example.net, ann@-x.example.net"
            << QStringList{"ann@example.net|ann@example.net"} << QStringList{".ann@example.net", "ann@-x.example.net"};
        QTest::newRow("nothing") << "" << QStringList{} << QStringList{};
    }

    void lists()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, addresses);
        QFETCH(QStringList, rest);
        const emailAddress::List list = emailAddress::parseList(text);
        QStringList parsed;
        for (const emailAddress &address : list.addresses)
            parsed << address.name() + u'|' + address.address();
        QCOMPARE(parsed, addresses);
        QCOMPARE(list.rest, rest);
    }
};

QTEST_GUILESS_MAIN(EmailAddressTest)
#include "tst_emailaddress.moc"
