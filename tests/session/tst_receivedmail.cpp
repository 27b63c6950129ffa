// Received mail as the session screen deals with it when something is wrong:
// mail left in "inbound" by an earlier session, a bundle with bad entries, a
// store that fills up during the import. Whole sessions against the fake
// relay; what the user must see is on the session screen's log.

#include "common/UnreadableMail.h"
#include "mail/InboundImporter.h"
#include "formats/Bzip2.h"
#include "screens/mail/mailCommanderiPhoneVC.h"
#include "store/Store.h"
#include "support/KeptMail.h"
#include "support/MailSessionHarness.h"
#include "support/UiProbe.h"
#include "ui/AlertView.h"
#include "ui/MainWindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTest>

#include <sqlite3.h>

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

// Overwrites count leaf pages of a table of a closed SQLite file with noise,
// leaving its last leaf (where new rows go, and what MAX(id) reads) alone:
// damage that opening the file does not notice. How many it overwrote.
int overwriteLeafPages(const QString &path, const char *table, int count)
{
    sqlite3 *db = nullptr;
    QList<qint64> pages;
    qint64 pageSize = 0;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT pageno, pgsize FROM dbstat WHERE name = ?1 AND pagetype = 'leaf' ORDER BY path",
                               -1, &statement, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(statement, 1, table, -1, SQLITE_STATIC);
            while (sqlite3_step(statement) == SQLITE_ROW) {
                pages.append(sqlite3_column_int64(statement, 0));
                pageSize = sqlite3_column_int64(statement, 1);
            }
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close_v2(db);
    QFile file(path);
    if (pages.size() <= count || !file.open(QIODevice::ReadWrite))
        return 0;
    const QByteArray noise = noiseText(int(pageSize), 77).toLatin1();
    for (int i = 0; i < count; ++i) {
        if (!file.seek((pages.at(i) - 1) * pageSize) || file.write(noise) != noise.size())
            return i;
    }
    return count;
}

} // namespace

class ReceivedMailTest : public QObject
{
    Q_OBJECT

    // Runs one session to its end and gives its log once everything it
    // started is over: the import of what it received included. The session
    // ends only after its import, so the import's lines come before "Finished
    // with mail", and nothing comes after it.
    static QString sessionLog(MailSessionHarness &h, int deadlineMs = 60000)
    {
        mailCommanderiPhoneVC *screen = h.startSession();
        if (!h.waitUntilDone(screen, deadlineMs))
            return QStringLiteral("<the session did not end>");
        // Whatever the import might still say has come by then.
        (void)QTest::qWaitFor([&] { return h.delegate->inboundImporter().isIdle(); }, deadlineMs);
        MailSessionHarness::flushMainQueue();
        const QString log = screen->statusText();
        h.close(screen);
        h.waitForRelayIdle();
        return log;
    }

    // A store that took `earlier` messages in a session, then had pages of
    // its message table overwritten while the program was not running.
    static void storeDamagedAfterEarlierMail(MailSessionHarness &h, int earlier)
    {
        QVERIFY(h.isReady());
        for (int i = 0; i < earlier; ++i)
            h.queueIncoming(QStringLiteral("old%1").arg(i), QStringLiteral("Old %1").arg(i),
                            noiseText(1500, quint32(i), 76).toLatin1());
        QVERIFY(h.runSession());
        QVERIFY(h.waitForInbox(earlier, 30000));
        QVERIFY(h.waitForRelayIdle());
        h.delegate.reset();
        QCOMPARE(overwriteLeafPages(Store::pathIn(h.env.applicationSupport()), "message", 3), 3);
    }

