// Whole send/receive sessions from the session screen, against the fake relay
// on loopback: what the relay receives, what lands in the folders, what the
// screen shows, and how the session ends when the link breaks or is missing.

#include "app/homeViewController.h"
#include "common/UnreadableMail.h"
#include "fakes/FakeAccessPoint.h"
#include "fakes/FakeAtDevice.h"
#include "support/AtDialProfile.h"
#include "link/ApxProtocol.h"
#include "formats/MimeLibrary.h"
#include "formats/MimeMessage.h"
#include "screens/mail/mailBoxVC.h"
#include "screens/mail/mailCommanderiPhoneVC.h"
#include "platform/SecretStore.h"
#include "store/MailStore.h"
#include "store/qPortServer.h"
#include "support/MailSessionHarness.h"
#include "support/Screenshots.h"
#include "support/ShapingProxy.h"
#include "support/UiProbe.h"
#include "ui/ActionSheet.h"
#include "ui/ElidingLabel.h"
#include "ui/MainWindow.h"
#include "ui/NavigationController.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Runs whole mail sessions from the session screen against a fake relay on loopback, then checks
// what the relay received, what ended up in Inbox, Outbox and Sent Mail, and what the screen shows
// in its log, headline, progress bar and button. Helpers in the anonymous namespace turn both the
// outgoing mail and each upload into sorted "subject|to|body" strings, so the two can be compared
// directly. They also strip the time stamps from log lines, so a session's last two lines can be
// matched. Each test first sets up a MailSessionHarness, adding a fake access point, a fake AT
// device, reachability answers or relay faults where it needs them. It then starts the session
// with startSession or runSession and waits for Done before reading any results. Idiom is
// registered as a meta-type because the layout rows carry it through QFETCH.
Q_DECLARE_METATYPE(Idiom)

