// The mail session killed half-way. Each case runs a whole session (packing,
// upload, settlement, download, split, import) in a child process that kills
// itself with SIGKILL at one fault point, starts it again to finish the work,
// and then checks that every message is in exactly one place: each outgoing
// message once in "Sent Mail" and once in what the relay received, each
// incoming one once in the Inbox, and nothing left behind.
//
// The child is this same program started with "--child"; the relay lives in
// the parent, so it outlives every child as a real relay would.

#include "app/AppDelegate_iPhone.h"
#include "fakes/FakeRelay.h"
#include "mail/AccountSetup.h"
#include "formats/Bzip2.h"
#include "platform/FaultPoint.h"
#include "formats/MimeLibrary.h"
#include "relay/OutboundFolder.h"
#include "screens/mail/mailCommanderiPhoneVC.h"
#include "store/MailModel.h"
#include "store/Store.h"
#include "support/FakeReachability.h"
#include "support/MailSessionHarness.h"
#include "ui/NavigationController.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

const QString kUser = QStringLiteral("annl");
const QString kPassword = QStringLiteral("pw0rd");
const QStringList kOutgoing{QStringLiteral("Outgoing 1"), QStringLiteral("Outgoing 2"), QStringLiteral("Outgoing 3")};
const QStringList kIncoming{QStringLiteral("Incoming 1"), QStringLiteral("Incoming 2"), QStringLiteral("Incoming 3")};
// Queued for the session that finishes the work, whose download then also
// imports whatever an interrupted import left in "inbound".
const QString kLateIncoming = QStringLiteral("Incoming late");

// ---- The child ------------------------------------------------------------------

// The application on the parent's data folder, pointed at the parent's relay.
class ChildApplication
{
public:
    ChildApplication(const QString &dataRoot, quint16 relayPort)
    {
        AppDelegate_Shared::Environment environment;
        environment.location = DataLocation(dataRoot);
        environment.timing = Timing{0.01};
        environment.useSystemKeychain = false;
        delegate = std::make_unique<AppDelegate_iPhone>(environment, Idiom::Phone);
        UserDefaults &defaults = delegate->defaults();
        MailSessionHarness::useDirectConnection(defaults, 300);
        MailSessionHarness::useRelayAt(defaults, QStringLiteral("127.0.0.1"), relayPort);
        defaults.synchronize();
        reachability->set(QStringLiteral("127.0.0.1"), true);
    }

    int seed()
    {
        if (!AccountSetup::createAccount(delegate->mailStore(), QStringLiteral("Ann Lee"), kUser, kPassword).isValid()
            || !delegate->mocSave())
            return 2;
        delegate->didFinishLaunching();
        Context &context = delegate->managedObjectContext();
        int minute = 0;
        for (const QString &subject : kOutgoing) {
            const Message_qPort message = context.insert<Message_qPort>();
            const QDateTime when = QDateTime::currentDateTime().addSecs(60 * ++minute);
            message.setMailbox(delegate->fetchMailboxAtIndex(Mailbox::Outbox));
            message.setSubjectLine(subject);
            message.setMessageBody(QStringLiteral("Position report for ") + subject);
            message.setDateSent(when);
            message.setDateReceived(when);
            const addressee to = context.insert<addressee>();
            to.setName(QStringLiteral("Bob Stone"));
            to.setEmailAddress(QStringLiteral("bob@example.net"));
            to.setMessage(message);
        }
        return delegate->mocSave() ? 0 : 2;
    }

    // One session from start to "Done", and the import it started.
    int session()
    {
        delegate->didFinishLaunching();
        auto *screen = new mailCommanderiPhoneVC(delegate->mailScreenServices(), reachability);
        const QPointer<mailCommanderiPhoneVC> guard(screen);
        delegate->navigationController()->presentViewController(screen, true, [guard] {
            if (guard)
                guard->sendAndReceiveMail();
        });
        if (!QTest::qWaitFor([&] { return guard && guard->cancelButtonTag() == mailCommanderiPhoneVC::Finished; },
                             60000))
            return 3;
        const QString inbound = delegate->applicationSupportDirectory() + QStringLiteral("/inbound");
        if (!QTest::qWaitFor([&] { return QDir(inbound).entryList({QStringLiteral("*.eml")}, QDir::Files).isEmpty(); },
                             30000))
            return 4;
        MailSessionHarness::flushMainQueue();
        return 0;
    }

    std::shared_ptr<FakeReachability> reachability = std::make_shared<FakeReachability>();
    std::unique_ptr<AppDelegate_iPhone> delegate;
};

int runChild(const QStringList &arguments)
{
    // --child <step> <data root> <relay port>
    if (arguments.size() != 5)
        return 2;
    MimeLibrary mime;
    ChildApplication child(arguments[3], quint16(arguments[4].toUInt()));
    return arguments[2] == QLatin1String("seed") ? child.seed() : child.session();
}

// ---- What a place holds ---------------------------------------------------------

