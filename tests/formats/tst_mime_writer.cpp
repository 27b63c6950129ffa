/*
 * Checks MimeMessage's writing half by building messages, saving them, then examining the raw
 * bytes and reading them back. Each saved file is checked for CR LF line ends, ASCII only and
 * exact header lines, then reloaded both through MimeMessage::load and through GMime's own parser
 * via ParsedByLibrary. Every slot writes into the one QTemporaryDir held by the fixture, which
 * initTestCase verifies before anything else runs. The MimeLibrary member is constructed with the
 * test object and stays alive until it is destroyed, so it spans every slot.
 */
#include "formats/MimeLibrary.h"
#include "formats/MimeMessage.h"

#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gmime/gmime.h>

#include <fcntl.h>

namespace {

using TestFiles::readFile;
using TestFiles::writeFile;

// Every line of what we write ends in CR LF: no bare LF, no bare CR, no CR CR LF.
bool onlyCrlfLineEnds(const QByteArray &bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // An LF at index 0, or after anything but CR, is a bare LF; for "a\nb" this fails at i =
        // 1.
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
            return false;
        // A CR as the last byte, or before anything but LF, is a bare CR; for "a\r" i + 1 equals
        // the size, so it fails.
        if (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n'))
            return false;
    }
    return !bytes.contains("\r\r\n");
}

bool isAscii(const QByteArray &bytes)
{
    for (const char c : bytes) {
        // The cast matters because char may be signed, making bytes 0x80 to 0xFF negative and
        // never >= 128 without it.
        if (static_cast<unsigned char>(c) >= 128)
            return false;
    }
    return true;
}

QByteArray headerBlock(const QByteArray &message)
{
    // Keeps the CR LF that ends the last header line but drops the blank line; "A: b\r\n\r\nbody"
    // gives indexOf 4 and left(6), which is "A: b\r\n". With no blank line indexOf is -1, so only
    // the first byte is returned.
    return message.left(message.indexOf("\r\n\r\n") + 2);
}

// The library's own parser, independent of MimeMessage's reading half.
struct ParsedByLibrary
{
    // Stays null when the file cannot be opened or parsed, so tests check it before calling
    // addresses or any GMime getter.
    GMimeMessage *message = nullptr;
    explicit ParsedByLibrary(const QString &path)
    {
        // QFile::encodeName turns the path into the local 8-bit file name encoding that the fs
        // stream expects.
        GMimeStream *stream = g_mime_stream_fs_open(QFile::encodeName(path).constData(), O_RDONLY, 0, nullptr);
        if (!stream)
            return;
        GMimeParser *parser = g_mime_parser_new_with_stream(stream);
        // The parser's and stream's references are dropped right after the message is built; the
        // message alone is released in the destructor.
        message = g_mime_parser_construct_message(parser, nullptr);
        g_object_unref(parser);
        g_object_unref(stream);
    }
    ~ParsedByLibrary()
    {
        if (message)
            g_object_unref(message);
    }
    QString addresses(GMimeAddressType type) const
    {
        // Passing FALSE asks for the list without header encoding, so names come back as readable
        // UTF-8 for direct comparison; the returned string is owned here and freed with g_free.
        char *text = internet_address_list_to_string(g_mime_message_get_addresses(message, type), nullptr, FALSE);
        const QString result = QString::fromUtf8(text);
        g_free(text);
        return result;
    }
};

} // namespace