namespace {

QList<OutgoingMail> outgoingMail(int count, int bodyBytes)
{
    QList<OutgoingMail> mail;
    for (int i = 0; i < count; ++i) {
        OutgoingMail m;
        m.subject = QStringLiteral("Position report %1").arg(i + 1);
        m.body = QStringLiteral("Noon position %1.\n").arg(i + 1) + noiseText(bodyBytes, quint32(100 + i), 72);
        m.toName = QStringLiteral("Shore Team %1").arg(i + 1);
        m.toAddress = QStringLiteral("shore%1@example.net").arg(i + 1);
        mail.append(m);
    }
    return mail;
}

// One record of an upload as the relay splits it: the raw header, the header's first word, and a
// summary in the same form that expectedMessages builds.
struct UploadRecord
{
    QByteArray header;
    QString name;
    // "subject|first To address|plain body" as the MIME library reads the
    // record back; empty when it cannot.
    QString summary;
};

QString summarize(const QString &path)
{
    MimeMessage m;
    if (!m.load(path))
        return {};
    const QList<MimeAddress> to = m.to();
    // The body's CRLF line ends become LF and the result is trimmed, because expectedMessages
    // trims the plain-text body it compares against.
    return m.subject().value_or(QString()) + u'|' + (to.isEmpty() ? QString() : to.first().address) + u'|'
           + m.textBody().value_or(QString()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).trimmed();
}

// The records of one upload as the relay reads them.
QList<UploadRecord> parseUpload(const QByteArray &upload)
{
    QList<UploadRecord> parsed;
    const auto records = MailSessionHarness::uploadRecords(upload);
    // An upload that cannot be split yields an empty list, so the caller's comparison simply finds
    // no messages.
    if (!records)
        return parsed;
    // MimeMessage loads from a path, so each record is written to its own file (record1.eml,
    // record2.eml, …) in a temporary directory that is removed when dir goes out of scope.
    QTemporaryDir dir;
    int n = 0;
    for (const auto &[header, bytes] : *records) {
        const QString path = dir.filePath(QStringLiteral("record%1.eml").arg(++n));
        QFile file(path);
        // A failed open or a short write throws away every record parsed so far and returns an
        // empty list, not a partial one.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        file.close();
        // The name is the header's text before its first space; uploadedMessages uses it to pick
        // out the message records.
        parsed.append({header, QString::fromUtf8(header.left(header.indexOf(' '))), summarize(path)});
    }
    return parsed;
}

// Every packed message of every upload, as "subject|to|body".
QStringList uploadedMessages(const FakeRelayAccount &account)
{
    QStringList list;
    // Only records whose name starts with "temp" count as messages. A record the MIME library
    // cannot read is listed as "unreadable <name>", so it shows up in a failed comparison instead
    // of vanishing.
    for (const QByteArray &upload : account.uploads) {
        for (const UploadRecord &record : parseUpload(upload)) {
            if (record.name.startsWith(QLatin1String("temp")))
                list.append(record.summary.isEmpty() ? QStringLiteral("unreadable ") + record.name : record.summary);
        }
    }
    // Sorting makes the comparison independent of the order in which the messages were packed.
    list.sort();
    return list;
}

// Builds the strings summarize should produce for this mail. The body is trimmed on both sides so
// that the noise text's trailing whitespace does not matter.
QStringList expectedMessages(const QList<OutgoingMail> &mail)
{
    QStringList list;
    for (const OutgoingMail &m : mail)
        list.append(m.subject + u'|' + m.toAddress + u'|' + m.body.trimmed());
    list.sort();
    return list;
}

// The subjects that queueIncoming gives the relay. They are sorted as strings, so with 12 messages
// "Weather routing 10" would come before "Weather routing 2"; the tests here use at most 3.
QStringList incomingSubjects(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(QStringLiteral("Weather routing %1").arg(i + 1));
    list.sort();
    return list;
}

// Relay ids run R1000, R1001, … and the noise seeds start at 500, so incoming bodies never share a
// seed with outgoing ones, whose seeds start at 100.
void queueIncoming(MailSessionHarness &h, int count, int bodyBytes)
{
    for (int i = 0; i < count; ++i) {
        h.queueIncoming(QStringLiteral("R%1").arg(1000 + i), QStringLiteral("Weather routing %1").arg(i + 1),
                        noiseText(bodyBytes, quint32(500 + i), 72).toLatin1());
    }
}

QStringList logLines(const QString &log)
{
    // SkipEmptyParts drops the empty piece after the trailing newline, as well as any blank lines.
    return log.split(u'\n', Qt::SkipEmptyParts);
}

// The text of every log line, without its time stamp.
QStringList logTexts(const QString &log)
{
    // Matches one bracketed stamp at the start of a line plus the single space after it, so
    // "[stamp] Finished with mail" becomes "Finished with mail". The pattern is static so it is
    // compiled only once.
    static const QRegularExpression stamp(QStringLiteral("^\\[[^\\]]+\\] "));
    QStringList texts;
    // The line is taken by value so that remove can edit the copy.
    for (QString line : logLines(log))
        texts.append(line.remove(stamp));
    return texts;
}

// The session's last two lines: "Finished with mail", then what it came to.
bool endsWith(const QStringList &texts, const QString &ending)
{
    // The final check rejects a log that reports "Finished with mail" more than once, even when
    // its last two lines are right. For example, [..., "Finished with mail", "3 messages sent, 2
    // received."] passes only if that line appears nowhere earlier.
    return texts.size() >= 2 && texts.at(texts.size() - 2) == QLatin1String("Finished with mail")
           && texts.last() == ending && texts.count(QStringLiteral("Finished with mail")) == 1;
}

// Why the session screen's headline does not show its last line whole and
// in reach (empty when it does): every wrapped line drawn in full, nothing
// cut with "…", and the bar, the log and the button below it, on screen.
QString headlineNotWhole(const mailCommanderiPhoneVC *screen, const QString &ending)
{
    // Each failed check returns its own reason, and the checks run in order: text, width, height,
    // placement, then log height.
    const auto *headline = qobject_cast<const ElidingLabel *>(screen->statusLabel());
    if (!headline)
        return QStringLiteral("the headline is no eliding label");
    const QStringList lines = headline->shownLines();
    // Stripping all whitespace lets the comparison ignore where the label broke its lines. For
    // example, "Nothing was sent or" and "received: no relay answered." join to the same letters
    // as the one-line ending.
    const auto words = [](QString text) { return text.remove(QRegularExpression(QStringLiteral("\\s"))); };
    // Any ellipsis in the shown text means the label cut something.
    if (words(lines.join(QString())) != words(ending) || lines.join(QString()).contains(u'…'))
        return QStringLiteral("shown: ") + lines.join(u'|');
    const QFontMetrics metrics = headline->fontMetrics();
    // Each wrapped line must fit the label's content width when measured with the label's own
    // font.
    for (const QString &line : lines) {
        if (metrics.horizontalAdvance(line) > headline->contentsRect().width())
            return QStringLiteral("wider than the headline: ") + line;
    }
    // The lines need line count times line spacing of content height; for example, 3 lines at 20
    // pixels of spacing need 60 pixels.
    if (lines.size() * metrics.lineSpacing() > headline->contentsRect().height())
        return QStringLiteral("%1 lines in %2 pixels").arg(lines.size()).arg(headline->contentsRect().height());
    const QRect label = headline->geometry();
    const QRect bar = screen->progressView()->geometry();
    const QRect log = screen->statusTextView()->geometry();
    const QRect button = screen->cancelButton()->geometry();
    if (!screen->rect().contains(label) || !screen->rect().contains(button))
        return QStringLiteral("off the screen");
    // QRect::bottom() is the last row inside a frame, so frames that sit directly on top of each
    // other pass, while any shared pixel row fails.
    if (label.bottom() >= bar.top() || bar.bottom() >= log.top() || log.bottom() >= button.top())
        return QStringLiteral("overlapping frames");
    // Even when nothing overlaps, a log squeezed below 100 pixels high fails.
    if (log.height() < 100)
        return QStringLiteral("the log is %1 pixels high").arg(log.height());
    return {};
}

// The phone, and the tablet held either way.
void layoutRows()
{
    // The phone row carries an invalid QSize, so harnessInRowLayout leaves that window at its
    // default size. The two tablet rows use the same size turned both ways.
    QTest::addColumn<Idiom>("idiom");
    QTest::addColumn<QSize>("windowSize");
    QTest::newRow("phone") << Idiom::Phone << QSize();
    QTest::newRow("tablet, upright") << Idiom::Tablet << QSize(768, 1024);
    QTest::newRow("tablet, lying") << Idiom::Tablet << QSize(1024, 768);
}

// A harness in the present row's layout (layoutRows), its window sized so.
std::unique_ptr<MailSessionHarness> harnessInRowLayout()
{
    // QFETCH reads the current data row, so this may only be called from a test function whose
    // _data function called layoutRows.
    QFETCH(Idiom, idiom);
    QFETCH(QSize, windowSize);
    auto h = std::make_unique<MailSessionHarness>(0.01, 100, idiom);
    if (windowSize.isValid())
        h->delegate->window()->resize(windowSize);
    return h;
}

// Until the headline shows ending whole; why it does not, when it did not in time.
QString waitForWholeHeadline(const mailCommanderiPhoneVC *screen, const QString &ending)
{
    // Polls for up to 30 seconds. Because why is reassigned on every poll, a timeout returns the
    // reason found by the last check.
    QString why;
    QTest::qWaitFor([&] { return (why = headlineNotWhole(screen, ending)).isEmpty(); }, 30000);
    return why;
}

} // namespace

