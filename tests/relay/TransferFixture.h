#pragma once

// Mail sessions against the fake relay with an Application Support folder of
// their own: queued bundles in "outbound", received messages in "inbound", a
// network configuration that parses downloaded "Net.Ini" files, and a record
// of every import hand-over. Shared by the upload, download and transfer tests.

#include "fakes/FakeCommander.h"
#include "common/UnreadableMail.h"
#include "fakes/FakeRelay.h"
#include "platform/Bundle.h"
#include "formats/Bzip2.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "relay/NetworkConfiguration.h"
#include "relay/RelayChecksum.h"
#include "relay/socketForMail.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <memory>

namespace transfer {

inline const QString kUser = QStringLiteral("sailor");
inline const QString kPassword = QStringLiteral("pw0rd");
inline const QByteArray kLogon = "login sailor pw0rd i2.1 0 0\r\n";

// A profile timeout of 20 s takes 1 s and the 60 s extension 3 s: short enough
// for the stall tests, long enough that a loaded machine building a big bundle
// under the sanitizers never times out a healthy reply.
constexpr double kFast = 0.05;

// A configuration file the parser accepts, with the test's own timeouts.
inline QByteArray netIni(const QByteArray &host = "relay1.example.net")
{
    return "[HOSTS]\r\nRelay 1=" + host
           + "\r\n\r\n[PORTS]\r\n7000=standard\r\n\r\n[ISPS]\r\n0=Internet\r\n\r\n"
             "[Internet]\r\nipproto=network\r\nipconto=20\r\nipxferto=20\r\nipbufsz=0\r\n\r\n";
}

inline QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

// An RFC 5322 message as the relay delivers it.
inline QByteArray relayMessage(const QString &id, const QByteArray &body)
{
    return "X-HBK-ID: " + id.toLatin1() + "\r\nFrom: a@example.net\r\nSubject: test " + id.toLatin1() + "\r\n\r\n"
           + body + "\r\n";
}

class TransferFixture
{
public:
    explicit TransferFixture(double timing = kFast)
        : appSupport(dir.filePath(QStringLiteral("Application Support")))
        , resources(dir.filePath(QStringLiteral("resources")))
        , defaults(dir.filePath(QStringLiteral("defaults.plist")))
        , bundle({resources}, {{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("2.1")}})
        , configuration(appSupport, defaults, bundle)
        , m_timing(timing)
    {
        QDir().mkpath(appSupport + QStringLiteral("/outbound"));
        QDir().mkpath(appSupport + QStringLiteral("/inbound"));
        QDir().mkpath(resources);
        relay.listen();
        relay.addAccount(kUser, kPassword);
        defaults.set(QStringLiteral("connectionSettings"),
                     QVariantMap{{QStringLiteral("settings"),
                                  QVariantMap{{QStringLiteral("ipxferto"), 20},
                                              {QStringLiteral("ipconto"), 20},
                                              {QStringLiteral("index"), 0}}}});
    }

    ~TransferFixture()
    {
        session.reset();
        // A configuration parse on the global queue may still use the
        // configuration and the defaults.
        QThreadPool::globalInstance()->waitForDone();
    }

    RelayEnvironment environment()
    {
        RelayEnvironment env{defaults, bundle, Timing{m_timing, m_timing}, limits};
        env.applicationSupport = appSupport;
        env.networkConfiguration = &configuration;
        env.inbox = m_inbox.get();
        env.lease = m_inbox;
        env.documents = documents;
        env.bytesAvailable = bytesAvailable;
        return env;
    }

    std::shared_ptr<socketForMail> makeSession()
    {
        commander = std::make_shared<FakeCommander>();
        return socketForMail::create(commander, environment());
    }