class MimeWriterTest : public QObject
{
    Q_OBJECT

private:
    MimeLibrary m_library;
    QTemporaryDir m_dir;
    // Every file a slot saves lands in the same temporary folder, and same-named files from
    // different slots overwrite each other.
    QString path(const QString &name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void controlMessageHeadersAndBody()
    {
        // Captured before saving so the Date header can be compared later; only whole seconds are
        // compared at the end.
        const QDateTime written = QDateTime::currentDateTime();
        MimeMessage mail;
        QVERIFY(mail.setFrom(QStringLiteral("Jane Sailor"), QStringLiteral("jane@example.org")));
        QVERIFY(mail.addTo(QStringLiteral("mailbot"), QStringLiteral("mailbot@example.org")));
        // The trailing comma must survive unchanged, as the exact-line check and the GMime read
        // below confirm.
        QVERIFY(mail.addHeader(QStringLiteral("Forward-Path"), QStringLiteral("<mailbot@example.org>,")));
        mail.setSubject(QStringLiteral("size 100"));
        mail.setDate(written);
        mail.setTextBody(QStringLiteral("sms jane +8816 12345678\r\n"));
        QVERIFY2(mail.save(path("SMSControlMessage.eml")), qPrintable(mail.lastError()));

        const QByteArray bytes = readFile(path("SMSControlMessage.eml"));
        QVERIFY(onlyCrlfLineEnds(bytes));
        const QByteArray headers = headerBlock(bytes);
        // From may be the very first header line, so it is accepted either at the start of the
        // block or after a CR LF.
        QVERIFY2(headers.contains("\r\nFrom: Jane Sailor <jane@example.org>\r\n") || headers.startsWith("From: Jane Sailor <jane@example.org>\r\n"), headers);
        QVERIFY2(headers.contains("\r\nTo: mailbot <mailbot@example.org>\r\n"), headers);
        QVERIFY2(headers.contains("\r\nForward-Path: <mailbot@example.org>,\r\n"), headers);
        QVERIFY2(headers.contains("\r\nSubject: size 100\r\n"), headers);
        QVERIFY2(headers.contains("\r\nMIME-Version: 1.0\r\n"), headers);
        // The value is the current time, so only its shape is checked here; its instant is checked
        // through GMime below.
        QVERIFY(QRegularExpression(QStringLiteral("(^|\\r\\n)Date: [^\\r]+\\r\\n")).match(QString::fromLatin1(headers)).hasMatch());
        // The body follows the blank line byte for byte, with its own CR LF kept single.
        QVERIFY(bytes.endsWith("\r\n\r\nsms jane +8816 12345678\r\n"));

        const ParsedByLibrary parsed(path("SMSControlMessage.eml"));
        QVERIFY(parsed.message);
        QCOMPARE(parsed.addresses(GMIME_ADDRESS_TYPE_FROM), QStringLiteral("Jane Sailor <jane@example.org>"));
        QCOMPARE(parsed.addresses(GMIME_ADDRESS_TYPE_TO), QStringLiteral("mailbot <mailbot@example.org>"));
        QCOMPARE(QString::fromUtf8(g_mime_object_get_header(GMIME_OBJECT(parsed.message), "Forward-Path")),
                 QStringLiteral("<mailbot@example.org>,"));
        QCOMPARE(QString::fromUtf8(g_mime_message_get_subject(parsed.message)), QStringLiteral("size 100"));
        GDateTime *date = g_mime_message_get_date(parsed.message);
        QVERIFY(date);
        // Seconds since the epoch are compared because the written QDateTime carries milliseconds
        // that the header cannot hold.
        QCOMPARE(g_date_time_to_unix(date), written.toSecsSinceEpoch());
    }

    // Saving replaces the file in one step; the temporary never carries
    // ".eml" (packing takes every name containing it) and is gone afterwards.
    void saveReplacesAndLeavesNoTemporary()
    {
        // mkpath(".") creates the outbound folder itself.
        QDir folder(path("outbound"));
        QVERIFY(folder.mkpath(QStringLiteral(".")));
        // Both commands are saved to the same name, so the second save has to replace the first.
        for (const QString &command : {QStringLiteral("sms off"), QStringLiteral("sms jane 1234")}) {
            MimeMessage mail;
            QVERIFY(mail.setFrom(QStringLiteral("Jane"), QStringLiteral("jane@example.org")));
            mail.setSubject(QStringLiteral("SMS"));
            mail.setTextBody(command);
            QVERIFY(mail.save(folder.filePath(QStringLiteral("SMSControlMessage.eml"))));
        }
        // QDir::Hidden is included so a dot-named temporary would also be listed; exactly one
        // entry must remain.
        QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("SMSControlMessage.eml")});
        // The second body had no line end and comes out ending in one CR LF.
        QVERIFY(readFile(folder.filePath(QStringLiteral("SMSControlMessage.eml"))).endsWith("\r\n\r\nsms jane 1234\r\n"));

