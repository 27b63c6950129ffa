/*
 * Runs the inbound import end to end and checks what it leaves behind: ".eml" files are written
 * into "inbound" under application support, the delegate's processEMLFiles runs an import, and
 * Session waits for the one "incomingMail" notification and for the importer to go idle. Tests
 * then read the folders' messages, their attachment folders on disk and the stored message page,
 * whose links are gathered by a regular expression for the program's own elements and by
 * ReaderLinks for every anchor and image. Helpers build mail in memory, including deeply nested
 * and hostile bodies. Some tests drive emlConverter and ReceivedMailWriter directly inside
 * UnitOfWork objects to check commit, rollback and "already stored" outcomes.
 */
#include "app/AppDelegate_Shared.h"
#include "common/Notifications.h"
#include "common/UnreadableMail.h"
#include "mail/InboundImporter.h"
#include "mail/MessagePage.h"
#include "mail/ReceivedMailWriter.h"
#include "mail/emlConverter.h"
#include "formats/HtmlCleaner.h"
#include "formats/MimeLibrary.h"
#include "store/MailModel.h"
#include "support/KeptMail.h"
#include "support/ReaderLinks.h"
#include "support/TestEnvironment.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QThread>
#include <QTimeZone>
#include <QUrl>

namespace {

QString fixture(const QString &name)
{
    // The data folder comes from the build's QUILLON_TEST_DATA_DIR, so names are relative to it,
    // as "import/plain.eml".
    return QStringLiteral(QUILLON_TEST_DATA_DIR "/") + name;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // An empty array when the file cannot be opened; putBytes refuses empty bytes, so a missing
    // fixture fails put() at once.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // True only when every byte was written.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Text of the given length that does not compress (so it fills pages).
QByteArray randomText(int bytes, quint32 seed)
{
    // Seeded, so each file's text is the same on every run.
    QRandomGenerator random(seed);
    QByteArray text(bytes, Qt::Uninitialized);
    for (int i = 0; i < bytes; ++i)
        text[i] = (i % 77 == 76) ? '\n' : char('a' + random.bounded(26));
    return text;
}

QByteArray nestedMessages(int depth)
{
    // Every layer is a message/rfc822 whose body is the next message; with depth 2 the mail holds
    // "level 0", then "level 1", then "bottom".
    QByteArray mail = "X-HBK-ID: nest-1\r\n";
    for (int i = 0; i < depth; ++i)
        mail += "From: deep@example.com\r\nSubject: level " + QByteArray::number(i)
                + "\r\nMIME-Version: 1.0\r\nContent-Type: message/rfc822\r\n\r\n";
    return mail + "From: deep@example.com\r\nSubject: bottom\r\n\r\nbody\r\n";
}

QByteArray nestedMultiparts(int depth)
{
    QByteArray mail = "X-HBK-ID: nest-2\r\nFrom: deep@example.com\r\nSubject: nest\r\nMIME-Version: 1.0\r\n";
    // Each level opens a multipart with its own boundary "b<i>" and starts its first part with the
    // next level's header.
    for (int i = 0; i < depth; ++i)
        mail += "Content-Type: multipart/mixed; boundary=\"b" + QByteArray::number(i) + "\"\r\n\r\n--b"
                + QByteArray::number(i) + "\r\n";
    mail += "Content-Type: text/plain\r\n\r\nat the bottom\r\n";
    // Closes the boundaries innermost first; with depth 2 the mail ends "--b1--" then "--b0--".
    for (int i = depth - 1; i >= 0; --i)
        mail += "--b" + QByteArray::number(i) + "--\r\n";
    return mail;
}

// Every file below a folder, relative to it.
QSet<QString> filesBelow(const QString &folder)
{
    QSet<QString> files;
    // Hidden files count too, and subfolders are walked, so a dot-file dropped anywhere below the
    // folder shows up.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.insert(QDir(folder).relativeFilePath(it.next()));
    return files;
}

// The links a page holds for the message view: our own elements' targets
// and, as Qt's HTML reader sees them, every anchor and image.
struct PageLinks
{
    QStringList attachmentTargets; // "fake://..." of our elements
    QStringList messageTargets;    // "message://..." of our elements
    QStringList anchors;
    QStringList images;
};

PageLinks linksOf(const QString &page)
{
    PageLinks links;
    // Matches the onclick target of the program's own elements and captures the quoted target.
    static const QRegularExpression element(QStringLiteral("onclick='window.location = \"([^\"]*)\"'"));
    for (auto it = element.globalMatch(page); it.hasNext();) {
        const QString target = it.next().captured(1);
        (target.startsWith(QLatin1String("message://")) ? links.messageTargets : links.attachmentTargets).append(target);
    }
    const ReaderLinks reader = ReaderLinks::of(page);
    links.anchors = reader.anchors;
    links.images = reader.images;
    return links;
}

// A received message whose HTML body is the given bytes: the whole body, or
// the page of a multipart/related body whose logo it names unquoted by "cid:".
QByteArray htmlMail(const QByteArray &id, const QByteArray &html, bool related)
{
    // The X-HBK-ID header carries the given id; the tests pass an id matching the file name.
    const QByteArray headers = "X-HBK-ID: " + id + "\r\nFrom: a@example.com\r\nTo: jane@example.org\r\n"
                               "Subject: page\r\nMIME-Version: 1.0\r\n";
    const QByteArray htmlPart = "Content-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n";
    if (!related)
        return headers + htmlPart + html + "\r\n";
    // The related form puts the given HTML after a paragraph whose image names the logo part
    // unquoted by "cid:", followed by a base64 image part with the matching Content-ID.
    return headers + "Content-Type: multipart/related; boundary=\"rel\"; type=\"text/html\"\r\n\r\n--rel\r\n" + htmlPart
           + "<p>Logo: <img src=cid:logo@x></p>" + html
           + "\r\n--rel\r\nContent-Type: image/png; name=\"logo.png\"\r\nContent-ID: <logo@x>\r\n"
             "Content-Disposition: inline; filename=\"logo.png\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
             "AAECAwQF\r\n--rel--\r\n";
}

// What a page's body holds, between the skeleton's "<body>" and "</body></html>".
QString bodyOf(const QString &page)
{
    // Six is the length of "<body>", so the body starts right after the opening tag.
    const qsizetype start = page.indexOf(QLatin1String("<body>")) + 6;
    return page.mid(start, page.lastIndexOf(QLatin1String("</body></html>")) - start);
}

// A link or image target of a received page may lead to the web, to mail, to
// the page itself, or to a file in the message's own folder (judged by the
// message view's own resolution, localFile()).
bool leadsWhereAllowed(const QString &target, const QString &applicationSupport, const QString &folderName)
{
    // The program's own schemes and "file:" are refused first, whatever their case and leading
    // spaces.
    const QString lower = target.trimmed().toLower();
    for (const char *scheme : {"fake:", "message:", "file:", "x-qport:"}) {
        if (lower.startsWith(QLatin1String(scheme)))
            return false;
    }
    // An anchor without a target (its link was taken out) leads nowhere.
    if (target.isEmpty() || target.startsWith(u'#'))
        return true;
    // Any other scheme passes only if it is in the short list; e.g. "javascript:x" fails.
    const QString scheme = QUrl(target).scheme();
    if (!scheme.isEmpty())
        return QStringList{"http", "https", "xxxx", "mailto"}.contains(scheme);
    // A relative target passes only if MessagePage::localFile resolves it inside this message's
    // folder; the trailing slash keeps a sibling such as "page-10/" from passing for "page-1".
    return MessagePage::localFile(target, applicationSupport).startsWith(applicationSupport + u'/' + folderName + u'/');
}

bool addAccount(Context &context)
{
    // One account named "Jane Sailor" and six folders with indexes 0 to 5 in the order of names;
    // it stops at the first failed step, leaving earlier inserts unsaved in the context.
    const Mail account = context.insert<Mail>();
    if (!account.isValid() || !account.setName(QStringLiteral("Jane Sailor")))
        return false;
    const char *names[] = {"Inbox", "Drafts", "Outbox", "Sent Mail", "Trash", "Big Mail"};
    for (int index = 0; index < 6; ++index) {
        const Mailbox folder = context.insert<Mailbox>();
        if (!folder.isValid() || !folder.setName(QString::fromLatin1(names[index])) || !folder.setIndex(index)
            || !folder.setMail(account))
            return false;
    }
    return true;
}

class Session
{
public:
    // env is declared before delegate, so it is built first and its environment is ready when
    // delegate is constructed.
    explicit Session(bool withAccount = true)
        : delegate(env.environment())
    {
        if (withAccount)
            createAccount();
        // Counts each incomingMail notification and keeps its sender, which import() and the tests
        // read.
        delegate.notificationCenter().addObserver(&observer, Notifications::incomingMail, [this](const Notification &n) {
            ++incoming;
            lastObject = n.object;
        });
    }

    // The account and the standard folders the import files mail into.
    void createAccount()
    {
        QVERIFY(addAccount(context()));
        QVERIFY(context().save());
    }

    Context &context() { return delegate.managedObjectContext(); }
    QString applicationSupport() const { return env.applicationSupport(); }
    QString inbound() const { return env.applicationSupport() + QStringLiteral("/inbound"); }

    bool put(const QString &fixtureName, const QString &name) const
    {
        return putBytes(name, readAll(fixture(fixtureName)));
    }

    bool putBytes(const QString &name, const QByteArray &bytes) const
    {
        // The inbound folder is made on each put, so tests need not create it and may remove it.
        QDir().mkpath(inbound());
        QFile file(inbound() + u'/' + name);
        // Empty bytes fail the put, so a test never writes an empty file by mistake.
        return !bytes.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    // True while the file still lies in inbound, i.e. its message was not saved and it was not set
    // aside.
    bool waiting(const QString &name) const { return QFileInfo::exists(inbound() + u'/' + name); }

    // Runs one whole import; true once its "incomingMail" has come and the
    // files of the saved messages are deleted (workers delete them after the
    // commit).
    bool import()
    {
        const int before = incoming;
        delegate.processEMLFiles();
        // Requires exactly one new notification: with before at 3, the count must reach 4, not 5,
        // and the importer must be idle, so its file deletions are done.
        return QTest::qWaitFor([&] { return incoming > before && idle(); }, 30000) && incoming == before + 1;
    }

    bool idle() { return delegate.inboundImporter().isIdle(); }

    QList<Message_qPort> folder(int index) { return delegate.fetchMailboxAtIndex(index).messages(); }

    Message_qPort only(int index)
    {
        const QList<Message_qPort> messages = folder(index);
        // An invalid message unless the folder holds exactly one, so a later isValid() check also
        // checks the count.
        return messages.size() == 1 ? messages.first() : Message_qPort();
    }

    TestEnvironment env;
    AppDelegate_Shared delegate;
    QObject observer;
    int incoming = 0;
    const QObject *lastObject = nullptr;
};

QStringList names(const QList<attachment> &rows)
{
    QStringList list;
    for (const attachment &row : rows)
        list.append(row.name());
    // Sorted, so attachment names compare regardless of the order the store returns them in.
    list.sort();
    return list;
}

} // namespace

// Received ".eml" files becoming messages: the store objects, the attachment
// folder on disk and the message page, for each kind of mail and for hostile
// and broken files.
class ImportTest : public QObject
{
    Q_OBJECT

    MimeLibrary m_mime;

private Q_SLOTS:
    void plainMessage()
    {
        Session s;
        QVERIFY(s.put("import/plain.eml", "4711-abc.eml"));
        // One second of slack below the start, for a received date stored at a coarser precision.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        QVERIFY(s.import());
        // The notification's object is the delegate itself.
        QCOMPARE(s.lastObject, static_cast<const QObject *>(&s.delegate));
        QVERIFY(!s.waiting("4711-abc.eml"));

        const Message_qPort message = s.only(Mailbox::Inbox);
        QVERIFY(message.isValid());
        QCOMPARE(message.status(), 1);
        QCOMPARE(message.XID(), QStringLiteral("4711-abc"));
        // The stored subject keeps "<" and "&" as typed; only the page escapes them.
        QCOMPARE(message.subjectLine(), QStringLiteral("Position <report> & more"));
        QCOMPARE(message.dateSent(), QDateTime(QDate(2014, 3, 4), QTime(15, 15, 30), Qt::UTC));
        QVERIFY(message.dateReceived() >= before && message.dateReceived() <= QDateTime::currentDateTime());
        QCOMPARE(message.fromAddressee().name(), QStringLiteral("Skipper Jones"));
        QCOMPARE(message.fromAddressee().emailAddress(), QStringLiteral("skipper@example.net"));

        const QList<addressee> to = message.addresses();
        QCOMPARE(to.size(), 2);
        QCOMPARE(to.at(0).name(), QStringLiteral("Jane Sailor"));
        QCOMPARE(to.at(0).emailAddress(), QStringLiteral("jane@example.org"));
        // An addressee with no name in the header gets this fixed text.
        QCOMPARE(to.at(1).name(), QStringLiteral("No name specified"));
        const QList<ccAddressee> copies = message.ccAddresses();
        QCOMPARE(copies.size(), 2);
        QCOMPARE(copies.at(0).name(), QStringLiteral("Harbour, Master"));
        QVERIFY(!copies.at(0).isBCCAddress());
        QCOMPARE(copies.at(1).emailAddress(), QStringLiteral("owner@example.com"));
        // The second copy is flagged as a blind copy.
        QVERIFY(copies.at(1).isBCCAddress());

        QVERIFY(message.messageBody().startsWith(QStringLiteral("Noon position 12N 45W <all well> & caf\u00e9 open.\r\n")));
        const QString page = message.messageBodyHTML();
        // The page escapes the text and turns each line break into "<br>".
        QVERIFY(page.contains(QStringLiteral("Noon position 12N 45W &lt;all well&gt; &amp; caf&eacute; open.<br>See xxxx://"
                                             "example.com/weather and https://example.com/secure.<br>Last line.<br>")));
        QVERIFY(!page.contains(QLatin1String("<all")));
        // A message without attachments or attached messages has no attachment folder and no
        // attached messages.
        QVERIFY(message.theAttachmentFolder().isNull());
        QVERIFY(message.rfcmessages().isEmpty());
        // The import saved everything it inserted into the main context.
        QVERIFY(!s.context().hasChanges());
    }

    void htmlMessage()
    {
        Session s;
        QVERIFY(s.put("import/html.eml", "4712.eml"));
        QVERIFY(s.import());
        const Message_qPort message = s.only(Mailbox::Inbox);
        QVERIFY(message.isValid());
        const QString page = message.messageBodyHTML();
        const qsizetype headEnd = page.indexOf(QLatin1String("</head>"));
        // The kept style sheet lies inside the head, before "</head>".
        QVERIFY(page.indexOf(QLatin1String("<style>p { color: navy; }</style>")) < headEnd);
        // Scripts and linked style sheets are not kept at all.
        QVERIFY(!page.contains(QLatin1String("<script")));
        QVERIFY(!page.contains(QLatin1String("<link")));
        QVERIFY(page.indexOf(QLatin1String("<p>Harbour news: the fuel dock opens at 07:00.</p>")) > headEnd);
        QVERIFY(page.contains(QLatin1String("href=\"xxxx://example.com/more\"")));
        QVERIFY(page.contains(QLatin1String("href=\"https://example.com/safe\"")));
        QVERIFY(!page.contains(QLatin1String("http://"), Qt::CaseInsensitive));

        // Nothing received leads into our own schemes or to local files.
        const PageLinks links = linksOf(page);
        QVERIFY(links.attachmentTargets.isEmpty());
        QVERIFY(links.messageTargets.isEmpty());
        QVERIFY(!page.contains(QLatin1String("onclick")));
        // Seven anchors survive, none of them leading into the program's own schemes or to files.
        QCOMPARE(links.anchors.size(), 7);
        for (const QString &href : links.anchors) {
            for (const char *scheme : {"fake:", "message:", "file:"})
                QVERIFY2(!href.trimmed().startsWith(QLatin1String(scheme), Qt::CaseInsensitive), qPrintable(href));
        }
        QVERIFY(links.anchors.contains(QStringLiteral("mailto:news@example.com")));
        // No image points into the program's data folder.
        for (const QString &image : links.images)
            QVERIFY2(!image.contains(QLatin1String("Application Support")), qPrintable(image));

        QVERIFY(message.messageBody().startsWith(QStringLiteral("Harbour news: the fuel dock opens at 07:00.")));
        // The plain text holds only the page's text, not its style or its removed images.
        QVERIFY(!message.messageBody().contains(QLatin1String("navy")));
        QVERIFY(!message.messageBody().contains(QLatin1String("tracked")));
    }

    void emptyAndBrokenHtmlImport_data()
    {
        QTest::addColumn<QString>("fixtureName");
        QTest::addColumn<QString>("body");
        // The expected page is the message page skeleton with the given body as its only element:
        // empty for an empty body or an empty part, the text before the break for a body tag that
        // is never closed.
        QTest::newRow("empty body") << "import/empty-body.eml" << "";
        QTest::newRow("empty part") << "mime/empty-html.eml" << "";
        QTest::newRow("body tag never closed") << "import/unclosed-body.eml" << "<p>Text before</p>";
    }

    void emptyAndBrokenHtmlImport()
    {
        QFETCH(QString, fixtureName);
        QFETCH(QString, body);
        Session s;
        QVERIFY(s.put(fixtureName, "page.eml"));
        QVERIFY(s.import());
        QVERIFY(!s.waiting("page.eml"));
        const Message_qPort message = s.only(Mailbox::Inbox);
        QVERIFY(message.isValid());
        MessagePage expected;
        expected.addElement(body);
        // The whole stored page must equal a page built from the expected body alone.
        QCOMPARE(message.messageBodyHTML(), expected.html());
    }

    void receivedHtmlKeepsNoLinkHome_data()
    {
        QTest::addColumn<QByteArray>("html");
        QTest::addColumn<bool>("related");
        const QList<std::pair<const char *, QByteArray>> bodies{
            {"link inside the body tag's attribute", "<body title=\"><a href=fake://x:y>click</a>\">hi</body>"},
            {"vertical tab before href", "<a\vhref=\"fake://x:y\">v</a>"},
            {"no-break space before href", "<a\xc2\xa0href=\"fake://x:y\">n</a>"},
            {"vertical tab before src", "<img\vsrc=\"file:///etc/passwd\">"},
            {"no-break spaces around =", "<a href\xc2\xa0=\xc2\xa0\"file:///etc/passwd\">z</a>"},
            {"attribute named =x", "<a =x title=\"><a href=fake://x:y>click</a>\">"},
            {"doubled <", "<<a n=\"><a href=fake://x:y>click</a>"},
            {"reference cut by NUL", QByteArray("<a href=&#102\0;ake://x:y>q</a>", 31)},
            {"attached-message link", "<a href=\"message://Secret\">m</a><a href=\" M&#69;SSAGE:x\">n</a>"},
            {"other folders", "<img src=\"../Library/Application Support/qPort.sqlite\">"
                              "<img src=\"../Library/Application Support/4711-abc/chart.png\">"
                              "<img src=\"parts/../../qPort.sqlite\"><a href=\"../../Documents/x\">d</a>"},
            {"base and refresh", "<base href=\"file:///\"><meta http-equiv=refresh content=\"0;url=fake://x\">"
                                 "<a href=\"etc/passwd\">b</a>"},
            {"style sheet that loads", "<style>p{background:url(fake://x)}</style><p style=\"background:url(file:///x)\">s</p>"},
            {"our attachment element", "<div class='attachment' onclick='window.location = \"fake://../Library/"
                                       "Application Support/..:qPort.sqlite:x\"'>o</div>"}};
        // Each body runs as a whole HTML message and as the page of a multipart/related body, so
        // thirteen bodies give twenty-six rows.
        for (const auto &[name, html] : bodies) {
            QTest::addRow("%s", name) << html << false;
            QTest::addRow("%s, related", name) << html << true;
        }
    }

    // Through a real import: Qt's reader finds no target outside the web and
    // the message's own folder in the stored page, and the page's body reads
    // back as itself.
    void receivedHtmlKeepsNoLinkHome()
    {
        QFETCH(QByteArray, html);
        QFETCH(bool, related);
        Session s;
        QVERIFY(s.putBytes("page-1.eml", htmlMail("page-1", html, related)));
        QVERIFY(s.import());
        const Message_qPort message = s.only(Mailbox::Inbox);
        QVERIFY(message.isValid());
        const QString page = message.messageBodyHTML();
        const PageLinks links = linksOf(page);
        // A received body never yields the program's own attachment or attached-message elements,
        // however it imitates them.
        QVERIFY(links.attachmentTargets.isEmpty());
        QVERIFY(links.messageTargets.isEmpty());
        for (const QString &target : links.anchors + links.images)
            QVERIFY2(leadsWhereAllowed(target, s.applicationSupport(), QStringLiteral("page-1")), qPrintable(target));
        // In the related form the only image left is the logo, rewritten to its saved file in the
        // message's "parts" folder, which exists.
        if (related) {
            const QString logo = MessagePage::applicationSupportPrefix + QStringLiteral("page-1/parts/logo.png");
            QCOMPARE(links.images, QStringList{logo});
            QVERIFY(QFileInfo::exists(MessagePage::localFile(logo, s.applicationSupport())));
        }
        const HtmlCleaner::Policy ownFolder{{MessagePage::applicationSupportPrefix + QStringLiteral("page-1/")}};
        // Cleaning the stored page once more, with only this message's folder allowed, gives back
        // its body unchanged: the stored page is already in the cleaner's output form.
        QCOMPARE(HtmlCleaner::cleanDocument(page, ownFolder).body, bodyOf(page));
    }

    void alternativeShowsTheLastAndKeepsThePlainText()
    {
        Session s;
        QVERIFY(s.put("mime/alternative.eml", "alt.eml"));
        QVERIFY(s.import());
        const Message_qPort message = s.only(Mailbox::Inbox);
        QVERIFY(message.isValid());
        // With alternatives, the HTML one is shown; the plain text is not also turned into "<br>"
        // lines on the page.
        QVERIFY(message.messageBodyHTML().contains(QLatin1String("<p>Your berth is <b>confirmed</b>. Fee: 20 &euro;.</p>")));
        QVERIFY(!message.messageBodyHTML().contains(QLatin1String("20 &euro;.<br>")));
        // The plain alternative is kept as the message body.
        QCOMPARE(message.messageBody().trimmed(), QStringLiteral("Your berth is confirmed. Fee: 20 \u0080."));
        // This fixture gives no relay id, so the message has no XID.
        QVERIFY(message.XID().isEmpty());
    }

    void attachmentsAreSavedInTheMessagesFolder()
    {
        Session s;
        QVERIFY(s.put("mime/attachments.eml", "att-1.eml"));
        QVERIFY(s.import());
        const Message_qPort message = s.only(Mailbox::Inbox);
        QVERIFY(message.isValid());
        const attachmentFolder folder = message.theAttachmentFolder();
        const QString folderPath = s.applicationSupport() + QStringLiteral("/att-1");
        // The attachment folder is named after the message's id, "att-1", directly under
        // application support.
        QCOMPARE(folder.filePath(), folderPath);

        const QList<attachment> rows = folder.attachments();
        QCOMPARE(names(rows), (QStringList{"chart.png", "crew_list.pdf", "notes.txt"}));
        for (const attachment &row : rows) {
            QVERIFY2(QFileInfo::exists(folderPath + u'/' + row.name()), qPrintable(row.name()));
            if (row.name() == QLatin1String("crew_list.pdf"))
                QCOMPARE(row.type(), QStringLiteral("application/pdf"));
        }
        // The saved attachments hold exactly the bytes of the originals.
        QCOMPARE(readAll(folderPath + QStringLiteral("/crew_list.pdf")), readAll(fixture("mime/attachment-crew-list.pdf")));
        QCOMPARE(readAll(folderPath + QStringLiteral("/chart.png")), readAll(fixture("mime/attachment-chart.png")));

        // Every link and image of the page names a saved file of this folder.
        const QString page = message.messageBodyHTML();
        const PageLinks links = linksOf(page);
        // Two attachment elements on the page; each target parses, and its folder and file resolve
        // to the saved file.
        QCOMPARE(links.attachmentTargets.size(), 2);
        for (const QString &target : links.attachmentTargets) {
            const auto link = MessagePage::parseAttachmentLink(target);
            QVERIFY(link);
            QCOMPARE(MessagePage::localFile(link->folderPath + u'/' + link->fileName, s.applicationSupport()),
                     folderPath + u'/' + link->fileName);
            QVERIFY(QFileInfo::exists(folderPath + u'/' + link->fileName));
        }
        // The link shows "crew list.pdf" with a space while the saved file is "crew_list.pdf".
        QVERIFY(page.contains(QLatin1String("<div class='fileLink'>crew list.pdf</div>")));
        QVERIFY(page.contains(QLatin1String("<img src='../Library/Application Support/att-1/chart.png'>")));
        QCOMPARE(message.messageBody().trimmed(), QStringLiteral("Please find the papers attached."));
    }

    void relatedImagesAreUnpacked()
    {
        Session s;
        QVERIFY(s.put("mime/related.eml", "rel-1.eml"));
        QVERIFY(s.import());
        const Message_qPort message = s.only(Mailbox::Inbox);
        QVERIFY(message.isValid());
        const attachmentFolder folder = message.theAttachmentFolder();
        const QString parts = s.applicationSupport() + QStringLiteral("/rel-1/parts");
        // Related images are unpacked into the message folder's "parts" subfolder, which is the
        // attachment folder here, and their rows carry no type.
        QCOMPARE(folder.filePath(), parts);
        const QList<attachment> rows = folder.attachments();
        QCOMPARE(rows.size(), 2);
        for (const attachment &row : rows) {
            QVERIFY(QFileInfo::exists(parts + u'/' + row.name()));
            QVERIFY(row.type().isEmpty());
        }
        const QString page = message.messageBodyHTML();
        QVERIFY(page.contains(QLatin1String("<img src=\"../Library/Application Support/rel-1/parts/logo.png\">")));
        for (const QString &image : linksOf(page).images) {
            // Every image that points into application support names a file that exists.
            if (image.startsWith(MessagePage::applicationSupportPrefix))
                QVERIFY2(QFileInfo::exists(MessagePage::localFile(image, s.applicationSupport())), qPrintable(image));
        }
        QVERIFY(message.messageBody().startsWith(QLatin1String("See the pictures")));
    }

    void relatedItemsBesideAttachmentsStayReachable()
    {
        Session s;
        QVERIFY(s.put("import/related-parts.eml", "4715.eml"));
        QVERIFY(s.import());
        const Message_qPort message = s.only(Mailbox::Inbox);
        QVERIFY(message.isValid());
        const attachmentFolder folder = message.theAttachmentFolder();
        const QString folderPath = s.applicationSupport() + QStringLiteral("/4715");
        QCOMPARE(folder.filePath(), folderPath);
        // With attachments beside related items, the folder is the message's own and the related
        // item's name keeps its "parts/" prefix.
        QCOMPARE(names(folder.attachments()), (QStringList{"parts/logo.png", "results.csv"}));
        for (const attachment &row : folder.attachments())
            QVERIFY2(QFileInfo::exists(folderPath + u'/' + row.name()), qPrintable(row.name()));
        // Every "parts" of the page gets the folder's path, the word in the text too.
        const QString page = message.messageBodyHTML();
        QVERIFY(page.contains(QLatin1String("Spare ../Library/Application Support/4715/parts list below.")));
        QVERIFY(page.contains(QLatin1String("src=\"../Library/Application Support/4715/parts/logo.png\"")));
        // Only the real attachment gets an element; the related image is shown inline.
        QCOMPARE(linksOf(page).attachmentTargets.size(), 1);
    }

    void attachedMessagesBecomeMessagesOfTheirOwn()
    {
        Session s;
        QVERIFY(s.put("mime/attached-message.eml", "fwd-1.eml"));
        QVERIFY(s.import());
        const Message_qPort message = s.only(Mailbox::Inbox);
        QVERIFY(message.isValid());
        QCOMPARE(message.subjectLine(), QStringLiteral("Fwd: Documents"));

        const QList<Message_qPort> attached = message.rfcmessages();
        QCOMPARE(attached.size(), 1);
        const Message_qPort documents = attached.first();
        QCOMPARE(documents.subjectLine(), QStringLiteral("Documents"));
        // The attached message gets status 2, no folder and no XID; it hangs off its parent only.
        QCOMPARE(documents.status(), 2);
        QVERIFY(documents.mailbox().isNull());
        QVERIFY(documents.XID().isEmpty());
        QCOMPARE(documents.fromAddressee().emailAddress(), QStringLiteral("agent@example.com"));
        QCOMPARE(documents.dateSent(), QDateTime(QDate(2014, 3, 7), QTime(12, 0), Qt::UTC));

        // Its attachments lie in a folder of its own, named by a new UUID.
        const attachmentFolder folder = documents.theAttachmentFolder();
        QVERIFY(folder.isValid());
        const QString name = QFileInfo(folder.filePath()).fileName();
        // Its folder name is 36 upper-case hex digits and dashes, a UUID.
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9A-F-]{36}$")).match(name).hasMatch(), qPrintable(name));
        QCOMPARE(names(folder.attachments()), QStringList{"crew_list.pdf"});
        QVERIFY(QFileInfo::exists(folder.filePath() + QStringLiteral("/crew_list.pdf")));

        // The message attached to the attached message is converted too.
        QCOMPARE(documents.rfcmessages().size(), 1);
        QCOMPARE(documents.rfcmessages().first().subjectLine(), QStringLiteral("Request for papers"));

        const PageLinks links = linksOf(message.messageBodyHTML());
        QCOMPARE(links.messageTargets.size(), 1);
        // The parent's page links to the attached message by its subject.
        QCOMPARE(MessagePage::parseAttachedMessageLink(links.messageTargets.first()), QStringLiteral("Documents"));
        QCOMPARE(linksOf(documents.messageBodyHTML()).messageTargets.size(), 1);
    }

    void deliveryReportShowsItsTextAndTheReturnedMessage()
    {
        Session s;
        QVERIFY(s.put("mime/report.eml", "rep-1.eml"));
        QVERIFY(s.import());
        const Message_qPort message = s.only(Mailbox::Inbox);
        QVERIFY(message.isValid());
        QVERIFY(message.messageBodyHTML().contains(QLatin1String("Your message could not be delivered.")));
        QCOMPARE(message.rfcmessages().size(), 1);
        // A delivery report shows its text, and the returned message becomes an attached message
        // of its own.
        QCOMPARE(message.rfcmessages().first().subjectLine(), QStringLiteral("Hello"));
        QCOMPARE(message.rfcmessages().first().messageBody().trimmed(), QStringLiteral("Are you there?"));
        QCOMPARE(linksOf(message.messageBodyHTML()).messageTargets.size(), 1);
    }

    void headersInSeveralCharsets()
    {
        Session s;
        QVERIFY(s.put("mime/charsets.eml", "cs.eml"));
        QVERIFY(s.import());
        const Message_qPort message = s.only(Mailbox::Inbox);
        QVERIFY(message.isValid());
        QCOMPARE(message.fromAddressee().name(), QStringLiteral("J\u00f6rg M\u00fcller"));
        QCOMPARE(message.addresses().first().name(), QStringLiteral("\u0418\u0432\u0430\u043d"));
        QCOMPARE(message.ccAddresses().first().name(), QStringLiteral("Fran\u00e7ois \u201cFran\u00e7ou\u201d"));
        QCOMPARE(message.subjectLine(), QStringLiteral("Gr\u00fc\u00dfe aus K\u00f6ln und \u20ac 100"));
        QVERIFY(message.messageBodyHTML().contains(QLatin1String("Sch&ouml;ne Gr&uuml;&szlig;e")));
        // Searching finds the text whatever its accents.
        QCOMPARE(Message_qPort::search(s.context(), QStringLiteral("aus koln")).size(), 1);
    }

    void bigMailNoticeBecomesAStubOnly()
    {
        Session s;
        QVERIFY(s.put("import/bigmail-notice.eml", "9001.eml"));
        QVERIFY(s.import());
        // A big-mail notice yields no Inbox message; its file goes and a stub lands in Big Mail.
        QVERIFY(!s.waiting("9001.eml"));
        QVERIFY(s.folder(Mailbox::Inbox).isEmpty());
        const Message_qPort stub = s.only(Mailbox::BigMail);
        QVERIFY(stub.isValid());
        QCOMPARE(stub.status(), 1);
        QCOMPARE(stub.XID(), QStringLiteral("9001"));
        QCOMPARE(stub.messageSize(), std::optional<qint64>(2500000));
        QCOMPARE(stub.dateSent(), QDateTime(QDate(2014, 3, 12), QTime(9, 0), Qt::UTC));
        QCOMPARE(stub.subjectLine(), QStringLiteral("Survey photos"));
        QCOMPARE(stub.fromAddressee().name(), QStringLiteral("Survey Office"));
        QCOMPARE(stub.fromAddressee().emailAddress(), QStringLiteral("survey@example.com"));
        QCOMPARE(stub.addresses().size(), 1);
        // A recipient with no name takes the address as its name.
        QCOMPARE(stub.addresses().first().name(), QStringLiteral("jane@example.org"));
        QCOMPARE(stub.addresses().first().emailAddress(), QStringLiteral("jane@example.org"));
        QVERIFY(stub.messageBodyHTML().isEmpty());

        // The same notice again makes no second stub.
        QVERIFY(s.put("import/bigmail-notice.eml", "9001.eml"));
        QVERIFY(s.import());
        QCOMPARE(s.folder(Mailbox::BigMail).size(), 1);
        QVERIFY(!s.waiting("9001.eml"));
    }

    void messageCarryingOtherSummariesIsKept()
    {
        // Its id "2014" occurs in another summary's date and subject, which
        // must not pass for the summary of the message itself.
        Session s;
        QVERIFY(s.put("import/bigmail-others.eml", "2014.eml"));
        QVERIFY(s.import());
        const Message_qPort message = s.only(Mailbox::Inbox);
        QVERIFY(message.isValid());
        QCOMPARE(message.XID(), QStringLiteral("2014"));
        const QList<Message_qPort> stubs = s.folder(Mailbox::BigMail);
        // The two summaries carried inside become stubs, while the message itself, whose id they
        // mention, stays an ordinary Inbox message.
        QCOMPARE(stubs.size(), 2);
        QSet<QString> ids;
        for (const Message_qPort &stub : stubs)
            ids.insert(stub.XID());
        QCOMPARE(ids, (QSet<QString>{"7001", "7002"}));
    }

    void summaryOfAMessageAlreadyStoredMakesNoStub()
    {
        Session s;
        QVERIFY(s.put("import/plain.eml", "4711-abc.eml"));
        QVERIFY(s.import());
        QByteArray notice = readAll(fixture("import/bigmail-notice.eml"));
        // The notice now summarises the message already stored, so no stub is made and the notice
        // itself is stored as an ordinary message, making two in the Inbox.
        notice.replace("X-BigMail: 9001;", "X-BigMail: 4711-abc;");
        QVERIFY(s.putBytes("9001.eml", notice));
        QVERIFY(s.import());
        QVERIFY(s.folder(Mailbox::BigMail).isEmpty());
        QCOMPARE(s.folder(Mailbox::Inbox).size(), 2);
    }

    void importingTwiceKeepsOneMessage()
    {
        Session s;
        QVERIFY(s.put("import/plain.eml", "4711-abc.eml"));
        QVERIFY(s.import());
        const Message_qPort first = s.only(Mailbox::Inbox);
        QVERIFY(first.isValid());
        // A copy that lost its folder comes back to the Inbox.
        QVERIFY(first.setMailbox(Mailbox()));
        QVERIFY(s.context().save());
        QVERIFY(s.put("import/plain.eml", "4711-abc.eml"));
        std::optional<ImportOutcome> outcome;
        s.delegate.processEMLFiles([&outcome](const ImportOutcome &o) { outcome = o; });
        QVERIFY(QTest::qWaitFor([&] { return outcome && s.idle(); }, 30000));
        // Skipped as held already, not counted as added.
        QCOMPARE(outcome->stored, 0);
        QCOMPARE(outcome->alreadyStored, 1);
        QVERIFY(!s.waiting("4711-abc.eml"));
        // The same message object is back in the Inbox, and only one message carries the id.
        QCOMPARE(s.only(Mailbox::Inbox), first);
        QCOMPARE(Message_qPort::withXID(s.context(), "4711-abc").size(), 1);
    }

    // Two files under one relay id are one message only when they hold the
    // same bytes. Two different messages are both stored (their files go);
    // the same message twice in one import is stored once and not called
    // held before; the same message again in a later import is held already.
    void oneIdForTwoFiles_data()
    {
        QTest::addColumn<QByteArray>("secondBody");
        QTest::addColumn<qsizetype>("stored");
        QTest::addColumn<qsizetype>("repeated");
        // Different bodies: two messages stored and none repeated. The same body twice: one
        // stored, one counted as repeated.
        QTest::newRow("different messages") << QByteArray("Second message, not the first.\r\n") << qsizetype(2)
                                            << qsizetype(0);
        QTest::newRow("the same message twice") << QByteArray("First message.\r\n") << qsizetype(1) << qsizetype(1);
    }

    void oneIdForTwoFiles()
    {
        QFETCH(QByteArray, secondBody);
        QFETCH(qsizetype, stored);
        QFETCH(qsizetype, repeated);
        Session s;
        const QByteArray head = "X-HBK-ID: m1\r\nFrom: Ann <ann@example.net>\r\nTo: bob@example.org\r\n"
                                "Subject: Noon report\r\nDate: Tue, 04 Mar 2014 15:15:30 +0000\r\n\r\n";
        QVERIFY(s.putBytes(QStringLiteral("m1.eml"), head + "First message.\r\n"));
        QVERIFY(s.putBytes(QStringLiteral("m1-4711.eml"), head + secondBody));
        // Runs one import and returns its outcome, or nothing if it did not end within 30 seconds.
        const auto importOnce = [&s] {
            std::optional<ImportOutcome> outcome;
            s.delegate.processEMLFiles([&outcome](const ImportOutcome &o) { outcome = o; });
            return QTest::qWaitFor([&] { return outcome && s.idle(); }, 30000) ? outcome : std::nullopt;
        };
        std::optional<ImportOutcome> outcome = importOnce();
        QVERIFY(outcome);
        QCOMPARE(outcome->stored, stored);
        QCOMPARE(outcome->repeated, repeated);
        QCOMPARE(outcome->alreadyStored, 0);
        QVERIFY(outcome->setAside.isEmpty());
        QVERIFY(!s.waiting(QStringLiteral("m1.eml")) && !s.waiting(QStringLiteral("m1-4711.eml")));
        QSet<QString> bodies;
        for (const Message_qPort &message : s.folder(Mailbox::Inbox)) {
            QCOMPARE(message.XID(), QStringLiteral("m1"));
            bodies.insert(message.messageBody());
        }
        // One distinct body per stored message, all under the one id "m1".
        QCOMPARE(bodies.size(), stored);
        QVERIFY(bodies.contains(QStringLiteral("First message.\r\n")));
        QVERIFY(bodies.contains(QString::fromLatin1(secondBody)));

        // The relay sends the second file again: now it is held already.
        QVERIFY(s.putBytes(QStringLiteral("m1.eml"), head + secondBody));
        outcome = importOnce();
        QVERIFY(outcome);
        QCOMPARE(outcome->stored, 0);
        QCOMPARE(outcome->alreadyStored, 1);
        QCOMPARE(s.folder(Mailbox::Inbox).size(), stored);
    }

    // Mail stored before the files' digests were kept is held already when
    // its subject, date and sender are the message's; another message under
    // its id is stored beside it.
    void oneIdBesideMailStoredWithoutDigest()
    {
        Session s;
        {
            // A unit of work that commits a message with only id, subject, date and sender, as
            // mail stored without a digest looks.
            UnitOfWork earlier(s.context());
            const Message_qPort stored = earlier.insert<Message_qPort>();
            QVERIFY(stored.setXID(QStringLiteral("m1")));
            QVERIFY(stored.setSubjectLine(QStringLiteral("Noon report")));
            QVERIFY(stored.setDateSent(QDateTime(QDate(2014, 3, 4), QTime(15, 15, 30), Qt::UTC)));
            QVERIFY(stored.setMailbox(s.delegate.fetchMailboxAtIndex(Mailbox::Inbox)));
            const fromAddress sender = earlier.insert<fromAddress>();
            QVERIFY(sender.setEmailAddress(QStringLiteral("ann@example.net")));
            QVERIFY(stored.setFromAddressee(sender));
            QVERIFY(earlier.commit());
        }
        const QByteArray head = "X-HBK-ID: m1\r\nFrom: Ann <ann@example.net>\r\nTo: bob@example.org\r\n"
                                "Subject: Noon report\r\nDate: Tue, 04 Mar 2014 15:15:30 +0000\r\n\r\n";
        QVERIFY(s.putBytes(QStringLiteral("m1.eml"), head + "First message.\r\n"));
        QVERIFY(s.putBytes(QStringLiteral("m1-1.eml"),
                           QByteArray(head).replace("Noon report", "Evening report") + "Second.\r\n"));
        std::optional<ImportOutcome> outcome;
        s.delegate.processEMLFiles([&outcome](const ImportOutcome &o) { outcome = o; });
        QVERIFY(QTest::qWaitFor([&] { return outcome && s.idle(); }, 30000));
        // The file matching the stored subject, date and sender counts as held already; the other
        // is stored.
        QCOMPARE(outcome->alreadyStored, 1);
        QCOMPARE(outcome->stored, 1);
        QSet<QString> subjects;
        for (const Message_qPort &message : s.folder(Mailbox::Inbox))
            subjects.insert(message.subjectLine());
        QCOMPARE(subjects, (QSet<QString>{QStringLiteral("Noon report"), QStringLiteral("Evening report")}));
    }

    // A message the user moved while its import was unsaved stays when that
    // import is undone; found stored when the import stores it again, it
    // keeps the attachment folder it uses (a second download's folder goes).
    void messageKeptThroughAnUndoneImportKeepsItsFolder()
    {
        Session s;
        QVERIFY(s.putBytes(QStringLiteral("att-kept.eml"),
                           "X-HBK-ID: att-kept\r\n" + readAll(fixture("mime/attachments.eml"))));
        const emlConverter::Settings settings = emlConverter::settingsFor(s.delegate.inboundImporter().environment());
        // Parses the file directly; a message with attachments makes folders on disk, listed in
        // createdFolders.
        ReceivedMail mail = emlConverter::parseFile(s.inbound() + QStringLiteral("/att-kept.eml"), settings);
        QVERIFY(mail.message && !mail.createdFolders.isEmpty());

        UnitOfWork import(s.context());
        // The import's unit inserts the message but does not commit.
        const ReceivedMailWriter::Result first = ReceivedMailWriter(import).insert(mail);
        QCOMPARE(first.outcome, ReceivedMailWriter::Stored);
        UnitOfWork user(s.context());
        // A second unit takes over the uncommitted message, moves it to Trash and commits; the
        // import's rollback afterwards leaves that message stored.
        QVERIFY(user.adopt(first.message).setMailbox(s.delegate.fetchMailboxAtIndex(Mailbox::Trash)));
        QVERIFY(user.commit());
        QVERIFY(import.rollback());

        const QList<Message_qPort> kept = Message_qPort::withXID(s.context(), QStringLiteral("att-kept"));
        QCOMPARE(kept.size(), 1);
        const attachmentFolder folder = kept.first().theAttachmentFolder();
        QVERIFY(!folder.attachments().isEmpty());

        UnitOfWork again(s.context());
        // Inserting the same parse again finds the kept message, and removing the parse's created
        // folders leaves every file of the kept message in place.
        QCOMPARE(ReceivedMailWriter(again).insert(mail).outcome, ReceivedMailWriter::AlreadyStored);
        QVERIFY(again.commit());
        mail.removeCreatedFolders();
        for (const attachment &file : folder.attachments())
            QVERIFY2(QFileInfo::exists(folder.filePath() + u'/' + file.name()), qPrintable(file.name()));

        ReceivedMail second = emlConverter::parseFile(s.inbound() + QStringLiteral("/att-kept.eml"), settings);
        QVERIFY(!second.createdFolders.isEmpty());
        UnitOfWork download(s.context());
        // A fresh parse makes new folders; the message is held already, so those folders are
        // leftovers and go, while the kept folder stays.
        QCOMPARE(ReceivedMailWriter(download).insert(second).outcome, ReceivedMailWriter::AlreadyStored);
        const QStringList leftovers = second.createdFolders;
        QVERIFY(!leftovers.isEmpty());
        second.removeCreatedFolders();
        for (const QString &leftover : leftovers)
            QVERIFY(!QFileInfo::exists(leftover));
        QVERIFY(QFileInfo::exists(folder.filePath()));
    }

    // Through a real import: a name that is missing is said to be missing;
    // only an empty one written as such takes the address.
    void senderAndRecipientNames_data()
    {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QString>("senderName");
        QTest::addColumn<QString>("recipientName");
        // A missing name gives the sender and recipient texts; a name only in a comment is used;
        // an empty quoted name, even folded, takes the address.
        QTest::newRow("angle address only") << QByteArray("<bob@example.com>") << "No from name found" << "No name specified";
        QTest::newRow("bare address") << QByteArray("bob@example.com") << "No from name found" << "No name specified";
        QTest::newRow("name in a comment") << QByteArray("bob@example.com (Bob)") << "Bob" << "Bob";
        QTest::newRow("empty quoted name") << QByteArray("\"\" <bob@example.com>") << "bob@example.com" << "bob@example.com";
        QTest::newRow("empty name, folded") << QByteArray("\"\"\r\n <bob@example.com>") << "bob@example.com"
                                           << "bob@example.com";
        QTest::newRow("name") << QByteArray("Bob Stone <bob@example.com>") << "Bob Stone" << "Bob Stone";
        QTest::newRow("quoted name with a comma") << QByteArray("\"Stone, Bob\" <bob@example.com>") << "Stone, Bob"
                                                  << "Stone, Bob";
    }

    void senderAndRecipientNames()
    {
        QFETCH(QByteArray, field);
        QFETCH(QString, senderName);
        QFETCH(QString, recipientName);
        Session s;
        // The same field fills From, To, Cc and Bcc, so Cc and Bcc give two copies.
        QVERIFY(s.putBytes("names.eml", "X-HBK-ID: names\r\nFrom: " + field + "\r\nTo: " + field + "\r\nCc: " + field
                                            + "\r\nBcc: " + field + "\r\nSubject: names\r\n\r\nhello\r\n"));
        QVERIFY(s.import());
        const Message_qPort message = s.only(Mailbox::Inbox);
        QVERIFY(message.isValid());
        QCOMPARE(message.fromAddressee().name(), senderName);
        QCOMPARE(message.fromAddressee().emailAddress(), QStringLiteral("bob@example.com"));
        QCOMPARE(message.addresses().size(), 1);
        QCOMPARE(message.addresses().first().name(), recipientName);
        const QList<ccAddressee> copies = message.ccAddresses();
        QCOMPARE(copies.size(), 2);
        for (const ccAddressee &copy : copies) {
            QCOMPARE(copy.name(), recipientName);
            QCOMPARE(copy.emailAddress(), QStringLiteral("bob@example.com"));
        }
    }

    void senderAndRecipientSubstitutes()
    {
        Session s;
        // No From header, and a group with no members as To.
        QVERIFY(s.putBytes("anon.eml", "X-HBK-ID: anon\r\nTo: Group:;\r\nSubject: anonymous\r\n\r\nhello\r\n"));
        QVERIFY(s.import());
        const Message_qPort message = s.only(Mailbox::Inbox);
        QVERIFY(message.isValid());
        QCOMPARE(message.fromAddressee().name(), QStringLiteral("No from name found"));
        QCOMPARE(message.fromAddressee().emailAddress(), QStringLiteral("No from email address specified"));
        QVERIFY(message.addresses().isEmpty());
        // No Date header leaves the sent date invalid.
        QVERIFY(!message.dateSent().isValid());
    }

    void hostileNamesStayInTheMessagesFolder()
    {
        Session s;
        // Lists every file below the data root before the import, to find everything it adds.
        const QSet<QString> before = filesBelow(s.env.dataRoot());
        QVERIFY(s.put("mime/hostile.eml", "host-1.eml"));
        QVERIFY(s.import());
        const Message_qPort message = s.only(Mailbox::Inbox);
        QVERIFY(message.isValid());
        // Nothing new anywhere but the message's own folder (and the store).
        const QSet<QString> after = filesBelow(s.env.dataRoot());
        for (const QString &file : after - before) {
            QVERIFY2(file.startsWith(QLatin1String("Library/Application Support/host-1/"))
                         || file.startsWith(QLatin1String("Library/Application Support/qPort.")),
                     qPrintable(file));
        }
        const QList<attachment> rows = message.theAttachmentFolder().attachments();
        QCOMPARE(rows.size(), 7);
        for (const attachment &row : rows) {
            // Seven attachments, each saved under a plain name with no slash and no leading dot
            // inside the message's folder.
            QVERIFY2(!row.name().contains(u'/') && !row.name().startsWith(u'.'), qPrintable(row.name()));
            QVERIFY(QFileInfo::exists(s.applicationSupport() + QStringLiteral("/host-1/") + row.name()));
        }
        // The subject keeps the markup as text; only the page strips it.
        QCOMPARE(message.subjectLine(), QStringLiteral("<script>alert('x')</script> & more"));
        const QString page = message.messageBodyHTML();
        QVERIFY(!page.contains(QLatin1String("<script")));
        QVERIFY(!page.contains(QLatin1String("<b>")));
    }

    void hostileLinksAreEncodedAndEscaped()
    {
        Session s;
        QVERIFY(s.put("import/hostile-links.eml", "4716.eml"));
        QVERIFY(s.import());
        const Message_qPort message = s.only(Mailbox::Inbox);
        QVERIFY(message.isValid());
        const QString page = message.messageBodyHTML();
        QVERIFY2(!page.contains(QLatin1String("<script")), qPrintable(page));
        QVERIFY(!page.contains(QLatin1String("<i>")));
        const PageLinks links = linksOf(page);
        QCOMPARE(links.attachmentTargets.size(), 1);
        const auto link = MessagePage::parseAttachmentLink(links.attachmentTargets.first());
        QVERIFY(link);
        // The attachment link keeps its folder and a content type carrying a quote, parsed back as
        // written.
        QCOMPARE(link->folderPath, QStringLiteral("../Library/Application Support/4716"));
        QCOMPARE(link->contentType, QStringLiteral("application/x'onmouseover"));
        QVERIFY(QFileInfo::exists(s.applicationSupport() + QStringLiteral("/4716/") + link->fileName));

        QCOMPARE(links.messageTargets.size(), 1);
        const QString subject = QStringLiteral("\"><script>alert(2)</script>: fake://x");
        // A subject with markup and a fake scheme is carried through the attached-message link
        // unchanged.
        QCOMPARE(MessagePage::parseAttachedMessageLink(links.messageTargets.first()), subject);
        QCOMPARE(message.rfcmessages().first().subjectLine(), subject);
        // Qt's reader sees no element beyond ours: no anchor at all.
        QVERIFY(links.anchors.isEmpty());
    }

    void hostileMessageIdGetsAFolderOfItsOwn_data()
    {
        QTest::addColumn<QString>("fileName");
        // File names that would clash with the data folder's own entries, or that are not a plain
        // name, are not used as folder names.
        QTest::newRow("layout folder") << "outbound.eml";
        QTest::newRow("store file") << "qPort.sqlite.eml";
        QTest::newRow("not a safe name") << "two words.eml";
    }

    void hostileMessageIdGetsAFolderOfItsOwn()
    {
        QFETCH(QString, fileName);
        Session s;
        QVERIFY(s.put("mime/attachments.eml", fileName));
        QVERIFY(s.import());
        QVERIFY(!s.waiting(fileName));
        const Message_qPort message = s.only(Mailbox::Inbox);
        QVERIFY(message.isValid());
        const QString folder = message.theAttachmentFolder().filePath();
        // The folder gets a UUID name directly under application support instead.
        QVERIFY2(QRegularExpression(QStringLiteral("/[0-9A-F-]{36}$")).match(folder).hasMatch(), qPrintable(folder));
        QCOMPARE(QFileInfo(folder).absolutePath(), s.applicationSupport());
        QVERIFY(QDir(s.applicationSupport() + QStringLiteral("/outbound")).isEmpty());
        // The store file and the outbound folder are untouched.
        QVERIFY(QFileInfo(s.applicationSupport() + QStringLiteral("/qPort.sqlite")).isFile());
    }

    void deepNestingImportsFlat()
    {
        Session s;
        // Both 200-deep files go in one import and both are stored.
        QVERIFY(s.putBytes("nest-1.eml", nestedMessages(200)));
        QVERIFY(s.putBytes("nest-2.eml", nestedMultiparts(200)));
        QVERIFY(s.import());
        QVERIFY(!s.waiting("nest-1.eml"));
        QVERIFY(!s.waiting("nest-2.eml"));
        QCOMPARE(s.folder(Mailbox::Inbox).size(), 2);

        Message_qPort level = Message_qPort::withXID(s.context(), "nest-1").value(0);
        QVERIFY(level.isValid());
        int depth = 0;
        // Follows the single attached message down, checking each level's subject.
        while (!level.rfcmessages().isEmpty()) {
            QCOMPARE(level.rfcmessages().size(), 1);
            level = level.rfcmessages().first();
            ++depth;
            QCOMPARE(level.subjectLine(), QStringLiteral("level %1").arg(depth));
        }
        // The walk stops at emlConverter::MaxAttachedDepth levels.
        QCOMPARE(depth, emlConverter::MaxAttachedDepth);
        // The rest is kept as one message file.
        const QList<attachment> kept = level.theAttachmentFolder().attachments();
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept.first().type(), QStringLiteral("message/rfc822"));
        const QString path = level.theAttachmentFolder().filePath() + u'/' + kept.first().name();
        // The deepest level keeps the rest as one message/rfc822 file, which holds the next
        // level's subject.
        QVERIFY(readAll(path).contains("Subject: level " + QByteArray::number(depth + 1)));
        QCOMPARE(linksOf(level.messageBodyHTML()).attachmentTargets.size(), 1);
    }

