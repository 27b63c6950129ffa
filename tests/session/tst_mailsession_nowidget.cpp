// A whole mail session run by MailSession alone, in a program that cannot
// make a widget (no GUI application): the services a session is handed are
// built here from their parts, the relay is the fake one on loopback, and the
// outcome is read from the store and from the bytes the relay received.

#include "fakes/FakeRelay.h"
#include "link/ipDialBase.h"
#include "mail/AccountSetup.h"
#include "mail/InboundImporter.h"
#include "mail/MailSession.h"
#include "platform/Bundle.h"
#include "formats/Bzip2.h"
#include "platform/DiskSpace.h"
#include "platform/Dispatch.h"
#include "formats/MimeLibrary.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"
#include "relay/NetworkConfiguration.h"
#include "relay/OutboundFolder.h"
#include "relay/ReceivedMailInbox.h"
#include "store/MailModel.h"
#include "store/MailStore.h"
#include "store/Store.h"
#include "support/FakeReachability.h"
#include "support/MailSessionHarness.h"
#include "support/MailSessionRecorder.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

const QString user = QStringLiteral("annl");
const QString password = QStringLiteral("pw0rd");

// The services the application would hand a session, made here without it.
struct SessionParts
{
    MimeLibrary mime;
    // Members are built in declaration order, so root must stay above every member whose
    // initializer calls root.filePath; moved lower, those paths would be taken from a temporary
    // directory not yet made.
    QTemporaryDir root;
    const QString support = root.filePath(QStringLiteral("Application Support"));
    const QString documents = root.filePath(QStringLiteral("Documents"));
    UserDefaults defaults{root.filePath(QStringLiteral("defaults.plist"))};
    Bundle bundle{{Bundle::defaultResourceDirectory()}, {}};
    // configuration is built from support, defaults and bundle, which is why all three are
    // declared above it.
    NetworkConfiguration configuration{support, defaults, bundle};
    // store, mailStore and importer are held by pointer because they are made in the constructor
    // body, after the folders exist and the defaults are registered.
    std::unique_ptr<Store> store;
    SecretStore secrets{nullptr, root.filePath(QStringLiteral("secrets.json"))};
    std::unique_ptr<MailStore> mailStore;
    NotificationCenter notifications;
    std::unique_ptr<InboundImporter> importer;
    // Shared because the same object goes into every environment() and is also set here, so a
    // change made through the parts is seen by the session.
    std::shared_ptr<FakeReachability> reachability = std::make_shared<FakeReachability>();
    FakeRelay relay;

    SessionParts()
    {
        // The outbound folder, the received-mail folder and documents are made before the store
        // and importer are built; mkpath also succeeds when a folder already exists.
        QDir().mkpath(OutboundFolder::path(support));
        QDir().mkpath(ReceivedMailInbox::folder(support));
        QDir().mkpath(documents);
        // The bundle's registration plist is registered only when it reads; if it does not,
        // construction goes on with no registered defaults.
        const auto registration = PropertyList::read(bundle.pathForResource(QStringLiteral("registration"),
                                                                            QStringLiteral("plist")));
        if (registration)
            defaults.registerDefaults(registration->toMap());
        store = std::make_unique<Store>(support);
        mailStore = std::make_unique<MailStore>(store->context(), secrets);
        // The store is saved only when the account comes back valid; user and password here match
        // the relay account added at 77, so the session's login is accepted.
        if (AccountSetup::createAccount(*mailStore, QStringLiteral("Ann Lee"), user, password).isValid())
            mailStore->mocSave();
        // The importer reaches the context through a lambda that reads store each time it is
        // called; store is declared before importer, so it is destroyed after it.
        importer = std::make_unique<InboundImporter>(ImportEnvironment{
            [this]() -> Context & { return store->context(); }, notifications, nullptr, support, defaults, documents});

        // listen() must come before relay.port() is read at 82.
        relay.listen();
        relay.addAccount(user, password);
        relay.updateAccount(user, [](FakeRelayAccount &account) {
            account.ini = MailSessionHarness::shippedNetIni();
        });
        // Points the defaults at a direct connection to the fake relay on loopback, and the fake
        // reachability at 83 reports that host as reachable.
        MailSessionHarness::useDirectConnection(defaults, 100);
        MailSessionHarness::useRelayAt(defaults, QStringLiteral("127.0.0.1"), relay.port());
        reachability->set(QStringLiteral("127.0.0.1"), true);
    }