        MimeMessage mail;
        // A save into a folder that does not exist must fail and leave a non-empty error.
        QVERIFY(!mail.save(path("missing-folder/x.eml")));
        QVERIFY(!mail.lastError().isEmpty());
    }

    void bodyLineEnds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Each row gives body text and what reading back must return: every kind of line end
        // becomes a single CR LF.
        QTest::newRow("CR LF stays one CR LF") << "one\r\ntwo\r\n" << "one\r\ntwo\r\n";
        QTest::newRow("LF becomes CR LF") << "one\ntwo\n\nfour" << "one\r\ntwo\r\n\r\nfour";
        QTest::newRow("bare CR becomes CR LF") << "one\rtwo" << "one\r\ntwo";
        QTest::newRow("mixed") << "a\r\nb\nc\r\n\r\nd" << "a\r\nb\r\nc\r\n\r\nd";
        // Row names give the transfer encoding expected for non-ASCII text; the slot itself only
        // checks that the saved bytes are ASCII and decode back.
        QTest::newRow("Latin text (quoted-printable)") << QString::fromUtf8("Grüße\r\naus Köln\n") << QString::fromUtf8("Grüße\r\naus Köln\r\n");
        QTest::newRow("Cyrillic text (base64)") << QString::fromUtf8("Привет, мир\r\nДо свидания\nмир")
                                                 << QString::fromUtf8("Привет, мир\r\nДо свидания\r\nмир");
        // 2000 characters exceeds any mail line length, so the line may be wrapped on the wire but
        // must come back whole.
        QTest::newRow("long line") << QString(2000, QLatin1Char('x')) + "\r\nend" << QString(2000, QLatin1Char('x')) + "\r\nend";
    }

    void bodyLineEnds()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        MimeMessage mail;
        // An empty display name is accepted as long as the address is given.
        QVERIFY(mail.setFrom(QString(), QStringLiteral("jane@example.org")));
        mail.setTextBody(text);
        QVERIFY(mail.save(path("body.eml")));
        const QByteArray bytes = readFile(path("body.eml"));
        QVERIFY2(onlyCrlfLineEnds(bytes), bytes);
        // ASCII-only output means non-ASCII bodies must have been transfer-encoded.
        QVERIFY2(isAscii(bytes), bytes);

        MimeMessage back;
        QVERIFY2(back.load(path("body.eml")), qPrintable(back.lastError()));
        const std::optional<QString> body = back.textBody();
        QVERIFY(body);
        // The writer may end the last line; it never adds or doubles others.
        QString read = *body;
        // For "one\rtwo" the expected text is "one\r\ntwo"; if read returns "one\r\ntwo\r\n", two
        // characters are chopped before comparing.
        if (!expected.endsWith(QLatin1String("\r\n")) && read.endsWith(QLatin1String("\r\n")))
            read.chop(2);
        QCOMPARE(read, expected);
    }

    void nonAsciiHeadersAreEncoded()
    {
        // The subject mixes Latin, Greek, CJK and an angle-bracket pair, so it must be
        // header-encoded and decode back identical.
        const QString subject = QString::fromUtf8("Grüße aus Ω — 你好 <b>");
        MimeMessage mail;
        QVERIFY(mail.setFrom(QString::fromUtf8("Jörg Müller"), QStringLiteral("joerg@example.de")));
        QVERIFY(mail.addTo(QString::fromUtf8("Иван"), QStringLiteral("ivan@example.ru")));
        // The comma in the name must be quoted on the wire, or a reader would split it into two
        // addresses.
        QVERIFY(mail.addCc(QStringLiteral("Harbour, Master"), QStringLiteral("master@port.example")));
        QVERIFY(mail.addBcc(QStringLiteral("Owner"), QStringLiteral("owner@example.org")));
        mail.setSubject(subject);
        mail.setDate(QDateTime(QDate(2014, 3, 4), QTime(10, 15, 30), Qt::OffsetFromUTC, -5 * 3600));
        mail.setTextBody(QStringLiteral("x"));
        QVERIFY(mail.save(path("names.eml")));
        const QByteArray bytes = readFile(path("names.eml"));
        QVERIFY(isAscii(bytes));
        // The Date header keeps the sender's offset of -0500 rather than converting to UTC.
        QVERIFY2(bytes.contains("Date: Tue, 04 Mar 2014 10:15:30 -0500\r\n"), bytes);

        MimeMessage back;
        QVERIFY(back.load(path("names.eml")));
        QCOMPARE(back.subject(), subject);
        QCOMPARE(back.from()->name, QString::fromUtf8("Jörg Müller"));
        QCOMPARE(back.to().first().name, QString::fromUtf8("Иван"));
        QCOMPARE(back.cc().first().name, QStringLiteral("Harbour, Master"));
        QCOMPARE(back.bcc().first().address, QStringLiteral("owner@example.org"));
        // QDateTime equality compares instants, so 10:15:30 at -0500 equals 15:15:30 UTC; the next
        // line checks the offset itself was kept.
        QCOMPARE(back.date(), QDateTime(QDate(2014, 3, 4), QTime(15, 15, 30), Qt::UTC));
        QCOMPARE(back.date().offsetFromUtc(), -5 * 3600);
    }

    void attachmentsAreStreamedAndComeBackByteIdentical()
    {
        // The fixed seed makes the 300 KiB of bytes the same on every run, so failures repeat.
        QRandomGenerator random(7);
        QByteArray binary(300 * 1024, Qt::Uninitialized);
        for (char &c : binary)
            c = char(random.bounded(256));
        // A tail of CR LF, LF, CR, CR and CR LF checks that attachment bytes are never converted
        // like body line ends.
        binary.append("\r\n\n\r\r\r\n");
        QVERIFY(writeFile(path("chart.bin"), binary));
        QVERIFY(writeFile(path("notes.txt"), "first line\nsecond line\n"));
        QVERIFY(writeFile(path(QString::fromUtf8("résumé report.pdf")), "%PDF-1.4\r\nnot really\n"));

        MimeMessage mail;
        QVERIFY(mail.setFrom(QStringLiteral("Jane"), QStringLiteral("jane@example.org")));
        QVERIFY(mail.addTo(QStringLiteral("Skipper"), QStringLiteral("skipper@example.net")));
        mail.setSubject(QStringLiteral("papers"));
        mail.setTextBody(QStringLiteral("See attached.\n"));
        // An explicit type and name override what would be derived from the file; the other two
        // attachments rely on derivation.
        QVERIFY(mail.addAttachment(path("chart.bin"), QStringLiteral("image/png"), QStringLiteral("chart.png")));
        QVERIFY(mail.addAttachment(path("notes.txt")));
        QVERIFY(mail.addAttachment(path(QString::fromUtf8("résumé report.pdf"))));
        // Setting MIME-Version by hand must not lead to a second copy; the count below expects
        // exactly one.
        QVERIFY(mail.setHeader(QStringLiteral("MIME-Version"), QStringLiteral("1.0")));
        QVERIFY2(mail.save(path("attached.eml")), qPrintable(mail.lastError()));

        const QByteArray bytes = readFile(path("attached.eml"));
        QVERIFY(onlyCrlfLineEnds(bytes));
        QVERIFY(isAscii(bytes));
        QCOMPARE(bytes.count("MIME-Version: 1.0\r\n"), 1);

        MimeMessage back;
        QVERIFY2(back.load(path("attached.eml")), qPrintable(back.lastError()));
        QVERIFY(back.root().isMixed());
        // The body "See attached.\n" comes back with its LF turned into CR LF.
        QCOMPARE(back.textBody(), QStringLiteral("See attached.\r\n"));
        const QList<MimeAttachment> attachments = back.attachments();
        QCOMPARE(attachments.size(), 3);
        QCOMPARE(attachments[0].originalName, QStringLiteral("chart.png"));
        QCOMPARE(attachments[0].contentType, QStringLiteral("image/png"));
        QCOMPARE(attachments[1].originalName, QStringLiteral("notes.txt"));
        QCOMPARE(attachments[1].contentType, QStringLiteral("text/plain"));
        QCOMPARE(attachments[2].originalName, QString::fromUtf8("résumé report.pdf"));
        QCOMPARE(attachments[2].contentType, QStringLiteral("application/pdf"));
        // fileName is derived from originalName, with accents dropped and the space replaced by an
        // underscore; originalName keeps the text as sent.
        QCOMPARE(attachments[2].fileName, QStringLiteral("resume_report.pdf"));

        const QString folder = path("saved");
        // The saved folder does not exist yet, and each attachment is written under its fileName.
        QVERIFY2(back.saveAttachments(folder), qPrintable(back.lastError()));
        QVERIFY(readFile(folder + "/chart.png") == binary);
        QCOMPARE(readFile(folder + "/notes.txt"), QByteArray("first line\nsecond line\n"));
        QCOMPARE(readFile(folder + "/resume_report.pdf"), QByteArray("%PDF-1.4\r\nnot really\n"));
        // Part 0 is the text body, so part 1 is the chart, and its size must equal the original
        // byte count.
        QCOMPARE(back.root().part(1).size(), binary.size());
    }

    void missingAttachmentIsRefused()
    {
        MimeMessage mail;
        QVERIFY(!mail.addAttachment(path("no-such-file.pdf")));
        QVERIFY(mail.lastError().contains(QStringLiteral("no-such-file.pdf")));
        // A directory path is refused just like a missing file, and neither refusal adds an
        // attachment.
        QVERIFY(!mail.addAttachment(m_dir.path()));
        QVERIFY(mail.attachments().isEmpty());
    }

    void htmlAlternativeAddedAndRemoved()
    {
        MimeMessage mail;
        QVERIFY(mail.setFrom(QStringLiteral("Jane"), QStringLiteral("jane@example.org")));
        mail.setTextBody(QStringLiteral("plain words"));
        mail.setHtmlBody(QStringLiteral("<p>rich words</p>"));
        // Text plus HTML is written as a multipart/alternative with the HTML as the second part.
        QVERIFY(mail.save(path("alt.eml")));
        MimeMessage back;
        QVERIFY(back.load(path("alt.eml")));
        QVERIFY(back.root().isAlternative());
        QCOMPARE(back.root().count(), 2);
        QVERIFY(back.root().part(1).isHtml());
        // trimmed() allows for the line end the writer may add to the last line.
        QCOMPARE(back.htmlBody()->trimmed(), QStringLiteral("<p>rich words</p>"));

        // After removing the HTML, the same file is saved over and reloaded into the same reader,
        // which must then see a plain-text root.
        mail.removeHtmlBody();
        QVERIFY(mail.save(path("alt.eml")));
        QVERIFY(back.load(path("alt.eml")));
        QVERIFY(back.root().isPlainText());
        QVERIFY(!back.htmlBody());
        QCOMPARE(back.textBody()->trimmed(), QStringLiteral("plain words"));
    }

    // Values that would start a new header line are refused, not written.
    void headerInjectionIsRefused()
    {
        MimeMessage mail;
        QVERIFY(mail.setFrom(QStringLiteral("Jane"), QStringLiteral("jane@example.org")));
        // A CR LF inside a header value is refused, and the error names the header.
        QVERIFY(!mail.addHeader(QStringLiteral("X-Note"), QStringLiteral("a\r\nBcc: spy@example.com")));
        QVERIFY(mail.lastError().contains(QStringLiteral("X-Note")));
        // A space or a colon in a header name is refused, as are CR LF in an address, LF in a
        // display name, and an empty address.
        QVERIFY(!mail.setHeader(QStringLiteral("Bad Name"), QStringLiteral("x")));
        QVERIFY(!mail.addHeader(QStringLiteral("Bad:Name"), QStringLiteral("x")));
        QVERIFY(!mail.addTo(QStringLiteral("x"), QStringLiteral("a@b.example\r\nBcc: spy@example.com")));
        QVERIFY(!mail.addCc(QStringLiteral("Evil\nName"), QStringLiteral("a@b.example")));
        QVERIFY(!mail.addBcc(QString(), QString()));
        // setSubject returns nothing and cannot refuse; instead CR and LF each become a space,
        // hence the two spaces checked below.
        mail.setSubject(QStringLiteral("hello\r\nBcc: spy@example.com"));
        mail.setTextBody(QStringLiteral("x"));
        QVERIFY(mail.save(path("inject.eml")));

        const QByteArray bytes = readFile(path("inject.eml"));
        const QByteArray headers = headerBlock(bytes);
        // No Bcc header may appear anywhere in the header block, not even as the first line.
        QVERIFY2(!headers.contains("\r\nBcc:") && !headers.startsWith("Bcc:"), headers);
        MimeMessage back;
        QVERIFY(back.load(path("inject.eml")));
        QVERIFY(back.bcc().isEmpty());
        // The refused To was never added, so the reloaded message has no recipients.
        QVERIFY(back.to().isEmpty());
        QVERIFY(!back.header(QStringLiteral("X-Note")));
        QCOMPARE(back.subject(), QStringLiteral("hello  Bcc: spy@example.com"));
    }

    void addHeaderAppendsAndSetHeaderReplaces()
    {
        // Collects every value of headers matching name case-insensitively, in file order; returns
        // an empty list if the file fails to load.
        const auto valuesOf = [this](const QString &file, const QString &name) {
            MimeMessage back;
            QStringList values;
            if (!back.load(path(file)))
                return values;
            for (int i = 0; i < back.headerCount(); ++i) {
                if (back.headerName(i).compare(name, Qt::CaseInsensitive) == 0)
                    values.append(back.headerValue(i));
            }
            return values;
        };
        MimeMessage mail;
        QVERIFY(mail.setFrom(QStringLiteral("Jane"), QStringLiteral("jane@example.org")));
        mail.setTextBody(QStringLiteral("x"));
        QVERIFY(mail.addHeader(QStringLiteral("X-Leg"), QStringLiteral("one")));
        QVERIFY(mail.addHeader(QStringLiteral("X-Leg"), QStringLiteral("two")));
        QVERIFY(mail.save(path("added.eml")));
        QCOMPARE(valuesOf(QStringLiteral("added.eml"), QStringLiteral("X-Leg")), (QStringList{"one", "two"}));
        // The lowercase name replaces both X-Leg entries, so setHeader matches names without
        // regard to case.
        QVERIFY(mail.setHeader(QStringLiteral("x-leg"), QStringLiteral("three")));
        QVERIFY(mail.save(path("replaced.eml")));
        QCOMPARE(valuesOf(QStringLiteral("replaced.eml"), QStringLiteral("X-Leg")), QStringList{"three"});
    }

    void setFromReplacesTheSender()
    {
        MimeMessage mail;
        QVERIFY(mail.setFrom(QStringLiteral("Old"), QStringLiteral("old@example.org")));
        QVERIFY(mail.setFrom(QStringLiteral("New"), QStringLiteral("new@example.org")));
        // An empty address is refused, and the sender from the previous call stays in place.
        QVERIFY(!mail.setFrom(QStringLiteral("Bad"), QString()));
        mail.setTextBody(QStringLiteral("x"));
        QVERIFY(mail.save(path("from.eml")));
        MimeMessage back;
        QVERIFY(back.load(path("from.eml")));
        QCOMPARE(back.from()->address, QStringLiteral("new@example.org"));
        QCOMPARE(back.from()->name, QStringLiteral("New"));
        const ParsedByLibrary parsed(path("from.eml"));
        // GMime sees a single From holding only the new sender.
        QCOMPARE(parsed.addresses(GMIME_ADDRESS_TYPE_FROM), QStringLiteral("New <new@example.org>"));
    }
};

QTEST_GUILESS_MAIN(MimeWriterTest)
#include "tst_mime_writer.moc"
