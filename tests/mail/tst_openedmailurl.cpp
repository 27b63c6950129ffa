/*
 * Data-driven checks of OpenedMailUrl. parse_data supplies rows of a resource specifier with the
 * expected verdict, recipients, subject and body, and parse runs OpenedMailUrl::parse on each row.
 * It compares whether the optional result is present with the accepted flag and, only when it is,
 * compares the fields. A separate slot expects resourceSpecifier to return the text after the
 * scheme's colon, keeping any later colons, and an empty string when there is no scheme.
 */
#include "formats/MimeLibrary.h"
#include "mail/OpenedMailUrl.h"

#include <QTest>

class OpenedMailUrlTest : public QObject
{
    Q_OBJECT

    MimeLibrary m_mime;

private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QString>("specifier");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QStringList>("recipients");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("body");

        // A bare address is expected to come back with the address itself as its name, so both
        // halves of the expected entry repeat it.
        const QStringList ann{"ann@example.net|ann@example.net"};
        QTest::newRow("escaped blank and body")
            << "ann@example.net?subject=Hello%20there&body=Hi" << true << ann << "Hello there" << "Hi";
        QTest::newRow("no body") << "ann@example.net?subject=Hello" << true << ann << "Hello" << "";
        // Unlike the subject key (see the capitalised SUBJECT row below), the body key is expected
        // to match without regard to case.
        QTest::newRow("body marker in capitals")
            << "ann@example.net?subject=S&BODY=text" << true << ann << "S" << "text";
        QTest::newRow("utf-8 subject") << "ann@example.net?subject=%C3%A9t%C3%A9&body=x" << true << ann
                                       << QString::fromUtf8("été") << "x";
        // An encoded CR LF is kept inside the body, while the same bytes in the subject or address
        // reject the whole specifier.
        QTest::newRow("body keeps line breaks")
            << "ann@example.net?subject=S&body=a%0D%0Ab" << true << ann << "S" << "a\r\nb";
        // Together with the accepted no body row, these rejections show that an address alone is
        // not enough: the subject key is needed, the body is not.
        QTest::newRow("only an address") << "ann@example.net" << false << QStringList{} << "" << "";
        QTest::newRow("subject marker in capitals")
            << "ann@example.net?SUBJECT=S&body=b" << false << QStringList{} << "" << "";
        QTest::newRow("no address") << "?subject=S&body=b" << false << QStringList{} << "" << "";
        QTest::newRow("invalid utf-8")
            << "ann@example.net?subject=%FF%FE&body=b" << false << QStringList{} << "" << "";
        // The decoded CR LF would start a new header line with its own Bcc, so the specifier must
        // be rejected instead of yielding a subject.
        QTest::newRow("header injection in subject")
            << "ann@example.net?subject=Hi%0D%0ABcc:%20eve@example.net&body=b" << false << QStringList{} << "" << "";
        QTest::newRow("header injection in address")
            << "ann@example.net%0ABcc:eve@example.net?subject=S" << false << QStringList{} << "" << "";
        QTest::newRow("nul in subject") << "ann@example.net?subject=a%00b" << false << QStringList{} << "" << "";
        QTest::newRow("not an address") << "not-an-address?subject=S" << false << QStringList{} << "" << "";
        QTest::newRow("empty") << "" << false << QStringList{} << "" << "";
        QTest::newRow("display name") << "Ann%20Lee%20%3Cann@example.net%3E?subject=S" << true
                                      << QStringList{"Ann Lee|ann@example.net"} << "S" << "";
        // Commas separate recipients, which keep their order; a single bad entry rejects the whole
        // specifier rather than dropping that entry.
        QTest::newRow("two addresses") << "ann@example.net,bob@example.org?subject=S" << true
                                       << QStringList{ann.first(), "bob@example.org|bob@example.org"} << "S" << "";
        QTest::newRow("one of two not an address") << "ann@example.net,bob?subject=S" << false << QStringList{} << ""
                                                   << "";
        QTest::newRow("malformed address") << "ann.@example.net?subject=S" << false << QStringList{} << "" << "";
    }

    void parse()
    {
        QFETCH(QString, specifier);
        QFETCH(bool, accepted);
        // parse yields an optional; on rejection none of the fields are compared, so rejected rows
        // carry empty placeholders.
        const auto url = OpenedMailUrl::parse(specifier);
        QCOMPARE(url.has_value(), accepted);
        if (!url)
            return;
        QStringList recipients;
        // Name and address are joined with a bar so one list comparison checks both parts of every
        // recipient in order.
        for (const emailAddress &to : url->recipients)
            recipients << to.name() + u'|' + to.address();
        QTEST(recipients, "recipients");
        QTEST(url->subject, "subject");
        QTEST(url->body, "body");
    }

    void resourceSpecifierIsTheTextAfterTheScheme()
    {
        QCOMPARE(OpenedMailUrl::resourceSpecifier("mailto:ann@example.net?subject=a:b"),
                 QStringLiteral("ann@example.net?subject=a:b"));
        // Text without a scheme yields a null string rather than the input.
        QCOMPARE(OpenedMailUrl::resourceSpecifier("nothing"), QString());
    }
};

QTEST_GUILESS_MAIN(OpenedMailUrlTest)
#include "tst_openedmailurl.moc"
