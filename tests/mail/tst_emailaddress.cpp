#include "mail/emailAddress.h"

#include <QTest>

class EmailAddressTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void validity_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("bare") << "ann@example.net" << true;
        QTest::newRow("blanks around") << "  ann@example.net \n" << true;
        QTest::newRow("angle brackets") << "Ann Lee <ann.lee+x@mail.example.net>" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("no domain dot") << "ann@localhost" << false;
        QTest::newRow("two addresses") << "ann@example.net bob@example.net" << false;
        QTest::newRow("trailing text") << "ann@example.net hello" << false;
        QTest::newRow("header injection") << "ann@example.net\r\nBcc: eve@example.net" << false;
        QTest::newRow("empty brackets use whole text") << "ann@example.net <>" << false;
        QTest::newRow("address after the brackets") << "Ann <ann@example.net> bob@example.net" << false;
        QTest::newRow("blanks after the brackets") << "Ann <ann@example.net>  " << true;
    }

    void validity()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(emailAddress::containsValidEmailAddress(text), valid);
    }

    void parsing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::newRow("display name") << "\"Ann Lee\" <ann@example.net>" << "Ann Lee" << "ann@example.net";
        QTest::newRow("brackets only") << "<ann@example.net>" << "ann@example.net" << "ann@example.net";
        QTest::newRow("bare") << " ann@example.net " << "ann@example.net" << "ann@example.net";
        QTest::newRow("nothing") << "no address here" << "" << "";
    }

    void parsing()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(QString, address);
        const emailAddress parsed(text);
        QCOMPARE(parsed.name(), name);
        QCOMPARE(parsed.address(), address);
    }

    // A typed list splits at commas outside quotes and brackets; each entry is
    // an address or is handed back as it was typed.
    void lists_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QStringList>("rest");
        QTest::newRow("named then bare") << "Marta Ilha <marta@example.net>, crew@example.net"
                                         << QStringList{"Marta Ilha|marta@example.net", "crew@example.net|crew@example.net"}
                                         << QStringList{};
        QTest::newRow("quoted comma") << "\"Ilha, Marta\" <marta@example.net>"
                                      << QStringList{"Ilha, Marta|marta@example.net"} << QStringList{};
        QTest::newRow("comma inside brackets") << "Marta <marta@example.net, crew@example.net>"
                                               << QStringList{} << QStringList{"Marta <marta@example.net, crew@example.net>"};
        QTest::newRow("unquoted comma in a name") << "Ilha, Marta <marta@example.net>"
                                                  << QStringList{"Marta|marta@example.net"} << QStringList{"Ilha"};
        QTest::newRow("empty entries") << " , ann@example.net,, " << QStringList{"ann@example.net|ann@example.net"}
                                       << QStringList{};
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
