/*
 * Tests how MimeMessage reads .eml files. It covers decoded headers, addresses and dates, text and
 * HTML bodies picked from the part tree, listing and saving attachments and related parts, and
 * opening attached messages. It also covers refusing truncated, headerless or missing input.
 * Fixtures come from the mime folder under QUILLON_TEST_DATA_DIR, while generated files and save
 * targets go into one QTemporaryDir per test object. Parts are addressed by index from the root,
 * and several tests rely on parts and attached messages staying usable after their message is
 * cleared or reloaded. nestedMultiparts and nestedMessages build mail deeper than
 * MimeMessage::MaxDepth, to check that reading stops at that depth.
 */
#include "formats/MimeLibrary.h"
#include "formats/MimeMessage.h"
#include "platform/SafeFileName.h"

#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString fixture(const QString &name)
{
    // The folder prefix is joined by literal concatenation at compile time; name is appended at
    // run time.
    return QStringLiteral(QUILLON_TEST_DATA_DIR "/mime/") + name;
}

using TestFiles::readFile;
using TestFiles::writeFile;

// Builds a chain of multipart/mixed levels, each with its own boundary b0, b1 and so on, whose
// only child is the next level. The closing delimiters come innermost first. For depth 2, b0 holds
// a part bounded by b1, which holds the text/plain part; then "--b1--" and "--b0--" close the two
// levels.
QByteArray nestedMultiparts(int depth)
{
    QByteArray mail = "From: deep@example.com\r\nSubject: nest\r\nMIME-Version: 1.0\r\n";
    for (int i = 0; i < depth; ++i)
        mail += "Content-Type: multipart/mixed; boundary=\"b" + QByteArray::number(i) + "\"\r\n\r\n--b" + QByteArray::number(i) + "\r\n";
    mail += "Content-Type: text/plain\r\n\r\nat the bottom\r\n";
    for (int i = depth - 1; i >= 0; --i)
        mail += "--b" + QByteArray::number(i) + "--\r\n";
    return mail;
}

// Each level's Content-Type is message/rfc822, so the rest of the text is its body, meaning the
// next message. Subjects count up from "level 0" at the outside. The innermost message has no
// Content-Type and the body "body".
QByteArray nestedMessages(int depth)
{
    QByteArray mail;
    for (int i = 0; i < depth; ++i)
        mail += "From: deep@example.com\r\nSubject: level " + QByteArray::number(i) + "\r\nContent-Type: message/rfc822\r\n\r\n";
    return mail + "From: deep@example.com\r\nSubject: bottom\r\n\r\nbody\r\n";
}

// A leaf gives 0, and a multipart holding only leaves gives 1. The recursion goes as deep as the
// part tree, which deepNestingIsNotFollowed expects to be exactly MaxDepth.
int walkDepth(const MimePart &part)
{
    int deepest = 0;
    for (int i = 0; i < part.count(); ++i)
        deepest = qMax(deepest, 1 + walkDepth(part.part(i)));
    return deepest;
}

} // namespace