    static void restart(MailSessionHarness &h)
    {
        AppDelegate_Shared::Environment environment = h.env.environment();
        environment.timing = Timing{0.01};
        h.delegate = std::make_unique<AppDelegate_iPhone>(environment, Idiom::Phone);
        h.delegate->didFinishLaunching();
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
        // The import's report comes before the end, and the end counts what it stored.
        QCOMPARE(lastLine(log), QStringLiteral("Nothing sent, 1 message received."));
        QVERIFY(log.indexOf(line) < log.indexOf(QStringLiteral("Finished with mail")));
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
        const QString junkLine = QStringLiteral("1 received message(s) could not be read; they are kept in %1/").arg(aside);
        const QString log = sessionLog(h);

        QVERIFY2(log.contains(junkLine), qPrintable(log));
        QVERIFY(log.indexOf(junkLine) < log.indexOf(QStringLiteral("Finished with mail")));
        QCOMPARE(lastLine(log), QStringLiteral("Nothing sent, 2 messages received; 2 messages could not be read."));
        QVERIFY2(log.contains(QStringLiteral("1 message(s) of the received mail were empty and could not be imported: empty1")),
                 qPrintable(log));
        QVERIFY(h.waitForInbox(2));
        QCOMPARE(h.subjects(Mailbox::Inbox), (QStringList{QStringLiteral("Good one"), QStringLiteral("Good two")}));
        const QStringList keptFiles = QDir(aside).entryList({QStringLiteral("unreadable-*.Mail")}, QDir::Files);
        QCOMPARE(keptFiles.size(), 1);
        QVERIFY2(log.contains(junkLine + keptFiles.first()), qPrintable(log));
        QCOMPARE(KeptMail::keptTogether(aside), (QMap<QString, QByteArray>{{QStringLiteral("junk1.eml"), undecodable}}));
        const QStringList bundles = QDir(aside).entryList({QStringLiteral("received-*.bz2")}, QDir::Files);
        QCOMPARE(bundles.size(), 1);
        QCOMPARE(readFile(aside + u'/' + bundles.first()), compressed);
        QVERIFY2(log.contains(QStringLiteral("The received mail is kept as %1/%2").arg(aside, bundles.first())),
                 qPrintable(log));
        QVERIFY(h.relay.transcripts().last().fromClient.contains("ACK\r\n"));
        QCOMPARE(h.relayAccount().waitingCount(), 0);
    }

    // A small bundle that announces thousands of one-byte entries: each is
    // kept for the user, but all of them in one file, which the screen names.
    void thousandsOfUnreadableEntriesMakeOneFile()
    {
        MailSessionHarness h;
        QVERIFY(h.isReady());
        const int entries = 2000;
        QList<std::pair<QByteArray, QByteArray>> bundle;
        for (int i = 0; i < entries; ++i)
            bundle.append({"e" + QByteArray::number(i), QByteArray(1, 'x')});
        bundle.append({"good1", MailSessionHarness::relayMessage(QStringLiteral("good1"), QStringLiteral("Good one"), "1")});
        const QByteArray compressed = Bzip2::compress(plainBundle(bundle)).data;
        h.relay.updateAccount(MailSessionHarness::user, [&](FakeRelayAccount &a) {
            a.bundle = compressed;
            a.bundleMessages = QList<FakeRelayMessage>(entries + 1, {QStringLiteral("x"), "x"});
        });
        const QString aside = UnreadableMail::folderIn(h.delegate->dataLocation().documents());
        const QString line = QStringLiteral("%1 received message(s) could not be read; they are kept in %2/").arg(entries).arg(aside);
        const QString log = sessionLog(h, 600000);

        QVERIFY2(log.contains(line), qPrintable(log.right(2000)));
        QVERIFY(h.waitForInbox(1));
        QVERIFY(QTest::qWaitFor([&] { return h.delegate->inboundImporter().isIdle(); }, 120000));
        const QStringList kept = QDir(aside).entryList(QDir::Files);
        QCOMPARE(kept.size(), 1);
        QVERIFY2(log.contains(line + kept.first()), qPrintable(log.right(2000)));
        const QMap<QString, QByteArray> files = KeptMail::keptTogether(aside);
        QCOMPARE(files.size(), entries);
        QCOMPARE(files.value(QStringLiteral("e0.eml")), QByteArray("x"));
        QCOMPARE(files.value(QStringLiteral("e1999.eml")), QByteArray("x"));
        QCOMPARE(QDir(h.inbound()).entryList(QDir::Files), QStringList());
    }