    void badFilesStayAndDoNotHoldUpTheOthers()
    {
        Session s;
        const QByteArray complete = readAll(fixture("mime/attachments.eml"));
        // A copy of the attachments mail cut off 40 bytes before its image part starts.
        QVERIFY(s.putBytes("cut.eml", complete.left(complete.indexOf("--mix\r\nContent-Type: image/png") - 40)));
        QVERIFY(s.put("mime/no-headers.eml", "nohead.eml"));
        QVERIFY(s.put("import/bigmail-short.eml", "9002.eml"));
        QVERIFY(s.put("import/plain.eml", "4711-abc.eml"));
        // Named ".eml.part", yet it is imported: ".eml" anywhere in the name counts.
        QVERIFY(s.put("mime/alternative.eml", "alt.eml.part"));
        // Not named ".eml", so the import leaves it alone.
        QVERIFY(s.putBytes("notes.txt", "not mail"));
        QVERIFY(s.import());

        // What reads but is no mail at all would fail every import alike: it
        // is set aside at once, all of it in one file. The rest waits.
        const QString setAside = UnreadableMail::folderIn(s.delegate.dataLocation().documents());
        QVERIFY(!s.waiting("cut.eml"));
        QVERIFY(!s.waiting("nohead.eml"));
        // The cut file and the file without headers are both kept in one set-aside file.
        QCOMPARE(QDir(setAside).entryList(QDir::Files).size(), 1);
        const QMap<QString, QByteArray> kept = KeptMail::keptTogether(setAside);
        QCOMPARE(kept.keys(), (QStringList{"cut.eml", "nohead.eml"}));
        QCOMPARE(kept.value("cut.eml"), complete.left(complete.indexOf("--mix\r\nContent-Type: image/png") - 40));
        QCOMPARE(kept.value("nohead.eml"), readAll(fixture("mime/no-headers.eml")));
        // The refused big-mail file waits for another attempt.
        QVERIFY(s.waiting("9002.eml"));
        QVERIFY(s.waiting("notes.txt"));
        QVERIFY(!s.waiting("4711-abc.eml"));
        QVERIFY(!s.waiting("alt.eml.part")); // ".eml" anywhere in the name
        // The two good messages are stored despite the bad files beside them.
        QCOMPARE(s.folder(Mailbox::Inbox).size(), 2);
        QVERIFY(s.folder(Mailbox::BigMail).isEmpty());
        // The abandoned message left nothing behind: no entries, no folder.
        QVERIFY(Message_qPort::withXID(s.context(), "9002").isEmpty());
        // The refused message leaves no store entries, no folder and no unsaved changes.
        QVERIFY(!QFileInfo::exists(s.applicationSupport() + QStringLiteral("/9002")));
        QVERIFY(!s.context().hasChanges());

        // They are tried again by the next import, and stay again.
        QVERIFY(s.import());
        QVERIFY(s.waiting("9002.eml"));
        QCOMPARE(s.folder(Mailbox::Inbox).size(), 2);
    }

