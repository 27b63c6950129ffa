/*
 * Runs whole mail sessions against a fake relay on the loopback. The constructor builds the
 * application delegate with an account, starts the relay with the same account, and points a
 * direct connection at it. Tests then queue relay mail or add outbox messages, and start a session
 * either through the mail screen (startSession, waitUntilDone, close) or directly (makeSession,
 * runSession). Afterwards they inspect folders, the inbound and outbound directories and decoded
 * uploads. The waits pump events through QTest::qWaitFor, so work from the main queue and from
 * worker threads can arrive while they wait.
 */
#include "MailSessionHarness.h"

#include "mail/AccountSetup.h"
#include "platform/Bundle.h"
#include "formats/Bzip2.h"
#include "platform/Dispatch.h"
#include "screens/mail/mailCommanderiPhoneVC.h"
#include "store/Context.h"
#include "support/MailSessionRecorder.h"
#include "ui/NavigationController.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <QThreadPool>

// Seeded random bytes turned into Base64, so the same seed gives the same text; Base64 of n bytes
// is longer than n, so the truncation always leaves exactly bytes characters. With bytes 10 and
// lineLength 4, characters 4 and 9 are replaced by newlines, which gives four characters, a
// newline, four characters and a newline.
QString noiseText(int bytes, quint32 seed, int lineLength)
{
    QRandomGenerator random(seed);
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char &c : raw)
        c = char(random.bounded(256));
    QString text = QString::fromLatin1(raw.toBase64());
    text.truncate(bytes);
    if (lineLength > 0)
        for (int i = lineLength; i < text.size(); i += lineLength + 1)
            text[i] = u'\n';
    return text;
}

