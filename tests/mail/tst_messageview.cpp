// The message view's logic without its screen: which links do what, and the
// pages shown and printed.
#include "common/MessageStatus.h"
#include "formats/HtmlText.h"
#include "mail/AttachmentLinkPolicy.h"
#include "mail/DocumentsCopy.h"
#include "mail/MessagePage.h"
#include "mail/MessageViewPages.h"
#include "store/StoreTestKit.h"
#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTextDocument>

#include <variant>

using namespace AttachmentLinkPolicy;

namespace {

// The shown body's cut is the same at any page limit; a small one keeps the
// boundary cases quick to clean.
constexpr qsizetype testedPageLimit = 40000;

// Base of the attachment links in the link table; each row appends a folder, then a colon, the
// file name and the type, as in prefix + "msg1:notes.txt:text%2Fplain".
const QString prefix = QStringLiteral("fake://../Library/Application Support/");

// Writes bytes to path, making its parent folders first, and is true only when the file opened and
// every byte was written; the default gives each fixture file one byte.
bool put(const QString &path, const QByteArray &bytes = "x")
{
    // The parent is made so that nested names such as "msg1/parts/logo.png" can be written; a
    // failure here shows up as the open below failing.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // The write is not tried when the open fails, and a short write counts as a failure.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// An action as one text, so a table can name what it expects.
QString describe(const Action &action, const QString &support)
{
    // Paths are shown relative to the support folder, so the expected texts do not depend on the
    // temporary directory: support + "/msg1/notes.txt" reads "msg1/notes.txt".
    const auto relative = [&](const QString &path) { return QDir(support).relativeFilePath(path); };
    // get_if gives null unless the action holds that alternative, so each kind of action is tried
    // in turn.
    if (const auto *shown = std::get_if<ShowInViewer>(&action)) {
        // The name is picked by the kind's integer value, so the order here has to follow the
        // kind's values.
        const char *kinds[] = {"image", "document", "text"};
        return QStringLiteral("view %1 %2").arg(QLatin1String(kinds[int(shown->kind)]), relative(shown->path));
    }
    // Reads, for example, "hand off msg1/wind.grb as data/grib".
    if (const auto *other = std::get_if<HandOff>(&action))
        return QStringLiteral("hand off %1 as %2").arg(relative(other->path), other->typeIdentifier);
    // Only the subject names an attached message.
    if (const auto *attached = std::get_if<OpenAttachedMessage>(&action))
        return QStringLiteral("message %1").arg(attached->subject);
    // Any other alternative, the one for doing nothing included, reads the same.
    return QStringLiteral("ignore");
}

// A store opened in its own test folder. The folder is declared first, so it exists when the store
// is opened from it and is destroyed after the store.
struct ScratchStore
{
    StoreTestKit::Folder folder;
    // Member initializers run in declaration order, which is what lets this use the folder.
    std::unique_ptr<::Store> store = folder.open();
    Context &context() { return store->context(); }

    // Inserts a new message with the given subject; the subject test expects a null subject to
    // read back null and an empty one empty.
    Message_qPort message(const QString &subject)
    {
        const auto m = context().insert<Message_qPort>();
        m.setSubjectLine(subject);
        return m;
    }
};

} // namespace

// Each private slot is one test; a slot ending in _data fills the rows that QFETCH reads in the
// slot of the same name.
class MessageViewLogicTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Links of a shown message open only the message's own files and attached
    // messages; every other link does nothing.
    void linkPolicy_data()
    {
        QTest::addColumn<QString>("href");
        QTest::addColumn<QString>("action");
        // An empty folder stands for a message that has no attachment folder.
        QTest::addColumn<QString>("folder"); // the message's attachment folder, relative to Application Support

        // The folder of the message shown in most rows.
        const QString own = prefix + QStringLiteral("msg1");
        // Folder, name and type are separated by colons and percent-encoded: "%20" gives the space
        // in "crew list.pdf" and "%2F" the slash in "application/pdf".
        QTest::newRow("pdf") << own + ":crew%20list.pdf:application%2Fpdf" << "view document msg1/crew list.pdf"
                             << "msg1";
        QTest::newRow("text") << own + ":notes.txt:text%2Fplain" << "view text msg1/notes.txt" << "msg1";
        // With no type the kind comes from the name: main.c still opens as text.
        QTest::newRow("source") << own + ":main.c:" << "view text msg1/main.c" << "msg1";
        QTest::newRow("picture by type") << own + ":chart.png:image%2Fpng" << "view image msg1/chart.png" << "msg1";
        // The same picture without a type is handed off rather than shown, under an identifier
        // taken from its extension.
        QTest::newRow("picture without type") << own + ":chart.png:" << "hand off msg1/chart.png as application/png"
                                              << "msg1";
        // A generic type does not decide: the .grb extension hands the file off as "data/grib".
        QTest::newRow("grib") << own + ":wind.grb:application%2Foctet-stream"
                              << "hand off msg1/wind.grb as data/grib" << "msg1";
        QTest::newRow("zip") << own + ":archive.zip:application%2Fzip"
                             << "hand off msg1/archive.zip as application/zip" << "msg1";
        QTest::newRow("bzip2") << own + ":log.bz2:" << "hand off msg1/log.bz2 as application/bzip2" << "msg1";
        // The upper-case extension GZ gets the same identifier as lower case would.
        QTest::newRow("gzip") << own + ":log.GZ:" << "hand off msg1/log.GZ as application/gz" << "msg1";
        // A link without the type piece at all still opens the file.
        QTest::newRow("two pieces") << own + ":notes.txt" << "view text msg1/notes.txt" << "msg1";
        QTest::newRow("colon in name, encoded") << own + ":a%3Ab.txt:text%2Fplain" << "view text msg1/a:b.txt"
                                                << "msg1";
        // With raw colons the folder ends at the first colon and the type begins after the last,
        // so "msg1:a:b.txt:text/plain" names a:b.txt.
        QTest::newRow("colon in name, as written") << own + ":a:b.txt:text/plain" << "view text msg1/a:b.txt"
                                                   << "msg1";
        // A link into the parts folder opens when that folder is the message's own.
        QTest::newRow("related part") << own + "/parts:logo.png:image/png" << "view image msg1/parts/logo.png"
                                      << "msg1/parts";
        // Shown from its parts folder, the message may still open files of its main folder.
        QTest::newRow("shown from the parts folder") << own + ":notes.txt:" << "view text msg1/notes.txt"
                                                     << "msg1/parts";
        QTest::newRow("attached message") << "message://Re%3A%20Crew%20list" << "message Re: Crew list" << "msg1";

        // From here on every link must do nothing, even where the file it names exists.
        QTest::newRow("other message's folder") << prefix + "msg2:secret.txt:" << "ignore" << "msg1";
        // "/.." after the folder would reach qPort.sqlite at the top of Application Support.
        QTest::newRow("up into Application Support") << own + "/..:qPort.sqlite:" << "ignore" << "msg1";
        // The climbing "../" sits in the encoded name, not in the folder.
        QTest::newRow("name climbing out") << own + ":..%2FqPort.sqlite:" << "ignore" << "msg1";
        QTest::newRow("further up") << prefix + "..:Preferences:" << "ignore" << "msg1";
        // "%2F.." is an encoded slash and dots in the folder piece.
        QTest::newRow("encoded dots") << own + "%2F..:qPort.sqlite:" << "ignore" << "msg1";
        QTest::newRow("folder outside the page's base") << "fake:///etc:passwd:" << "ignore" << "msg1";
        // The link sits inside msg1 but points at msg2's file, so where a file really lies
        // decides, not the path's text.
        QTest::newRow("symbolic link out") << own + ":link.txt:" << "ignore" << "msg1";
        QTest::newRow("no colon") << "fake://nocolon" << "ignore" << "msg1";
        QTest::newRow("empty name") << own + "::text/plain" << "ignore" << "msg1";
        // Without an attachment folder no file link opens.
        QTest::newRow("message without folder") << own + ":notes.txt:" << "ignore" << "";
        // Web links do nothing, whether their scheme was replaced or left as it was.
        QTest::newRow("neutered web link") << "xxxx://example.com/a.pdf" << "ignore" << "msg1";
        QTest::newRow("web link") << "https://example.com/a.pdf" << "ignore" << "msg1";
    }