    // A file that fails import after import is set aside once it has had
    // its attempts (one that is no mail at all, after its first), in a
    // folder of Documents the user can reach; it is kept whole, never over
    // a file set aside before, and no longer tried.
    void badFilesAreSetAsideAfterTheirAttempts()
    {
        Session s;
        const QString setAside = s.delegate.dataLocation().documents() + QStringLiteral("/Unreadable Mail");
        QVERIFY(QDir().mkpath(setAside));
        // A file already set aside under the same name, which must not be overwritten.
        QVERIFY(writeFile(setAside + QStringLiteral("/nohead.eml"), "set aside before"));
        QVERIFY(s.put("mime/no-headers.eml", "nohead.eml"));           // does not load as mail
        QVERIFY(s.put("import/bigmail-short.eml", "9002.eml"));        // loads, but is refused
        // importAttempts minus one imports: the headerless file goes at the first, the refused
        // file waits through each of them.
        for (int attempt = 1; attempt < InboundImporter::importAttempts; ++attempt) {
            QVERIFY(s.import());
            QVERIFY(!s.waiting("nohead.eml"));
            QVERIFY(s.waiting("9002.eml"));
        }
        QVERIFY(s.put("import/plain.eml", "4711-abc.eml"));
        // The last attempt sets the refused file aside while a good message beside it is imported.
        QVERIFY(s.import());

        QVERIFY(!s.waiting("nohead.eml"));
        QVERIFY(!s.waiting("9002.eml"));
        QVERIFY(!s.waiting("4711-abc.eml"));
        QCOMPARE(s.folder(Mailbox::Inbox).size(), 1);
        // The earlier file keeps its contents; both new files are kept together elsewhere in the
        // folder.
        QCOMPARE(readAll(setAside + QStringLiteral("/nohead.eml")), QByteArray("set aside before"));
        const QMap<QString, QByteArray> kept = KeptMail::keptTogether(setAside);
        QCOMPARE(kept.keys(), (QStringList{"9002.eml", "nohead.eml"}));
        QCOMPARE(kept.value("nohead.eml"), readAll(fixture("mime/no-headers.eml")));
        QCOMPARE(kept.value("9002.eml"), readAll(fixture("import/bigmail-short.eml")));
        // Once the file is set aside, its failure count is cleared.
        QVERIFY(s.delegate.defaults().dictionary(QStringLiteral("inboundImportFailures")).isEmpty());

        // A message of the same name that arrives later starts afresh.
        QVERIFY(s.put("import/bigmail-short.eml", "9002.eml"));
        QVERIFY(s.import());
        QVERIFY(s.waiting("9002.eml"));
        // A newcomer with the same name waits again from a count of zero; the folder holds three
        // files: the one written first and the two set aside.
        QCOMPARE(QDir(setAside).entryList(QDir::Files).size(), 3);
    }