class MimeReaderTest : public QObject
{
    Q_OBJECT

private:
    MimeLibrary m_library;
    // One temporary folder is shared by all test functions. Each test writes under its own
    // subfolder or file name, except nest.eml and bad.eml, which are rewritten for every data row.
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    // If the temporary folder could not be created, every later path would be invalid, so the run
    // stops here.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void plainMessage()
    {
        MimeMessage mail;
        QVERIFY2(mail.load(fixture("plain.eml")), qPrintable(mail.lastError()));
        QCOMPARE(mail.subject(), QStringLiteral("Position report"));
        QCOMPARE(mail.from()->name, QStringLiteral("Skipper Jones"));
        QCOMPARE(mail.from()->address, QStringLiteral("skipper@example.net"));

        const QList<MimeAddress> to = mail.to();
        QCOMPARE(to.size(), 2);
        QCOMPARE(to[0].name, QStringLiteral("Jane Sailor"));
        QCOMPARE(to[1].address, QStringLiteral("crew@example.org"));
        QVERIFY(!to[1].name.has_value());
        // The quoted display name keeps its comma rather than being split into two addresses.
        QCOMPARE(mail.cc().first().name, QStringLiteral("Harbour, Master"));
        QVERIFY(mail.bcc().isEmpty());

        // QDateTime equality compares instants, so the UTC time matches. The next line checks that
        // the original offset of −05:00 is still kept.
        QCOMPARE(mail.date(), QDateTime(QDate(2014, 3, 4), QTime(15, 15, 30), Qt::UTC));
        QCOMPARE(mail.date().offsetFromUtc(), -5 * 3600);

        // Content-Type and Content-Transfer-Encoding belong to the body part.
        QCOMPARE(mail.headerCount(), 9);
        QCOMPARE(mail.headerName(1), QStringLiteral("X-HBK-ID"));
        QCOMPARE(mail.headerValue(1), QStringLiteral("4711-abc"));
        // Index 8 is the last of the nine headers. Index 9 is out of range and yields an empty
        // string rather than failing.
        QCOMPARE(mail.headerName(8), QStringLiteral("MIME-Version"));
        QCOMPARE(mail.headerName(9), QString());
        // Lookup by header name ignores case.
        QCOMPARE(mail.header(QStringLiteral("x-hbk-id")), QStringLiteral("4711-abc"));
        QVERIFY(!mail.header(QStringLiteral("X-BigMail")));

        // The text body keeps the CR LF line ends it has in the file.
        QCOMPARE(mail.textBody(), QStringLiteral("Noon position 12N 45W.\r\nAll well aboard.\r\n"));
        QVERIFY(!mail.htmlBody());
        QVERIFY(mail.root().isPlainText());
        QVERIFY(!mail.root().isMultipart());
        QVERIFY(mail.attachments().isEmpty());
        QCOMPARE(mail.relatedCount(), 0);
        QCOMPARE(mail.attachedMessageCount(), 0);
        QVERIFY(!mail.isMultipartReport());
    }

    void htmlMessage()
    {
        MimeMessage mail;
        QVERIFY(mail.load(fixture("html.eml")));
        QVERIFY(mail.root().isHtml());
        QVERIFY(mail.root().isText());
        QVERIFY(!mail.textBody());
        QCOMPARE(mail.htmlBody()->trimmed(),
                 QString::fromUtf8("<html><head><style>p{color:red}</style></head><body><p>Café &amp; bar</p></body></html>"));
    }

    void alternativeMessage()
    {
        MimeMessage mail;
        QVERIFY(mail.load(fixture("alternative.eml")));
        const MimePart root = mail.root();
        QVERIFY(root.isAlternative());
        QCOMPARE(root.contentType(), QStringLiteral("multipart/alternative"));
        QCOMPARE(root.count(), 2);
        // Part indexes start at 0. An index past count() yields a null part instead of failing.
        QVERIFY(root.part(1).isHtml());
        QVERIFY(root.part(2).isNull());
        // ISO-8859-1 has no euro sign: 0x80 is what Windows-1252 calls one.
        QCOMPARE(mail.textBody()->trimmed(), QString::fromUtf8("Your berth is confirmed. Fee: 20 \u0080."));
        QVERIFY(mail.htmlBody()->contains(QStringLiteral("<b>confirmed</b>")));
        // textBody is the text of the plain alternative, while the multipart root itself has no
        // text.
        QCOMPARE(root.part(0).text(), mail.textBody());
        QVERIFY(!root.text());
        QVERIFY(mail.attachments().isEmpty());
    }