    // Builds a fresh tree for each row, since the answer depends on what lies on disk, as the
    // symbolic link row shows.
    void linkPolicy()
    {
        QFETCH(QString, href);
        QFETCH(QString, action);
        QFETCH(QString, folder);
        QTemporaryDir root;
        // The support path has a space in it, as the real folder does.
        const QString support = root.path() + QStringLiteral("/Library/Application Support");
        // qPort.sqlite lies at the top of the support folder, so the climbing rows aim at a file
        // that exists.
        for (const char *name : {"msg1/crew list.pdf", "msg1/notes.txt", "msg1/main.c", "msg1/chart.png",
                                 "msg1/wind.grb", "msg1/archive.zip", "msg1/log.bz2", "msg1/log.GZ", "msg1/a:b.txt",
                                 "msg1/parts/logo.png", "msg2/secret.txt", "qPort.sqlite"})
            QVERIFY(put(support + u'/' + QLatin1String(name)));
        // Points msg1/link.txt at the other message's secret.txt.
        QVERIFY(QFile::link(support + QStringLiteral("/msg2/secret.txt"), support + QStringLiteral("/msg1/link.txt")));

        // An empty folder column becomes a null path.
        const QString folderPath = folder.isEmpty() ? QString() : support + u'/' + folder;
        QCOMPARE(describe(decide(href, folderPath, support), support), action);
    }

