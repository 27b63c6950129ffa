/*
 * Runs the settings rules through Qt Test's data-driven pattern. Each _data slot builds a table of
 * named rows, and its partner slot fetches one row at a time and compares the real function's
 * result with the expected columns. The cases fix the size table both ways, SMS number checks and
 * message bodies, mailbox presets and the SSL port swap, what a poll line accepts, and how port,
 * fetch number and photo length are parsed. No slot keeps state for another, so the slots may run
 * in any order.
 */
#include "common/ImagePixels.h"
#include "mail/RemoteFetchRequest.h"
#include "mail/SizeLimitTable.h"
#include "mail/SmsNotice.h"
#include "mail/fetchAccountTypes.h"


#include <limits>
#include <QTest>

// The rules behind the settings screens, without their widgets: the size
// table both ways, the SMS number checks, the mailbox type presets, what may
// go into a poll line, the fetch number and the photo length bounds.
class SettingsValuesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sizeRowsGiveTheirValues_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("value");
        // Row 11 gives 10, the same as row 0, so a value cannot be turned back into a row just by
        // searching this list.
        const int values[] = {10, 25, 35, 50, 75, 100, 150, 200, 300, 500, 1000, 10, 2000, 4000};
        for (int row = 0; row < 14; ++row)
            QTest::addRow("row %d", row) << row << values[row];
        // -1 and 14 sit just outside the 14 listed rows, and both fall back to 10, the value of
        // row 0.
        QTest::newRow("below the table") << -1 << 10;
        QTest::newRow("past the table") << 14 << 10;
    }

    void sizeRowsGiveTheirValues()
    {
        QFETCH(int, row);
        QFETCH(int, value);
        QCOMPARE(SizeLimitTable::findValueForRow(row), value);
    }

    // Every row the picker shows comes back from its own value.
    void eachShownRowComesBackFromItsValue()
    {
        // Only rows below pickerRows are checked. Row 11 could not come back as 11 anyway, because
        // its value 10 leads back to row 0.
        for (int row = 0; row < SizeLimitTable::pickerRows; ++row)
            QCOMPARE(SizeLimitTable::rowForValue(SizeLimitTable::findValueForRow(row)), row);
    }

    void storedLimitsShowOnTheirRow_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("row");
        // 1000 shows on row 10, its own row. 40 lies between 35 and 50 and shows on row 2, whose
        // value is 35.
        QTest::newRow("1000 on the last row") << 1000 << 10;
        QTest::newRow("40 on 35") << 40 << 2;
        QTest::newRow("11 on 10") << 11 << 0;
        QTest::newRow("15 on 10") << 15 << 0;
        // 15 and 16 fix the edge between rows 0 and 1. 15 still shows as 10 and 16 already shows
        // as 25, so the split is not at the midpoint 17.5.
        QTest::newRow("16 on 25") << 16 << 1;
        QTest::newRow("24 on 25") << 24 << 1;
        // Zero and negative stored values do not fail; they show on row 0.
        QTest::newRow("0 on 10") << 0 << 0;
        QTest::newRow("negative on 10") << -50 << 0;
        // Beyond the picker: the nearest row, never one it does not have.
        QTest::newRow("1500 on 1000") << 1500 << 10;
        // 2000 is the value that row 12 gives, yet it shows on row 10, like every other value past
        // the picker's last row.
        QTest::newRow("2000 on 1000") << 2000 << 10;
        QTest::newRow("huge on 1000") << 1000000 << 10;
    }

    void storedLimitsShowOnTheirRow()
    {
        QFETCH(int, stored);
        QFETCH(int, row);
        QCOMPARE(SizeLimitTable::rowForValue(stored), row);
    }

    void smsNumbers_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("error");
        // The type argument is compared with this constant. An empty type gets its own error,
        // reported before any number check.
        const QString talvora = SmsNotice::talvora;
        const QString invalidTalvora = QStringLiteral("You have entered an invalid Talvora phone number");
        // Blanks, dashes and dots are ignored. Each of the first three rows leaves 12 digits
        // starting 8816, and that is accepted.
        QTest::newRow("grouped by blanks") << "8816 1234 5678" << talvora << QString();
        QTest::newRow("without blanks") << "881612345678" << talvora << QString();
        QTest::newRow("dashes and dots") << "8816-1234.5678" << talvora << QString();
        // This number has the right length but starts 8826, so only the prefix is wrong.
        QTest::newRow("begins 8826") << "882612345678" << talvora << invalidTalvora;
        // 11 and 13 digits both fail, so the number must have exactly 12 digits once separators
        // are dropped.
        QTest::newRow("11 digits") << "88161234567" << talvora << invalidTalvora;
        QTest::newRow("13 digits") << "8816123456789" << talvora << invalidTalvora;
        // The last failing check names the fault.
        QTest::newRow("letters") << "8816abc" << talvora << invalidTalvora;
        // With 12 characters the error becomes the generic one. The 7-character '8816abc' in the
        // row above gets the Talvora message instead.
        QTest::newRow("letters, 12 characters") << "8816abcd5678" << talvora
                                                << QStringLiteral("This is not a valid phone number");
        // The number is valid, so only the empty type causes this error.
        QTest::newRow("no phone type") << "881612345678" << QString() << QStringLiteral("Phone type not set");
        // A tab is not one of the ignored separators, so this number fails the Talvora check.
        QTest::newRow("tab inside") << "8816\t12345678" << talvora << invalidTalvora;
        // A leading + or 00 before 8816 is accepted, together with blanks or dashes.
        QTest::newRow("with +") << "+8816 1234 5678" << talvora << QString();
        QTest::newRow("with 00") << "008816-1234-5678" << talvora << QString();
        // A + that is not at the front gets the generic message, not the Talvora one.
        QTest::newRow("+ inside") << "8816+1234567" << talvora << QStringLiteral("This is not a valid phone number");
        // A well-formed international number with a different country code fails the Talvora
        // check, not the generic one.
        QTest::newRow("another country") << "0044 20 7946 0000" << talvora << invalidTalvora;
    }

    void smsNumbers()
    {
        QFETCH(QString, number);
        QFETCH(QString, type);
        QFETCH(QString, error);
        const SmsNotice::Check check = SmsNotice::validate(number, type);
        // valid must match an empty error, so an accepted number also has to carry an empty error
        // string.
        QCOMPARE(check.valid, error.isEmpty());
        QCOMPARE(check.error, error);
    }

    void smsBodies()
    {
        // onBody keeps the number's blanks but drops a leading + or 00; the third case turns
        // 0088161234 5678 into 88161234 5678. Every body ends with CRLF.
        QCOMPARE(SmsNotice::onBody("jsmith", "8816 1234 5678"), QStringLiteral("sms jsmith:TL%8816 1234 5678\r\n"));
        QCOMPARE(SmsNotice::onBody("jsmith", "+8816 1234 5678"), QStringLiteral("sms jsmith:TL%8816 1234 5678\r\n"));
        QCOMPARE(SmsNotice::onBody("jsmith", "0088161234 5678"), QStringLiteral("sms jsmith:TL%88161234 5678\r\n"));
        QCOMPARE(SmsNotice::offBody(), QStringLiteral("sms off\r\n"));
    }

    void typePresets_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("hasServer");
        QTest::addColumn<bool>("ssl");
        QTest::addColumn<bool>("locksPortAndServer");
        QTest::addColumn<bool>("locksSSL");
        QTest::addColumn<QString>("protocol");
        // The columns are: type index, title, default port, whether a fixed host exists, SSL on,
        // port and server locked, SSL locked, and protocol. The four generic types have no host
        // and lock only SSL when they are secure. Types 4 to 8 all lock port, server and SSL.
        QTest::newRow("POP") << 0 << "POP" << 110 << false << false << false << false << "POP3";
        QTest::newRow("IMAP") << 1 << "IMAP" << 143 << false << false << false << false << "IMAP";
        QTest::newRow("Secure POP") << 2 << "Secure POP" << 995 << false << true << false << true << "POP3";
        QTest::newRow("Secure IMAP") << 3 << "Secure IMAP" << 993 << false << true << false << true << "IMAP";
        QTest::newRow("AOL") << 4 << "AOL" << 143 << true << false << true << true << "IMAP";
        QTest::newRow("MSN") << 5 << "MSN" << 995 << true << true << true << true << "POP3";
        QTest::newRow("Hotmail") << 6 << "Hotmail" << 995 << true << true << true << true << "POP3";
        QTest::newRow("Yahoo!") << 7 << "Yahoo!" << 110 << true << false << true << true << "POP3";
        QTest::newRow("AT&T") << 8 << "AT&T" << 995 << true << true << true << true << "POP3";
    }

    void typePresets()
    {
        QFETCH(int, type);
        QFETCH(QString, title);
        QFETCH(int, port);
        QFETCH(bool, hasServer);
        QFETCH(bool, ssl);
        QFETCH(bool, locksPortAndServer);
        QFETCH(bool, locksSSL);
        QFETCH(QString, protocol);
        const RemoteMailboxPreset &preset = fetchAccountTypes::preset(type);
        QCOMPARE(preset.title, title);
        // titles() must list the same title at the same index as preset(), so the picker's list
        // and the preset table stay in step.
        QCOMPARE(fetchAccountTypes::titles().value(type), title);
        QCOMPARE(preset.port, port);
        QCOMPARE(!preset.server.isEmpty(), hasServer);
        QCOMPARE(preset.ssl, ssl);
        QCOMPARE(preset.locksPort, locksPortAndServer);
        // One column checks both the port lock and the server lock, so the two must always be set
        // together.
        QCOMPARE(preset.locksServer, locksPortAndServer);
        QCOMPARE(preset.locksSSL, locksSSL);
        // The protocol comes from RemoteFetchRequest, not from the preset, so both must number the
        // types the same way.
        QCOMPARE(RemoteFetchRequest::protocolFor(type), protocol);
        // A provider's host must itself pass the poll line's check.
        if (hasServer)
            QVERIFY(RemoteFetchRequest::isSendable({preset.server, type, port, "u", "p", ssl}));
    }

    void msnAndHotmailShareTheirHost()
    {
        // Types 5 and 6 must name one and the same host.
        QCOMPARE(fetchAccountTypes::preset(5).server, fetchAccountTypes::preset(6).server);
        // Indices outside 0 to 8, on either side, fall back to the POP preset instead of failing.
        QCOMPARE(fetchAccountTypes::preset(-1).title, QStringLiteral("POP"));
        QCOMPARE(fetchAccountTypes::preset(9).title, QStringLiteral("POP"));
    }

    void sslSwitchMovesThePlainPorts_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("on");
        QTest::addColumn<int>("off");
        // Plain types swap between their plain and secure ports (110/995 and 143/993). Types whose
        // SSL is fixed give no port in either direction, which value_or reads as 0.
        QTest::newRow("POP") << 0 << 995 << 110;
        QTest::newRow("IMAP") << 1 << 993 << 143;
        QTest::newRow("Secure POP") << 2 << 0 << 0;
        QTest::newRow("AOL") << 4 << 0 << 0;
    }

    void sslSwitchMovesThePlainPorts()
    {
        QFETCH(int, type);
        QFETCH(int, on);
        QFETCH(int, off);
        QCOMPARE(fetchAccountTypes::portForSSL(type, true).value_or(0), on);
        QCOMPARE(fetchAccountTypes::portForSSL(type, false).value_or(0), off);
    }

    // What would break the poll line never reaches it.
    void pollLineFields_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("sendable");
        // Blanks, !, ' and # are allowed in a password, but a blank in the server is refused.
        QTest::newRow("plain") << "pop.example.com" << "jb" << "p w!'#" << 110 << true;
        QTest::newRow("blank in the server") << "pop example.com" << "jb" << "pw" << 110 << false;
        QTest::newRow("quote in the server") << "pop\".example.com" << "jb" << "pw" << 110 << false;
        QTest::newRow("empty server") << "" << "jb" << "pw" << 110 << false;
        QTest::newRow("quote in the user") << "pop.example.com" << "j\"b" << "pw" << 110 << false;
        QTest::newRow("line break in the user") << "pop.example.com" << "jb\n" << "pw" << 110 << false;
        QTest::newRow("carriage return in the password") << "pop.example.com" << "jb" << "p\rw" << 110 << false;
        // Quote, backslash, tab and DEL are each refused in the password, as are CR and LF in the
        // other fields.
        QTest::newRow("quote in the password") << "pop.example.com" << "jb" << "p\"w" << 110 << false;
        QTest::newRow("backslash in the password") << "pop.example.com" << "jb" << "p\\w" << 110 << false;
        QTest::newRow("tab in the password") << "pop.example.com" << "jb" << "p\tw" << 110 << false;
        QTest::newRow("delete in the password") << "pop.example.com" << "jb" << QString("p\x7fw") << 110 << false;
        // An empty password is refused, just as an empty server is above.
        QTest::newRow("empty password") << "pop.example.com" << "jb" << "" << 110 << false;
        // The port must lie in 1 to 65535: 0 and 65536 fail, and 65535 passes.
        QTest::newRow("port 0") << "pop.example.com" << "jb" << "pw" << 0 << false;
        QTest::newRow("port 65536") << "pop.example.com" << "jb" << "pw" << 65536 << false;
        QTest::newRow("port 65535") << "pop.example.com" << "jb" << "pw" << 65535 << true;
    }

    void pollLineFields()
    {
        QFETCH(QString, server);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(int, port);
        QFETCH(bool, sendable);
        // Type 0 and SSL off are fixed here; only the fields from the data row change.
        const RemoteFetchRequest::Mailbox mailbox{server, 0, port, user, password, false};
        QCOMPARE(RemoteFetchRequest::isSendable(mailbox), sendable);
        // refusal must return a value exactly when isSendable says no, so the two checks cannot
        // drift apart.
        QCOMPARE(RemoteFetchRequest::refusal(mailbox).has_value(), !sendable);
    }

    void portsAsTyped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("port");
        QTest::newRow("110") << "110" << 110;
        QTest::newRow("1") << "1" << 1;
        QTest::newRow("65535") << "65535" << 65535;
        // Only plain decimal digits in 1 to 65535 give a port. '0', values that are too large and
        // any other character give none.
        QTest::newRow("0") << "0" << 0;
        QTest::newRow("65536") << "65536" << 0;
        QTest::newRow("99999") << "99999" << 0;
        QTest::newRow("letters") << "abc" << 0;
        QTest::newRow("digits then letters") << "110x" << 0;
        QTest::newRow("signed") << "+110" << 0;
        QTest::newRow("blank") << " 110" << 0;
        QTest::newRow("empty") << "" << 0;
        // '0000110' is refused even though its value is 110.
        QTest::newRow("long zeros") << "0000110" << 0;
    }

    void portsAsTyped()
    {
        QFETCH(QString, text);
        QFETCH(int, port);
        // An empty optional reads as 0, so a row expecting 0 stands for refused text.
        QCOMPARE(RemoteFetchRequest::portFromText(text).value_or(0), port);
    }

    void fetchNumberClamping_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("stored");
        QTest::newRow("5") << "5" << 5;
        // Values above 255 are capped at 255, including a number too big for int.
        QTest::newRow("300") << "300" << 255;
        QTest::newRow("255") << "255" << 255;
        // -5 gives 10, while text with no leading digits gives 0, so a negative count and a
        // missing one are handled differently.
        QTest::newRow("-5") << "-5" << 10;
        QTest::newRow("no digits") << "abc" << 0;
        QTest::newRow("empty") << "" << 0;
        // Leading digits are read and the rest is ignored, so '12abc' gives 12.
        QTest::newRow("leading digits") << "12abc" << 12;
        QTest::newRow("huge") << "99999999999" << 255;
    }

    void fetchNumberClamping()
    {
        QFETCH(QString, text);
        QFETCH(int, stored);
        QCOMPARE(RemoteFetchRequest::fetchNumberFromText(text), stored);
    }

    // Only a length that scales a photo to something is stored.
    void photoLengthAsTyped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<bool>("storable");
        QTest::newRow("1200") << "1200" << 1200 << true;
        // 1 parses but is below ImagePixels::minimum, so it cannot be stored. "100" gives the
        // minimum itself, which can be stored.
        QTest::newRow("1") << "1" << 1 << false;
        QTest::newRow("the minimum") << "100" << ImagePixels::minimum << true;
        // 10001 parses as it stands but is refused as above the maximum.
        QTest::newRow("above the maximum") << "10001" << 10001 << false;
        QTest::newRow("empty") << "" << 0 << false;
        QTest::newRow("0") << "0" << 0 << false;
        QTest::newRow("negative") << "-800" << -800 << false;
        // As with the fetch number, leading digits are kept and trailing text is dropped.
        QTest::newRow("leading digits") << "800px" << 800 << true;
        // A number too long for int is clamped to the int maximum rather than wrapping, and that
        // value cannot be stored.
        QTest::newRow("too long a number") << "99999999999999" << std::numeric_limits<int>::max() << false;
    }

    void photoLengthAsTyped()
    {
        QFETCH(QString, text);
        QFETCH(int, pixels);
        QFETCH(bool, storable);
        // fromText may return negative or out-of-range lengths; only isStorable decides whether a
        // length is kept.
        QCOMPARE(ImagePixels::fromText(text), pixels);
        QCOMPARE(ImagePixels::isStorable(pixels), storable);
    }
};

QTEST_MAIN(SettingsValuesTest)
#include "tst_settingsvalues.moc"
