#include "mail/OpenedMailUrl.h"

#include <QTest>

class OpenedMailUrlTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QString>("specifier");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("body");

        QTest::newRow("escaped blank and body")
            << "ann@example.net?subject=Hello%20there&body=Hi" << true << "ann@example.net" << "Hello there" << "Hi";
        QTest::newRow("no body") << "ann@example.net?subject=Hello" << true << "ann@example.net" << "Hello" << "";
        QTest::newRow("body marker in capitals")
            << "ann@example.net?subject=S&BODY=text" << true << "ann@example.net" << "S" << "text";
        QTest::newRow("utf-8 subject") << "ann@example.net?subject=%C3%A9t%C3%A9&body=x" << true << "ann@example.net"
                                       << QString::fromUtf8("été") << "x";
        QTest::newRow("body keeps line breaks")
            << "ann@example.net?subject=S&body=a%0D%0Ab" << true << "ann@example.net" << "S" << "a\r\nb";
        QTest::newRow("only an address") << "ann@example.net" << false << "" << "" << "";
        QTest::newRow("subject marker in capitals") << "ann@example.net?SUBJECT=S&body=b" << false << "" << "" << "";
        QTest::newRow("no address") << "?subject=S&body=b" << false << "" << "" << "";
        QTest::newRow("invalid utf-8") << "ann@example.net?subject=%FF%FE&body=b" << false << "" << "" << "";
        QTest::newRow("header injection in subject")
            << "ann@example.net?subject=Hi%0D%0ABcc:%20eve@example.net&body=b" << false << "" << "" << "";
        QTest::newRow("header injection in address")
            << "ann@example.net%0ABcc:eve@example.net?subject=S" << false << "" << "" << "";
        QTest::newRow("nul in subject") << "ann@example.net?subject=a%00b" << false << "" << "" << "";
        QTest::newRow("not an address") << "not-an-address?subject=S" << false << "" << "" << "";
        QTest::newRow("empty") << "" << false << "" << "" << "";
    }

    void parse()
    {
        QFETCH(QString, specifier);
        QFETCH(bool, accepted);
        const auto url = OpenedMailUrl::parse(specifier);
        QCOMPARE(url.has_value(), accepted);
        if (!url)
            return;
        QTEST(url->address, "address");
        QTEST(url->subject, "subject");
        QTEST(url->body, "body");
    }

    void resourceSpecifierIsTheTextAfterTheScheme()
    {
        QCOMPARE(OpenedMailUrl::resourceSpecifier("mailto:ann@example.net?subject=a:b"),
                 QStringLiteral("ann@example.net?subject=a:b"));
        QCOMPARE(OpenedMailUrl::resourceSpecifier("nothing"), QString());
    }
};

QTEST_GUILESS_MAIN(OpenedMailUrlTest)
#include "tst_openedmailurl.moc"