// Each private slot is one Qt Test function. Any slot with a matching _data slot runs once for
// each row that the _data slot adds.
class MailSessionTest : public QObject
{
    Q_OBJECT

    // The MIME library stays up for the whole run, not one harness.
    MimeLibrary m_mime;

private Q_SLOTS:
    // Qt Test calls init before every test function, so this warning filter covers all of them,
    // whatever their case.
    void init()
    {
        // A widget touched off the main thread makes Qt complain about threads.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("thread"), QRegularExpression::CaseInsensitiveOption));
    }

    void wholeSessionSendsAndReceives()
    {
        MailSessionHarness h;
        QVERIFY(h.isReady());
        const QList<OutgoingMail> mail = outgoingMail(3, 600);
        for (const OutgoingMail &m : mail)
            QVERIFY(h.addOutgoing(m).isValid());
        queueIncoming(h, 2, 400);

        mailCommanderiPhoneVC *screen = h.startSession();
        QVERIFY(h.waitUntilDone(screen));
        // The two Inbox messages are waited for separately from the screen reaching Done.
        QVERIFY(h.waitForInbox(2));

        // One bundle, holding exactly the Outbox's messages.
        const FakeRelayAccount account = h.relayAccount();
        QCOMPARE(account.uploads.size(), 1);
        QCOMPARE(uploadedMessages(account), expectedMessages(mail));
        // The relay's mail is in the Inbox, the Outbox is empty, the sent
        // messages are in "Sent Mail".
        QCOMPARE(h.subjects(Mailbox::Inbox), incomingSubjects(2));
        QVERIFY(h.folder(Mailbox::Outbox).isEmpty());
        QStringList sent;
        for (const OutgoingMail &m : mail)
            sent.append(m.subject);
        sent.sort();
        QCOMPARE(h.subjects(Mailbox::SentMail), sent);
        for (const Message_qPort &message : h.folder(Mailbox::SentMail))
            QCOMPARE(message.status(), 6);
        // After a successful send, no file is left in the outbound folder; compare
        // unreachableNetworkEndsTheSession, where the unsent bundle stays there.
        QVERIFY(QDir(h.outbound()).entryList(QDir::Files).isEmpty());

        // The screen's end.
        QCOMPARE(screen->cancelButton()->text(), QStringLiteral("Done"));
        QVERIFY(!screen->backgroundTask().isRunning());
        const QStringList texts = logTexts(screen->statusText());
        QVERIFY2(endsWith(texts, QStringLiteral("3 messages sent, 2 received.")), qPrintable(texts.join(u'\n')));
        QCOMPARE(screen->statusLabel()->text(), QStringLiteral("3 messages sent, 2 received."));
        QVERIFY(texts.contains(QStringLiteral("Checking for network connection")));
        QVERIFY(texts.contains(QStringLiteral("network connection is available")));
        QVERIFY(texts.contains(QStringLiteral("looking for the mail server")));
        QVERIFY(texts.contains(QStringLiteral("messages were successfully sent to the server")));
        // Every line carries the time, with seconds.
        static const QRegularExpression stamped(QStringLiteral("^\\[[^\\]]*\\d:\\d\\d:\\d\\d[^\\]]*\\] \\S"));
        for (const QString &line : logLines(screen->statusText()))
            QVERIFY2(stamped.match(line).hasMatch(), qPrintable(line));
        // The status text ends each line with a newline, while the view holds the same text
        // without the final one.
        QCOMPARE(screen->statusTextView()->toPlainText() + u'\n', screen->statusText());
        // The download's progress reached its end.
        QCOMPARE(screen->progressView()->value(), screen->progressView()->maximum());

        QVERIFY(h.close(screen));
        // Waiting for the relay to go idle stops the test from ending while the relay is still
        // handling the session's connection.
        QVERIFY(h.waitForRelayIdle());
    }

