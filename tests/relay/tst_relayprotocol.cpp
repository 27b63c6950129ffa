/*
 * Data-driven Qt tests pin down the relay's text-protocol helpers: the folded checksum, over bytes
 * in memory and over a file on disk, leading-integer parsing, first-line extraction, word
 * capitalisation, log-on refusal wording and which credentials may be sent. Each `_data` slot
 * fills a table whose rows the slot of the same name runs through QFETCH and QCOMPARE.
 */
#include "relay/RelayChecksum.h"
#include "relay/RelayText.h"
#include "relay/socketCommander.h"

#include <QTemporaryDir>
#include <QTest>

#include <climits>

class RelayProtocolTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void checksum_data()
    {
        // Each expected value is the byte sum with its high 16 bits folded into the low 16; "abc"
        // gives 97+98+99 = 294.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint32>("expected");
        QTest::newRow("empty") << QByteArray() << 0;
        QTest::newRow("abc") << QByteArray("abc") << 294;
        // 514 × 255 + 1 = 131071, which folds to 1 + 65535 = 65536 and then again to 1 + 0 = 1.
        QTest::newRow("carry folded twice") << QByteArray(514, char(0xff)) + char(0x01) << 1;
        // 65536 × 255 = 0xFF0000 folds to 255 + 0; in the next row 8421505 × 255 passes INT_MAX by
        // 128 and wraps to -2147483521, which folds to -32767 + -65409 = -98176, then to -1 +
        // -32640 = -32641.
        QTest::newRow("high half only") << QByteArray(65536, char(0xff)) << 255;
        // The 32-bit sum wraps negative; the fold truncates toward zero.
        QTest::newRow("wrapped sum") << QByteArray(8421505, char(0xff)) << -32641;
    }

    void checksum()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint32, expected);
        QCOMPARE(RelayChecksum::of(bytes), expected);

        // Writing the same bytes to a file holds the path-based csum to the in-memory result, row
        // by row.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("file.bin"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        QCOMPARE(socketCommander::csum(path), expected);
    }

    void checksumOfMissingFileIsZero()
    {
        // An unreadable path gives 0, the same as an empty file.
        QCOMPARE(socketCommander::csum(QStringLiteral("/nonexistent/Net.Ini")), 0);
    }

    void leadingInt_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<qint32>("expected");
        // An optional sign after leading blanks is taken, parsing stops at the first non-digit, no
        // digits gives 0, and out-of-range values clamp to INT_MAX or INT_MIN.
        QTest::newRow("plain") << "5000" << 5000;
        QTest::newRow("trailing text") << "42abc" << 42;
        QTest::newRow("line end kept") << "1234\r\n\r\n" << 1234;
        QTest::newRow("negative") << "-32641" << -32641;
        QTest::newRow("plus sign") << "+7" << 7;
        QTest::newRow("leading blanks") << "  9" << 9;
        QTest::newRow("no digits") << "abc" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("saturates high") << "99999999999" << INT_MAX;
        QTest::newRow("saturates low") << "-99999999999" << INT_MIN;
        QTest::newRow("INT_MIN exactly") << "-2147483648" << INT_MIN;
    }

    void leadingInt()
    {
        QFETCH(QString, word);
        QFETCH(qint32, expected);
        QCOMPARE(RelayText::leadingInt(word), expected);
    }

    void replyTextIsTheFirstLine()
    {
        // Only text before the first CRLF is kept, so a reply starting with CRLF yields an empty
        // string.
        QCOMPARE(RelayText::replyText("chk 0 0 0 0 0\r\n\r\n"), QStringLiteral("chk 0 0 0 0 0"));
        QCOMPARE(RelayText::replyText("no line end"), QStringLiteral("no line end"));
        QCOMPARE(RelayText::replyText("\r\nACK\r\n\r\n"), QString());
    }

    void capitalizedWords()
    {
        QCOMPARE(RelayText::capitalizedWords(QStringLiteral("Read operation timed out")),
                 QStringLiteral("Read Operation Timed Out"));
        QCOMPARE(RelayText::capitalizedWords(QStringLiteral("Attempt to connect to host timed out")),
                 QStringLiteral("Attempt To Connect To Host Timed Out"));
        // The rest of each blank-separated word is lowered, and a hyphen starts no new word.
        QCOMPARE(RelayText::capitalizedWords(QStringLiteral("CONNECTION refused-twice")),
                 QStringLiteral("Connection Refused-twice"));
    }

    // A refused log-on is told in words; what the relay said stays readable
    // and can start no new line in the log.
    void logonRefusalInWords_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("words");
        // "bad login" matches in any case and a trailing CRLF is dropped; other reasons are quoted
        // in parentheses, a control byte shows as '?', and a bare line end counts as no answer.
        QTest::newRow("bad login") << "ERR bad login"
                                   << "the server did not accept the user name or password; check them in the account settings";
        QTest::newRow("bad login, other case") << "ERR Bad Login\r\n"
                                               << "the server did not accept the user name or password; check them in the account settings";
        QTest::newRow("bad login, lower case") << "err bad login"
                                               << "the server did not accept the user name or password; check them in the account settings";
        QTest::newRow("another reason") << "ERR account suspended" << "the server refused the log-on (account suspended)";
        QTest::newRow("another reason, mixed case") << "Err account suspended" << "the server refused the log-on (account suspended)";
        QTest::newRow("no reason") << "ERR" << "the server refused the log-on";
        QTest::newRow("garbled") << "chx 1 2\x01" << "the server's answer could not be read (\"chx 1 2?\")";
        QTest::newRow("nothing") << "\r\n" << "the server gave no answer";
    }

    void logonRefusalInWords()
    {
        QFETCH(QString, reply);
        QFETCH(QString, words);
        QCOMPARE(RelayText::logonRefusal(reply), words);
    }

    void sendableCredentials_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("sendable");
        // Only non-empty printable ASCII without blanks passes; a space, tab or CR/LF could split
        // the protocol line or begin a new command.
        QTest::newRow("plain") << "sailor" << true;
        QTest::newRow("punctuation") << "p@ss%1!w0rd" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blank") << "two words" << false;
        QTest::newRow("line end and command") << "pw\r\nqsvrrst" << false;
        QTest::newRow("tab") << "a\tb" << false;
        QTest::newRow("non-ASCII") << QString::fromUtf8("pässword") << false;
        QTest::newRow("DEL") << QString(QChar(0x7f)) << false;
    }

    void sendableCredentials()
    {
        QFETCH(QString, text);
        QFETCH(bool, sendable);
        QCOMPARE(RelayText::isSendableCredential(text), sendable);
    }
};

QTEST_MAIN(RelayProtocolTest)
#include "tst_relayprotocol.moc"