    // A batch of thousands of files that are no mail (a bundle of one-byte
    // entries) gives the user one file that keeps them all, and one word of
    // it; the good message among them is imported.
    void unreadableFilesOfABatchAreKeptAsOne()
    {
        Session s;
        const int junk = 2000;
        for (int i = 0; i < junk; ++i)
            QVERIFY(s.putBytes(QStringLiteral("junk %1.eml").arg(i), QByteArray(1, char('a' + i % 26))));
        QVERIFY(s.put("import/plain.eml", "4711-abc.eml"));
        std::optional<ImportOutcome> outcome;
        s.delegate.processEMLFiles([&outcome](const ImportOutcome &o) { outcome = o; });
        // A long deadline of two minutes for listing and setting aside thousands of files.
        QVERIFY(QTest::qWaitFor([&] { return outcome && s.idle(); }, 120000));

        const QString setAside = UnreadableMail::folderIn(s.delegate.dataLocation().documents());
        // One set-aside entry covering all 2000 files, and its file is the only one in the folder.
        QCOMPARE(outcome->setAside.size(), 1);
        QCOMPARE(outcome->setAside.first().files, junk);
        QCOMPARE(QDir(setAside).entryList(QDir::Files), QStringList{QFileInfo(outcome->setAside.first().path).fileName()});
        const QMap<QString, QByteArray> kept = KeptMail::keptTogether(setAside);
        QCOMPARE(kept.size(), junk);
        for (int i = 0; i < junk; ++i)
            QCOMPARE(kept.value(QStringLiteral("junk %1.eml").arg(i)), QByteArray(1, char('a' + i % 26)));
        // Inbound ends empty: the junk is set aside and the good message stored.
        QCOMPARE(QDir(s.inbound()).entryList(QDir::Files), QStringList());
        QCOMPARE(outcome->stored, 1);
        QCOMPARE(s.folder(Mailbox::Inbox).size(), 1);
        QVERIFY(s.delegate.defaults().dictionary(QStringLiteral("inboundImportFailures")).isEmpty());
    }