    // The same session through the Wi-Fi access point: the screen dials, runs
    // the session once the call is up, takes the call down, and only then
    // shows "Done". Nothing is lost on either side.
    void wholeSessionThroughTheAccessPoint()
    {
        MailSessionHarness h;
        FakeAccessPoint ap;
        QVERIFY(ap.listen());
        // Selects profile index 3, which uses the apx protocol and dials the fake access point on
        // loopback at its own port.
        h.delegate->defaults().set(
            QStringLiteral("connectionSettings"),
            QVariantMap{{"name", "Access point"},
                        {"settings", QVariantMap{{"index", 3},
                                                 {"ipproto", "apx"},
                                                 {"ipdialno", "127.0.0.1"},
                                                 {"ipdialport", QString::number(ap.port())},
                                                 {"ipconto", 100},
                                                 {"ipxferto", 100}}}});
        const QList<OutgoingMail> mail = outgoingMail(3, 600);
        for (const OutgoingMail &m : mail)
            QVERIFY(h.addOutgoing(m).isValid());
        queueIncoming(h, 2, 400);

        mailCommanderiPhoneVC *screen = h.startSession();
        QVERIFY(h.waitUntilDone(screen));
        // When "Done" shows, the call has been taken down.
        const QList<int> steps = ap.steps();
        // Checking that connectToNet was found is needed too: if it were missing, its index would
        // be -1, and any recorded startDisconnecting would then pass the first check.
        QVERIFY(steps.indexOf(ApxStep::startDisconnecting) > steps.indexOf(ApxStep::connectToNet));
        QVERIFY(steps.indexOf(ApxStep::connectToNet) >= 0);
        // The fake access point records any protocol violations it sees, and none may occur.
        QVERIFY(ap.violations().isEmpty());
        QVERIFY(h.waitForInbox(2));

        QCOMPARE(uploadedMessages(h.relayAccount()), expectedMessages(mail));
        QCOMPARE(h.subjects(Mailbox::Inbox), incomingSubjects(2));
        QVERIFY(h.folder(Mailbox::Outbox).isEmpty());
        QCOMPARE(h.folder(Mailbox::SentMail).size(), mail.size());
        // Exactly one transcript means the session connected to the relay once.
        QCOMPARE(h.relay.transcripts().size(), 1);

        const QStringList texts = logTexts(screen->statusText());
        QVERIFY(texts.contains(QStringLiteral("connection protocol is apx")));
        QVERIFY(texts.contains(QStringLiteral("network connection is pending")));
        // The apx path must really be taken, not reported as unavailable.
        QVERIFY(!texts.contains(QStringLiteral("connecting through a apx device is not available in this version")));
        // The call came up before the relay was looked for.
        QVERIFY(texts.contains(QStringLiteral("connected to the net")));
        QVERIFY(texts.indexOf(QStringLiteral("connected to the net"))
                < texts.indexOf(QStringLiteral("looking for the mail server")));
        QVERIFY2(endsWith(texts, QStringLiteral("3 messages sent, 2 received.")), qPrintable(texts.join(u'\n')));
        QVERIFY(h.close(screen));
        QVERIFY(h.waitForRelayIdle());
    }

    void sessionWithNothingToSendStillReceives()
    {
        MailSessionHarness h;
        queueIncoming(h, 1, 300);
        // runSession returns false when the session did not complete.
        QVERIFY(h.runSession());
        QVERIFY(h.waitForInbox(1));
        // With an empty Outbox, nothing is uploaded at all; not even an empty bundle is sent.
        QVERIFY(h.relayAccount().uploads.isEmpty());
        QCOMPARE(h.subjects(Mailbox::Inbox), incomingSubjects(1));
    }

    void cutConnectionLosesNothing_data()
    {
        QTest::addColumn<bool>("cutUpload");
        QTest::newRow("cut during the upload") << true;
        QTest::newRow("cut during the download") << false;
    }

    void cutConnectionLosesNothing()
    {
        QFETCH(bool, cutUpload);
        MailSessionHarness h;
        const QList<OutgoingMail> mail = outgoingMail(4, 3000);
        for (const OutgoingMail &m : mail)
            QVERIFY(h.addOutgoing(m).isValid());
        queueIncoming(h, 3, 3000);

        // The relay cuts the link 2000 bytes into the upload or 2500 bytes into the download.
        // Every message in both directions carries 3000 bytes of noise.
        FakeRelayFaults faults;
        if (cutUpload)
            faults.cutUploadAfter = 2000;
        else
            faults.cutDownloadAfter = 2500;
        h.relay.setFaults(faults);
        QString firstLog;
        // firstLog receives the first session's log, and that log must still reach "Finished with
        // mail" despite the cut.
        QVERIFY(h.runSession(&firstLog));
        QVERIFY(logTexts(firstLog).contains(QStringLiteral("Finished with mail")));
        if (cutUpload) {
            // Nothing counts as sent, nothing came in.
            QVERIFY(h.relayAccount().uploads.isEmpty());
            QVERIFY(h.folder(Mailbox::SentMail).isEmpty());
            QCOMPARE(h.folder(Mailbox::Outbox).size(), mail.size());
            // Some bytes reached the relay before the cut, so the link broke during the upload
            // rather than before it began.
            QVERIFY(h.relayAccount().partialUpload.size() > 0);
        } else {
            QCOMPARE(h.folder(Mailbox::SentMail).size(), mail.size());
            // After a cut download the mail counts as sent, an inbound.bz2 file stays in the
            // inbound folder, and the Inbox is still empty.
            QVERIFY(QFile::exists(h.inbound() + QStringLiteral("/inbound.bz2")));
        }
        QVERIFY(h.folder(Mailbox::Inbox).isEmpty());

        // With the faults cleared, the second session must complete whatever the first one left
        // unfinished.
        h.relay.setFaults({});
        QVERIFY(h.runSession());
        QVERIFY(h.waitForInbox(3));

        const FakeRelayAccount account = h.relayAccount();
        // Still only one upload: in the upload row the partial upload was not counted, and in the
        // download row the second session had nothing left to send.
        QCOMPARE(account.uploads.size(), 1);
        QCOMPARE(uploadedMessages(account), expectedMessages(mail));
        QCOMPARE(h.subjects(Mailbox::Inbox), incomingSubjects(3));
        QVERIFY(h.folder(Mailbox::Outbox).isEmpty());
        QCOMPARE(h.folder(Mailbox::SentMail).size(), mail.size());

        // A third session finds nothing more to send or to receive.
        QVERIFY(h.runSession());
        // A short pause lets any late delivery show up before the counts are checked.
        QTest::qWait(50);
        QCOMPARE(h.relayAccount().uploads.size(), 1);
        QCOMPARE(h.folder(Mailbox::Inbox).size(), 3);
        QCOMPARE(h.folder(Mailbox::SentMail).size(), mail.size());
    }