QByteArray MailSessionHarness::shippedNetIni()
{
    QFile file(Bundle::defaultResourceDirectory() + QStringLiteral("/Net.Ini"));
    // An unreadable Net.Ini gives an empty array rather than a failure.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void MailSessionHarness::useDirectConnection(UserDefaults &defaults, int profileTimeoutSeconds)
{
    defaults.set(QStringLiteral("connectionSettings"),
                 QVariantMap{{QStringLiteral("name"), QStringLiteral("Internet")},
                             {QStringLiteral("settings"),
                              QVariantMap{{QStringLiteral("index"), 0},
                                          {QStringLiteral("ipproto"), QStringLiteral("network")},
                                          {QStringLiteral("ipconto"), profileTimeoutSeconds},
                                          {QStringLiteral("ipxferto"), profileTimeoutSeconds}}}});
}

void MailSessionHarness::useRelayAt(UserDefaults &defaults, const QString &host, quint16 port)
{
    defaults.set(QStringLiteral("serverSettings"),
                 QVariantMap{{QStringLiteral("ipaddress"), host}, {QStringLiteral("port"), port}});
}

MailSessionHarness::MailSessionHarness(double timing, int profileTimeoutSeconds, Idiom idiom,
                                       const std::function<void(AppDelegate_Shared::Environment &)> &adjust)
{
    // adjust sees the environment after timing is set and before the delegate is built, so it can
    // override either.
    AppDelegate_Shared::Environment environment = env.environment();
    environment.timing = Timing{timing};
    if (adjust)
        adjust(environment);
    delegate = std::make_unique<AppDelegate_iPhone>(environment, idiom);
    // An account before launch: no first-run screen comes up.
    if (AccountSetup::createAccount(delegate->mailStore(), QStringLiteral("Ann Lee"), user, password).isValid())
        delegate->mocSave();
    delegate->didFinishLaunching();

    relay.listen();
    relay.addAccount(user, password);
    // The relay's configuration is the one the application ships, so no
    // session spends a round trip on fetching it.
    relay.updateAccount(user, [ini = shippedNetIni()](FakeRelayAccount &account) { account.ini = ini; });

    useDirectConnection(delegate->defaults(), profileTimeoutSeconds);
    // Goes through the member overload, which also registers the loopback host as reachable.
    useRelayAt(QStringLiteral("127.0.0.1"), relay.port());
}

MailSessionHarness::~MailSessionHarness()
{
    // A session's import and a configuration parse may still be on their
    // way to the delegate.
    QTest::qWait(20);
    // Order matters: the short wait lets queued deliveries run, the pool wait lets worker jobs
    // finish, and only then is the delegate destroyed.
    QThreadPool::globalInstance()->waitForDone();
    delegate.reset();
}

bool MailSessionHarness::isReady() const
{
    // A zero port means the relay is not listening.
    return relay.port() != 0 && delegate->activeAccount() && delegate->fetchMailboxAtIndex(Mailbox::Outbox).isValid();
}

void MailSessionHarness::useRelayAt(const QString &host, quint16 port)
{
    useRelayAt(delegate->defaults(), host, port);
    reachability->set(host, true);
}

Message_qPort MailSessionHarness::addOutgoing(const OutgoingMail &mail)
{
    Context &context = delegate->managedObjectContext();
    // Goes in the Outbox with sent and received set to the same moment and a single addressee, and
    // is saved before it is returned.
    const Message_qPort message = context.insert<Message_qPort>();
    const QDateTime now = QDateTime::currentDateTime();
    message.setMailbox(delegate->fetchMailboxAtIndex(Mailbox::Outbox));
    message.setSubjectLine(mail.subject);
    message.setMessageBody(mail.body);
    message.setDateSent(now);
    message.setDateReceived(now);
    const addressee to = context.insert<addressee>();
    to.setName(mail.toName);
    to.setEmailAddress(mail.toAddress);
    to.setMessage(message);
    delegate->mocSave();
    return message;
}

QByteArray MailSessionHarness::relayMessage(const QString &id, const QString &subject, const QByteArray &body)
{
    // A raw message with CRLF line endings: X-HBK-ID carries id as Latin-1, the subject goes in as
    // raw UTF-8, and sender, recipient and date are fixed, so only id, subject and body differ
    // between calls.
    return "X-HBK-ID: " + id.toLatin1() + "\r\nFrom: Carl Dorn <carl@example.org>\r\nTo: annl@"
           + QByteArrayLiteral("quillon.example.net") + "\r\nSubject: " + subject.toUtf8()
           + "\r\nDate: Fri, 17 May 2024 14:30:00 +0200\r\nMIME-Version: 1.0\r\n"
             "Content-Type: text/plain; charset=utf-8\r\n\r\n"
           + body + "\r\n";
}

void MailSessionHarness::queueIncoming(const QString &id, const QString &subject, const QByteArray &body)
{
    relay.queueMessage(user, id, relayMessage(id, subject, body));
}

mailCommanderiPhoneVC *MailSessionHarness::startSession()
{
    auto *screen = new mailCommanderiPhoneVC(delegate->mailScreenServices(), reachability);
    QPointer<mailCommanderiPhoneVC> guard(screen);
    // The screen is presented animated and the session starts from the completion; the guard skips
    // the start if the screen was destroyed first. The screen is returned before the session has
    // started.
    delegate->navigationController()->presentViewController(screen, true, [guard] {
        if (guard)
            guard->sendAndReceiveMail();
    });
    return screen;
}

bool MailSessionHarness::waitUntilDone(mailCommanderiPhoneVC *screen, int timeoutMs)
{
    const QPointer<mailCommanderiPhoneVC> guard(screen);
    // Returns false on timeout, or when the screen is gone even if it had finished first.
    if (!QTest::qWaitFor([&] { return !guard || guard->cancelButtonTag() == mailCommanderiPhoneVC::Finished; },
                         timeoutMs)
        || !guard)
        return false;
    // The end's own log line is on its way through the main queue.
    return flushMainQueue();
}

bool MailSessionHarness::flushMainQueue()
{
    // The flag is shared with the posted block, so if the wait times out and the block runs later,
    // it still writes to live memory.
    auto flushed = std::make_shared<bool>(false);
    MainQueue::async([flushed] { *flushed = true; });
    return QTest::qWaitFor([&] { return *flushed; }, 30000);
}

bool MailSessionHarness::waitForRelayIdle(int timeoutMs)
{
    return QTest::qWaitFor(
        [&] {
            // True at once when there are no transcripts.
            for (const FakeRelayTranscript &transcript : relay.transcripts())
                if (!transcript.finished)
                    return false;
            return true;
        },
        timeoutMs);
}

bool MailSessionHarness::waitForInbox(int count, int timeoutMs)
{
    return QTest::qWaitFor(
        [&] {
            // Both conditions are needed, since the Inbox can reach count while .eml files still
            // wait in the inbound folder.
            const QStringList waiting = QDir(inbound()).entryList({QStringLiteral("*.eml")}, QDir::Files);
            return waiting.isEmpty() && folder(Mailbox::Inbox).size() >= count;
        },
        timeoutMs);
}

bool MailSessionHarness::close(mailCommanderiPhoneVC *screen)
{
    const QPointer<mailCommanderiPhoneVC> guard(screen);
    // Only a finished screen is closed; otherwise nothing is clicked and the result is false.
    if (!guard || guard->cancelButtonTag() != mailCommanderiPhoneVC::Finished)
        return false;
    guard->cancelButton()->click();
    return QTest::qWaitFor([&] { return !guard; }, 30000);
}

std::unique_ptr<MailSession> MailSessionHarness::makeSession(MailSessionObserver &observer)
{
    MailSession::Environment environment = delegate->mailScreenServices();
    // Same services as the mail screen, but with the harness's reachability, so hosts set through
    // useRelayAt are answered.
    environment.reachability = reachability;
    return std::make_unique<MailSession>(std::move(environment), observer);
}

bool MailSessionHarness::waitUntilFinished(const MailSessionRecorder &recorder, int timeoutMs)
{
    // The end's own log line follows it through the main queue.
    return QTest::qWaitFor([&] { return recorder.finished; }, timeoutMs) && flushMainQueue();
}

bool MailSessionHarness::runSession(QString *log)
{
    MailSessionRecorder recorder;
    // The session is reset before the log is copied and before waiting for the relay to finish
    // every transcript; log may be null.
    std::unique_ptr<MailSession> session = makeSession(recorder);
    session->start();
    if (!waitUntilFinished(recorder))
        return false;
    session.reset();
    if (log)
        *log = recorder.log;
    return waitForRelayIdle();
}

QList<Message_qPort> MailSessionHarness::folder(int index) const
{
    return delegate->fetchMailboxAtIndex(index).messages();
}

QStringList MailSessionHarness::subjects(int index) const
{
    QStringList list;
    // Sorted so tests can compare subjects whatever the folder's order.
    for (const Message_qPort &message : folder(index))
        list.append(message.subjectLine());
    list.sort();
    return list;
}

QString MailSessionHarness::outbound() const
{
    return delegate->applicationSupportDirectory() + QStringLiteral("/outbound");
}

QString MailSessionHarness::inbound() const
{
    return delegate->applicationSupportDirectory() + QStringLiteral("/inbound");
}

std::optional<QList<std::pair<QByteArray, QByteArray>>> MailSessionHarness::uploadRecords(const QByteArray &upload)
{
    // Uploads are bzip2-compressed; a failed decompression gives nullopt, otherwise the plain
    // bytes are split into records by FakeRelay::outboundRecords.
    const Bzip2::DataResult plain = Bzip2::decompress(upload);
    if (!plain)
        return std::nullopt;
    return FakeRelay::outboundRecords(plain.data);
}