    // Stops the importer and drains the global queue before any member is destroyed, so no queued
    // work reaches the store or the temporary folders after they are gone.
    ~SessionParts()
    {
        importer->stop();
        GlobalQueue::waitUntilIdle();
    }

    MailSession::Environment environment()
    {
        // Aggregate initialization, so the values must stay in the field order of
        // MailSession::Environment; the lambda capturing this ties every session to these parts'
        // lifetime, and each call makes a fresh FirewallFlag.
        return {defaults,
                bundle,
                Timing{0.01},
                configuration,
                *mailStore,
                [this] { return support; },
                QStringLiteral("quillon.example.net"),
                *importer,
                {},
                std::make_shared<FirewallFlag>(),
                [](const QString &, const QString &, const QString &) { return false; },
                {},
                documents,
                DiskSpace::bytesAvailable,
                nullptr,
                reachability};
    }

    // Sorted so tests can compare with a literal list whatever order the store returns: {"Noon
    // position", "Water maker fixed"} is already in sorted order, so it compares equal at 185.
    QStringList subjects(Mailbox::Index index) const
    {
        QStringList list;
        for (const Message_qPort &message : mailStore->fetchMailboxAtIndex(index).messages())
            list.append(message.subjectLine());
        list.sort();
        return list;
    }

    // Builds an Outbox message with one addressee, then saves once, so the message and its
    // addressee are stored together.
    void addOutgoing(const QString &subject)
    {
        Context &context = store->context();
        const Message_qPort message = context.insert<Message_qPort>();
        message.setMailbox(mailStore->fetchMailboxAtIndex(Mailbox::Outbox));
        message.setSubjectLine(subject);
        message.setMessageBody(QStringLiteral("All well on board."));
        message.setDateSent(QDateTime::currentDateTime());
        message.setDateReceived(QDateTime::currentDateTime());
        const addressee to = context.insert<addressee>();
        to.setName(QStringLiteral("Bob Stone"));
        to.setEmailAddress(QStringLiteral("bob@example.net"));
        to.setMessage(message);
        mailStore->mocSave();
    }
};

} // namespace