    void unreachableNetworkEndsTheSession_data()
    {
        QTest::addColumn<QVariantMap>("settings");
        QTest::addColumn<bool>("relayReachable");
        QTest::addColumn<QString>("ending");
        // Row 1 uses the direct profile with an unreachable relay. Row 2 uses an AT device that
        // has no dial address. Row 3 uses an unknown protocol together with a dial address that is
        // reachable.
        const QVariantMap direct{{"index", 0}, {"ipproto", "network"}};
        QTest::newRow("relay host unreachable")
            << direct << false << "Nothing was sent or received: there is no internet connection to the relay.";
        QTest::newRow("device without a dial address")
            << QVariantMap{{"index", 2}, {"ipproto", "at"}} << true
            << "Nothing was sent or received: the satellite device cannot be reached.";
        QTest::newRow("device of an unknown kind")
            << QVariantMap{{"index", 1}, {"ipproto", "telex"}, {"ipdialno", "192.168.0.1"}, {"ipdialport", 5000}}
            << true << "Nothing was sent or received: the satellite device cannot be reached.";
    }

    void unreachableNetworkEndsTheSession()
    {
        QFETCH(QVariantMap, settings);
        QFETCH(bool, relayReachable);
        QFETCH(QString, ending);
        MailSessionHarness h;
        h.reachability->set(QStringLiteral("127.0.0.1"), relayReachable);
        // Making the dial address reachable means the unknown-kind row fails because of its
        // protocol, not because of reachability.
        h.reachability->set(QStringLiteral("192.168.0.1"), true);
        h.delegate->defaults().set(QStringLiteral("connectionSettings"),
                                   QVariantMap{{"name", "Test profile"}, {"settings", settings}});
        const QList<OutgoingMail> mail = outgoingMail(2, 200);
        // Here the results of addOutgoing are not checked.
        for (const OutgoingMail &m : mail)
            h.addOutgoing(m);

        mailCommanderiPhoneVC *screen = h.startSession();
        QVERIFY(h.waitUntilDone(screen));
        // A short pause after Done lets the last updates reach the log and the bar.
        QTest::qWait(20);
        const QStringList texts = logTexts(screen->statusText());
        QVERIFY(texts.contains(QStringLiteral("connection type is Test profile")));
        QVERIFY(texts.contains(QStringLiteral("network connection is unavailable")));
        QVERIFY2(endsWith(texts, ending), qPrintable(texts.join(u'\n')));
        // The packing filled the bar; with nothing sent it must not stay full.
        QCOMPARE(screen->progressView()->value(), 0);
        QCOMPARE(screen->cancelButton()->text(), QStringLiteral("Done"));
        QVERIFY(!screen->backgroundTask().isRunning());
        QVERIFY(h.relay.transcripts().isEmpty());

        // The packed bundle waits for the next session, which sends it.
        QCOMPARE(QDir(h.outbound()).entryList({"outbound*.bz2"}, QDir::Files).size(), 1);
        for (const Message_qPort &message : h.folder(Mailbox::Outbox))
            QCOMPARE(message.status(), 8);
        QVERIFY(h.close(screen));

        // Restores the relay host and switches to profile index 0, so the second session can send
        // the bundle left behind.
        h.reachability->set(QStringLiteral("127.0.0.1"), true);
        h.delegate->defaults().set(QStringLiteral("connectionSettings"),
                                   QVariantMap{{"name", "Internet"}, {"settings", QVariantMap{{"index", 0}}}});
        QVERIFY(h.runSession());
        QCOMPARE(uploadedMessages(h.relayAccount()), expectedMessages(mail));
        QCOMPARE(h.folder(Mailbox::SentMail).size(), mail.size());
    }

    // A session the relay refuses ends with the reason in words, and the step
    // label no longer names the packing step it had reached: it wraps where
    // the screen is narrow, so the reason reads whole. The focus is on Done,
    // so Return leaves the screen.
    void refusedLogonEndsInWords_data()
    {
        layoutRows();
    }

