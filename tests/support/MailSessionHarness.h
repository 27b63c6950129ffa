#pragma once

// A whole application around the mail session: a data folder of its own, the
// application delegate with an account ("Ann Lee", relay user "annl"), a fake
// relay on loopback that knows the account, and a network path test that
// reaches the relay. Tests and benchmarks put mail into the Outbox through
// the store, queue mail at the relay, run sessions (with the send/receive
// screen, or the MailSession alone as the screen drives it) and look at the
// folders.

#include "app/AppDelegate_iPhone.h"
#include "fakes/FakeRelay.h"
#include "formats/MimeLibrary.h"
#include "store/MailModel.h"
#include "support/FakeReachability.h"
#include "support/TestEnvironment.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class MailSession;
class MailSessionObserver;
class MailSessionRecorder;
class mailCommanderiPhoneVC;

struct OutgoingMail
{
    QString subject;
    QString body = QStringLiteral("Hello from the boat.");
    QString toName = QStringLiteral("Bob Stone");
    QString toAddress = QStringLiteral("bob@example.net");
};

// Text that does not compress much, so that a cut after some bytes lands
// inside the bundle. With lineLength above 0 a line break ends every line of
// that many characters.
QString noiseText(int bytes, quint32 seed, int lineLength = 0);

class MailSessionHarness
{
public:
    static inline const QString user = QStringLiteral("annl");
    static inline const QString password = QStringLiteral("pw0rd");

    // timing scales every delay of the application (and the profile's
    // connection and transfer timeouts, given here in seconds).
    // adjust, when given, changes the application's environment before the
    // application is made (a full store, a short disk).
    explicit MailSessionHarness(double timing = 0.01, int profileTimeoutSeconds = 100, Idiom idiom = Idiom::Phone,
                                const std::function<void(AppDelegate_Shared::Environment &)> &adjust = {});
    ~MailSessionHarness();

    MailSessionHarness(const MailSessionHarness &) = delete;
    MailSessionHarness &operator=(const MailSessionHarness &) = delete;

    // The account exists with its folders and the relay listens.
    bool isReady() const;

    // Where the application finds the relay (the fake relay unless told).
    void useRelayAt(const QString &host, quint16 port);

    // The same for an application made elsewhere (another process's): the
    // relay's address, and a direct internet profile with these timeouts.
    static void useRelayAt(UserDefaults &defaults, const QString &host, quint16 port);
    static void useDirectConnection(UserDefaults &defaults, int profileTimeoutSeconds);
    // The configuration the application ships, for the relay to hold the same.
    static QByteArray shippedNetIni();

    Message_qPort addOutgoing(const OutgoingMail &mail);
    // An RFC 5322 message as the relay delivers it, with subject "<subject>".
    // The records of one compressed upload as the relay reads them, as
    // {header line, bytes}; none when the upload is malformed.
    static std::optional<QList<std::pair<QByteArray, QByteArray>>> uploadRecords(const QByteArray &upload);
    static QByteArray relayMessage(const QString &id, const QString &subject, const QByteArray &body);
    void queueIncoming(const QString &id, const QString &subject, const QByteArray &body);

    // Presents a new session screen over the home screen; once presented, the
    // session starts.
    mailCommanderiPhoneVC *startSession();
    // Until the screen shows "Done" (false when it did not in time).
    bool waitUntilDone(mailCommanderiPhoneVC *screen, int timeoutMs = 20000);
    // Until every block posted to the main queue so far has run.
    static bool flushMainQueue();
    // Until the relay saw every connection end.
    bool waitForRelayIdle(int timeoutMs = 5000);
    // Until the Inbox holds count messages and nothing waits in "inbound".
    bool waitForInbox(int count, int timeoutMs = 10000);
    // Presses "Done" and waits for the screen to go.
    bool close(mailCommanderiPhoneVC *screen);
    // A mail session as the session screen makes it, reporting to observer.
    std::unique_ptr<MailSession> makeSession(MailSessionObserver &observer);
    // Until the session without a screen has ended and its last line has
    // come (false when it did not in time).
    static bool waitUntilFinished(const MailSessionRecorder &recorder, int timeoutMs = 20000);
    // One mail session from start to its end, without a screen; log gets its
    // lines as the session screen would show them.
    bool runSession(QString *log = nullptr);

    QList<Message_qPort> folder(int index) const;
    QStringList subjects(int index) const;
    QString outbound() const;
    QString inbound() const;
    FakeRelayAccount relayAccount() const { return *relay.account(user); }

    MimeLibrary mime;
    TestEnvironment env;
    FakeRelay relay;
    std::shared_ptr<FakeReachability> reachability = std::make_shared<FakeReachability>();
    std::unique_ptr<AppDelegate_iPhone> delegate;
};