    // Without an account no file can be filed; that is not held against the
    // files, which wait however many imports pass.
    void withoutAnAccountFilesWaitForOne()
    {
        Session s(false);
        QVERIFY(s.put("mime/attachments.eml", "att-1.eml"));
        // As many imports as a file is allowed attempts, yet the file still waits and no folder is
        // left.
        for (int attempt = 0; attempt < InboundImporter::importAttempts; ++attempt)
            QVERIFY(s.import());
        QVERIFY(s.waiting("att-1.eml"));
        QVERIFY(!QFileInfo::exists(s.applicationSupport() + QStringLiteral("/att-1")));

        s.createAccount();
        QVERIFY(s.import());
        // Once the account exists, the next import stores it.
        QVERIFY(!s.waiting("att-1.eml"));
        QCOMPARE(s.folder(Mailbox::Inbox).size(), 1);
    }

    void emptyInboundStillTellsTheFolderList()
    {
        Session s;
        QVERIFY(s.import());
        QDir(s.inbound()).removeRecursively();
        // An import with nothing waiting, then one with no inbound folder at all, each still sends
        // one notification.
        QVERIFY(s.import());
        QCOMPARE(s.incoming, 2);
    }

    void batchesFromAnotherQueueEachEndWithOneNotification()
    {
        Session s;
        QVERIFY(s.put("import/plain.eml", "4711-abc.eml"));
        QVERIFY(s.put("mime/alternative.eml", "alt.eml"));
        SerialQueue queue(QStringLiteral("com.qport.processEMLQueue"));
        // Two runs started from a serial queue of the program's name each end with one
        // notification, two in all.
        queue.sync([&] { s.delegate.processEMLFiles(); });
        queue.sync([&] { s.delegate.processEMLFiles(); });
        QVERIFY(QTest::qWaitFor([&] { return s.incoming == 2 && s.idle(); }, 30000));
        QCOMPARE(s.folder(Mailbox::Inbox).size(), 2);
        QVERIFY(QDir(s.inbound()).entryList(QDir::Files).isEmpty());
    }