    // A bundle that cannot be unpacked is kept for the user and acknowledged;
    // none of the messages the relay announced for it came in. The last line
    // says why the received mail was not read (damaged, or too large) and
    // where it is kept, not that no mail was waiting.
    void unreadableBundleIsNamedInTheLastLine_data()
    {
        QTest::addColumn<QByteArray>("compressed");
        QTest::addColumn<QString>("why");
        const QByteArray whole =
            Bzip2::compress(plainBundle({{"m1", MailSessionHarness::relayMessage(QStringLiteral("m1"),
                                                                               QStringLiteral("One"), "1")}}))
                .data;
        QByteArray noise(4096, '\0');
        QRandomGenerator random(44);
        random.fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / int(sizeof(quint32)));
        const QString unreadable = QStringLiteral("could not be read");
        QTest::newRow("truncated") << whole.left(whole.size() - 8) << unreadable;
        QTest::newRow("random bytes") << noise << unreadable;
        QTest::newRow("bzip2 of garbage") << Bzip2::compress(noise).data << unreadable;
        // Eighty megabytes of nothing pack into far less than a thousandth of
        // that, and the one message is past the bound of any message.
        QTest::newRow("past the unpack bounds")
            << Bzip2::compress("m1 83886080\r\n\r\n" + QByteArray(80 * 1024 * 1024, '\0')).data
            << QStringLiteral("was too large to unpack");
    }

    void unreadableBundleIsNamedInTheLastLine()
    {
        QFETCH(QByteArray, compressed);
        QFETCH(QString, why);
        MailSessionHarness h;
        QVERIFY(h.isReady());
        const int announced = 30;
        h.relay.updateAccount(MailSessionHarness::user, [&](FakeRelayAccount &a) {
            a.bundle = compressed;
            a.bundleMessages = QList<FakeRelayMessage>(announced, {QStringLiteral("x"), "x"});
        });
        const QString documents = h.delegate->dataLocation().documents();
        const QString log = sessionLog(h);

        const QString aside = UnreadableMail::folderIn(documents);
        const QStringList bundles = QDir(aside).entryList({QStringLiteral("received-*.bz2")}, QDir::Files);
        QCOMPARE(bundles.size(), 1);
        QCOMPARE(readFile(aside + u'/' + bundles.first()), compressed);
        QCOMPARE(lastLine(log), QStringLiteral("Nothing sent, none received; the received mail (30 messages) %1 and is "
                                               "kept as %2/%3/%4.")
                                    .arg(why, QFileInfo(documents).fileName(), UnreadableMail::folderName, bundles.first()));
        QVERIFY(h.relay.transcripts().last().fromClient.contains("ACK\r\n"));
        QVERIFY(h.folder(Mailbox::Inbox).isEmpty());
    }

    // The relay sends again messages the store holds already (it never
    // heard the acknowledgement): they are skipped, the last line counts
    // only what was added and says that copies already held were skipped.
    void messagesSentAgainAreSkippedAndSaidSo()
    {
        MailSessionHarness h;
        QVERIFY(h.isReady());
        const auto queue = [&h](int first, int count) {
            for (int i = first; i < first + count; ++i)
                h.queueIncoming(QStringLiteral("again%1").arg(i), QStringLiteral("Again %1").arg(i), "Same as before.");
        };
        queue(0, 4);
        QCOMPARE(lastLine(sessionLog(h)), QStringLiteral("Nothing sent, 4 messages received."));
        QVERIFY(h.waitForInbox(4));

        queue(0, 4);
        QCOMPARE(lastLine(sessionLog(h)),
                 QStringLiteral("Nothing sent, none received; 4 messages already held were skipped."));
        QVERIFY(h.waitForInbox(4));
        QCOMPARE(h.folder(Mailbox::Inbox).size(), 4);

        queue(3, 3);
        QCOMPARE(lastLine(sessionLog(h)),
                 QStringLiteral("Nothing sent, 2 messages received; 1 message already held was skipped."));
        QVERIFY(h.waitForInbox(6));
        QCOMPARE(h.folder(Mailbox::Inbox).size(), 6);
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
        QVERIFY(log.indexOf(full) < log.indexOf(QStringLiteral("Finished with mail")));
        QVERIFY2(lastLine(log).startsWith(QStringLiteral("Nothing sent, ")), qPrintable(lastLine(log)));
        QVERIFY2(lastLine(log).endsWith(QStringLiteral(" for room on the disk.")), qPrintable(lastLine(log)));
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

    // Pages of the message table overwritten where the store does not look
    // when it opens: new mail would go in and never come out again. The
    // relay keeps the mail, the bundle waits unsplit, and the user is told.
    void damagedStoreKeepsTheReceivedMailOnTheServer()
    {
        MailSessionHarness h;
        const int earlier = 40;
        storeDamagedAfterEarlierMail(h, earlier);
        if (QTest::currentTestFailed())
            return;
        restart(h);
        QVERIFY(h.delegate->activeAccount());

        const int fresh = 20;
        for (int i = 0; i < fresh; ++i)
            h.queueIncoming(QStringLiteral("new%1").arg(i), QStringLiteral("New %1").arg(i), "Hello again.");
        const QString refused = QStringLiteral("The received mail stays on the server: ");
        const QString log = sessionLog(h);
        QVERIFY2(log.contains(refused + QStringLiteral("Your mail store")), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("is damaged")), qPrintable(log));
        // The last line says nothing came in, and why, in the store's own words.
        const QString ending = lastLine(log);
        QVERIFY2(ending.startsWith(QStringLiteral("Nothing was sent or received: the received mail could not be "
                                                  "stored, so it stays on the relay (Your mail store")),
                 qPrintable(ending));
        QVERIFY2(ending.endsWith(QStringLiteral(").")) && ending.contains(QStringLiteral("is damaged")),
                 qPrintable(ending));

        // Not acknowledged: the relay still counts every new message.
        QCOMPARE(h.relayAccount().waitingCount(), fresh);
        QCOMPARE(h.relayAccount().delivered.size(), earlier);
        // The bundle as it came, for a session with a sound store to split.
        QVERIFY(QFileInfo(h.inbound() + QStringLiteral("/inbound.bz2")).size() > 0);
        QVERIFY(QDir(h.inbound()).entryList({QStringLiteral("*.eml")}, QDir::Files).isEmpty());

        const UiProbe probe(h.delegate->window());
        QVERIFY(QTest::qWaitFor([&] { return probe.alert() != nullptr; }, 30000));
        QCOMPARE(probe.alert()->title(), QStringLiteral("Mail Store Damaged"));
        QVERIFY(probe.alert()->message().contains(Store::pathIn(h.env.applicationSupport())));
    }

    // Mail received before the store was found damaged is imported, but its
    // files stay: a damaged store may take a message and not give it back.
    void receivedFilesStayWhileTheStoreIsDamaged()
    {
        MailSessionHarness h;
        const int earlier = 40;
        storeDamagedAfterEarlierMail(h, earlier);
        if (QTest::currentTestFailed())
            return;
        const QStringList waiting{QStringLiteral("left1.eml"), QStringLiteral("left2.eml")};
        for (const QString &name : waiting)
            QVERIFY(writeFile(ReceivedMailInbox::folder(h.env.applicationSupport()) + u'/' + name,
                              MailSessionHarness::relayMessage(name, QStringLiteral("Left ") + name, "Left behind.")));
        restart(h);

        const UiProbe probe(h.delegate->window());
        QVERIFY(QTest::qWaitFor([&] { return probe.alert() != nullptr; }, 30000));
        QCOMPARE(probe.alert()->title(), QStringLiteral("Mail Store Damaged"));
        QVERIFY(QTest::qWaitFor([&] { return h.delegate->inboundImporter().isIdle(); }, 30000));
        QCOMPARE(QDir(h.inbound()).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name), waiting);
    }
};

QTEST_MAIN(ReceivedMailTest)
#include "tst_receivedmail.moc"
