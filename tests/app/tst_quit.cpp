// Quitting while work still runs on other threads: the application delegate
// goes while a session uploads, downloads or hands its split bundle to the
// import, or while the import works through many files. Nothing may be
// touched once it is gone (the sanitizers watch), and no mail may be lost:
// the next start finishes what was left, every message exactly once.

#include "common/Notifications.h"
#include "platform/Bzip2.h"
#include "platform/Dispatch.h"
#include "platform/MimeLibrary.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "support/MailSessionHarness.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <atomic>

namespace {

constexpr int outgoingCount = 3;
constexpr int incomingCount = 30;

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

QStringList emlFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.eml")}, QDir::Files);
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

} // namespace

Q_DECLARE_METATYPE(Moment)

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
            QVERIFY(QTest::qWaitFor([&] { return h.relayAccount().partialUpload.size() >= 100; }, 10000));
            break;
        case Moment::UploadAcceptedNotSettled: {
            UserDefaults &defaults = h.delegate->defaults();
            const QString inFlight = QStringLiteral("unacknowledgedUpload");
            QVERIFY(QTest::qWaitFor([&] { return defaults.object(inFlight).isValid(); }, 10000));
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
                [&] { return h.relayAccount().serverCheckpoint >= 100 && !h.folder(Mailbox::SentMail).isEmpty(); },
                10000));
            break;
        case Moment::SplitHandedToImport:
            QVERIFY(QTest::qWaitFor([&] { return hold->held.load(); }, 10000));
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
        QVERIFY(QTest::qWaitFor([&] { return emlFiles(inbound).isEmpty(); }, 20000));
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
        for (int i = 0; i < count; ++i) {
            QFile file(inbound + QStringLiteral("/%1.eml").arg(incomingId(i)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(MailSessionHarness::relayMessage(incomingId(i), subjects[i], "Calm seas."));
        }
        {
            SerialQueue handOver(QStringLiteral("com.test.importHandOver"));
            handOver.async([import = h.delegate->mailScreenServices().processEMLFiles] { import({}); });
            h.delegate.reset();
        }

        const int waiting = int(emlFiles(inbound).size());
        startAgain(h);
        QCOMPARE(int(h.folder(Mailbox::Inbox).size()) + waiting, count);
        h.delegate->processEMLFiles();
        QVERIFY(h.waitForInbox(count, 60000));
        QCOMPARE(h.subjects(Mailbox::Inbox), subjects);
    }
};

QTEST_MAIN(QuitTest)
#include "tst_quit.moc"