    void refusedLogonEndsInWords()
    {
        QFETCH(Idiom, idiom);
        QFETCH(QSize, windowSize);
        const std::unique_ptr<MailSessionHarness> harness = harnessInRowLayout();
        MailSessionHarness &h = *harness;
        QVERIFY(h.isReady());
        // With the relay's password changed, the harness's stored password no longer matches.
        h.relay.updateAccount(MailSessionHarness::user,
                              [](FakeRelayAccount &account) { account.password = QStringLiteral("changed"); });
        h.addOutgoing(outgoingMail(1, 100).first());

        mailCommanderiPhoneVC *screen = h.startSession();
        QVERIFY(h.waitUntilDone(screen));
        const QStringList texts = logTexts(screen->statusText());
        QVERIFY2(texts.contains(QStringLiteral("Failed to log on to the server: the server did not accept the user name "
                                               "or password; check them in the account settings")),
                 qPrintable(texts.join(u'\n')));
        // No log line may show the raw "ERR" text; the refusal must reach the log only in the
        // words checked above.
        for (const QString &line : texts)
            QVERIFY2(!line.contains(QLatin1String("ERR")), qPrintable(line));
        const QString ending = QStringLiteral("Nothing was sent or received: the relay refused the user name or password.");
        QVERIFY2(endsWith(texts, ending), qPrintable(texts.join(u'\n')));
        QCOMPARE(screen->statusLabel()->text(), ending);
        QCOMPARE(h.folder(Mailbox::Outbox).size(), 1);

        const QString why = waitForWholeHeadline(screen, ending);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        // On the phone the ending must wrap onto more than one line. The upright tablet saves a
        // screenshot, and the lying tablet only has to show the ending whole.
        if (idiom == Idiom::Phone)
            QVERIFY(qobject_cast<const ElidingLabel *>(screen->statusLabel())->shownLines().size() > 1);
        else if (windowSize.width() == 768)
            QVERIFY(Screenshots::save(h.delegate->window(), QStringLiteral("mail-session-end-password"), idiom));

        // The window must be active before keyboard focus means anything.
        QVERIFY(QTest::qWaitForWindowActive(h.delegate->window()));
        QCOMPARE(QApplication::focusWidget(), screen->cancelButton());
        // The QPointer becomes null once the screen is destroyed, which is how the test sees that
        // Return closed it.
        const QPointer<mailCommanderiPhoneVC> guard(screen);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return !guard; }, 30000));
    }

    // The longest last line, a received bundle that could not be read and
    // where it is kept, wraps over as many lines as it takes on either
    // layout; the headline grows, and the bar, the log and Done stay below it
    // on the screen.
    void longLastLineIsShownWhole_data()
    {
        layoutRows();
    }

    void longLastLineIsShownWhole()
    {
        QFETCH(Idiom, idiom);
        QFETCH(QSize, windowSize);
        const std::unique_ptr<MailSessionHarness> harness = harnessInRowLayout();
        MailSessionHarness &h = *harness;
        QVERIFY(h.isReady());
        // A deterministic 4096-byte pattern with values from 0 to 250 is served as the relay's
        // bundle; the session cannot read it.
        QByteArray noise(4096, '\0');
        for (qsizetype i = 0; i < noise.size(); ++i)
            noise[i] = char(i * 151 % 251);
        h.relay.updateAccount(MailSessionHarness::user, [&](FakeRelayAccount &account) {
            account.bundle = noise;
            // Thirty messages with subject and body "x"; the count of 30 reappears in the expected
            // ending.
            account.bundleMessages = QList<FakeRelayMessage>(30, {QStringLiteral("x"), "x"});
        });

        mailCommanderiPhoneVC *screen = h.startSession();
        // This session waits up to 60 seconds instead of the default.
        QVERIFY(h.waitUntilDone(screen, 60000));
        const QString documents = h.delegate->dataLocation().documents();
        // Exactly one received-*.bz2 file must be kept in the unreadable-mail folder inside
        // documents.
        const QStringList kept = QDir(UnreadableMail::folderIn(documents))
                                     .entryList({QStringLiteral("received-*.bz2")}, QDir::Files);
        QCOMPARE(kept.size(), 1);
        // The path in the ending is built from the documents folder's last name, the unreadable
        // folder's name and the kept file's name, in the form "<documents name>/<folder
        // name>/<kept file>".
        const QString ending = QStringLiteral("Nothing sent, none received; the received mail (30 messages) could not "
                                              "be read and is kept as %1/%2/%3.")
                                   .arg(QFileInfo(documents).fileName(), UnreadableMail::folderName, kept.first());
        QCOMPARE(screen->statusLabel()->text(), ending);

        const QString why = waitForWholeHeadline(screen, ending);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        // Only the tablet held lying down has the width for it on one line.
        if (windowSize.width() != 1024) {
            QVERIFY(qobject_cast<const ElidingLabel *>(screen->statusLabel())->shownLines().size() > 1);
            // Screenshots are saved for the phone and for the upright tablet, the layouts where
            // the ending wraps.
            QVERIFY(Screenshots::save(h.delegate->window(), QStringLiteral("mail-session-end-unreadable"), idiom));
        }
        QVERIFY(h.close(screen));
    }

    // Every way a session can end, each with its last line in plain words
    // after "Finished with mail", the step label saying the same, the bar
    // full only when the session went through, and "Done" to leave.
    void everyWayASessionEnds_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("wentThrough");
        QTest::newRow("sent and received") << "mail both ways" << "3 messages sent, 2 received." << true;
        QTest::newRow("only sent") << "mail out" << "1 message sent, none received." << true;
        QTest::newRow("only received") << "mail in" << "Nothing sent, 2 messages received." << true;
        QTest::newRow("nothing to do") << "nothing" << "Nothing to send or receive: no mail was waiting." << true;
        QTest::newRow("no internet")
            << "no internet" << "Nothing was sent or received: there is no internet connection to the relay." << false;
        QTest::newRow("no device")
            << "no device" << "Nothing was sent or received: the satellite device cannot be reached." << false;
        QTest::newRow("link did not come up")
            << "no carrier" << "Nothing was sent or received: the satellite link did not come up." << false;
        QTest::newRow("no relay answered") << "no relay" << "Nothing was sent or received: no relay answered." << false;
        QTest::newRow("password refused")
            << "password" << "Nothing was sent or received: the relay refused the user name or password." << false;
        QTest::newRow("no password saved")
            << "no password" << "Nothing was sent or received: no password is saved for the account." << false;
        QTest::newRow("link went down") << "cut" << "Nothing was sent or received: the link went down." << false;
        QTest::newRow("sent, then the link went down")
            << "cut download" << "1 message sent, none received: the link went down." << false;
        QTest::newRow("timed out") << "silent" << "Nothing was sent or received: the relay stopped answering." << false;
        QTest::newRow("cancelled") << "cancel" << "Nothing was sent or received: it was cancelled." << false;
    }

    void everyWayASessionEnds()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, ending);
        QFETCH(bool, wentThrough);
        // Long enough time-outs for a slow link to be cancelled on its way;
        // the silent relay's row waits out a short one.
        MailSessionHarness h(0.01, scenario == QLatin1String("silent") ? 2 : 2000);
        QVERIFY(h.isReady());
        FakeAtDevice device;
        std::unique_ptr<ShapingProxy> slowLink;
        FakeRelayFaults faults;
        // Mail is set up first. Every failure row falls to the final else and gets one outgoing
        // message, so the cancel row ends up with 1 + 6 = 7 messages.
        if (scenario == QLatin1String("mail both ways")) {
            for (const OutgoingMail &m : outgoingMail(3, 300))
                h.addOutgoing(m);
            queueIncoming(h, 2, 300);
        } else if (scenario == QLatin1String("mail out") || scenario == QLatin1String("cut download")) {
            h.addOutgoing(outgoingMail(1, 300).first());
            if (scenario == QLatin1String("cut download")) {
                queueIncoming(h, 3, 3000);
                faults.cutDownloadAfter = 2500;
            }
        } else if (scenario == QLatin1String("mail in")) {
            queueIncoming(h, 2, 300);
        } else if (scenario == QLatin1String("nothing")) {
            // An empty Outbox and nothing waiting at the relay.
        } else {
            h.addOutgoing(outgoingMail(1, 300).first());
        }
        // Then the fault for the row is applied. The rows for mail both ways, mail out, mail in
        // and nothing change nothing here.
        if (scenario == QLatin1String("no internet")) {
            h.reachability->set(QStringLiteral("127.0.0.1"), false);
        } else if (scenario == QLatin1String("no device")) {
            h.delegate->defaults().set(QStringLiteral("connectionSettings"),
                                       QVariantMap{{"name", "AT"}, {"settings", QVariantMap{{"index", 2}, {"ipproto", "at"}}}});
        } else if (scenario == QLatin1String("no carrier")) {
            // The fake AT device answers the dial with "NO CARRIER", and the defaults are pointed
            // at its port.
            QVERIFY(device.listen());
            FakeAtDeviceScript script;
            script.dialReply = "NO CARRIER";
            device.setScript(script);
            dialThroughFakeAtDevice(h.delegate->defaults(), device.port());
        } else if (scenario == QLatin1String("no relay")) {
            // A port that was free a moment ago: the connection is refused.
            QTcpServer closed;
            // Listening and then closing frees a local port that nothing listens on, so connecting
            // to it is refused.
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            const quint16 port = closed.serverPort();
            closed.close();
            h.useRelayAt(QStringLiteral("127.0.0.1"), port);
        } else if (scenario == QLatin1String("password")) {
            h.relay.updateAccount(MailSessionHarness::user,
                                  [](FakeRelayAccount &account) { account.password = QStringLiteral("changed"); });
        } else if (scenario == QLatin1String("no password")) {
            // As a damaged secrets file leaves it until the user enters it again.
            QVERIFY(h.delegate->secretStore().removeSecret(
                MailStore::passwordKey(h.delegate->mailAccount().qportAccount())));
        } else if (scenario == QLatin1String("cut")) {
            // The relay cuts the link after only 100 bytes of upload.
            faults.cutUploadAfter = 100;
        } else if (scenario == QLatin1String("silent")) {
            // The relay leaves "login" unanswered, which runs into the harness's short time-out of
            // 2.
            faults.unanswered = {"login"};
        } else if (scenario == QLatin1String("cancel")) {
            for (const OutgoingMail &m : outgoingMail(6, 4000))
                h.addOutgoing(m);
            // The upload stalls after 1000 bytes, which keeps it running until Cancel is pressed.
            faults.stallUploadAfter = 1000;
        }
        h.relay.setFaults(faults);

        mailCommanderiPhoneVC *screen = h.startSession();
        if (scenario == QLatin1String("cancel")) {
            // Some of the bundle has reached the relay: the upload is under way.
            QVERIFY(QTest::qWaitFor(
                [&] {
                    const QList<FakeRelayTranscript> all = h.relay.transcripts();
                    if (all.isEmpty())
                        return false;
                    const QByteArray sent = all.last().fromClient;
                    const qsizetype command = sent.indexOf("qsend client.q.bz2");
                    return command >= 0 && sent.size() - command > 500;
                },
                30000));
            // Cancel brings up an alert, and "Continue later" is the choice that ends the session.
            const UiProbe probe(h.delegate->window());
            screen->cancelButton()->click();
            QVERIFY(probe.pressAlertButton(QStringLiteral("Continue later")));
        }
        QVERIFY(h.waitUntilDone(screen, 60000));
        QVERIFY(h.waitForRelayIdle(30000));
        // Flushing the main queue delivers queued screen updates before the log, label and bar are
        // read.
        MailSessionHarness::flushMainQueue();
        const QStringList texts = logTexts(screen->statusText());
        QVERIFY2(endsWith(texts, ending), qPrintable(texts.join(u'\n')));
        QCOMPARE(screen->statusLabel()->text(), ending);
        QCOMPARE(screen->cancelButton()->text(), QStringLiteral("Done"));
        QVERIFY(screen->cancelButton()->isEnabled());
        // The bar ends full only when the session went through; otherwise it ends at 0.
        QCOMPARE(screen->progressView()->value(), wentThrough ? screen->progressView()->maximum() : 0);
        // Without a password the relay could only refuse: it is not called.
        if (scenario == QLatin1String("no password")) {
            QVERIFY(h.relay.transcripts().isEmpty());
            // The session does not even check for a network connection.
            QVERIFY(!texts.contains(QStringLiteral("Checking for network connection")));
        }
        // Three rows save screenshots named after their scenario with spaces turned into dashes,
        // for example "mail-session-end-no-relay".
        if (scenario == QLatin1String("no relay") || scenario == QLatin1String("mail both ways")
            || scenario == QLatin1String("password"))
            QVERIFY(Screenshots::save(h.delegate->window(),
                                      QStringLiteral("mail-session-end-") + QString(scenario).replace(u' ', u'-'),
                                      Idiom::Phone));
        QVERIFY(h.close(screen));
    }

    void folderListFromTheHomeMenuStartsASession()
    {
        MailSessionHarness h;
        const QList<OutgoingMail> mail = outgoingMail(1, 100);
        h.addOutgoing(mail.first());
        auto *home = qobject_cast<homeViewController *>(h.delegate->homeViewController());
        QVERIFY(home && home->myTableView());
        const UiProbe probe(h.delegate->window());
        // The first row of the first section on the home table must read "Mail", and tapping it
        // must push the mailbox screen.
        QCOMPARE(probe.cellText(home->myTableView(), {0, 0}), QStringLiteral("Mail"));
        QVERIFY(probe.tapRow(home->myTableView(), {0, 0}));
        QVERIFY(qobject_cast<mailBoxVC *>(h.delegate->navigationController()->topViewController()));
        QVERIFY(probe.pressButton(QStringLiteral("Send/Receive")));
        QCOMPARE(probe.actionSheet()->title(), QStringLiteral("Send/Receive Mail"));
        QCOMPARE(probe.actionSheetButtonTitles(), QStringList({"Send/Receive Mail", "Cancel"}));
        // Cancel closes the action sheet without presenting anything.
        QVERIFY(probe.pressActionSheetButton(QStringLiteral("Cancel")));
        QVERIFY(!h.delegate->navigationController()->presentedViewController());

        QVERIFY(probe.pressButton(QStringLiteral("Send/Receive")));
        QVERIFY(probe.pressActionSheetButton(QStringLiteral("Send/Receive Mail")));
        // Choosing "Send/Receive Mail" presents the session screen over the navigation controller.
        auto *screen = qobject_cast<mailCommanderiPhoneVC *>(h.delegate->navigationController()->presentedViewController());
        QVERIFY(screen);
        // The real network path test finds the relay on this machine.
        QVERIFY(h.waitUntilDone(screen));
        QCOMPARE(uploadedMessages(h.relayAccount()), expectedMessages(mail));
        QVERIFY(probe.pressButton(QStringLiteral("Done")));
        // Pressing Done dismisses the presented screen.
        QVERIFY(QTest::qWaitFor([&] { return !h.delegate->navigationController()->presentedViewController(); }, 30000));
    }

    void tabletFrames()
    {
        // This session runs with an empty Outbox and no incoming mail.
        MailSessionHarness h(0.01, 100, Idiom::Tablet);
        h.delegate->window()->resize(768, 1024);
        mailCommanderiPhoneVC *screen = h.startSession();
        QVERIFY(h.waitUntilDone(screen));
        QCOMPARE(screen->size(), QSize(768, 1024));
        // The frames keep 20-pixel side margins: 20 + 728 + 20 = 768. The log runs from y 71 to
        // 870, and the button from 923 to 996.
        QCOMPARE(screen->progressView()->geometry(), QRect(20, 54, 728, 9));
        QCOMPARE(screen->statusTextView()->geometry(), QRect(20, 71, 728, 800));
        QCOMPARE(screen->cancelButton()->geometry(), QRect(20, 923, 728, 74));
        QCOMPARE(screen->cancelButton()->font().pointSize(), 24);
        QVERIFY(screen->hidesBackButton());
        // Held the other way, the button stays on screen.
        h.delegate->window()->resize(1024, 768);
        QVERIFY(QTest::qWaitFor([&] { return screen->width() == 1024; }, 30000));
        QVERIFY(screen->rect().contains(screen->cancelButton()->geometry()));
        // Lying down, the log is 1024 − 2 × 20 = 984 pixels wide.
        QCOMPARE(screen->statusTextView()->width(), 984);
        QVERIFY(Screenshots::save(h.delegate->window(), QStringLiteral("mail-session-end"), Idiom::Tablet));
    }

    void reviewModeUsesTheFixedEndpoint()
    {
        MailSessionHarness h;
        h.delegate->defaults().set(QStringLiteral("AppleTestUser"), QStringLiteral("1"));
        h.reachability->set(QStringLiteral("127.0.0.1"), false);
        mailCommanderiPhoneVC *screen = h.startSession();
        QVERIFY(h.waitUntilDone(screen));
        QVERIFY(h.reachability->askedHosts().contains(QStringLiteral("127.0.0.1")));
        const QStringList texts = logTexts(screen->statusText());
        QVERIFY(texts.contains(QStringLiteral("network connection is unavailable")));
        // The review mode names no profile.
        QVERIFY(!texts.contains(QStringLiteral("connection type is Internet")));
    }
};

// QTEST_MAIN creates the application and runs the test functions. The moc include is needed
// because a Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(MailSessionTest)
#include "tst_mailsession.moc"
