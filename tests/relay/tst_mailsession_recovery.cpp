// Putting queued control messages back out of waiting bundles before the
// outbound queue is thrown away.

#include "formats/Bzip2.h"
#include "relay/ControlMessageRecovery.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Files = QMap<QString, QByteArray>;

// The same framing as a bundle record: "name size\n" followed by exactly size bytes.
QByteArray record(const QByteArray &name, const QByteArray &content)
{
    return name + ' ' + QByteArray::number(content.size()) + '\n' + content;
}

// A fetch record: words after the size, and a body holding a poll line, whose length is the
// declared size.
QByteArray fetchRecord()
{
    const QByteArray polls = "poll imap.example.org protocol IMAP port 993 username \"a\" password \"b\" to annl@x.net\n";
    return "annl@x.net " + QByteArray::number(polls.size()) + " fetch 0 0 1\n" + polls;
}

// The two control messages differ in subject and body, so each restored file can be told apart.
const QByteArray controlA = "To: mailbot@x.net\r\nSubject: size 200\r\n\r\nsize 200\r\n";
const QByteArray controlB = "To: mailbot@x.net\r\nSubject: delete\r\n\r\ndelete\r\n";
const QByteArray packed = "To: bob@example.net\r\nSubject: hello\r\n\r\nhello\r\n";

} // namespace

class MailSessionRecoveryTest : public QObject
{
    Q_OBJECT

    static bool write(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        // False if the file cannot be opened or is written only in part.
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    static Files files(const QString &dir)
    {
        Files all;
        const QDir folder(dir);
        // Hidden files and folders are listed too, so a stray ".hidden.eml", a leftover unpacked
        // bundle or a new folder would show up in the comparison.
        for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::AllDirs | QDir::NoDotAndDotDot)) {
            QFile file(folder.filePath(name));
            // An entry that cannot be opened, a folder for example, is recorded as "<folder>".
            all.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<folder>"));
        }
        return all;
    }

private Q_SLOTS:
    void restoresControlMessages_data()
    {
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<Files>("before");
        QTest::addColumn<int>("restored");
        QTest::addColumn<Files>("after");

        // Two packed mails, two control messages and a fetch request in one bundle; only the
        // control messages may come back.
        const QByteArray mixed = record("temp-1.eml", packed) + record("inboundControlMessage.eml", controlA)
                                 + record("temp0.qeml", packed) + record("XID-7.eml", controlB) + fetchRecord();
        QTest::newRow("control messages come back, packed mail and fetch request stay out")
            << mixed << Files{} << 2 << Files{{"inboundControlMessage.eml", controlA}, {"XID-7.eml", controlB}};
        // An existing file of the same name is left as it is and not counted, so the count drops
        // to 1.
        QTest::newRow("a control message queued again since keeps its newer file")
            << mixed << Files{{"inboundControlMessage.eml", "newer"}} << 1
            << Files{{"inboundControlMessage.eml", "newer"}, {"XID-7.eml", controlB}};
        // "../evil.eml" and ".hidden.eml" are both refused; only "ok.eml" is written.
        QTest::newRow("names that could leave the folder are refused")
            << record("../evil.eml", controlA) + record(".hidden.eml", controlA) + record("ok.eml", controlB) << Files{}
            << 1 << Files{{"ok.eml", controlB}};
        // The second record declares 500 bytes but has 5, so only the first is restored and the
        // count is 1.
        QTest::newRow("a cut record keeps what came before it")
            << record("first.eml", controlA) + QByteArray("second.eml 500\nshort") << Files{} << 1
            << Files{{"first.eml", controlA}};
        // A size that is not a number gives -1, and nothing at all is written.
        QTest::newRow("a broken header line")
            << QByteArray("first.eml twelve\n") + controlA << Files{} << -1 << Files{};
    }

    void restoresControlMessages()
    {
        QFETCH(QByteArray, plain);
        QFETCH(Files, before);
        QFETCH(int, restored);
        QFETCH(Files, after);
        QTemporaryDir outbound;
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QVERIFY(write(outbound.filePath(it.key()), it.value()));
        const QByteArray bundle = Bzip2::compress(plain).data;
        QVERIFY(write(outbound.filePath("outbound5.bz2"), bundle));

        const ControlMessageRecovery recovery(outbound.path());
        // The result is the number of files written, or -1 when the bundle cannot be read.
        QCOMPARE(recovery.restoreFromBundle(outbound.filePath("outbound5.bz2")), restored);
        Files expected = after;
        expected.insert("outbound5.bz2", bundle);
        // Nothing else is left behind, the unpacked bundle included.
        QCOMPARE(files(outbound.path()), expected);
        // Checks the parent folder too, in case the "../" name had been followed.
        QVERIFY(!QFile::exists(outbound.filePath("../evil.eml")));
    }

    void everyWaitingBundleIsRead()
    {
        QTemporaryDir outbound;
        // Numbered bundles are read whatever their number's width; the weather bundle is not one
        // of them.
        QVERIFY(write(outbound.filePath("outbound3.bz2"), Bzip2::compress(record("a.eml", controlA)).data));
        QVERIFY(write(outbound.filePath("outbound12.bz2"), Bzip2::compress(record("b.eml", controlB)).data));
        QVERIFY(write(outbound.filePath("weather.json.bz2"), Bzip2::compress(record("c.eml", controlB)).data));
        // A bundle that is not bzip2 is skipped and does not stop the others.
        QVERIFY(write(outbound.filePath("outbound4.bz2"), "not a bzip2 stream"));

        // Two files come back: a.eml and b.eml; c.eml from the weather bundle never does.
        QCOMPARE(ControlMessageRecovery(outbound.path()).restoreFromWaitingBundles(), 2);
        QCOMPARE(files(outbound.path()).value("a.eml"), controlA);
        QCOMPARE(files(outbound.path()).value("b.eml"), controlB);
        QVERIFY(!QFile::exists(outbound.filePath("c.eml")));
    }

    void packedMessageNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("packed");
        // Packed names are "temp", an integer (negative included), then ".eml" or ".qeml" and
        // nothing after it.
        QTest::newRow("first") << "temp-1.eml" << true;
        QTest::newRow("later") << "temp12.eml" << true;
        QTest::newRow("held") << "temp3.qeml" << true;
        QTest::newRow("control") << "inboundControlMessage.eml" << false;
        QTest::newRow("prefix only") << "temperature.eml" << false;
        QTest::newRow("other extension") << "temp1.eml.bak" << false;
    }

    void packedMessageNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, packed);
        QCOMPARE(ControlMessageRecovery::isPackedMessageName(name), packed);
    }
};

QTEST_GUILESS_MAIN(MailSessionRecoveryTest)
#include "tst_mailsession_recovery.moc"