    // Files arriving one by one each end a batch, and a batch's end asks for
    // the saved files to go while the deletion of the last ones still runs:
    // every file still goes, and stopping at any point leaves only files
    // whose messages were not saved.
    void filesSavedDuringADeletionGoWithTheNext_data()
    {
        QTest::addColumn<bool>("stopAfterTheLast");
        QTest::newRow("left to finish") << false;
        QTest::newRow("stopped after the last is saved") << true;
    }

    void filesSavedDuringADeletionGoWithTheNext()
    {
        QFETCH(bool, stopAfterTheLast);
        Session s;
        const QByteArray plain = readAll(fixture("import/plain.eml"));
        constexpr int count = 12;
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("one-%1.eml").arg(i);
            QByteArray mail = plain;
            mail.replace("X-HBK-ID: 4711-abc", "X-HBK-ID: one-" + QByteArray::number(i));
            QVERIFY(s.putBytes(name, mail));
            // Each file is handed in alone, and the loop waits until its message is stored before
            // the next.
            s.delegate.inboundImporter().convertEML(s.inbound() + u'/' + name);
            QVERIFY(QTest::qWaitFor([&] { return !Message_qPort::withXID(s.context(), "one-" + QString::number(i)).isEmpty(); },
                                    30000));
        }
        // In the second row the importer is stopped right after the last file's message is stored.
        if (stopAfterTheLast)
            s.delegate.inboundImporter().stop();
        QVERIFY(QTest::qWaitFor([&] { return s.idle(); }, 60000));
        QCOMPARE(s.folder(Mailbox::Inbox).size(), count);
        // Either way all twelve messages are stored and no file is left.
        QCOMPARE(QDir(s.inbound()).entryList(QDir::Files), QStringList());
    }

    // The main thread only inserts: a big message is parsed, its page built
    // and its attachment written while the main thread is held in a block of
    // its own, and the message comes into the store only after that block.
    void parsingRunsWhileTheMainThreadIsBusy()
    {
        Session s;
        QByteArray big = readAll(fixture("mime/attachments.eml"));
        QByteArray bulk;
        // 40000 base64 lines of 76 characters plus CRLF, 78 bytes each.
        for (int line = 0; line < 40000; ++line)
            bulk += "QUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFB\r\n";
        big.replace("--mix--", "--mix\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; "
                               "filename=\"log.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + bulk + "--mix--");
        QVERIFY(s.putBytes("big-1.eml", "X-HBK-ID: big-1\r\n" + big));
        const QString written = s.applicationSupport() + QStringLiteral("/big-1/log.bin");

        s.delegate.processEMLFiles();
        // The folder is listed on a worker and the list handed to the main
        // thread, which starts the parse: it is held once the parse has begun.
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(s.applicationSupport() + QStringLiteral("/big-1")); },
                                30000));
        bool parsedMeanwhile = false;
        bool storedMeanwhile = true;
        // Holds the main thread in a block of its own until the attachment is fully written or 10
        // seconds pass; 40000 lines of 57 decoded bytes each give 2,280,000 bytes.
        MainQueue::async([&] {
            QDeadlineTimer deadline(10000);
            while (!(parsedMeanwhile = QFileInfo(written).size() == qint64(bulk.size()) / 78 * 57) && !deadline.hasExpired())
                QThread::msleep(1);
            // Checked while the main thread is still held, so the message must not be stored yet.
            storedMeanwhile = !Message_qPort::withXID(s.context(), "big-1").isEmpty();
        });
        QVERIFY(QTest::qWaitFor([&] { return s.incoming == 1 && s.idle(); }, 30000));
        QVERIFY(parsedMeanwhile);
        QVERIFY(!storedMeanwhile);
        const Message_qPort message = s.only(Mailbox::Inbox);
        QVERIFY(message.isValid());
        QVERIFY(names(message.theAttachmentFolder().attachments()).contains(QStringLiteral("log.bin")));
        QVERIFY(!s.waiting("big-1.eml"));
    }

    // Parsing stops once the parsed messages fill their room while the main
    // thread is held, and starts again as it takes them: a batch longer than
    // the room comes in whole. Its files, deleted together, are handed back
    // in more than a block's worth, and the import still ends idle.
    void aBatchLongerThanTheParseRoomComesInWhole()
    {
        Session s;
        const QByteArray mail = readAll(fixture("mime/attachments.eml"));
        // More files than both the parse room and a block of paths, by 64.
        const int count = qMax(InboundImporter::parsedAhead, InboundImporter::pathsPerBlock) + 64;
        for (int i = 0; i < count; ++i)
            QVERIFY(s.putBytes(QStringLiteral("room-%1.eml").arg(i), "X-HBK-ID: room-" + QByteArray::number(i) + "\r\n" + mail));
        // Each parse makes its message's folder.
        const auto parsed = [&] {
            return QDir(s.applicationSupport()).entryList({QStringLiteral("room-*")}, QDir::Dirs).size();
        };
        s.delegate.processEMLFiles();
        QVERIFY(QTest::qWaitFor([&] { return parsed() > 0; }, 30000));
        bool filled = false;
        // Holds the main thread until parsedAhead messages have been parsed; reaching that count
        // while it is held shows parsing ran ahead without the main thread.
        MainQueue::async([&] {
            QDeadlineTimer deadline(60000);
            while (!(filled = parsed() >= InboundImporter::parsedAhead) && !deadline.hasExpired())
                QThread::msleep(5);
        });
        QVERIFY(QTest::qWaitFor([&] { return s.incoming == 1 && s.idle(); }, 120000));
        QVERIFY(filled);
        // After the hold every file is stored and inbound is empty.
        QCOMPARE(s.folder(Mailbox::Inbox).size(), count);
        QCOMPARE(QDir(s.inbound()).entryList(QDir::Files), QStringList());
    }

    // A message is saved before its file is deleted, and a failing insert
    // takes back the others of its unit: their files stay until they are
    // saved again one by one. The failing message's attachment folder goes,
    // its file stays.
    void filesAreDeletedOnlyAfterTheirMessagesAreSaved()
    {
        Session s(false);
        // No "Big Mail" folder: storing a big-mail summary fails.
        const Mail account = s.context().insert<Mail>();
        // Folders for every index below Mailbox::BigMail, so there is no Big Mail folder.
        for (int index = 0; index < Mailbox::BigMail; ++index) {
            const Mailbox folder = s.context().insert<Mailbox>();
            QVERIFY(folder.setIndex(index) && folder.setMail(account));
        }
        QVERIFY(s.context().save());
        const QStringList ids{"good-1", "good-2", "bad", "good-3"};
        const QByteArray plain = readAll(fixture("import/plain.eml"));
        for (const QString &id : ids) {
            // The "bad" file carries a big-mail summary and attachments; the good files are the
            // plain fixture under a new id.
            QByteArray mail = id == QLatin1String("bad")
                                  ? "X-HBK-ID: bad\r\nX-BigMail: 7001;j@example.org;A <a@example.com>;1;12 Mar 2014 "
                                    "11:30:00 +0000;Charts\r\n" + readAll(fixture("mime/attachments.eml"))
                                  : plain;
            mail.replace("X-HBK-ID: 4711-abc", "X-HBK-ID: " + id.toLatin1());
            QVERIFY(s.putBytes(id + QStringLiteral(".eml"), mail));
        }

        // At every commit of the import, each message saved by it still has its file.
        QSet<QString> saved;
        QStringList savedWithoutFile;
        int commits = 0;
        QObject watcher;
        // At each save, a message seen in the Inbox for the first time must still have its file
        // waiting; any that does not is recorded.
        s.delegate.notificationCenter().addObserver(&watcher, Notifications::contextDidSave, [&](const Notification &) {
            ++commits;
            for (const Message_qPort &message : s.folder(Mailbox::Inbox)) {
                if (!saved.contains(message.XID()) && !s.waiting(message.XID() + QStringLiteral(".eml")))
                    savedWithoutFile << message.XID();
                saved.insert(message.XID());
            }
        });
        for (const QString &id : ids)
            s.delegate.inboundImporter().convertEML(s.inbound() + u'/' + id + QStringLiteral(".eml"));
        // Waits until the importer is idle and all three good messages have been seen saved.
        QVERIFY(QTest::qWaitFor([&] { return s.idle() && saved.size() == 3; }, 30000));

        QVERIFY2(savedWithoutFile.isEmpty(), qPrintable(savedWithoutFile.join(u' ')));
        QCOMPARE(saved, (QSet<QString>{"good-1", "good-2", "good-3"}));
        // At least three saves: the two good messages before the failure were saved again, each
        // alone.
        QVERIFY(commits >= 3); // the two before the failure were saved again, each alone
        QCOMPARE(s.folder(Mailbox::Inbox).size(), 3);
        QVERIFY(s.waiting("bad.eml"));
        for (const char *good : {"good-1.eml", "good-2.eml", "good-3.eml"})
            QVERIFY(!s.waiting(QString::fromLatin1(good)));
        // The failing message's folder is gone and its file waits with one failure counted.
        QVERIFY(!QFileInfo::exists(s.applicationSupport() + QStringLiteral("/bad")));
        QCOMPARE(s.delegate.defaults().dictionary(QStringLiteral("inboundImportFailures")).value("bad.eml").toLongLong(), 1);
        QVERIFY(Message_qPort::withXID(s.context(), "bad").isEmpty());
        QVERIFY(!s.context().hasChanges());
    }

    // Stopping waits for the workers and drops what is not saved: those
    // files stay for the next start, with no attachment folder left behind.
    void stopLeavesUnsavedFilesForTheNextStart()
    {
        Session s;
        for (int i = 0; i < 20; ++i) {
            QByteArray mail = readAll(fixture("mime/attachments.eml"));
            QVERIFY(s.putBytes(QStringLiteral("att-%1.eml").arg(i), "X-HBK-ID: att-" + QByteArray::number(i) + "\r\n" + mail));
        }
        s.delegate.processEMLFiles();
        QVERIFY(QTest::qWaitFor([&] { return !s.folder(Mailbox::Inbox).isEmpty(); }, 30000));
        // Stopping mid-import returns only once the importer is idle, with nothing left unsaved.
        s.delegate.inboundImporter().stop();
        QVERIFY(s.delegate.inboundImporter().isIdle());
        QVERIFY(!s.context().hasChanges());

        const QList<Message_qPort> stored = s.folder(Mailbox::Inbox);
        int waiting = 0;
        for (int i = 0; i < 20; ++i) {
            const QString id = QStringLiteral("att-%1").arg(i);
            const bool isStored = !Message_qPort::withXID(s.context(), id).isEmpty();
            // Saved: file deleted; not saved: file waiting, no folder.
            QCOMPARE(s.waiting(id + QStringLiteral(".eml")), !isStored);
            QCOMPARE(QFileInfo::exists(s.applicationSupport() + u'/' + id), isStored);
            waiting += isStored ? 0 : 1;
        }
        QCOMPARE(stored.size() + waiting, 20);
        const int before = s.incoming;
        s.delegate.processEMLFiles();
        // After one pass of the event loop the stopped importer has sent no notification.
        QTest::qWait(0);
        QCOMPARE(s.incoming, before);
    }

    // A store that fills up half-way through an import: what fits is saved,
    // the rest waits in "inbound" without counting against its files, the
    // outcome says so, and the next start with room imports the rest, every
    // message once.
    void fullStoreLeavesTheRestForTheNextStart()
    {
        TestEnvironment env;
        AppDelegate_Shared::Environment full = env.environment();
        // A 1 MiB store limit, which the 100 files of 20000 random letters cannot all fit into.
        full.storeSizeLimit = 1024 * 1024;
        const QString inbound = env.applicationSupport() + QStringLiteral("/inbound");
        const int total = 100;
        // Between them the two imports index 2 MB of random text, which
        // shares few trigrams: on a slow machine under load each takes over
        // a minute.
        const int importDeadlineMs = 180000;
        QStringList subjects;
        qsizetype stored = 0;
        {
            // The first delegate lives in its own scope, so it is destroyed before the second
            // opens the same data.
            AppDelegate_Shared delegate(full);
            QVERIFY(addAccount(delegate.managedObjectContext()));
            QVERIFY(delegate.managedObjectContext().save());
            QVERIFY(QDir().mkpath(inbound));
            for (int i = 0; i < total; ++i) {
                const QByteArray id = "full-" + QByteArray::number(i);
                subjects.append(QString::fromLatin1("Report " + id));
                QVERIFY(writeFile(inbound + u'/' + QString::fromLatin1(id) + QStringLiteral(".eml"),
                                  "X-HBK-ID: " + id + "\r\nFrom: a@example.com\r\nSubject: Report " + id
                                      + "\r\nContent-Type: text/plain\r\n\r\n"
                                      + randomText(20000, quint32(i)) + "\r\n"));
            }
            std::optional<ImportOutcome> outcome;
            delegate.processEMLFiles([&outcome](const ImportOutcome &o) { outcome = o; });
            QVERIFY(QTest::qWaitFor([&] { return outcome && delegate.inboundImporter().isIdle(); }, importDeadlineMs));
            stored = delegate.fetchMailboxAtIndex(Mailbox::Inbox).messages().size();
            QVERIFY2(stored > 0 && stored < total, qPrintable(QString::number(stored)));
            QCOMPARE(outcome->listed, total);
            QCOMPARE(outcome->stored, stored);
            // What did not fit waits for room, e.g. 40 stored leaves 60 waiting, all still in
            // inbound and none counted as a failure.
            QCOMPARE(outcome->waitingForRoom, total - stored);
            QVERIFY(outcome->setAside.isEmpty());
            QCOMPARE(QDir(inbound).entryList(QDir::Files).size(), total - stored);
            QVERIFY(delegate.defaults().dictionary(QStringLiteral("inboundImportFailures")).isEmpty());
        }

        AppDelegate_Shared delegate(env.environment());
        // A second delegate with the default environment imports the left-over files.
        delegate.importLeftOverMail();
        QVERIFY(QTest::qWaitFor(
            [&] { return QDir(inbound).entryList(QDir::Files).isEmpty() && delegate.inboundImporter().isIdle(); },
            importDeadlineMs));
        QStringList inbox;
        for (const Message_qPort &message : delegate.fetchMailboxAtIndex(Mailbox::Inbox).messages())
            inbox.append(message.subjectLine());
        inbox.sort();
        subjects.sort();
        // Every subject is in the Inbox, each exactly once.
        QCOMPARE(inbox, subjects);
    }

    void attachedMessageConverterSavesNothingItself()
    {
        Session s;
        MimeMessage mail;
        QVERIFY(mail.load(fixture("mime/attached-message.eml")));
        // Converts the first attached message of the fixture on its own, with the session's
        // context.
        std::optional<MimeMessage> inner = mail.attachedMessage(0);
        QVERIFY(inner);
        const auto converter =
            emlConverter::initWithEMail(std::move(*inner), s.delegate.inboundImporter().environment());
        converter->setMoc(&s.context());
        QVERIFY(converter->isAttachedMessage());
        QVERIFY(converter->processEML());
        QCOMPARE(converter->message().status(), 2);
        // Converting an attached message stages its changes without saving them; rolling back
        // removes the message.
        QVERIFY(s.context().hasChanges());
        QVERIFY(s.context().rollback());
        QVERIFY(!converter->message().isValid());
    }
};

QTEST_MAIN(ImportTest)
#include "tst_import.moc"