QString subjectOf(const QByteArray &message)
{
    for (const QByteArray &line : message.left(message.indexOf("\r\n\r\n")).split('\n')) {
        if (line.startsWith("Subject: "))
            return QString::fromUtf8(line.mid(9).trimmed());
    }
    return {};
}

// The subjects of the messages in every upload the relay completed.
QStringList uploadedSubjects(const FakeRelayAccount &account)
{
    QStringList subjects;
    for (const QByteArray &upload : account.uploads) {
        const auto records = FakeRelay::outboundRecords(Bzip2::decompress(upload).data);
        if (!records) {
            subjects.append(QStringLiteral("<malformed upload>"));
            continue;
        }
        for (const auto &[header, bytes] : *records)
            subjects.append(subjectOf(bytes));
    }
    subjects.sort();
    return subjects;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// The subjects of a folder's messages, sorted.
QStringList subjectsIn(const Mail &mail, int index)
{
    QStringList list;
    for (const Message_qPort &message : mail.mailboxAtIndex(index).messages())
        list.append(message.subjectLine());
    return sorted(list);
}

} // namespace

class CrashRecoveryTest : public QObject
{
    Q_OBJECT

    // Runs one child step; its exit status, exit code and error output.
    struct ChildEnd
    {
        QProcess::ExitStatus status = QProcess::NormalExit;
        int code = -1;
        QByteArray errors;
    };

    static ChildEnd child(const QString &step, const QString &dataRoot, quint16 port, const QString &faultPoint = {})
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QString::fromLatin1(FaultPoint::environmentVariable));
        if (!faultPoint.isEmpty())
            environment.insert(QString::fromLatin1(FaultPoint::environmentVariable), faultPoint);
        process.setProcessEnvironment(environment);
        process.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--child"), step, dataRoot, QString::number(port)});
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            return {QProcess::CrashExit, -1, "the child did not end in time\n" + process.readAllStandardError()};
        }
        return {process.exitStatus(), process.exitCode(), process.readAllStandardError()};
    }

    // A relay that knows the account and holds the incoming messages, and a
    // data folder with the account and the outgoing messages.
    static void seed(FakeRelay &relay, const QString &dataRoot)
    {
        QVERIFY(relay.listen());
        relay.addAccount(kUser, kPassword);
        relay.updateAccount(kUser, [ini = MailSessionHarness::shippedNetIni()](FakeRelayAccount &account) { account.ini = ini; });
        for (int i = 0; i < kIncoming.size(); ++i) {
            const QString id = QStringLiteral("in%1").arg(i + 1);
            relay.queueMessage(kUser, id, MailSessionHarness::relayMessage(id, kIncoming[i], "Hello from shore."));
        }
        const ChildEnd seeded = child(QStringLiteral("seed"), dataRoot, relay.port());
        QVERIFY2(seeded.status == QProcess::NormalExit && seeded.code == 0, seeded.errors.constData());
    }