    // Every received value in the header page is text: markup in a name or
    // subject shows as written and cannot make a link.
    void headerPageEscapesReceivedValues()
    {
        // The subject holds markup that would be a clickable file link if it were not escaped.
        ScratchStore s;
        const Message_qPort m = s.message(QStringLiteral("<a href='fake://x:y:z'>Invoice</a> & more"));
        const auto sender = s.context().insert<fromAddress>();
        sender.setName(QStringLiteral("<b>Eve</b>"));
        sender.setEmailAddress(QStringLiteral("eve@x.org"));
        m.setFromAddressee(sender);
        const auto to = s.context().insert<addressee>();
        // No name, so the To field shows the address, which itself holds markup.
        to.setName(QString());
        to.setEmailAddress(QStringLiteral("<script>@x.org"));
        to.setMessage(m);
        const auto cc = s.context().insert<ccAddressee>();
        // A non-ASCII letter and quotes: the expected page has &euml; and &quot;, while the
        // apostrophes in the subject stay as written.
        cc.setName(QStringLiteral("Zoë \"Q\""));
        cc.setMessage(m);

        // The placeholders are written in mixed case and all are filled, so their case does not
        // matter; the account name is not used since the message has a sender.
        const QString page = MessageViewPages::headerPage(
            QStringLiteral("<p>__FROM_NAME__|__to_names__|__cc_names__|__Subject__</p>"), m, QStringLiteral("Ann"));
        QCOMPARE(page, QStringLiteral("<p>&lt;b&gt;Eve&lt;/b&gt;|&lt;script&gt;@x.org|Zo&euml; &quot;Q&quot;|"
                                      "&lt;a href='fake://x:y:z'&gt;Invoice&lt;/a&gt; &amp; more</p>"));
    }

    void headerPageNames_data()
    {
        // Each row gives a sender (or none) and an account name, and the text expected for the
        // sender.
        QTest::addColumn<QString>("senderName");
        QTest::addColumn<QString>("senderAddress");
        QTest::addColumn<bool>("hasSender");
        QTest::addColumn<QString>("accountName");
        QTest::addColumn<QString>("from");
        QTest::newRow("name") << "Bob" << "bob@x.org" << true << "Ann" << "Bob";
        QTest::newRow("address when no name") << "" << "bob@x.org" << true << "Ann" << "bob@x.org";
        // The import's placeholder name counts as no name, so the address shows.
        QTest::newRow("address for the import's placeholder")
            << "No from name found" << "bob@x.org" << true << "Ann" << "bob@x.org";
        // Without a sender the account name shows, and without either a fixed text.
        QTest::newRow("account without sender") << "" << "" << false << "Ann" << "Ann";
        QTest::newRow("nobody") << "" << "" << false << "" << "Unknown sender";
    }

    void headerPageNames()
    {
        QFETCH(QString, senderName);
        QFETCH(QString, senderAddress);
        QFETCH(bool, hasSender);
        QFETCH(QString, accountName);
        QFETCH(QString, from);
        ScratchStore s;
        const Message_qPort m = s.message(QString());
        if (hasSender) {
            const auto sender = s.context().insert<fromAddress>();
            sender.setName(senderName);
            sender.setEmailAddress(senderAddress);
            m.setFromAddressee(sender);
        }
        for (const auto &[name, address] : {std::pair{"Ann", "ann@x.org"}, std::pair{"", "bob@x.org"},
                                            std::pair{"No name specified", "dave@x.org"}}) {
            const auto to = s.context().insert<addressee>();
            to.setName(QString::fromLatin1(name));
            to.setEmailAddress(QString::fromLatin1(address));
            to.setMessage(m);
        }
        // Cc recipients without a name show by address, as To recipients do.
        struct Copy
        {
            const char *name;
            const char *address;
            bool bcc;
        };
        // The Bcc recipient Di is listed with the Cc ones, and all keep the order in which they
        // were inserted.
        for (const Copy &copy : {Copy{"Cy", "cy@x.org", false}, Copy{"", "eve@x.org", false},
                                 Copy{"No name specified", "fay@x.org", false}, Copy{"Di", "di@x.org", true}}) {
            const auto cc = s.context().insert<ccAddressee>();
            cc.setName(QString::fromLatin1(copy.name));
            cc.setEmailAddress(QString::fromLatin1(copy.address));
            cc.setIsBCCAddress(copy.bcc);
            cc.setMessage(m);
        }
        // No date and a null subject are set, so both fields come out empty, hence the "||" at the
        // end.
        const QString page = MessageViewPages::headerPage(
            QStringLiteral("__from_name__|__to_names__|__cc_names__|__Date__|__Subject__"), m, accountName);
        QCOMPARE(page, from + QStringLiteral("|Ann, bob@x.org, dave@x.org|Cy, eve@x.org, fay@x.org, Di||"));
    }