    void attachmentsAreListedAndSaved()
    {
        MimeMessage mail;
        QVERIFY(mail.load(fixture("attachments.eml")));
        QCOMPARE(mail.textBody()->trimmed(), QStringLiteral("Please find the papers attached."));

        const QList<MimeAttachment> attachments = mail.attachments();
        QCOMPARE(attachments.size(), 3);
        // fileName is the name used on disk, derived from originalName. Here the space became an
        // underscore.
        QCOMPARE(attachments[0].fileName, QStringLiteral("crew_list.pdf"));
        QCOMPARE(attachments[0].originalName, QStringLiteral("crew list.pdf"));
        QCOMPARE(attachments[0].contentType, QStringLiteral("application/pdf"));
        QCOMPARE(attachments[1].fileName, QStringLiteral("notes.txt"));
        QCOMPARE(attachments[1].contentType, QStringLiteral("text/plain"));
        QCOMPARE(attachments[2].fileName, QStringLiteral("chart.png"));
        // The part's size is its decoded byte count, equal to the size of the reference file.
        QCOMPARE(attachments[2].part.size(), readFile(fixture("attachment-chart.png")).size());

        const MimePart pdf = mail.root().part(1);
        QVERIFY(pdf.isAttachment());
        QCOMPARE(pdf.disposition(), QStringLiteral("attachment"));
        QCOMPARE(pdf.fileName(), QStringLiteral("crew_list.pdf"));
        QCOMPARE(pdf.name(), QStringLiteral("crew list.pdf"));
        QCOMPARE(pdf.size(), readFile(fixture("attachment-crew-list.pdf")).size());
        // The image has an inline disposition: it is listed among attachments, yet isAttachment is
        // false for it.
        const MimePart chart = mail.root().part(3);
        QVERIFY(chart.isImage());
        QVERIFY(!chart.isAttachment());
        QCOMPARE(chart.disposition(), QStringLiteral("inline"));

        const QString folder = path("attachments");
        QVERIFY2(mail.saveAttachments(folder), qPrintable(mail.lastError()));
        // QDir::Hidden is included so that a stray dot file would also show up; exactly the three
        // file names are expected.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList{"chart.png", "crew_list.pdf", "notes.txt"}));
        QCOMPARE(readFile(folder + "/crew_list.pdf"), readFile(fixture("attachment-crew-list.pdf")));
        QCOMPARE(readFile(folder + "/chart.png"), readFile(fixture("attachment-chart.png")));
        QCOMPARE(readFile(folder + "/notes.txt"), QByteArray("first line\nsecond line\n"));
    }

    // The files are written in place: a link planted under an attachment's
    // name must not lead the write out of the folder.
    void attachmentsAreNotWrittenThroughLinks()
    {
        MimeMessage mail;
        QVERIFY(mail.load(fixture("attachments.eml")));
        const QString folder = path("planted");
        QVERIFY(QDir().mkpath(folder));
        const QString outside = path("outside.pdf");
        QVERIFY(writeFile(outside, "kept"));
        // A symbolic link named like the PDF attachment is planted in the target folder, pointing
        // at a file outside that folder.
        QVERIFY(QFile::link(outside, folder + "/crew_list.pdf"));

        // Saving has to fail instead of writing through the link, and the outside file keeps its
        // content.
        QVERIFY(!mail.saveAttachments(folder));
        QVERIFY(!mail.lastError().isEmpty());
        QCOMPARE(readFile(outside), QByteArray("kept"));
    }