    // One whole session: log on, run to transferComplete, drop the session
    // (closing a connection it left open) and wait for the relay to see the
    // connection end. False when it did not end in time.
    bool runSession(bool skipACKCheck = false)
    {
        const qsizetype before = relay.transcripts().size();
        session = makeSession();
        session->setSkipACKCheck(skipACKCheck);
        session->logon(QStringLiteral("127.0.0.1"), relay.port(), kUser, kPassword);
        if (!QTest::qWaitFor([&] { return commander->transferCompletes() > 0; }, 30000))
            return false;
        session.reset();
        return QTest::qWaitFor(
            [&] {
                const QList<FakeRelayTranscript> all = relay.transcripts();
                if (all.size() <= before)
                    return false;
                for (qsizetype i = before; i < all.size(); ++i)
                    if (!all[i].finished)
                        return false;
                return true;
            }, 30000);
    }

    FakeRelayTranscript lastTranscript() const { return relay.transcripts().value(relay.transcripts().size() - 1); }
    FakeRelayAccount account() const { return *relay.account(kUser); }
    // How often the import was handed the received files.
    int imports() const { return m_inbox->imports; }
    // Entries of split bundles that held no message to import, as told.
    int entriesNotImported() const { return m_inbox->notImported; }

    QString outboundPath(int number) const
    {
        return appSupport + QStringLiteral("/outbound/outbound%1.bz2").arg(number);
    }
    QString inboundPath(const QString &name) const { return appSupport + QStringLiteral("/inbound/") + name; }

    // Queues a bundle file of about the given size (incompressible content).
    QByteArray queueBundle(int number, qsizetype plainBytes)
    {
        const QByteArray bytes = Bzip2::compress(randomBytes(plainBytes, quint32(number) * 7919u)).data;
        writeFile(outboundPath(number), bytes);
        return bytes;
    }

    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // What was kept for the user among the unreadable mail, by name.
    QMap<QString, QByteArray> keptAside() const
    {
        QMap<QString, QByteArray> files;
        const QDir folder(UnreadableMail::folderIn(documents));
        for (const QString &name : folder.entryList(QDir::Files))
            files.insert(name, readFile(folder.filePath(name)));
        return files;
    }

    // The received message files by name.
    QMap<QString, QByteArray> inboundMessages() const
    {
        QMap<QString, QByteArray> files;
        const QDir inbound(appSupport + QStringLiteral("/inbound"));
        for (const QString &name : inbound.entryList({QStringLiteral("*.eml")}, QDir::Files))
            files.insert(name, readFile(inbound.filePath(name)));
        return files;
    }

    // Every file under the data folder, relative to it.
    QStringList allFiles() const
    {
        QStringList files;
        QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(QDir(dir.path()).relativeFilePath(it.next()));
        files.sort();
        return files;
    }

    void queueMessages(const QList<FakeRelayMessage> &messages)
    {
        for (const auto &m : messages)
            relay.queueMessage(kUser, m.id, m.bytes);
    }

    QTemporaryDir dir;
    const QString appSupport;
    const QString resources;
    UserDefaults defaults;
    Bundle bundle;
    NetworkConfiguration configuration;
    FakeRelay relay;
    RelayLimits limits;
    QString documents = dir.filePath(QStringLiteral("Documents"));
    std::function<qint64(const QString &folder)> bytesAvailable = DiskSpace::bytesAvailable;
    std::shared_ptr<FakeCommander> commander;
    std::shared_ptr<socketForMail> session;

private:
    double m_timing;
    // Shared with the import queue, which may outlive a session.
    // Counts the hand-overs of received mail.
    struct CountingInbox : ReceivedMailInbox
    {
        std::atomic<int> imports{0};
        std::atomic<int> notImported{0};
        void importWaitingMail(ImportReport) override { ++imports; }
        void entriesNotImported(const QString &, qsizetype entries) override { notImported += int(entries); }
    };
    // Shared with the sessions, which may outlive the fixture on their queues.
    std::shared_ptr<CountingInbox> m_inbox = std::make_shared<CountingInbox>();
};

// Messages with distinct ids and bodies of the given size.
inline QList<FakeRelayMessage> makeMessages(int count, qsizetype bodyBytes, int firstId = 1)
{
    QList<FakeRelayMessage> messages;
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("msg%1").arg(firstId + i);
        QByteArray body = randomBytes(bodyBytes, quint32(firstId + i)).toBase64();
        body.truncate(bodyBytes);
        messages.append({id, relayMessage(id, body)});
    }
    return messages;
}

} // namespace transfer
