/*
 * Runs socketCommander and socketForMail sessions against a FakeRelay on the loopback and checks
 * the wire traffic, the commander's status lines and the end of each session. Fixture builds one
 * session's settings in a temporary defaults file, starts the relay and keeps the session alive.
 * Its run() waits for the commander's first transferComplete, and the relay's transcript then
 * shows what crossed the connection. ProbingSession reads socket options after log-on and calls
 * the timeout hooks on the session's own queue. LogCapture collects everything logged while it
 * exists, so the tests can look for the password in the output.
 */
#include "fakes/FakeCommander.h"
#include "fakes/FakeRelay.h"
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "relay/RelayChecksum.h"
#include "relay/socketForMail.h"

#include <QLoggingCategory>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <climits>
#include <mutex>

Q_DECLARE_METATYPE(RelayCounters)

char *toString(const RelayCounters &c)
{
    // QTest releases the returned text with delete[], which is why it is copied with qstrdup.
    return qstrdup(QStringLiteral("chk %1 %2 %3 %4 %5")
                       .arg(c.serverCheckPoint)
                       .arg(c.clientCheckPoint)
                       .arg(c.serverNumberOfEmails)
                       .arg(c.clientPreviousDownloadCheckSum)
                       .arg(c.serverIniCheckSum)
                       .toLatin1()
                       .constData());
}

namespace {

const QString kUser = QStringLiteral("sailor");
const QString kPassword = QStringLiteral("Tr0ub4dor&3");

// Scaled so that profile timeouts of tens of seconds pass in milliseconds.
constexpr double kFast = 0.01;

// One session against the fake relay, with its own defaults and commander.
struct Fixture
{
    // The defaults file lives in the temporary directory. The relay listens before its port is
    // written into the server settings, and the environment is built only after every default is
    // set.
    explicit Fixture(QVariantMap profile = {}, bool diagnostics = false, double timing = kFast)
        : defaults(dir.filePath(QStringLiteral("defaults.plist")))
        , bundle({}, {{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("2.1")}})
        , commander(std::make_shared<FakeCommander>())
    {
        relay.listen();
        relay.addAccount(kUser, kPassword);
        // An empty profile gets a 30 s transfer timeout, a 20 s connect timeout and index 0. Tests
        // that pass their own profile replace all three.
        if (profile.isEmpty())
            profile = {{QStringLiteral("ipxferto"), 30}, {QStringLiteral("ipconto"), 20}, {QStringLiteral("index"), 0}};
        defaults.set(QStringLiteral("connectionSettings"), QVariantMap{{QStringLiteral("settings"), profile}});
        defaults.set(QStringLiteral("serverSettings"),
                     QVariantMap{{QStringLiteral("ipaddress"), QStringLiteral("127.0.0.1")},
                                 {QStringLiteral("port"), QString::number(relay.port())}});
        if (diagnostics)
            defaults.set(QStringLiteral("showDiagnosticMessages"), true);
        // Held by pointer so that a test can change the timing after construction, as
        // disconnectFromMainThreadWhileCancelled does.
        environment = std::make_unique<RelayEnvironment>(RelayEnvironment{defaults, bundle, Timing{timing, timing}});
    }

    std::shared_ptr<socketCommander> makeSession()
    {
        return socketCommander::create(commander, *environment);
    }

    // Runs a whole session and waits for its end.
    bool run(const QString &password = kPassword)
    {
        // The session is stored in the fixture so that it outlives run(). The wait returns false
        // if no transferComplete arrives within 30 s.
        session = makeSession();
        session->logon(kUser, password);
        return QTest::qWaitFor([&] { return commander->transferCompletes() > 0; }, 30000);
    }

    // value(0) gives an empty transcript when the relay has recorded no connection, so finished
    // stays false until one ends.
    FakeRelayTranscript transcript() const { return relay.transcripts().value(0); }

    // Builds the log-on line the session is expected to send. The version "2.1" comes from the
    // bundle's short version string. kind follows the profile, for example 3 for a device profile
    // outside review mode.
    QByteArray logonLine(const QString &password = kPassword, int kind = 0) const
    {
        return "login " + kUser.toLatin1() + ' ' + password.toLatin1() + " i2.1 " + QByteArray::number(kind)
               + " 0\r\n";
    }