    void relatedPartsAreUnpacked()
    {
        MimeMessage mail;
        QVERIFY(mail.load(fixture("related.eml")));
        QCOMPARE(mail.textBody()->trimmed(), QStringLiteral("See the pictures of the regatta parts list."));
        QVERIFY(mail.htmlBody()->contains(QStringLiteral("cid:logo@club.example")));
        // Parts of multipart/related are counted apart from attachments, so none of them are
        // listed here.
        QVERIFY(mail.attachments().isEmpty());
        QCOMPARE(mail.relatedCount(), 2);
        const QList<MimeAttachment> items = mail.relatedItems();
        QCOMPARE(items[0].fileName, QStringLiteral("logo.png"));
        // A related part with no file name is expected to get "part-2.jpg", with an extension that
        // matches its image/jpeg type.
        QCOMPARE(items[1].fileName, QStringLiteral("part-2.jpg"));
        QCOMPARE(items[1].contentType, QStringLiteral("image/jpeg"));

        const QString folder = path("related");
        // unpackRelated writes the page as file.html, next to a parts folder that holds the
        // related files.
        QVERIFY2(mail.unpackRelated(folder), qPrintable(mail.lastError()));
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
                 (QStringList{"file.html", "parts"}));
        QCOMPARE(QDir(folder + "/parts").entryList(QDir::Files | QDir::Hidden, QDir::Name), (QStringList{"logo.png", "part-2.jpg"}));
        QCOMPARE(readFile(folder + "/parts/logo.png"), readFile(fixture("attachment-chart.png")));
        QCOMPARE(readFile(folder + "/parts/part-2.jpg"), readFile(fixture("attachment-photo.jpg")));
        const QString page = QString::fromUtf8(readFile(folder + "/file.html"));
        // cid: references are rewritten to relative paths of the unpacked files. A cid with no
        // matching part stays as it was.
        QVERIFY2(page.contains(QStringLiteral("<img src=\"parts/logo.png\"><img src=\"parts/part-2.jpg\"><img src=\"cid:unknown@x\">")),
                 qPrintable(page));

