/*
 * Checks that VCard::parse turns a byte string of several cards into one Person per card that has
 * an email address. Unfolding, LF-only line ends, group prefixes and escaped semicolons are all
 * covered, and broken or empty input must yield an empty list.
 */
#include "formats/VCard.h"

#include <QTest>

class VCardTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void people()
    {
        // Card one folds an address across two lines with a leading space; card two has no EMAIL;
        // card three uses bare LF; card four escapes a semicolon inside the N name.
        const QByteArray file = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lund;Ivy;;;\r\nFN:Ivy Lund\r\n"
                                "EMAIL;TYPE=INTERNET:ivy@example.org\r\nitem1.EMAIL:ivy.work@\r\n example.org\r\nEND:VCARD\r\n"
                                "BEGIN:VCARD\r\nFN:No Mail\r\nTEL:123\r\nEND:VCARD\r\n"
                                "BEGIN:VCARD\nFN:Harbour Office\nEMAIL:office@example.org\nEND:VCARD\n"
                                "BEGIN:VCARD\r\nN:O\\;Neil;Sean\r\nEMAIL:sean@example.org\r\nEND:VCARD\r\n";
        const QList<Person> people = VCard::parse(file);
        // Four cards give three people: the card with only a phone number is dropped.
        QCOMPARE(people.size(), 3);
        QCOMPARE(people[0].firstName, QStringLiteral("Ivy"));
        QCOMPARE(people[0].lastName, QStringLiteral("Lund"));
        // The item1 group prefix is ignored, and the folded line is joined without the fold's
        // space.
        QCOMPARE(people[0].emailAddresses, (QStringList{"ivy@example.org", "ivy.work@example.org"}));
        // A card with FN but no N puts the full name into firstName.
        QCOMPARE(people[1].firstName, QStringLiteral("Harbour Office"));
        QCOMPARE(people[1].emailAddresses, QStringList{"office@example.org"});
        // N is ordered as last;first, and the escaped semicolon stays a literal character instead
        // of splitting fields.
        QCOMPARE(people[2].lastName, QStringLiteral("O;Neil"));
        QCOMPARE(people[2].firstName, QStringLiteral("Sean"));
    }

    void brokenFilesGiveNobody_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("empty") << QByteArray();
        // A card that begins but never reaches END:VCARD contributes nobody.
        QTest::newRow("no end") << QByteArray("BEGIN:VCARD\nEMAIL:a@example.org\n");
        QTest::newRow("not a card") << QByteArray("EMAIL:a@example.org\n");
    }

    void brokenFilesGiveNobody()
    {
        QFETCH(QByteArray, file);
        QVERIFY(VCard::parse(file).isEmpty());
    }
};

QTEST_GUILESS_MAIN(VCardTest)
#include "tst_vcard.moc"