// Run by QTEST_GUILESS_MAIN, so no widget can be made and the session reports only through its
// recorder.
class MailSessionWithoutWidgetTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Two messages go up in one bundle and become sent, two come down and
    // are imported, and the session ends on its own, with the log the
    // session screen would show.
    void wholeSessionSendsReceivesAndSettles()
    {
        SessionParts parts;
        QVERIFY(parts.mailStore->fetchMailboxAtIndex(Mailbox::Outbox).isValid());
        const QStringList outgoing{QStringLiteral("Noon position"), QStringLiteral("Water maker fixed")};
        for (const QString &subject : outgoing)
            parts.addOutgoing(subject);
        const QStringList incoming{QStringLiteral("Forecast for the crossing"), QStringLiteral("Parts shipped")};
        for (int i = 0; i < incoming.size(); ++i) {
            // Relay ids are m0 and m1, one per entry of incoming.
            const QString id = QStringLiteral("m%1").arg(i);
            parts.relay.queueMessage(user, id, MailSessionHarness::relayMessage(id, incoming[i], "See you soon."));
        }

        MailSessionRecorder recorder;
        MailSession session(parts.environment(), recorder);
        session.start();
        // recorder.finished comes first; "Finished with mail" may be logged after it, hence the
        // second wait at 167.
        QVERIFY(QTest::qWaitFor([&] { return recorder.finished; }, 30000));
        QVERIFY(session.isFinished());
        QVERIFY(!recorder.heldMail);
        QVERIFY(QTest::qWaitFor([&] { return recorder.lines.contains(QStringLiteral("Finished with mail")); }, 30000));

        // The relay received one bundle holding both messages.
        const FakeRelayAccount account = *parts.relay.account(user);
        // Exactly one upload means both outgoing messages travelled in the same bundle.
        QCOMPARE(account.uploads.size(), 1);
        const Bzip2::DataResult plain = Bzip2::decompress(account.uploads[0]);
        QVERIFY(plain);
        const auto records = FakeRelay::outboundRecords(plain.data);
        QVERIFY(records);
        QStringList uploadedSubjects;
        // Each subject is appended once for every record whose bytes carry its header line, so
        // after sorting, equality with outgoing shows each message went up exactly once.
        for (const auto &[header, bytes] : *records)
            for (const QString &subject : outgoing)
                if (bytes.contains("Subject: " + subject.toUtf8()))
                    uploadedSubjects.append(subject);
        uploadedSubjects.sort();
        QCOMPARE(uploadedSubjects, outgoing);

        // Settled: both sent, nothing left queued; both received, imported.
        QCOMPARE(parts.subjects(Mailbox::SentMail), outgoing);
        QVERIFY(parts.subjects(Mailbox::Outbox).isEmpty());
        // No outbound*.bz2 may remain once the upload is acknowledged.
        QVERIFY(QDir(OutboundFolder::path(parts.support)).entryList({QStringLiteral("outbound*.bz2")}).isEmpty());
        QVERIFY(QTest::qWaitFor([&] { return parts.subjects(Mailbox::Inbox) == incoming; }, 30000));
        QVERIFY(QTest::qWaitFor([&] { return parts.importer->waitingFiles().isEmpty(); }, 30000));
        QCOMPARE(parts.relay.account(user)->waitingCount(), 0);

        QVERIFY(recorder.lines.contains(QStringLiteral("messages were successfully sent to the server")));
        QVERIFY(recorder.lines.contains(QStringLiteral("server has sent 2 message(s)")));
        QCOMPARE(recorder.lines.last(), QStringLiteral("2 messages sent, 2 received."));
        // The summary must be the last line and "Finished with mail" the one before it, logged
        // once.
        QCOMPARE(recorder.lines.at(recorder.lines.size() - 2), QStringLiteral("Finished with mail"));
        QCOMPARE(recorder.lines.count(QStringLiteral("Finished with mail")), 1);
        QCOMPARE(recorder.ending.end, SessionEnd::Completed);

        // The bar measures the step its label names: never full while the
        // packing is named; once the packing is over the label is cleared,
        // and the bar stays empty until the upload's label comes with it.
        for (const auto &[label, progress] : recorder.shown)
            QVERIFY2(!label.startsWith(QLatin1String("converting")) || progress < 1.0f, qPrintable(label));
        // Searches from the back for the last "converting" entry, that is, the end of the packing.
        const auto packed = std::find_if(recorder.shown.crbegin(), recorder.shown.crend(), [](const auto &step) {
            return step.first.startsWith(QLatin1String("converting"));
        });
        // The entry must exist and must not be the final one, so at least one entry follows it.
        QVERIFY(packed != recorder.shown.crend() && packed != recorder.shown.crbegin());
        // base() of a reverse iterator points one past the element it names, here the entry right
        // after the last "converting" one.
        auto step = packed.base();
        QCOMPARE(step->first, QString());
        // From the cleared label up to and including "sending file to server", every progress
        // value must be 0; 215 requires that label to be reached.
        for (; step != recorder.shown.cend(); ++step) {
            QCOMPARE(step->second, 0.0f);
            if (step->first == QLatin1String("sending file to server"))
                break;
        }
        QVERIFY(step != recorder.shown.cend());
        // Two outgoing messages give a packing step labelled "converting 2 of 2".
        QVERIFY(recorder.labels.contains(QStringLiteral("converting 2 of 2")));
    }

    // What a bundle with entries that are not one message each comes to,
    // down to the session's last line: every message that can be read is
    // stored, none is called held before unless the store held it, and the
    // entries that hold none are counted as not read.
    void receivedBundleWithUnusualEntries_data()
    {
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<int>("announced");
        QTest::addColumn<QStringList>("inbox");
        QTest::addColumn<QString>("lastLine");
        QTest::addColumn<QString>("logLine");

        const auto message = [](const char *id, const char *subject) {
            return MailSessionHarness::relayMessage(QString::fromLatin1(id), QString::fromLatin1(subject), "Body.");
        };
        // Builds a plain bundle: one "id length" line per entry, a blank line, then all bytes
        // joined; extraForLast raises only the last entry's announced length. Example: sizes 10,
        // 20 with extra 500 list "a 10" and "b 520" while only 30 bytes follow.
        const auto bundle = [](const QList<std::pair<QByteArray, QByteArray>> &entries, qsizetype extraForLast = 0) {
            QByteArray list;
            QByteArray bytes;
            for (qsizetype i = 0; i < entries.size(); ++i) {
                const qsizetype length = entries[i].second.size() + (i == entries.size() - 1 ? extraForLast : 0);
                list += entries[i].first + ' ' + QByteArray::number(length) + "\r\n";
                bytes += entries[i].second;
            }
            return list + "\r\n" + bytes;
        };
        const QByteArray first = message("m1", "Forecast");
        // Same id, different content: both messages are stored and counted.
        QTest::newRow("two different messages under one id")
            << bundle({{"m1", first}, {"m1", message("m1", "Parts list")}}) << 2
            << QStringList{"Forecast", "Parts list"} << QStringLiteral("Nothing sent, 2 messages received.") << QString();
        // Identical bytes twice: one message is stored, and 291 still requires no "already held"
        // line.
        QTest::newRow("one message twice")
            << bundle({{"m1", first}, {"m1", first}}) << 2 << QStringList{"Forecast"}
            << QStringLiteral("Nothing sent, 1 message received.") << QString();
        // m3 claims 500 bytes past the end, so only m1 and m2 reach the inbox and m3 is named as
        // cut short.
        QTest::newRow("the last message promises 500 bytes more")
            << bundle({{"m1", first}, {"m2", message("m2", "Parts list")}, {"m3", message("m3", "Crew")}}, 500) << 3
            << QStringList{"Forecast", "Parts list"} << QStringLiteral("Nothing sent, 2 messages received; 1 message could not be read.")
            << QStringLiteral("1 message(s) of the received mail were cut short and could not be imported: m3");
        // m2 has length 0; the inbox lists "Crew" before "Forecast" because subjects() sorts.
        QTest::newRow("an empty entry")
            << bundle({{"m1", first}, {"m2", {}}, {"m3", message("m3", "Crew")}}) << 3
            << QStringList{"Crew", "Forecast"} << QStringLiteral("Nothing sent, 2 messages received; 1 message could not be read.")
            << QStringLiteral("1 message(s) of the received mail were empty and could not be imported: m2");
    }

    void receivedBundleWithUnusualEntries()
    {
        QFETCH(QByteArray, plain);
        QFETCH(int, announced);
        QFETCH(QStringList, inbox);
        QFETCH(QString, lastLine);
        QFETCH(QString, logLine);
        SessionParts parts;
        const QByteArray compressed = Bzip2::compress(plain).data;
        parts.relay.updateAccount(user, [&](FakeRelayAccount &account) {
            account.bundle = compressed;
            // announced placeholder messages stand for what the relay says the bundle holds; their
            // contents are not compared here.
            account.bundleMessages = QList<FakeRelayMessage>(announced, {QStringLiteral("x"), "x"});
            account.serverCheckpoint = 0;
        });

        MailSessionRecorder recorder;
        MailSession session(parts.environment(), recorder);
        session.start();
        QVERIFY(QTest::qWaitFor([&] { return recorder.finished; }, 30000));
        // The importer must have no waiting files and be idle before the inbox is read, or late
        // imports would be missed.
        QVERIFY(QTest::qWaitFor([&] { return parts.importer->waitingFiles().isEmpty() && parts.importer->isIdle(); },
                                30000));
        // The end's two lines come through the main queue after the end itself.
        QVERIFY(QTest::qWaitFor(
            [&] {
                // Done when "Finished with mail" is second to last, so the summary line after it
                // has arrived.
                const qsizetype at = recorder.lines.indexOf(QStringLiteral("Finished with mail"));
                return at >= 0 && at == recorder.lines.size() - 2;
            },
            30000));
        QCOMPARE(parts.subjects(Mailbox::Inbox), inbox);
        QCOMPARE(recorder.lines.last(), lastLine);
        QVERIFY2(!recorder.lines.join(u'\n').contains(QStringLiteral("already held")),
                 qPrintable(recorder.lines.join(u'\n')));
        // An empty logLine means the row expects no extra log line.
        if (!logLine.isEmpty())
            QVERIFY2(recorder.lines.contains(logLine), qPrintable(recorder.lines.join(u'\n')));
        // Nothing may remain waiting on the relay, so the bundle was acknowledged even with bad
        // entries.
        QCOMPARE(parts.relay.account(user)->waitingCount(), 0);
    }
};

QTEST_GUILESS_MAIN(MailSessionWithoutWidgetTest)
#include "tst_mailsession_nowidget.moc"