        MimeMessage plain;
        QVERIFY(plain.load(fixture("plain.eml")));
        // A message with no related parts makes unpackRelated fail and set an error message.
        QVERIFY(!plain.unpackRelated(path("nothing")));
        QVERIFY(!plain.lastError().isEmpty());
    }

    void attachedMessagesAreMessagesOfTheirOwn()
    {
        MimeMessage mail;
        QVERIFY(mail.load(fixture("attached-message.eml")));
        QCOMPARE(mail.attachedMessageCount(), 1);
        QVERIFY(mail.attachments().isEmpty());
        // The message/rfc822 part counts as an attached message, not as an attachment. Index 1 is
        // past the only one and gives nothing.
        QVERIFY(mail.root().part(1).isMessage());
        QVERIFY(!mail.attachedMessage(1));

        std::optional<MimeMessage> forwarded = mail.attachedMessage(0);
        QVERIFY(forwarded);
        QCOMPARE(forwarded->subject(), QStringLiteral("Documents"));
        QCOMPARE(forwarded->from()->address, QStringLiteral("agent@example.com"));
        QCOMPARE(forwarded->date(), QDateTime(QDate(2014, 3, 7), QTime(12, 0), Qt::UTC));
        QCOMPARE(forwarded->attachments().size(), 1);
        QCOMPARE(forwarded->attachments().first().fileName, QStringLiteral("crew_list.pdf"));
        // The forwarded message carries its own attached message, which is opened below after the
        // outer mail has been cleared.
        QCOMPARE(forwarded->attachedMessageCount(), 1);

        // The attached message outlives the object it came from, even a reload.
        mail.clear();
        QVERIFY(forwarded->saveAttachments(path("forwarded")));
        QCOMPARE(readFile(path("forwarded/crew_list.pdf")), readFile(fixture("attachment-crew-list.pdf")));
        const std::optional<MimeMessage> original = forwarded->attachedMessage(0);
        QVERIFY(original);
        QCOMPARE(original->subject(), QStringLiteral("Request for papers"));
        QCOMPARE(original->textBody(), QStringLiteral("Please send your crew list."));
    }

    void multipartReport()
    {
        MimeMessage mail;
        QVERIFY(mail.load(fixture("report.eml")));
        QVERIFY(mail.isMultipartReport());
        QCOMPARE(mail.attachedMessageCount(), 1);
        QCOMPARE(mail.attachedMessage(0)->subject(), QStringLiteral("Hello"));
    }

    void headersInSeveralCharsets_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("fromName");
        QTest::addColumn<QString>("body");
        QTest::newRow("RFC 2047: Latin-1 Q, UTF-8 B and Q, KOI8-R B, Windows-1252 Q")
            << "charsets.eml" << QString::fromUtf8("Grüße aus Köln und € 100") << QString::fromUtf8("Jörg Müller")
            << QString::fromUtf8("Schöne Grüße");
        QTest::newRow("raw 8-bit: UTF-8 and Latin-1") << "raw8bit.eml" << QString::fromUtf8("Grüße") << QString::fromUtf8("Jörg")
                                                     << QString::fromUtf8("“quoted” € 5");
    }

    void headersInSeveralCharsets()
    {
        QFETCH(QString, file);
        QFETCH(QString, subject);
        QFETCH(QString, fromName);
        QFETCH(QString, body);
        MimeMessage mail;
        QVERIFY2(mail.load(fixture(file)), qPrintable(mail.lastError()));
        QCOMPARE(mail.subject(), subject);
        QCOMPARE(mail.from()->name, fromName);
        QCOMPARE(mail.textBody()->trimmed(), body);
        // Only the first fixture has To and Cc names with encodings worth checking.
        if (file == QLatin1String("charsets.eml")) {
            QCOMPARE(mail.to().first().name, QString::fromUtf8("Иван"));
            QCOMPARE(mail.cc().first().name, QString::fromUtf8("François “Françou”"));
        }
    }

    // Received names never leave the folder and always become usable,
    // distinct file names; markup in a subject is just text.
    void hostileNamesAndSubject()
    {
        MimeMessage mail;
        QVERIFY(mail.load(fixture("hostile.eml")));
        QCOMPARE(mail.subject(), QStringLiteral("<script>alert('x')</script> & more"));
        QCOMPARE(mail.from()->name, QStringLiteral("<script>alert(1)</script>"));

        const QList<MimeAttachment> attachments = mail.attachments();
        QStringList names;
        for (const MimeAttachment &attachment : attachments) {
            QVERIFY2(SafeFileName::isValid(attachment.fileName), qPrintable(attachment.fileName));
            names << attachment.fileName;
        }
        // Path components are stripped, so "../../evil" becomes "evil". A repeated name gets "-1".
        // Names with nothing usable fall back to "attachment-" plus a number.
        QCOMPARE(names, (QStringList{"evil", "win.bat", "passwd", "evil-1", "attachment-5", "attachment-6.gif", "ete_resume_b.doc"}));
        QCOMPARE(attachments[0].originalName, QStringLiteral("../../evil"));

        QDir root(path("hostile"));
        // Saving into a nested folder lets the listings below show that no file climbed into inner
        // or into the root.
        QVERIFY(root.mkpath(QStringLiteral("inner/folder")));
        QVERIFY(mail.saveAttachments(root.filePath(QStringLiteral("inner/folder"))));
        QCOMPARE(root.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{QStringLiteral("inner")});
        QCOMPARE(QDir(root.filePath("inner")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("folder")});
        QStringList saved = QDir(root.filePath("inner/folder")).entryList(QDir::Files | QDir::Hidden);
        saved.sort();
        names.sort();
        // Both lists are sorted because the directory listing order is not the attachment order.
        QCOMPARE(saved, names);
        QCOMPARE(readFile(root.filePath("inner/folder/evil")), QByteArray("evil\n"));
        QCOMPARE(readFile(root.filePath("inner/folder/evil-1")), QByteArray("second\n"));
    }

    void emptyHtmlBody()
    {
        MimeMessage mail;
        QVERIFY2(mail.load(fixture("empty-html.eml")), qPrintable(mail.lastError()));
        // An empty HTML body is present but empty, which is not the same as having no HTML body.
        QVERIFY(mail.htmlBody());
        QVERIFY(mail.htmlBody()->isEmpty());
        QCOMPARE(mail.root().text(), QString());
        QCOMPARE(mail.root().size(), 0);
    }

    void deepNestingIsNotFollowed_data()
    {
        QTest::addColumn<int>("depth");
        QTest::newRow("200") << 200;
        // 5000 levels is far beyond MaxDepth, so reading has to cut off there rather than follow
        // every level.
        QTest::newRow("5000") << 5000;
    }

    void deepNestingIsNotFollowed()
    {
        QFETCH(int, depth);
        QVERIFY(writeFile(path("nest.eml"), nestedMultiparts(depth)));
        MimeMessage mail;
        QVERIFY2(mail.load(path("nest.eml")), qPrintable(mail.lastError()));
        QCOMPARE(mail.subject(), QStringLiteral("nest"));
        // The part tree stops exactly MaxDepth levels below the root, however deep the input goes.
        QCOMPARE(walkDepth(mail.root()), MimeMessage::MaxDepth);
        QVERIFY(!mail.textBody()); // it lies deeper than anyone looks
        QVERIFY(mail.attachments().isEmpty());

        QVERIFY(writeFile(path("nest.eml"), nestedMessages(depth)));
        // load replaces the earlier message held by the same object.
        QVERIFY2(mail.load(path("nest.eml")), qPrintable(mail.lastError()));
        int levels = 0;
        std::optional<MimeMessage> current = mail.attachedMessage(0);
        // The loop follows the chain until attachedMessage gives nothing. Each opened level's
        // subject has to match its count, so no level is skipped.
        while (current) {
            ++levels;
            QCOMPARE(current->subject(), QStringLiteral("level %1").arg(levels));
            current = current->attachedMessage(0);
        }
        QVERIFY(levels > 0);
        QVERIFY(levels <= MimeMessage::MaxDepth);
    }

    void unreadableFilesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("errorPart");
        const QByteArray complete = readFile(fixture("attachments.eml"));
        // The cut lands 40 bytes before the PNG part's delimiter, so the part before it ends
        // without a closing boundary.
        QTest::newRow("cut inside an attachment") << complete.left(complete.indexOf("--mix\r\nContent-Type: image/png") - 40) << "cut off";
        // The header is cut mid-name, with no blank line ending it.
        QTest::newRow("cut inside the header") << QByteArray("From: a@example.com\r\nSubj") << "no header";
        QTest::newRow("body without header") << readFile(fixture("no-headers.eml")) << "no header";
        QTest::newRow("text without header") << QByteArray("Just some words\r\nand more\r\n") << "no header";
        QTest::newRow("empty") << QByteArray() << "no header";
    }

    void unreadableFilesAreRefused()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, errorPart);
        QVERIFY(writeFile(path("bad.eml"), content));
        MimeMessage mail;
        // A good message is loaded first, so the checks below show that the failed load discarded
        // it.
        QVERIFY(mail.load(fixture("plain.eml")));
        QVERIFY(!mail.load(path("bad.eml")));
        QVERIFY2(mail.lastError().contains(errorPart), qPrintable(mail.lastError()));
        // The object is empty afterwards, not half of either message.
        QVERIFY(!mail.subject());
        QCOMPARE(mail.headerCount(), 0);
        QVERIFY(mail.to().isEmpty());
        // After a failed load, the same object can still load a good file.
        QVERIFY(mail.load(fixture("plain.eml")));
    }

    void missingFileAndFolderAreRefused()
    {
        MimeMessage mail;
        QVERIFY(!mail.load(path("no-such.eml")));
        // The error message names the file that was asked for.
        QVERIFY(mail.lastError().contains(QStringLiteral("no-such.eml")));
        // A folder path is refused as well.
        QVERIFY(!mail.load(m_dir.path()));
    }

    void reloadReplacesContentAndKeepsOldPartsAlive()
    {
        MimeMessage mail;
        QVERIFY(mail.load(fixture("attachments.eml")));
        // The PDF part is taken before the reload and has to keep its data afterwards.
        const MimePart pdf = mail.root().part(1);
        QVERIFY(mail.load(fixture("plain.eml")));
        QCOMPARE(mail.subject(), QStringLiteral("Position report"));
        QVERIFY(mail.attachments().isEmpty());
        QCOMPARE(pdf.fileName(), QStringLiteral("crew_list.pdf"));
        // save still writes the old part's decoded bytes, identical to the reference PDF.
        QVERIFY(pdf.save(path("kept.pdf")));
        QCOMPARE(readFile(path("kept.pdf")), readFile(fixture("attachment-crew-list.pdf")));
    }
};

QTEST_GUILESS_MAIN(MimeReaderTest)
#include "tst_mime_reader.moc"