    // The header leaves out a Cc row with nobody in it; a message with Cc
    // shows the row, and a template without rows is filled as it is.
    void headerPageLeavesOutAnEmptyCcRow_data()
    {
        // The Cc row's placeholder is in upper case, and each row takes a line of its own.
        const QString rows = QStringLiteral("<table>\n<tr><th>To:</th><td>__to_names__</td></tr>\n"
                                            "<tr><th>Cc:</th><td>__CC_NAMES__</td></tr>\n"
                                            "<tr><th>Subject:</th><td>__Subject__</td></tr>\n</table>");
        QTest::addColumn<QString>("templateHtml");
        QTest::addColumn<bool>("withCc");
        QTest::addColumn<QString>("page");
        // Without Cc the whole Cc row and its line end go; the To and Subject rows stay.
        QTest::newRow("no Cc") << rows << false
                               << "<table>\n<tr><th>To:</th><td>ann@x.org</td></tr>\n"
                                  "<tr><th>Subject:</th><td>Hi</td></tr>\n</table>";
        QTest::newRow("Cc") << rows << true
                            << "<table>\n<tr><th>To:</th><td>ann@x.org</td></tr>\n"
                               "<tr><th>Cc:</th><td>Cy</td></tr>\n<tr><th>Subject:</th><td>Hi</td></tr>\n</table>";
        // With no row around it, an empty Cc placeholder just becomes empty text.
        QTest::newRow("no Cc, no rows") << "__to_names__|__cc_names__|__Subject__" << false << "ann@x.org||Hi";
    }

    void headerPageLeavesOutAnEmptyCcRow()
    {
        QFETCH(QString, templateHtml);
        QFETCH(bool, withCc);
        QFETCH(QString, page);
        ScratchStore s;
        const Message_qPort m = s.message(QStringLiteral("Hi"));
        const auto to = s.context().insert<addressee>();
        to.setEmailAddress(QStringLiteral("ann@x.org"));
        to.setMessage(m);
        if (withCc) {
            const auto cc = s.context().insert<ccAddressee>();
            cc.setName(QStringLiteral("Cy"));
            cc.setEmailAddress(QStringLiteral("cy@x.org"));
            cc.setMessage(m);
        }
        QCOMPARE(MessageViewPages::headerPage(templateHtml, m, QStringLiteral("Ann")), page);
    }

