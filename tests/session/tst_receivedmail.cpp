// Received mail as the session screen deals with it when something is wrong:
// mail left in "inbound" by an earlier session, a bundle with bad entries, a
// store that fills up during the import. Whole sessions against the fake
// relay; what the user must see is on the session screen's log.

#include "common/UnreadableMail.h"
#include "mail/InboundImporter.h"
#include "formats/Bzip2.h"
#include "screens/mail/mailCommanderiPhoneVC.h"
#include "support/MailSessionHarness.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The plain inbound bundle for these entries, each an id and its bytes, in order.
QByteArray plainBundle(const QList<std::pair<QByteArray, QByteArray>> &entries)
{
    QByteArray list;
    QByteArray messages;
    for (const auto &[id, bytes] : entries) {
        list += id + ' ' + QByteArray::number(bytes.size()) + "\r\n";
        messages += bytes;
    }
    return list + "\r\n" + messages;
}

} // namespace

class ReceivedMailTest : public QObject
{
    Q_OBJECT

    // Runs one session to its end and gives its log once everything it
    // started is over: the import of what it received included. The session
    // ends only after its import, so the import's lines come before "Finished
    // with mail", and nothing comes after it.
    static QString sessionLog(MailSessionHarness &h)
    {
        mailCommanderiPhoneVC *screen = h.startSession();
        if (!h.waitUntilDone(screen, 60000))
            return QStringLiteral("<the session did not end>");
        // Whatever the import might still say has come by then.
        (void)QTest::qWaitFor([&] { return h.delegate->inboundImporter().isIdle(); }, 60000);
        MailSessionHarness::flushMainQueue();
        const QString log = screen->statusText();
        h.close(screen);
        h.waitForRelayIdle();
        return log;
    }

    static QString lastLine(const QString &log)
    {
        const QString line = log.trimmed().section(u'\n', -1);
        return line.section(QStringLiteral("] "), 1);
    }

private Q_SLOTS:
    // Mail split by an earlier session and not imported (the program ended
    // first) comes in when the next session starts, though the relay has
    // nothing new, and the screen says so.
    void mailLeftInInboundIsImportedAtSessionStart()
    {
        MailSessionHarness h;
        QVERIFY(h.isReady());
        QVERIFY(writeFile(h.inbound() + QStringLiteral("/left1.eml"),
                          MailSessionHarness::relayMessage(QStringLiteral("left1"), QStringLiteral("Left behind"), "x")));
        const QString line = QStringLiteral("1 received message(s) left from an earlier session imported");
        const QString log = sessionLog(h);
        QVERIFY2(log.contains(line), qPrintable(log));
        QCOMPARE(lastLine(log), QStringLiteral("Finished with mail"));
        QVERIFY(log.contains(QStringLiteral("No inbound mail")));
        QVERIFY(h.waitForInbox(1));
        QCOMPARE(h.subjects(Mailbox::Inbox), QStringList{QStringLiteral("Left behind")});
    }

    // One empty entry and one message that is no mail at all: the good
    // messages are imported, the bad ones kept where the user can reach
    // them, the bundle acknowledged so the relay does not send it again,
    // and the screen names what was kept.
    void badEntriesAreKeptAsideAndTheRestImported()
    {
        MailSessionHarness h;
        QVERIFY(h.isReady());
        const QByteArray undecodable = QByteArrayLiteral("\x01\x02\x03 no header here\r\n") + QByteArray(200, '\xff');
        const QByteArray compressed =
            Bzip2::compress(plainBundle({{"good1", MailSessionHarness::relayMessage(QStringLiteral("good1"),
                                                                                  QStringLiteral("Good one"), "1")},
                                         {"empty1", QByteArray()},
                                         {"junk1", undecodable},
                                         {"good2", MailSessionHarness::relayMessage(QStringLiteral("good2"),
                                                                                  QStringLiteral("Good two"), "2")}}))
                .data;
        h.relay.updateAccount(MailSessionHarness::user, [&](FakeRelayAccount &a) {
            a.bundle = compressed;
            a.bundleMessages = QList<FakeRelayMessage>(4, {QStringLiteral("x"), "x"});
        });
        const QString aside = UnreadableMail::folderIn(h.delegate->dataLocation().documents());
        const QString junkLine = QStringLiteral("A received message could not be read; it is kept as %1/junk1.eml").arg(aside);
        const QString log = sessionLog(h);

        QVERIFY2(log.contains(junkLine), qPrintable(log));
        QCOMPARE(lastLine(log), QStringLiteral("Finished with mail"));
        QVERIFY2(log.contains(QStringLiteral("1 message(s) of the received mail were empty and could not be imported: empty1")),
                 qPrintable(log));
        QVERIFY(h.waitForInbox(2));
        QCOMPARE(h.subjects(Mailbox::Inbox), (QStringList{QStringLiteral("Good one"), QStringLiteral("Good two")}));
        QCOMPARE(readFile(aside + QStringLiteral("/junk1.eml")), undecodable);
        const QStringList bundles = QDir(aside).entryList({QStringLiteral("received-*.bz2")}, QDir::Files);
        QCOMPARE(bundles.size(), 1);
        QCOMPARE(readFile(aside + u'/' + bundles.first()), compressed);
        QVERIFY2(log.contains(QStringLiteral("The received mail is kept as %1/%2").arg(aside, bundles.first())),
                 qPrintable(log));
        QVERIFY(h.relay.transcripts().last().fromClient.contains("ACK\r\n"));
        QCOMPARE(h.relayAccount().waitingCount(), 0);
    }

    // The store fills up during the import: the screen tells the user that
    // the rest waits for room, and nothing is lost or counted against it.
    void fullStoreIsToldOnTheSessionScreen()
    {
        MailSessionHarness h(0.01, 100, Idiom::Phone,
                             [](AppDelegate_Shared::Environment &environment) { environment.storeSizeLimit = 1024 * 1024; });
        QVERIFY(h.isReady());
        const int total = 60;
        for (int i = 0; i < total; ++i)
            h.queueIncoming(QStringLiteral("big%1").arg(i), QStringLiteral("Big %1").arg(i),
                            noiseText(30000, quint32(i), 76).toLatin1());
        const QString full = QStringLiteral("The disk is full: ");
        const QString log = sessionLog(h);
        QVERIFY2(log.contains(full), qPrintable(log));
        QCOMPARE(lastLine(log), QStringLiteral("Finished with mail"));
        QVERIFY(QTest::qWaitFor([&] { return h.delegate->inboundImporter().isIdle(); }, 30000));
        const qsizetype stored = h.folder(Mailbox::Inbox).size();
        const qsizetype waiting = QDir(h.inbound()).entryList({QStringLiteral("*.eml")}, QDir::Files).size();
        QVERIFY2(stored > 0 && stored < total, qPrintable(QString::number(stored)));
        QCOMPARE(stored + waiting, qsizetype(total));
        QVERIFY2(log.contains(QStringLiteral("The disk is full: %1 received message(s) could not be stored yet; "
                                             "they are imported as soon as there is room")
                                  .arg(waiting)),
                 qPrintable(log));
        QVERIFY(!log.contains(QStringLiteral("could not be read")));
        QCOMPARE(h.relayAccount().waitingCount(), 0);
    }
};

QTEST_MAIN(ReceivedMailTest)
#include "tst_receivedmail.moc"