    // Declared first because members are built in declaration order: the directory must exist
    // before defaults takes a path inside it.
    QTemporaryDir dir;
    UserDefaults defaults;
    Bundle bundle;
    FakeRelay relay;
    std::shared_ptr<FakeCommander> commander;
    std::unique_ptr<RelayEnvironment> environment;
    std::shared_ptr<socketCommander> session;
};

// Captures everything written to the system log while it lives.
class LogCapture
{
public:
    // The handler is installed after s_current is set, so no message arrives while there is
    // nowhere to store it. The filter rules turn on debug output for every category.
    LogCapture()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
        s_current = this;
        m_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    // Restores the handler that was in place before and resets the filter rules. Messages are not
    // passed on to that handler while the capture is active.
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
        QLoggingCategory::setFilterRules(QString());
    }

    QString text() const
    {
        // Messages can come from the session's thread while the test reads, so both sides take the
        // mutex.
        std::lock_guard lock(m_mutex);
        return m_text;
    }

private:
    static void handler(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        // Messages logged after the capture is destroyed are dropped here rather than written to a
        // dead object.
        if (LogCapture *self = s_current) {
            std::lock_guard lock(self->m_mutex);
            self->m_text += message + QLatin1Char('\n');
        }
    }

    static inline std::atomic<LogCapture *> s_current{nullptr};
    QtMessageHandler m_previous = nullptr;
    mutable std::mutex m_mutex;
    QString m_text;
};

// A session that, once logged on, reports the socket options of its
// connection and the log-on line it sent, then logs off as usual.
class ProbingSession : public socketForMail
{
public:
    static std::shared_ptr<ProbingSession> create(std::weak_ptr<socketCommandDelegate> commander,
                                                  RelayEnvironment environment)
    {
        // The constructor is protected, so std::make_shared cannot reach it, and the object is
        // built with new inside this class instead.
        return std::shared_ptr<ProbingSession>(new ProbingSession(std::move(commander), environment));
    }

    // -1 means the option has not been read yet; it is replaced only when getsockopt succeeds.
    std::atomic<int> noDelay{-1};
    std::atomic<int> sendBuffer{-1};

    // Runs a timeout query on the session's queue, as the socket would.
    double askWriteTimeout(int tag, qint64 done)
    {
        double answer = -1;
        // The query runs synchronously on the session's queue, as a socket callback would. It
        // passes 60 s as the elapsed time and done as the bytes moved so far.
        queue().sync([&] { answer = socketShouldTimeoutWrite(tag, 60, done); });
        return answer;
    }
    double askReadTimeout(int tag, qint64 done)
    {
        double answer = -1;
        queue().sync([&] { answer = socketShouldTimeoutRead(tag, 60, done); });
        return answer;
    }

protected:
    ProbingSession(std::weak_ptr<socketCommandDelegate> commander, RelayEnvironment environment)
        : socketForMail(std::move(commander), environment, QStringLiteral("com.test.probe"))
    {
    }

    // The options are read from the connected descriptor before the base class goes on to log off.
    void continueAfterLogon() override
    {
        const int fd = int(m_socket->nativeDescriptor());
        int value = 0;
        socklen_t size = sizeof value;
        if (getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &size) == 0)
            noDelay = value;
        // getsockopt may shrink size, so it is reset before the second call.
        size = sizeof value;
        if (getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &value, &size) == 0)
            sendBuffer = value;
        socketForMail::continueAfterLogon();
    }
};

} // namespace

class SocketCommanderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void logonReadsCountersAndLogsOff_data()
    {
        QTest::addColumn<bool>("diagnostics");
        QTest::newRow("plain") << false;
        QTest::newRow("diagnostics") << true;
    }

    // The whole session on the wire: log-on, counters, log-off, end on the
    // main queue; diagnostic lines only when asked for.
    void logonReadsCountersAndLogsOff()
    {
        QFETCH(bool, diagnostics);
        // The same session runs twice, once with diagnostic messages on and once without.
        Fixture f({}, diagnostics);
        const QByteArray ini = "[Net]\r\n";
        f.relay.updateAccount(kUser, [&](FakeRelayAccount &a) {
            a.serverCheckpoint = 5000;
            a.partialUpload = QByteArray(4000, 'u');
            a.waiting = {{QStringLiteral("m1"), "a"}, {QStringLiteral("m2"), "b"}, {QStringLiteral("m3"), "c"}};
            a.prevUploadCsum = -32641;
            a.ini = ini;
        });
        // The expected "chk" reply is taken from the account before the run, with the state set
        // above.
        const QByteArray chk = f.relay.account(kUser)->chkReply();
        QVERIFY(f.run());

        // The client checkpoint 4000 is the size of the partial upload and the count 3 is the
        // number of waiting messages. The last field is the checksum of the account's ini text.
        QCOMPARE(f.session->counters(), (RelayCounters{5000, 4000, 3, -32641, RelayChecksum::of(ini)}));
        QTRY_VERIFY_WITH_TIMEOUT(f.transcript().finished, 30000);
        QCOMPARE(f.transcript().fromClient, f.logonLine() + "BYE\r\n");
        QCOMPARE(f.transcript().fromServer, chk + "BYE\r\n");
        // The status stays at logging off after the session has ended.
        QCOMPARE(f.session->status(), int(RelayStatus::LoggingOff));

        QStringList expected;
        if (diagnostics)
            expected << QStringLiteral("ipxferto is 30") << QStringLiteral("socketCommander logging onto server 127.0.0.1")
                     << QStringLiteral("socketCommander did log on to host");
        expected << QStringLiteral("Connected to 127.0.0.1:%1").arg(f.relay.port())
                 << QStringLiteral("Logged onto the server.");
        if (diagnostics)
            expected << QStringLiteral("logging off the mail server");
        expected << QStringLiteral("connection closed");
        QCOMPARE(f.commander->lines(), expected);
        QCOMPARE(f.commander->progressLabels(), QStringList{QString()});
        // The short wait gives any late second transferComplete time to arrive before the count is
        // checked.
        QTest::qWait(20);
        QCOMPARE(f.commander->transferCompletes(), 1);
        QVERIFY(f.commander->transferCompleteOnlyOnMain());
    }

    void refusedLogonEndsWithoutLogoff_data()
    {
        QTest::addColumn<QByteArray>("refusal");
        QTest::newRow("as the relay writes it") << QByteArray("ERR bad login\r\n\r\n");
        // The refusal is recognised in either letter case.
        QTest::newRow("in lower case") << QByteArray("err bad login\r\n\r\n");
    }

    void refusedLogonEndsWithoutLogoff()
    {
        QFETCH(QByteArray, refusal);
        Fixture f;
        FakeRelayFaults faults;
        faults.logonRefusal = refusal;
        f.relay.setFaults(faults);
        QVERIFY(f.run(QStringLiteral("wrong")));
        QVERIFY(f.commander->hasLine(QStringLiteral("Failed to log on to the server: the server did not accept the user name or password; "
                                                              "check them in the account settings")));
        QVERIFY(!f.commander->hasLine(QStringLiteral("Logged onto the server.")));
        QTRY_VERIFY_WITH_TIMEOUT(f.transcript().finished, 30000);
        // After a refusal only the log-on line is sent, with no BYE.
        QCOMPARE(f.transcript().fromClient, f.logonLine(QStringLiteral("wrong")));
        // The session closes the connection itself, not the relay.
        QVERIFY(!f.transcript().closedByServer);
        QCOMPARE(f.session->counters(), RelayCounters{});
        QTest::qWait(20);
        QCOMPARE(f.commander->transferCompletes(), 1);
    }

    // The counters reply arrives in pieces: cut inside a number, between the
    // two line ends, and byte by byte. The session waits for its end every time.
    void counterReplySplitIntoPieces_data()
    {
        QTest::addColumn<int>("pieceBytes");
        QTest::newRow("1 byte") << 1;
        QTest::newRow("5 bytes") << 5;
        // Uses 18 bytes, the length of "chk 70 0 12 -3 2\r\n". The first piece ends after the
        // first line end and the final "\r\n" arrives on its own.
        QTest::newRow("all but the last line end") << int(QByteArray("chk 70 0 12 -3 2\r\n").size());
    }

    void counterReplySplitIntoPieces()
    {
        QFETCH(int, pieceBytes);
        // At 0.05 the log-on timeout lasts longer than the delayed pieces. For example, 1-byte
        // pieces 3 ms apart take tens of milliseconds in all.
        Fixture f({}, false, 0.05); // the pieces take a while; the log-on timeout must outlast them
        f.relay.updateAccount(kUser, [](FakeRelayAccount &a) {
            a.serverCheckpoint = 70;
            a.waiting = QList<FakeRelayMessage>(12, {QStringLiteral("id"), "x"});
            a.prevUploadCsum = -3;
            // Forces the last field of the reply to 2 whatever the ini text is.
            a.iniChecksumOverride = 2;
        });
        FakeRelayFaults faults;
        faults.splitCommand = "login";
        faults.splitPieceBytes = pieceBytes;
        faults.splitDelayMs = 3;
        f.relay.setFaults(faults);
        QVERIFY(f.run());
        QCOMPARE(f.session->counters(), (RelayCounters{70, 0, 12, -3, 2}));
        QVERIFY(f.commander->hasLine(QStringLiteral("connection closed")));
        QTRY_VERIFY_WITH_TIMEOUT(f.transcript().finished, 30000);
        QCOMPARE(f.transcript().fromClient, f.logonLine() + "BYE\r\n");
    }

    // Checkpoints and the message count are refused when negative or beyond
    // a bundle's size; checksums may be anything; missing numbers are 0 and
    // extra words are ignored.
    void countersAreChecked_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<RelayCounters>("counters");
        QTest::newRow("five zeros") << QByteArray("chk 0 0 0 0 0\r\n\r\n") << true << RelayCounters{};
        QTest::newRow("three numbers") << QByteArray("chk 1 2 3\r\n\r\n") << true << RelayCounters{1, 2, 3, 0, 0};
        QTest::newRow("in capitals") << QByteArray("CHK 1 2 3\r\n\r\n") << true << RelayCounters{1, 2, 3, 0, 0};
        QTest::newRow("extra words") << QByteArray("chk 1 2 3 -32641 -7 99 x\r\n\r\n") << true
                                     << RelayCounters{1, 2, 3, -32641, -7};
        QTest::newRow("negative server checkpoint") << QByteArray("chk -1 0 0 0 0\r\n\r\n") << false << RelayCounters{};
        QTest::newRow("negative client checkpoint") << QByteArray("chk 0 -5 0 0 0\r\n\r\n") << false << RelayCounters{};
        QTest::newRow("negative count") << QByteArray("chk 0 0 -2 0 0\r\n\r\n") << false << RelayCounters{};
        // A count too large for the counter field is refused rather than cut down to fit.
        QTest::newRow("saturated count") << QByteArray("chk 0 0 99999999999 0 0\r\n\r\n") << false
                                         << RelayCounters{};
        QTest::newRow("checkpoint beyond a bundle") << QByteArray("chk 67108865 0 0 0 0\r\n\r\n") << false
                                                    << RelayCounters{};
        QTest::newRow("count beyond the limit") << QByteArray("chk 0 0 100001 0 0\r\n\r\n") << false
                                                << RelayCounters{};
    }

    void countersAreChecked()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, accepted);
        QFETCH(RelayCounters, counters);
        Fixture f;
        FakeRelayFaults faults;
        faults.logonReplyOverride = reply;
        f.relay.setFaults(faults);
        QVERIFY(f.run());
        // A refused reply leaves the counters at their zero defaults.
        QCOMPARE(f.session->counters(), counters);
        QCOMPARE(f.commander->hasLine(QStringLiteral("Logged onto the server.")), accepted);
        // The expected error line quotes the reply's first line, for example "chk -1 0 0 0 0".
        const QString text = QString::fromLatin1(reply.left(reply.indexOf("\r\n")));
        QCOMPARE(f.commander->hasLine(QStringLiteral("unexpected counters from the server: %1").arg(text)), !accepted);
        QTRY_VERIFY_WITH_TIMEOUT(f.transcript().finished, 30000);
        // The session logs off with BYE only after it accepts the counters.
        QCOMPARE(f.transcript().fromClient.endsWith("BYE\r\n"), accepted);
    }

    void unansweredLogonTimesOut()
    {
        Fixture f;
        FakeRelayFaults faults;
        // The relay never answers the log-on, so the scaled read timeout ends the session with an
        // error line.
        faults.unanswered = {"login"};
        f.relay.setFaults(faults);
        QVERIFY(f.run());
        QVERIFY(f.commander->hasLine(QStringLiteral("socket error (Read Operation Timed Out), disconnecting")));
        QTest::qWait(20);
        QCOMPARE(f.commander->transferCompletes(), 1);
    }

    // The log-off reply is not waited for: its time-out shows no error line.
    void unansweredLogoffEndsQuietly()
    {
        Fixture f;
        FakeRelayFaults faults;
        // Only the BYE goes unanswered, so the log-on succeeds first.
        faults.unanswered = {"BYE"};
        f.relay.setFaults(faults);
        QVERIFY(f.run());
        QVERIFY(f.commander->hasLine(QStringLiteral("Logged onto the server.")));
        for (const QString &line : f.commander->lines())
            QVERIFY2(!line.startsWith(QLatin1String("socket error")), qPrintable(line));
        QTest::qWait(20);
        QCOMPARE(f.commander->transferCompletes(), 1);
    }

    void refusedConnection()
    {
        Fixture f;
        // A port that was open and is now closed gives a refused connection on the loopback.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        f.defaults.set(QStringLiteral("serverSettings"),
                       QVariantMap{{QStringLiteral("ipaddress"), QStringLiteral("127.0.0.1")},
                                   {QStringLiteral("port"), port}});
        QVERIFY(f.run());
        QCOMPARE(f.commander->lines().last(), QStringLiteral("socket error (Connection Refused), disconnecting"));
    }

    void missingServerSettingsCannotConnect()
    {
        Fixture f({}, true);
        // Without server settings there is no host to connect to, so the session ends without
        // reaching the relay.
        f.defaults.remove(QStringLiteral("serverSettings"));
        QVERIFY(f.run());
        QVERIFY(f.commander->hasLine(QStringLiteral("connectToHost failed in socketCommander")));
        QVERIFY(f.relay.transcripts().isEmpty());
    }

    // A blank, a line end or a non-ASCII letter would break the log-on line or
    // smuggle a command, and a missing password (a damaged secrets file loses
    // it) cannot log on: nothing is sent at all, and the line says which.
    void unsendableCredentialsAreNotSent_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("told");
        QTest::addColumn<int>("end");
        const QString unsendable =
            QStringLiteral("The user name or password contains characters that cannot be sent to the server.");
        QTest::newRow("injected command") << QStringLiteral("pw\r\nqsvrrst") << unsendable << int(RelayEnd::Failed);
        QTest::newRow("blank") << QStringLiteral("two words") << unsendable << int(RelayEnd::Failed);
        QTest::newRow("non-ASCII") << QString::fromUtf8("pässword") << unsendable << int(RelayEnd::Failed);
        // An empty password ends with PasswordMissing, not Failed, and gets its own message.
        QTest::newRow("empty") << QString()
                               << QStringLiteral("No password is saved for this account: enter it in Settings, then "
                                                 "the account.")
                               << int(RelayEnd::PasswordMissing);
    }

    void unsendableCredentialsAreNotSent()
    {
        QFETCH(QString, password);
        QFETCH(QString, told);
        QFETCH(int, end);
        Fixture f;
        QVERIFY(f.run(password));
        QCOMPARE(f.commander->lines(), QStringList{told});
        QCOMPARE(int(f.session->endReason()), end);
        // The wait allows for a late connection attempt, which would show up as a transcript.
        QTest::qWait(30);
        QVERIFY(f.relay.transcripts().isEmpty());
    }

    void profileWithoutTimeoutsUsesDefaults()
    {
        // The profile has only an index, so the first diagnostic line reports the built-in default
        // transfer timeout.
        Fixture f({{QStringLiteral("index"), 0}}, true);
        QVERIFY(f.run());
        QCOMPARE(f.commander->lines().first(),
                 QStringLiteral("ipxferto is %1").arg(socketCommander::defaultTransferTimeout));
        QVERIFY(f.commander->hasLine(QStringLiteral("Logged onto the server.")));
    }

    // Over a satellite device the session turns Nagle off and sizes the send
    // buffer; over the internet, and in review mode, it leaves both alone.
    void socketOptionsFollowTheProfile_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("bufferSize");
        QTest::addColumn<bool>("review");
        QTest::addColumn<bool>("noDelay");
        QTest::addColumn<int>("kind");
        QTest::newRow("internet") << 0 << 8192 << false << false << 0;
        QTest::newRow("device, no buffer size") << 3 << 0 << false << true << 3;
        QTest::newRow("device with buffer size") << 3 << 8192 << false << true << 3;
        // In review mode the device profile behaves like the internet one: Nagle stays on and the
        // log-on kind is 0.
        QTest::newRow("device in review mode") << 3 << 8192 << true << false << 0;
    }

    void socketOptionsFollowTheProfile()
    {
        QFETCH(int, index);
        QFETCH(int, bufferSize);
        QFETCH(bool, review);
        QFETCH(bool, noDelay);
        QFETCH(int, kind);
        Fixture f({{QStringLiteral("ipxferto"), 30},
                   {QStringLiteral("ipconto"), 20},
                   {QStringLiteral("index"), index},
                   {QStringLiteral("ipbufsz"), bufferSize}});
        if (review)
            f.defaults.set(QStringLiteral("AppleTestUser"), true);
        // ProbingSession is given the host and port directly instead of reading the server
        // settings.
        auto session = ProbingSession::create(f.commander, *f.environment);
        session->logon(QStringLiteral("127.0.0.1"), f.relay.port(), kUser, kPassword);
        QTRY_VERIFY_WITH_TIMEOUT(f.commander->transferCompletes() > 0, 30000);
        QCOMPARE(session->noDelay != 0, noDelay);
        if (noDelay && bufferSize > 0)
            QCOMPARE(session->sendBuffer.load(), 2 * bufferSize); // the kernel doubles what it is given
        QTRY_VERIFY_WITH_TIMEOUT(f.transcript().finished, 30000);
        // The kind in the log-on line follows the profile index unless review mode applies.
        QVERIFY(f.transcript().fromClient.startsWith(f.logonLine(kPassword, kind)));
    }

    void reviewModeUsesTheTestEndpoint()
    {
        FakeRelay reviewRelay;
        // The review endpoint has a fixed port, so the test cannot run while another process holds
        // it.
        if (!reviewRelay.listen(QHostAddress::LocalHost, socketCommander::reviewPort))
            QSKIP("the review port is taken on this machine");
        reviewRelay.addAccount(kUser, kPassword);
        Fixture f({{QStringLiteral("ipxferto"), 30}, {QStringLiteral("ipconto"), 20}, {QStringLiteral("index"), 2}});
        f.defaults.set(QStringLiteral("AppleTestUser"), QStringLiteral("brask6mole"));
        QVERIFY(f.run());
        // The session connects to the review port, so the fixture's own relay sees no connection.
        QVERIFY(f.commander->hasLine(QStringLiteral("Connected to 127.0.0.1:3333")));
        QVERIFY(f.relay.transcripts().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(reviewRelay.transcripts().value(0).finished, 30000);
        QCOMPARE(reviewRelay.transcripts().first().fromClient, f.logonLine(kPassword, 0) + "BYE\r\n");
    }

    // A cancelled commander that receives a reply is told once and nothing
    // more is written.
    void cancelledCommanderStopsAtTheNextReply()
    {
        Fixture f;
        // The commander is already cancelled, so the session stops at the first reply it reads.
        f.commander->setCancelled(true);
        QVERIFY(f.run());
        QVERIFY(f.commander->hasLine(QStringLiteral("cancelling mail transfer in didReadData.")));
        QVERIFY(!f.commander->hasLine(QStringLiteral("Logged onto the server.")));
        QTest::qWait(30);
        // Only the log-on line is written; BYE never follows.
        QCOMPARE(f.transcript().fromClient, f.logonLine());
    }

    // The screen cancels and disconnects from the main thread while the
    // session waits for a reply: the session ends through its disconnection.
    void disconnectFromMainThreadWhileCancelled()
    {
        Fixture f;
        FakeRelayFaults faults;
        faults.unanswered = {"login"};
        f.relay.setFaults(faults);
        // The timing is set to 1.0, so the unanswered log-on does not time out before the test
        // cancels.
        f.environment->timing = Timing{1.0};
        f.session = f.makeSession();
        f.session->logon(kUser, kPassword);
        // Waits until the log-on line has reached the relay, so the session is waiting for the
        // reply when it is cancelled.
        QTRY_VERIFY_WITH_TIMEOUT(f.transcript().fromClient == f.logonLine(), 30000);
        f.commander->setCancelled(true);
        f.session->disconnect();
        // disconnect() called from the main thread changes the status at once, before the
        // session's queue has ended the connection.
        QCOMPARE(f.session->status(), int(RelayStatus::LoggingOff));
        QTRY_VERIFY_WITH_TIMEOUT(f.commander->transferCompletes() > 0, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(f.transcript().finished, 30000);
        for (const QString &line : f.commander->lines())
            QVERIFY2(!line.startsWith(QLatin1String("socket error")), qPrintable(line));
    }

    // The commander drops the session while a reply is still on its way:
    // the connection closes and nothing more reaches the commander.
    void sessionDroppedMidSession()
    {
        Fixture f;
        FakeRelayFaults faults;
        faults.splitCommand = "login";
        faults.splitPieceBytes = 2;
        // Two-byte pieces 20 ms apart keep the reply in transit long enough for the session to be
        // dropped in the middle.
        faults.splitDelayMs = 20;
        f.relay.setFaults(faults);
        f.session = f.makeSession();
        std::weak_ptr<socketCommander> watch = f.session;
        f.session->logon(kUser, kPassword);
        // At least one piece has been sent when the session is released.
        QTRY_VERIFY_WITH_TIMEOUT(f.transcript().fromServer.size() >= 2, 30000);
        f.session.reset();
        // Expiry shows that releasing this one reference ends the session's lifetime.
        QTRY_VERIFY_WITH_TIMEOUT(watch.expired(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(f.transcript().finished, 30000);
        QTest::qWait(30);
        // A dropped session tells the commander nothing, not even that the transfer is over.
        QCOMPARE(f.commander->transferCompletes(), 0);
        QVERIFY(!f.commander->hasLine(QStringLiteral("Logged onto the server.")));
    }

    // A write that keeps moving bytes is extended by 60 s each time; one that
    // moved nothing since the last query ends. An upload reply that never
    // comes tells the user the server may still have it.
    void timeoutExtensionRules()
    {
        Fixture f;
        auto session = ProbingSession::create(f.commander, *f.environment);
        // The count of bytes moved rises from 1000 to 5000 between queries, so each query returns
        // another 60 s. The third query sees no change and returns 0.
        QCOMPARE(session->askWriteTimeout(RelayTag::SentFile, 1000), 60.0);
        QCOMPARE(session->askWriteTimeout(RelayTag::SentFile, 5000), 60.0);
        QCOMPARE(session->askWriteTimeout(RelayTag::SentFile, 5000), 0.0);
        QVERIFY(f.commander->hasLine(QStringLiteral("Transfer timed out with 0 bytes sent")));

        // A read waiting for the upload's ACK is not extended, and the user is told the server may
        // still confirm it later.
        QCOMPARE(session->askReadTimeout(RelayTag::AckSend, 0), 0.0);
        QVERIFY(f.commander->hasLine(
            QStringLiteral("Timed out waiting for the server to acknowledge receipt of message file.")));
        QVERIFY(f.commander->hasLine(
            QStringLiteral("The server may acknowledge the successful completion on the next cycle.")));

        f.commander->setCancelled(true);
        // Once the commander is cancelled the write ends, even though bytes moved since the last
        // query.
        QCOMPARE(session->askWriteTimeout(RelayTag::SentFile, 9000), 0.0);
    }

    // The password goes to the relay and nowhere else: not the system log
    // (with every category switched on), not the status lines.
    void passwordNeverReachesTheLog()
    {
        // One capture covers all four sessions: success, refusal, timeout and an unsendable
        // password.
        LogCapture capture;
        {
            Fixture f({}, true);
            QVERIFY(f.run());
            QVERIFY(f.transcript().fromClient.contains(kPassword.toLatin1()));
            for (const QString &line : f.commander->lines())
                QVERIFY(!line.contains(kPassword));
        }
        {
            Fixture f({}, true);
            FakeRelayFaults faults;
            faults.refuseLogon = true;
            f.relay.setFaults(faults);
            QVERIFY(f.run());
        }
        {
            Fixture f({}, true);
            FakeRelayFaults faults;
            faults.unanswered = {"login"};
            f.relay.setFaults(faults);
            QVERIFY(f.run());
        }
        {
            Fixture f({}, true);
            // The password has a trailing blank and line end, so it is refused before sending, but
            // the session still handles the full string.
            QVERIFY(f.run(kPassword + QStringLiteral(" \r\n")));
        }
        const QString log = capture.text();
        // This checks that the capture did record the session's log, so the check that follows is
        // not passing on empty text.
        QVERIFY(log.contains(QLatin1String("connected to")));
        QVERIFY(!log.contains(kPassword));
    }
};

QTEST_MAIN(SocketCommanderTest)
#include "tst_socketcommander.moc"
