// Quitting while work still runs on other threads: the application delegate
// goes while a session uploads, downloads or hands its split bundle to the
// import, or while the import works through many files. Nothing may be
// touched once it is gone (the sanitizers watch), and no mail may be lost:
// the next start finishes what was left, every message exactly once.
//
// A termination signal quits the same way: the application then runs as a
// child, this same program started with "--child".

#include "app/SecondStart.h"
#include "common/Notifications.h"
#include "fakes/FakeAtDevice.h"
#include "fakes/FakeLocationProvider.h"
#include "fakes/FakeSystemProxySource.h"
#include "formats/Bzip2.h"
#include "platform/Dispatch.h"
#include "formats/MimeLibrary.h"
#include "platform/NotificationCenter.h"
#include "platform/TerminationSignals.h"
#include "platform/UrlIntake.h"
#include "platform/Reachability.h"
#include "platform/UserDefaults.h"
#include "screens/mail/mailCommanderiPhoneVC.h"
#include "screens/weather/weatherFetchCommander.h"
#include "screens/web/webCommanderiPhone.h"
#include "store/WalCheckpointer.h"
#include "support/AtDialProfile.h"
#include "support/MailSessionHarness.h"
#include "support/UiProbe.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/MainWindow.h"
#include "weather/WeatherFixture.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <functional>
#include <csignal>

namespace {

constexpr int outgoingCount = 3;
constexpr int incomingCount = 30;

// What runs over the link when a termination signal comes.
enum class Transfer { MailDownload, WeatherReply, WebCheck };

enum class Moment {
    UploadStalled,
    UploadAcceptedNotSettled,
    DownloadStalled,
    SplitHandedToImport,
    ImportConverting,
};

QStringList outgoingSubjects()
{
    QStringList subjects;
    for (int i = 1; i <= outgoingCount; ++i)
        subjects << QStringLiteral("Position report %1").arg(i);
    return subjects;
}

QStringList incomingSubjects(int count)
{
    QStringList subjects;
    for (int i = 1; i <= count; ++i)
        subjects << QStringLiteral("Forecast %1").arg(i, 3, 10, QLatin1Char('0'));
    return subjects;
}

QString incomingId(int i)
{
    return QStringLiteral("Q%1").arg(i);
}

// The relay's split messages waiting in "inbound", one per subject.
bool writeInbound(const QString &inbound, const QStringList &subjects, const std::function<QByteArray(int)> &body)
{
    for (int i = 0; i < subjects.size(); ++i) {
        QFile file(inbound + QStringLiteral("/%1.eml").arg(incomingId(i)));
        if (!file.open(QIODevice::WriteOnly)
            || file.write(MailSessionHarness::relayMessage(incomingId(i), subjects[i], body(i))) < 0)
            return false;
    }
    return true;
}

QStringList emlFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.eml")}, QDir::Files);
}