private Q_SLOTS:
    // One table of kill points, each against the same invariant. "@n" is the
    // n-th time the point is reached (three messages go out, three come in).
    void everyMessageEndsInExactlyOnePlace_data()
    {
        QTest::addColumn<QString>("faultPoint");
        QTest::newRow("no fault") << QString();
        QTest::newRow("a packed file written, its status not saved") << FaultPoint::armingValue(FaultPoint::packingAfterFile, 2);
        QTest::newRow("a message packed, the others not") << FaultPoint::armingValue(FaultPoint::packingAfterMessage, 2);
        QTest::newRow("packed and joined, not compressed") << FaultPoint::armingValue(FaultPoint::packingBeforeCompress);
        QTest::newRow("compressed, packed files not yet removed") << FaultPoint::armingValue(FaultPoint::packingAfterCompress);
        QTest::newRow("relay took the bundle, nothing recorded") << FaultPoint::armingValue(FaultPoint::uploadBeforeRecord);
        QTest::newRow("acceptance recorded, not settled") << FaultPoint::armingValue(FaultPoint::uploadAfterRecord);
        QTest::newRow("one message settled, the others not") << FaultPoint::armingValue(FaultPoint::settlementBeforeMessage, 2);
        QTest::newRow("settled, the record not forgotten") << FaultPoint::armingValue(FaultPoint::settlementBeforeForget);
        QTest::newRow("first store commit, journal not cleared") << FaultPoint::armingValue(FaultPoint::storeAfterCommit);
        QTest::newRow("a later store commit") << FaultPoint::armingValue(FaultPoint::storeAfterCommit, 3);
        QTest::newRow("a store commit of the settlement") << FaultPoint::armingValue(FaultPoint::storeAfterCommit, 5);
        QTest::newRow("a store commit of the import") << FaultPoint::armingValue(FaultPoint::storeAfterCommit, 6);
        QTest::newRow("mid-split") << FaultPoint::armingValue(FaultPoint::splitAfterMessage, 2);
        QTest::newRow("split, the relay not acknowledged") << FaultPoint::armingValue(FaultPoint::splitDone);
        QTest::newRow("a message imported, its file not deleted") << FaultPoint::armingValue(FaultPoint::importAfterSave, 2);
    }

    void everyMessageEndsInExactlyOnePlace()
    {
        QFETCH(QString, faultPoint);
        QTemporaryDir data;
        QVERIFY(data.isValid());
        FakeRelay relay;
        seed(relay, data.path());
        if (QTest::currentTestFailed())
            return;

        const ChildEnd killed = child(QStringLiteral("session"), data.path(), relay.port(), faultPoint);
        if (faultPoint.isEmpty()) {
            QVERIFY2(killed.status == QProcess::NormalExit && killed.code == 0, killed.errors.constData());
        } else {
            QVERIFY2(killed.status == QProcess::CrashExit && killed.code == SIGKILL, killed.errors.constData());
            QVERIFY2(killed.errors.contains("fault point " + faultPoint.section(u'@', 0, 0).toLatin1() + " reached"),
                     killed.errors.constData());
        }

        relay.queueMessage(kUser, QStringLiteral("late"),
                           MailSessionHarness::relayMessage(QStringLiteral("late"), kLateIncoming, "Later."));
        // Sessions as the user would run them until the relay has nothing
        // more: one that settles an interrupted download ends after its
        // acknowledgement, and the next one brings what came meanwhile.
        for (int session = 0; session < 3 && (session == 0 || relay.account(kUser)->waitingCount() > 0); ++session) {
            const ChildEnd finished = child(QStringLiteral("session"), data.path(), relay.port());
            QVERIFY2(finished.status == QProcess::NormalExit && finished.code == 0, finished.errors.constData());
        }

        // The relay: each outgoing message received once, nothing waiting.
        const FakeRelayAccount account = *relay.account(kUser);
        QCOMPARE(uploadedSubjects(account), kOutgoing);
        QVERIFY(account.partialUpload.isEmpty());
        QCOMPARE(account.waitingCount(), 0);

        // The store: each outgoing message once in "Sent Mail", each incoming
        // one once in the Inbox, the Outbox empty.
        const QString support = DataLocation(data.path()).applicationSupport();
        Store store(support);
        QVERIFY(store.isAvailable());
        const Mail mail = Mail::first(store.context());
        const auto subjects = [&](int index) { return subjectsIn(mail, index); };
        QCOMPARE(subjects(Mailbox::Outbox), QStringList());
        QCOMPARE(subjects(Mailbox::SentMail), kOutgoing);
        QCOMPARE(subjects(Mailbox::Inbox), sorted(kIncoming + QStringList{kLateIncoming}));

        // Nothing waits or was left behind: no bundle, record, packed file or
        // received file.
        QCOMPARE(QDir(OutboundFolder::path(support)).entryList(QDir::Files), QStringList());
        QCOMPARE(QDir(support + QStringLiteral("/inbound")).entryList({QStringLiteral("*.eml")}, QDir::Files),
                 QStringList());
    }

    // Killed after the split and before, or during, the import; then started
    // again with no new mail at the relay. The messages that waited in
    // "inbound" come in all the same, each once, whether the relay heard
    // the acknowledgement or not.
    void receivedMailIsImportedWithoutNewMail_data()
    {
        QTest::addColumn<QString>("faultPoint");
        QTest::newRow("split, not acknowledged") << FaultPoint::armingValue(FaultPoint::splitDone);
        QTest::newRow("acknowledged, import not begun") << FaultPoint::armingValue(FaultPoint::importHandOver);
        QTest::newRow("a message inserted, not saved") << FaultPoint::armingValue(FaultPoint::importInserted, 2);
        QTest::newRow("the first message saved, its file kept") << FaultPoint::armingValue(FaultPoint::importAfterSave, 1);
        QTest::newRow("all saved, the last file kept") << FaultPoint::armingValue(FaultPoint::importAfterSave, 3);
    }

    void receivedMailIsImportedWithoutNewMail()
    {
        QFETCH(QString, faultPoint);
        QTemporaryDir data;
        QVERIFY(data.isValid());
        FakeRelay relay;
        seed(relay, data.path());
        if (QTest::currentTestFailed())
            return;
        const ChildEnd killed = child(QStringLiteral("session"), data.path(), relay.port(), faultPoint);
        QVERIFY2(killed.status == QProcess::CrashExit && killed.code == SIGKILL, killed.errors.constData());

        const ChildEnd finished = child(QStringLiteral("session"), data.path(), relay.port());
        QVERIFY2(finished.status == QProcess::NormalExit && finished.code == 0, finished.errors.constData());

        const FakeRelayAccount account = *relay.account(kUser);
        QCOMPARE(account.waitingCount(), 0);
        QCOMPARE(account.delivered.size(), kIncoming.size());
        const QString support = DataLocation(data.path()).applicationSupport();
        Store store(support);
        QVERIFY(store.isAvailable());
        QCOMPARE(subjectsIn(Mail::first(store.context()), Mailbox::Inbox), kIncoming);
        QCOMPARE(QDir(support + QStringLiteral("/inbound")).entryList(QDir::Files), QStringList());
    }
};

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--child") == 0)
        return runChild(application.arguments());
    CrashRecoveryTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crashrecovery.moc"