    // Of a list of recipients of any length, the header reads only the start
    // it shows, and shows exactly what the whole list cut would show: the
    // start, and that the rest is left out.
    void headerPageShowsTheStartOfALongRecipientList_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("cut");
        // Three short names never reach the cut.
        QTest::newRow("a few") << 3 << "Crew" << "crew@boat.example.net" << false;
        QTest::newRow("five thousand") << 5000 << "Crew" << "crew@boat.example.net" << true;
        // Empty names and addresses make empty entries: 1001 of them joined by ", " give exactly
        // 2000 characters, still not more than 2000, so nothing is cut; 1002 give 2002 and are
        // cut.
        QTest::newRow("empty, all shown") << 1001 << "" << "" << false;
        QTest::newRow("empty, one more than shown") << 1002 << "" << "" << true;
        QTest::newRow("empty, many") << 4000 << "" << "" << true;
        // Each of three names alone is longer than the whole field may be.
        QTest::newRow("names of 5,000 characters") << 3 << QStringLiteral("N").repeated(5000) << "n@x.org" << true;
    }

    void headerPageShowsTheStartOfALongRecipientList()
    {
        QFETCH(int, count);
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(bool, cut);
        ScratchStore s;
        const Message_qPort m = s.message(QStringLiteral("Crew list"));
        QStringList all;
        for (int n = 0; n < count; ++n) {
            // Numbering keeps the names apart; an empty name stays empty.
            const QString numbered = name.isEmpty() ? name : name + QString::number(n);
            s.context().insert<addressee>({{"message_id", m.id()}, {"name", numbered}, {"email_address", address}});
            // Every recipient is both To and Cc, so the two fields must show the same text.
            s.context().insert<ccAddressee>({{"message_id", m.id()}, {"name", numbered}, {"email_address", address}});
            // An entry is the name, or the address when the name is empty.
            all << (numbered.isEmpty() ? address : numbered);
        }
        const QString joined = all.join(QStringLiteral(", "));
        const QString leftOut = QStringLiteral("\u2026 (the rest of this field is left out)");
        // The expected field: the first 2000 UTF-16 units of the whole list, wherever in a name or
        // separator they end, then the mark.
        const QString shown = cut ? joined.left(2000) + leftOut : joined;
        // Keeps the table honest: a row's cut flag must agree with the list's length.
        QCOMPARE(joined.size() > 2000, cut);

        const QString page = MessageViewPages::headerPage(QStringLiteral("__to_names__|__cc_names__"), m, QString());
        // The text is cut before it is escaped, so an entity is never split by the cut.
        QCOMPARE(page, HtmlText::escape(shown) + u'|' + HtmlText::escape(shown));
    }

    void bodyPages()
    {
        ScratchStore s;
        const Message_qPort written = s.message(QStringLiteral("w"));
        // A body written here: each CRLF becomes two <br>, and its markup is kept as markup.
        written.setMessageBody(QStringLiteral("one\r\ntwo <b>bold</b>"));
        // Compares only what follows the first "<body>".
        QCOMPARE(MessageViewPages::bodyPage(written)->section(QStringLiteral("<body>"), 1),
                 QStringLiteral("one<br><br>two <b>bold</b></body></html>"));

        const Message_qPort received = s.message(QStringLiteral("r"));
        // When there is an HTML body the plain body is not used.
        received.setMessageBody(QStringLiteral("ignored"));
        received.setMessageBodyHTML(QStringLiteral("<html><HEAD></HEAD><BODY><div>text</div</BODY></html>"));
        // The style sheet link goes into the head, the body tags come out in lower case, the
        // content is wrapped in the MessageText division, and the division that lacked its ">" is
        // closed.
        QCOMPARE(*MessageViewPages::bodyPage(received),
                 QStringLiteral("<html><HEAD><link rel=\"stylesheet\" type=\"text/css\" href=\"QPortMessage.css\"></head>"
                                "<body><div id='MessageText'><div>text</div></div></body></html>"));

        // A message without any body has no page at all.
        QVERIFY(!MessageViewPages::bodyPage(s.message(QStringLiteral("empty"))));
    }

    // What prints: the header with the print style, then the message; a
    // message written here (no division) and one without body print too.
    // The first screen made from the bodies' starts is the start of the
    // whole body page's, wherever the page's marks and repairs fall: before,
    // across and after the end of what the start reads.
    // A received plain-text body as large as any the relay delivers shows
    // whole, each piece beginning where a line begins, so that the pieces
    // laid out one after another read line for line as the text was sent.
    // Only a body beyond that is cut, and its last piece says so.
    void shownBodyShowsDeliveredMailWhole_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("cut");
        // Row names give about the size of the page; only the largest is cut.
        QTest::newRow("282 kB") << 3400 << false;
        QTest::newRow("1,000 kB") << 12400 << false;
        QTest::newRow("3 MB") << 37000 << true;
    }

    void shownBodyShowsDeliveredMailWhole()
    {
        QFETCH(int, lines);
        QFETCH(bool, cut);
        QStringList sent;
        // Every fiftieth line is blank, so blank lines must come through too.
        for (int n = 1; n <= lines; ++n)
            sent << (n % 50 == 0 ? QString()
                                 : QStringLiteral("Line %1: tide at the harbour mouth, high water 06:12, low 12:30.")
                                       .arg(n));
        // The plain text is turned into a received HTML page the way received mail is.
        MessagePage received;
        received.addPlainText(sent.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
        const std::optional<QString> page = MessageViewPages::bodyPage(received.html(), QString());
        QVERIFY(page);
        // Uses the default page limit.
        const MessageViewPages::ShownBody shown = MessageViewPages::shownBody(*page, QStringLiteral("folder"));
        QCOMPARE(shown.cut, cut);
        // Even a body that is not cut comes in more than one piece.
        QVERIFY(shown.pieces.size() > 1);
        // The last piece is the left-out line exactly when the body is cut.
        QCOMPARE(shown.pieces.last() == MessageViewPages::leftOutLine(), cut);
        if (cut) {
            // A cut body must not reach one of the last lines.
            QVERIFY(!shown.pieces.join(QString()).contains(QStringLiteral("Line %1:").arg(lines - 1)));
            return;
        }
        QStringList read;
        for (const QString &piece : shown.pieces) {
            // Each piece is read on its own, which reads line for line only if no piece begins or
            // ends inside a line.
            QTextDocument document;
            document.setHtml(piece);
            read << document.toPlainText();
        }
        // The pieces' texts joined by line breaks, as they are laid out one after another.
        QStringList readLines = read.join(u'\n').split(u'\n');
        // 3400 and 12400 are multiples of 50, so the sent text ends with a blank line; trailing
        // blank lines are dropped on both sides before comparing.
        while (!readLines.isEmpty() && readLines.last().isEmpty())
            readLines.removeLast();
        while (!sent.isEmpty() && sent.last().isEmpty())
            sent.removeLast();
        QCOMPARE(readLines, sent);
    }

    void shownStartFromTheBodies_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");
        // A paragraph with bold text and a link, ended by CRLF.
        const QString para = QStringLiteral("<p>Wind <b>NE 4</b>, sea slight; see <a href=\"https://x.org/r\">the "
                                            "report</a>.</p>\r\n");
        const QString longBody = para.repeated(400);
        // The style in the head has to reach the shown body's style sheet from either start.
        QTest::newRow("long page") << QStringLiteral("<html><head><style>p{color:navy}</style></head><body>") + longBody
                                          + QStringLiteral("</body></html>")
                                   << QString();
        QTest::newRow("short page") << QStringLiteral("<html><BODY><p>Short.</p></Body></html>") << QString();
        // The filler is sized so the body's end, or a division that lacks its ">", falls just
        // before, at and after about 12000 characters.
        for (int shift : {-8, -3, 0, 3, 40, 90}) {
            // The body ends, or a division lacks its ">", about where the
            // start stops reading.
            const QString filler = QStringLiteral("x").repeated(12000 + shift);
            QTest::addRow("body ends at %d", shift)
                << QStringLiteral("<html><body><p>") + filler + QStringLiteral("</p></body></html>") << QString();
            QTest::addRow("open division at %d", shift)
                << QStringLiteral("<html><body><div><p>") + filler + QStringLiteral("</div</p></div></body>")
                << QString();
        }
        // Only a plain body, 800 lines long.
        QTest::newRow("plain text") << QString()
                                    << QStringLiteral("Noon position 12N 45W, all well.\r\n").repeated(800);
        // No bodies give no page, and the start made from them must have no pieces.
        QTest::newRow("no bodies") << QString() << QString();
    }

    void shownStartFromTheBodies()
    {
        QFETCH(QString, html);
        QFETCH(QString, text);
        const std::optional<QString> page = MessageViewPages::bodyPage(html, text);
        // No page stands for an empty shown body.
        const MessageViewPages::ShownBody fromPage =
            page ? MessageViewPages::shownStart(*page, QStringLiteral("folder")) : MessageViewPages::ShownBody{};
        // The start made straight from the bodies must match the one made from the whole page.
        const MessageViewPages::ShownBody fromBodies =
            MessageViewPages::shownStart(html, text, QStringLiteral("folder"));
        QCOMPARE(fromBodies.styleSheet, fromPage.styleSheet);
        QCOMPARE(fromBodies.pieces, fromPage.pieces);
        QCOMPARE(fromBodies.cut, fromPage.cut);
        // Pieces are empty exactly when there is no page.
        QCOMPARE(fromBodies.pieces.isEmpty(), !page.has_value());
    }

    // The shown body made from the bodies' starts, as the view reads them,
    // is the one made from the whole bodies, wherever the page's marks and
    // repairs fall about the end of what is read.
    void shownBodyFromTheBodiesStarts_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");
        // How much of each body the view reads for the tested page limit.
        const qsizetype read = MessageViewPages::shownBodyReadLength(testedPageLimit);
        // The body's end or the open division falls from 80 characters before to 40 after the end
        // of what is read.
        for (qsizetype shift : {-80, -70, -8, -3, 0, 3, 40}) {
            const QString filler = QStringLiteral("x").repeated(read + shift);
            QTest::addRow("body ends at %lld", qlonglong(shift))
                << QStringLiteral("<html><body><p>") + filler + QStringLiteral("</p></body></html>") << QString();
            QTest::addRow("open division at %lld", qlonglong(shift))
                << QStringLiteral("<html><body><div><p>") + filler + QStringLiteral("</div</p></div></body>")
                << QString();
        }
        // At 34 characters a line, read/20 lines make about 1.7 times what is read.
        QTest::newRow("long plain text") << QString()
                                         << QStringLiteral("Noon position 12N 45W, all well.\r\n").repeated(read / 20);
        // A page much shorter than what is read.
        QTest::newRow("short page") << QStringLiteral("<html><BODY><p>Short.</p></Body></html>") << QString();
    }

    void shownBodyFromTheBodiesStarts()
    {
        QFETCH(QString, html);
        QFETCH(QString, text);
        const qsizetype read = MessageViewPages::shownBodyReadLength(testedPageLimit);
        const std::optional<QString> whole = MessageViewPages::bodyPage(html, text);
        // The same bodies cut to what the view reads of them.
        const std::optional<QString> start = MessageViewPages::bodyPage(html.left(read), text.left(read));
        // Both the whole and the cut bodies must make a page.
        QVERIFY(whole && start);
        const MessageViewPages::ShownBody fromWhole =
            MessageViewPages::shownBody(*whole, QStringLiteral("folder"), testedPageLimit);
        const MessageViewPages::ShownBody fromStart =
            MessageViewPages::shownBody(*start, QStringLiteral("folder"), testedPageLimit);
        QCOMPARE(fromStart.styleSheet, fromWhole.styleSheet);
        QCOMPARE(fromStart.pieces, fromWhole.pieces);
        QCOMPARE(fromStart.cut, fromWhole.cut);
    }

    // The view reads the bodies' starts as stored, by characters however
    // many bytes each takes, with the status; no body stays none, an empty
    // one empty.
    void openingReadsTheStarts()
    {
        ScratchStore s;
        const Message_qPort received = s.message(QStringLiteral("r"));
        // An accented letter of two UTF-8 bytes and a clef of four bytes and two UTF-16 units.
        const QString html = QStringLiteral("<p>caf\u00e9 \U0001D11E clef</p>");
        received.setMessageBodyHTML(html);
        // An empty plain body, set so that it is not null.
        received.setMessageBody(QStringLiteral(""));
        received.setStatus(MessageStatus::Read);
        // Opening reads the status and both bodies' starts, here up to 1000 characters.
        const Message_qPort::Opening whole = received.opening(1000);
        QCOMPARE(whole.status, int(MessageStatus::Read));
        // The whole HTML body is shorter than the limit, so it comes back whole.
        QCOMPARE(EncodedBodies::decoded(whole.bodies.html), html);
        // The empty body stays empty and not null, both as stored and decoded.
        QVERIFY(!whole.bodies.text.isNull());
        QVERIFY(EncodedBodies::decoded(whole.bodies.text).isEmpty());
        QVERIFY(!EncodedBodies::decoded(whole.bodies.text).isNull());
        // Nine characters: the clef is one, in two UTF-16 units.
        QCOMPARE(EncodedBodies::decoded(received.opening(9).bodies.html), QStringLiteral("<p>caf\u00e9 \U0001D11E"));

        // A message with no bodies set reads back null ones.
        const Message_qPort::Opening none = s.message(QStringLiteral("none")).opening(1000);
        QVERIFY(none.bodies.html.isNull());
        QVERIFY(EncodedBodies::decoded(none.bodies.text).isNull());
    }

    // The title and the header read only the start of a subject, and cut it
    // exactly where the whole subject would be cut: by UTF-16 units, with
    // characters of one, two, three and four bytes of UTF-8 at the cut.
    void shownSubjectIsTheWholeSubjectCut_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<bool>("hasSubject");
        const QString clef = QStringLiteral("\U0001D11E");
        // A null subject is none; an empty one is a subject, if empty.
        QTest::newRow("none") << QString() << false;
        QTest::newRow("empty") << QString(QLatin1String("")) << true;
        QTest::newRow("short") << QStringLiteral("Weather for the passage") << true;
        // At a limit of 10 these ten characters stay whole and the eleven below are cut.
        QTest::newRow("exactly the limit") << QStringLiteral("x").repeated(10) << true;
        QTest::newRow("one more") << QStringLiteral("x").repeated(11) << true;
        QTest::newRow("accents") << QStringLiteral("\u00e9t\u00e9 ").repeated(20) << true;
        QTest::newRow("three bytes") << QStringLiteral("\u6c17\u8c61").repeated(20) << true;
        // Nine x and a clef take units 10 and 11, so a limit of 10 falls inside the first pair.
        QTest::newRow("pair across the cut") << QStringLiteral("x").repeated(9) + clef.repeated(3) << true;
        // Five clefs are ten units, exactly the smallest limit.
        QTest::newRow("pairs only, limit of them") << clef.repeated(5) << true;
        QTest::newRow("pairs only, long") << clef.repeated(40) << true;
        // 15 characters a time, 100000 times: 1.5 million characters, far beyond every limit.
        QTest::newRow("lines") << QStringLiteral("Storm\r\nwarning ").repeated(100000) << true;
    }

    void shownSubjectIsTheWholeSubjectCut()
    {
        QFETCH(QString, subject);
        QFETCH(bool, hasSubject);
        ScratchStore s;
        const Message_qPort m = s.message(subject);
        // The store keeps a null subject null and an empty one empty.
        QCOMPARE(m.subjectLine().isNull(), !hasSubject);
        for (const qsizetype limit : {qsizetype(10), qsizetype(200), qsizetype(500)}) {
            // The shown subject, which reads only a start, must be the whole subject cut by
            // shownField.
            const QString shown = MessageViewPages::shownSubject(m, limit);
            QCOMPARE(shown, MessageViewPages::shownField(m.subjectLine(), limit));
            // No subject stays null after the cut.
            QCOMPARE(shown.isNull(), !hasSubject);
        }
    }

    // A long field is cut where a reader sees a character end: never inside
    // an emoji (a lone half shows as a replacement mark), between a letter
    // and its accent, or inside a joined emoji.
    void shownFieldCutsBetweenCharacters_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("kept");
        const QString smile = QStringLiteral("\U0001F600");
        const QString accented = QStringLiteral("e\u0301");
        const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
        // The smile takes two units: "a" and 249 smiles make 499, and the 250th would end at 501,
        // past the limit of 500, so it goes.
        QTest::newRow("emoji cut in half") << QStringLiteral("a") + smile.repeated(700) << 500
                                           << QStringLiteral("a") + smile.repeated(249);
        // 250 smiles take exactly 500 units.
        QTest::newRow("emoji whole at the cut") << smile.repeated(700) << 500 << smile.repeated(250);
        // A letter and its accent take two units: 250 pairs make 500, and the next letter would
        // leave its accent behind at 502, so 250 are kept.
        QTest::newRow("letter and accent") << accented.repeated(300) << 501 << accented.repeated(250);
        // The family is three emoji of two units joined by two single-unit joiners, 8 units; "x"
        // and one family make 9 of the 10.
        QTest::newRow("joined emoji") << QStringLiteral("x") + family.repeated(100) << 10
                                      << QStringLiteral("x") + family;
        // One character of 601 units, longer than the limit itself, is cut at the limit: "a" and
        // 499 accents.
        QTest::newRow("one character past the limit")
            << QStringLiteral("a") + QStringLiteral("\u0301").repeated(600) << 500
            << QStringLiteral("a") + QStringLiteral("\u0301").repeated(499);
    }

    void shownFieldCutsBetweenCharacters()
    {
        QFETCH(QString, field);
        QFETCH(int, limit);
        QFETCH(QString, kept);
        // Every row is cut, so each ends with the left-out mark.
        QCOMPARE(MessageViewPages::shownField(field, limit),
                 kept + QStringLiteral("\u2026 (the rest of this field is left out)"));
    }

    void printMarkup_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("hasBody");
        QTest::addColumn<QString>("printed");
        const QString header = QStringLiteral("<html><head><title>h</title></head><body>HEAD</body>\n</html>");
        // Of a received page, everything after its body tag follows the header.
        QTest::newRow("received") << "<html><body><div id='MessageText'>hi</div></body></html>" << true
                                  << "<div id='MessageText'>hi</div></body></html>";
        // A page written here has no division, and still prints from after its body tag.
        QTest::newRow("written here") << "<html><head></head><body>one<br>two</body></html>" << true
                                      << "one<br>two</body></html>";
        // Without a body only the header prints.
        QTest::newRow("no body") << "" << false << "";
    }

    void printMarkup()
    {
        QFETCH(QString, body);
        QFETCH(bool, hasBody);
        QFETCH(QString, printed);
        const QString header = QStringLiteral("<html><head><title>h</title></head><body>HEAD</body>\n</html>");
        // The style goes into the header's head, the header's own body end and html end are
        // dropped, and the message follows the header's body text.
        const QString markup = MessageViewPages::printMarkup(
            header, hasBody ? std::optional<QString>(body) : std::nullopt, QStringLiteral("p{}"));
        QCOMPARE(markup, QStringLiteral("<html><head><title>h</title><style type=\"text/css\">\np{}\n</style></head>"
                                        "<body>HEAD")
                             + printed);
    }

    void clickableLinks()
    {
        // An attachment division opened by an onclick script holding the link, with a fileLink
        // division inside it, then a division with some other onclick.
        const QString page = QStringLiteral(
            "<div class='attachment' onclick='window.location = \"fake://a:b%3Ac:t\"'><div class='fileLink'>"
            "b:c &amp; d</div></div><br><br>\r\n<div onclick='other'>x</div>");
        // The attachment becomes a real link: its href is taken from the script as written, still
        // encoded, the fileLink class moves to the link, and the other division is left as it is.
        QCOMPARE(MessageViewPages::withClickableLinks(page),
                 QStringLiteral("<div class='attachment'><a class='fileLink' href=\"fake://a:b%3Ac:t\">b:c &amp; d</a>"
                                "</div><br><br>\r\n<div onclick='other'>x</div>"));
    }

    // A copy into Documents never silently replaces a file, and a replacing
    // copy that fails keeps the old one.
    void documentsCopy()
    {
        // Each test gets its own temporary folder, removed when it goes out of scope.
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("in/report.pdf"));
        const QString documents = dir.filePath(QStringLiteral("Documents"));
        QVERIFY(put(source, "new"));
        // Without replacing, a first copy is saved, and the Documents folder is made for it.
        QCOMPARE(DocumentsCopy::save(source, documents, false), DocumentsCopy::Result::Saved);
        const QString copy = documents + QStringLiteral("/report.pdf");
        QCOMPARE(StoreTestKit::readFile(copy), QByteArray("new"));

        // A file already there is not replaced when replacing is off, and keeps its content.
        QVERIFY(put(copy, "old"));
        QCOMPARE(DocumentsCopy::save(source, documents, false), DocumentsCopy::Result::Exists);
        QCOMPARE(StoreTestKit::readFile(copy), QByteArray("old"));

        QString error;
        // A source that does not exist fails even when replacing, and gives an error message.
        QCOMPARE(DocumentsCopy::save(dir.filePath(QStringLiteral("in/gone.pdf")), documents, true, &error),
                 DocumentsCopy::Result::Failed);
        QVERIFY(!error.isEmpty());
        // With replacing on, the existing copy is replaced.
        QCOMPARE(DocumentsCopy::save(source, documents, true), DocumentsCopy::Result::Saved);
        QCOMPARE(StoreTestKit::readFile(copy), QByteArray("new"));

        // A full disk cuts the new copy short: the one there stays whole.
        QVERIFY(put(source, QByteArray(200000, 'p')));
        // Cleared, so the check below sees this failure's message.
        error.clear();
        {
            // Held only inside this block, so the reads and listing after it run without the
            // limit.
            const FileSizeLimit full(4096);
            // Unless the limit is in force the failure below would not be tested.
            QVERIFY(full.isArmed());
            QCOMPARE(DocumentsCopy::save(source, documents, true, &error), DocumentsCopy::Result::Failed);
        }
        QVERIFY(!error.isEmpty());
        // The earlier copy is still whole after the failed replacing copy.
        QCOMPARE(StoreTestKit::readFile(copy), QByteArray("new"));
        // Hidden files are listed too: nothing but the one copy is left in Documents.
        QCOMPARE(QDir(documents).entryList(QDir::Files | QDir::Hidden), QStringList{"report.pdf"});
    }
};

// Makes main run every test slot; the moc file is included because the Q_OBJECT class is declared
// in this source file.
QTEST_MAIN(MessageViewLogicTest)
#include "tst_messageview.moc"