// The messages saved in the store so far, read as another program would.
int savedMessages(const QString &storePath)
{
    const QString name = QStringLiteral("saved messages");
    int count = 0;
    {
        QSqlDatabase store = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        store.setDatabaseName(storePath);
        store.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=1000"));
        if (store.open()) {
            QSqlQuery query(store);
            if (query.exec(QStringLiteral("SELECT count(*) FROM message")) && query.next())
                count = query.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return count;
}

// The subjects of every message the relay received, over all uploads.
QStringList uploadedSubjects(const FakeRelayAccount &account)
{
    QStringList subjects;
    for (const QByteArray &upload : account.uploads) {
        const auto records = FakeRelay::outboundRecords(Bzip2::decompress(upload).data);
        if (!records)
            return {QStringLiteral("<malformed upload>")};
        for (const auto &[header, bytes] : *records) {
            const qsizetype start = bytes.indexOf("\r\nSubject: ");
            const qsizetype end = bytes.indexOf("\r\n", start + 2);
            if (start >= 0 && end > start)
                subjects << QString::fromUtf8(bytes.mid(start + 11, end - start - 11));
        }
    }
    subjects.sort();
    return subjects;
}

// Starts the application again on the same data folder, as a person would.
void startAgain(MailSessionHarness &h)
{
    AppDelegate_Shared::Environment environment = h.env.environment();
    environment.timing = Timing{0.01};
    h.delegate = std::make_unique<AppDelegate_iPhone>(environment, Idiom::Phone);
    h.delegate->didFinishLaunching();
}

// Keeps the thread that emits the defaults' first change after `ready` says so
// (the session's queue, once the split bundle lies in "inbound") where it stands
// until the application quits: main answers its syncs until the quit closes the
// main queue to them, or the delegate has gone without doing so.
class HoldWorker
{
public:
    std::atomic<bool> held{false};
    std::atomic<bool> delegateGone{false};

    HoldWorker(UserDefaults &defaults, std::function<bool()> ready)
    {
        QObject::connect(
            &defaults, &UserDefaults::changed, &defaults,
            [this, ready = std::move(ready)] {
                if (MainQueue::isCurrent() || held || !ready())
                    return;
                held = true;
                while (!delegateGone && MainQueue::sync([] {}))
                    QThread::yieldCurrentThread();
            },
            Qt::DirectConnection);
    }
};

// The application as main() makes it, on a data folder, importing whatever
// waits in "inbound" until a signal quits it. --child <data root>
int runChild(const QStringList &arguments)
{
    if (arguments.size() != 3)
        return 2;
    MimeLibrary mime;
    const TerminationSignals terminationSignals;
    AppDelegate_Shared::Environment environment;
    environment.location = DataLocation(arguments[2]);
    environment.timing = Timing{0.01};
    environment.useSystemKeychain = false;
    environment.locationProvider = [] { return std::make_unique<FakeLocationProvider>(); };
    AppDelegate_iPhone delegate(environment, Idiom::Phone);
    delegate.lifecycle().watchApplication();
    delegate.didFinishLaunching();
    delegate.processEMLFiles();
    return QApplication::exec();
}

// The application as main() makes it, on a data folder, with one transfer
// started on its screen as a person starts it, until a signal quits it.
// Another start on the folder is answered as main() answers it.
// --transfer <mail|weather|web> <data root>
int runTransferChild(const QStringList &arguments)
{
    if (arguments.size() != 4)
        return 2;
    const QString kind = arguments[2];
    MimeLibrary mime;
    const TerminationSignals terminationSignals;
    AppDelegate_Shared::Environment environment;
    environment.location = DataLocation(arguments[3]);
    environment.timing = Timing{0.01};
    environment.useSystemKeychain = false;
    environment.locationProvider = [] { return std::make_unique<FakeLocationProvider>(); };
    // The browser is set to use one of the relay's web proxies.
    environment.proxySource = std::make_shared<FakeSystemProxySource>(
        SystemProxySettings{true, QStringLiteral("webproxy1.example.net"), 3119});
    // A second start on the folder is answered as main() answers it.
    UrlIntake intake(environment.location.root());
    if (!intake.listen())
        return 3;
    AppDelegate_iPhone delegate(environment, Idiom::Phone);
    SecondStart::serve(intake, delegate);
    delegate.lifecycle().watchApplication();
    delegate.didFinishLaunching();
    NavigationController *navigation = delegate.navigationController();
    if (kind == QLatin1String("mail")) {
        auto *screen = new mailCommanderiPhoneVC(delegate.mailScreenServices(), std::make_shared<InterfaceReachability>());
        navigation->presentViewController(screen, false, [screen] { screen->sendAndReceiveMail(); });
    } else if (kind == QLatin1String("weather")) {
        WeatherScreenServices services = delegate.weatherScreenServices();
        services.askForPosition = {}; // the last known position serves
        auto *screen = new weatherFetchCommander(std::move(services));
        navigation->presentViewController(new NavigationController(screen), false,
                                          [screen] { screen->connectButton()->trigger(); });
    } else if (kind == QLatin1String("web")) {
        auto *screen = new webCommanderiPhone(delegate.webScreenServices());
        navigation->presentViewController(new NavigationController(screen), false);
        // Connect is there once the proxy test has passed, on a worker.
        auto *connectOnce = new QTimer(screen);
        QObject::connect(connectOnce, &QTimer::timeout, screen, [screen, connectOnce] {
            if (!screen->proxyTestDone())
                return;
            connectOnce->stop();
            screen->connectToWeb();
        });
        connectOnce->start(10);
    } else {
        return 2;
    }
    return QApplication::exec();
}

} // namespace

Q_DECLARE_METATYPE(Moment)
Q_DECLARE_METATYPE(Transfer)

class QuitTest : public QObject
{
    Q_OBJECT

    // The MIME library stays up for the whole run, however many applications
    // start and quit in it.
    MimeLibrary m_mime;

private Q_SLOTS:
    void quitDuringASessionLosesNothing_data()
    {
        QTest::addColumn<Moment>("moment");
        QTest::newRow("upload stalled") << Moment::UploadStalled;
        QTest::newRow("upload accepted, not yet settled") << Moment::UploadAcceptedNotSettled;
        QTest::newRow("download stalled") << Moment::DownloadStalled;
        QTest::newRow("split bundle handed to the import") << Moment::SplitHandedToImport;
        QTest::newRow("import converting") << Moment::ImportConverting;
    }

    void quitDuringASessionLosesNothing()
    {
        QFETCH(Moment, moment);
        MailSessionHarness h{0.01, 2000};
        QVERIFY(h.isReady());
        for (const QString &subject : outgoingSubjects()) {
            OutgoingMail mail;
            mail.subject = subject;
            mail.body = noiseText(600, quint32(subject.size()));
            h.addOutgoing(mail);
        }
        const QStringList incoming = incomingSubjects(incomingCount);
        for (int i = 0; i < incoming.size(); ++i)
            h.queueIncoming(incomingId(i), incoming[i], noiseText(800, quint32(100 + i)).toLatin1());
        const QString inbound = h.env.applicationSupport() + QStringLiteral("/inbound");
        const QString outbound = h.env.applicationSupport() + QStringLiteral("/outbound");

        FakeRelayFaults faults;
        if (moment == Moment::UploadStalled)
            faults.stallUploadAfter = 100;
        if (moment == Moment::DownloadStalled)
            faults.stallDownloadAfter = 100;
        h.relay.setFaults(faults);
        std::unique_ptr<HoldWorker> hold;
        if (moment == Moment::SplitHandedToImport)
            hold = std::make_unique<HoldWorker>(h.delegate->defaults(), [inbound] { return !emlFiles(inbound).isEmpty(); });

        // The relay answers the upload only once main no longer serves its queue.
        std::atomic<bool> mainServesNoMore{false};
        if (moment == Moment::UploadAcceptedNotSettled)
            h.relay.setUploadHook([&](const QString &, const QByteArray &) {
                while (!mainServesNoMore)
                    QThread::yieldCurrentThread();
            });

        h.startSession();
        switch (moment) {
        case Moment::UploadStalled:
            QVERIFY(QTest::qWaitFor([&] { return h.relayAccount().partialUpload.size() >= 100; }, 30000));
            break;
        case Moment::UploadAcceptedNotSettled: {
            UserDefaults &defaults = h.delegate->defaults();
            const QString inFlight = QStringLiteral("unacknowledgedUpload");
            QVERIFY(QTest::qWaitFor([&] { return defaults.object(inFlight).isValid(); }, 30000));
            mainServesNoMore = true;
            // The session takes the answer and forgets the bundle it sent; the
            // settlement of its messages waits for main.
            const QDeadlineTimer deadline(10000);
            while (defaults.object(inFlight).isValid() && !deadline.hasExpired())
                QThread::yieldCurrentThread();
            QVERIFY(!defaults.object(inFlight).isValid());
            break;
        }
        case Moment::DownloadStalled:
            // After the upload was settled.
            QVERIFY(QTest::qWaitFor(
                [&] { return h.relayAccount().serverCheckpoint >= 100 && !h.folder(Mailbox::SentMail).isEmpty(); }, 30000));
            break;
        case Moment::SplitHandedToImport:
            QVERIFY(QTest::qWaitFor([&] { return hold->held.load(); }, 30000));
            break;
        case Moment::ImportConverting: {
            // The import saves one message per block: the loop ends right after
            // the first one, before the blocks of the others run.
            QEventLoop firstImported;
            QObject observer;
            h.delegate->notificationCenter().addObserver(&observer, Notifications::contextDidSave, [&](const Notification &) {
                if (!h.folder(Mailbox::Inbox).isEmpty())
                    firstImported.quit();
            });
            QTimer::singleShot(10000, &firstImported, [&] { firstImported.exit(1); });
            QCOMPARE(firstImported.exec(), 0);
            h.delegate->notificationCenter().removeObserver(&observer);
            QVERIFY(!emlFiles(inbound).isEmpty());
            break;
        }
        }

        h.delegate.reset();
        if (hold)
            hold->delegateGone = true;

        // Whatever was packed and not yet accepted is still queued.
        if (moment == Moment::UploadStalled)
            QVERIFY(!QDir(outbound).entryList({QStringLiteral("outbound*.bz2")}, QDir::Files).isEmpty());
        // The next start imports what waits, then sends and receives the rest.
        h.relay.setFaults({});
        startAgain(h);
        h.delegate->processEMLFiles();
        QVERIFY(QTest::qWaitFor([&] { return emlFiles(inbound).isEmpty(); }, 30000));
        QVERIFY(h.runSession());
        QVERIFY(h.waitForInbox(incomingCount));
        QCOMPARE(h.subjects(Mailbox::Inbox), incoming);
        QCOMPARE(uploadedSubjects(h.relayAccount()), outgoingSubjects());
        QCOMPARE(h.subjects(Mailbox::SentMail), outgoingSubjects());
        QVERIFY(h.folder(Mailbox::Outbox).isEmpty());
    }

    // The import lists "inbound" on a worker, as a session hands it over, while
    // the application quits; what it had not converted waits for the next start.
    void quitWhileTheImportListsManyFiles()
    {
        MailSessionHarness h{0.01, 2000};
        QVERIFY(h.isReady());
        const QString inbound = h.env.applicationSupport() + QStringLiteral("/inbound");
        constexpr int count = 300;
        const QStringList subjects = incomingSubjects(count);
        QVERIFY(writeInbound(inbound, subjects, [](int) { return QByteArray("Calm seas."); }));
        {
            SerialQueue handOver(QStringLiteral("com.test.importHandOver"));
            handOver.async([services = h.delegate->mailScreenServices()] { services.inbox.importWaitingMail(); });
            h.delegate.reset();
        }

        const int waiting = int(emlFiles(inbound).size());
        startAgain(h);
        QCOMPARE(int(h.folder(Mailbox::Inbox).size()) + waiting, count);
        h.delegate->processEMLFiles();
        QVERIFY(h.waitForInbox(count, 60000));
        QCOMPARE(h.subjects(Mailbox::Inbox), subjects);
    }

    // SIGTERM, SIGINT and SIGHUP in the middle of an import end the program
    // as closing its window does: the import stops between messages, the
    // store is closed with its log copied back, and the next start imports
    // the rest, every message exactly once.
    void terminationSignalQuitsInOrder_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }

    void terminationSignalQuitsInOrder()
    {
        QFETCH(int, signalNumber);
        MailSessionHarness h{0.01, 2000};
        QVERIFY(h.isReady());
        const QString inbound = h.env.applicationSupport() + QStringLiteral("/inbound");
        constexpr int count = 1500;
        const QStringList subjects = incomingSubjects(count);
        QVERIFY(writeInbound(inbound, subjects, [](int i) { return noiseText(800, quint32(i)).toLatin1(); }));
        // The folder is the child's now.
        h.delegate.reset();

        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), h.env.dataRoot()});
        QVERIFY(child.waitForStarted(20000));
        // The received files go once the batch is in: the import is under
        // way once the store holds its first messages.
        const QString storePath = h.env.applicationSupport() + QStringLiteral("/qPort.sqlite");
        QVERIFY(QTest::qWaitFor([&] { return savedMessages(storePath) > 0 || child.state() == QProcess::NotRunning; },
                                60000));
        QCOMPARE(child.state(), QProcess::Running);
        QCOMPARE(::kill(pid_t(child.processId()), signalNumber), 0);
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);

        const int waiting = int(emlFiles(inbound).size());
        QVERIFY2(waiting > 0, "the import had ended before the signal");
        // Closed in order, the store keeps no log beyond one checkpoint's.
        const QFileInfo log(storePath + QStringLiteral("-wal"));
        constexpr qint64 oneCheckpoint = 32 + qint64(WalCheckpointer::thresholdPages) * (24 + 4096);
        QVERIFY2(!log.exists() || log.size() <= oneCheckpoint, qPrintable(QString::number(log.size())));

        startAgain(h);
        QCOMPARE(int(h.folder(Mailbox::Inbox).size()) + waiting, count);
        h.delegate->processEMLFiles();
        QVERIFY(h.waitForInbox(count, 120000));
        QStringList expected = subjects;
        expected.sort();
        QCOMPARE(h.subjects(Mailbox::Inbox), expected);
    }

    // A termination signal while a transfer of any kind runs over the link
    // ends the program as closing its window does: the session is stopped,
    // the link taken down, and the process exits, letting go of its data
    // folder for the next start.
    void terminationSignalDuringATransferQuits_data()
    {
        QTest::addColumn<Transfer>("transfer");
        QTest::newRow("mail download") << Transfer::MailDownload;
        QTest::newRow("weather reply arriving") << Transfer::WeatherReply;
        QTest::newRow("web access check") << Transfer::WebCheck;
    }

    void terminationSignalDuringATransferQuits()
    {
        QFETCH(Transfer, transfer);
        MailSessionHarness h{0.01, 2000};
        QVERIFY(h.isReady());
        FakeRelayFaults faults;
        QString kind;
        std::function<bool()> underWay;
        switch (transfer) {
        case Transfer::MailDownload:
            kind = QStringLiteral("mail");
            for (int i = 0; i < 3; ++i)
                h.queueIncoming(incomingId(i), QStringLiteral("Forecast %1").arg(i), noiseText(2000, quint32(i)).toLatin1());
            faults.stallDownloadAfter = 100;
            underWay = [&] { return h.relay.transcripts().value(0).fromClient.contains("qget"); };
            break;
        case Transfer::WeatherReply: {
            kind = QStringLiteral("weather");
            QVERIFY(WeatherFixture::seed(h.env.applicationSupport()));
            h.delegate->defaults().set(WeatherDefaultKeys::lastKnownLatitude, -33.9);
            h.delegate->defaults().set(WeatherDefaultKeys::lastKnownLongitude, 18.4);
            const QByteArray forecast = WeatherFixture::reply({QStringLiteral("Current Location"), QStringLiteral("Home")});
            h.relay.updateAccount(MailSessionHarness::user, [&](FakeRelayAccount &a) { a.weatherReply = forecast; });
            faults.stallWeatherAfter = 40;
            underWay = [&] { return !h.relayAccount().weatherRequests.isEmpty(); };
            break;
        }
        case Transfer::WebCheck:
            kind = QStringLiteral("web");
            faults.unanswered = {"login"};
            underWay = [&] { return h.relay.transcripts().value(0).fromClient.contains("login "); };
            break;
        }
        h.relay.setFaults(faults);
        h.delegate->defaults().synchronize();
        // The folder is the child's now.
        h.delegate.reset();

        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--transfer"), kind, h.env.dataRoot()});
        QVERIFY(child.waitForStarted(20000));
        QVERIFY(QTest::qWaitFor([&] { return underWay() || child.state() == QProcess::NotRunning; }, 60000));
        QCOMPARE(child.state(), QProcess::Running);
        QCOMPARE(::kill(pid_t(child.processId()), SIGTERM), 0);
        QVERIFY2(child.waitForFinished(60000), "the program did not end after the signal");
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        // The transfer's connection was closed by the client.
        QVERIFY(QTest::qWaitFor([&] { return h.relay.transcripts().value(0).finished; }, 30000));
    }

    // SIGTERM while a call is up over the device, which never confirms the
    // hang-up: the quit waits for it. A second start meanwhile is told that
    // the running copy is closing and why, and takes no window of its own;
    // the closing copy raises no window (its own is gone), queues no mail,
    // and ends in order once the link has gone down.
    void secondStartWhileTheQuitWaitsForAHangUp()
    {
        MailSessionHarness h{0.01, 2000};
        QVERIFY(h.isReady());
        auto device = std::make_unique<FakeAtDevice>();
        QVERIFY(device->listen());
        FakeAtDeviceScript script;
        script.replies["ATH"] = {};
        device->setScript(script);
        dialThroughFakeAtDevice(h.delegate->defaults(), device->port());
        FakeRelayFaults faults;
        faults.unanswered = {"login"};
        h.relay.setFaults(faults);
        h.delegate->defaults().synchronize();
        const QString dataRoot = h.env.dataRoot();
        // The folder is the child's now.
        h.delegate.reset();

        QProcess first;
        first.setProcessChannelMode(QProcess::ForwardedChannels);
        first.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--transfer"), QStringLiteral("mail"), dataRoot});
        QVERIFY(first.waitForStarted(20000));
        const auto loggingOn = [&] {
            const QList<FakeRelayTranscript> transcripts = h.relay.transcripts();
            return !transcripts.isEmpty() && transcripts.last().fromClient.contains("login ");
        };
        QVERIFY(QTest::qWaitFor([&] { return loggingOn() || first.state() == QProcess::NotRunning; }, 60000));
        QCOMPARE(first.state(), QProcess::Running);
        QVERIFY(device->callUp());
        QCOMPARE(::kill(pid_t(first.processId()), SIGTERM), 0);
        QVERIFY(QTest::qWaitFor([&] { return device->commands().contains("ATH0"); }, 60000));

        UrlIntake second(dataRoot);
        QVERIFY(!second.listen());
        QStringList told;
        QVERIFY(!SecondStart::handOver(second, QStringLiteral("mailto:crew@boat.example.net"), dataRoot,
                                       [&](const QString &title, const QString &message) { told << title << message; }));
        QCOMPARE(told.value(0), QStringLiteral("Quillon Is Closing"));
        QVERIFY2(told.value(1).contains(QStringLiteral("is closing: a call is being hung up")), qPrintable(told.value(1)));
        QVERIFY2(told.value(1).contains(QStringLiteral("mailto:crew@boat.example.net was not taken")),
                 qPrintable(told.value(1)));
        QCOMPARE(first.state(), QProcess::Running);

        // The device goes away: the hang-up ends unconfirmed (the closing
        // copy's log says so, and the next start tells it), and the quit ends.
        device.reset();
        QVERIFY2(first.waitForFinished(60000), "the program did not end once the link had gone");
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
        // Nothing was queued from the second start.
        startAgain(h);
        QVERIFY(h.folder(Mailbox::Outbox).isEmpty());
        const UiProbe probe(h.delegate->window());
        QVERIFY(probe.alert());
        QCOMPARE(probe.alert()->title(), QStringLiteral("Hang-up not confirmed"));
        QVERIFY2(probe.alert()->message().startsWith(QStringLiteral("Quillon closed while a call was being hung up.")),
                 qPrintable(probe.alert()->message()));
    }
};

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--child") == 0)
        return runChild(application.arguments());
    if (argc > 1 && qstrcmp(argv[1], "--transfer") == 0)
        return runTransferChild(application.arguments());
    QuitTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_quit.moc"
