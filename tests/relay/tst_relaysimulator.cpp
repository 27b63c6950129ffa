#include "fakes/RelaySimulator.h"
#include "fakes/RelayTestClient.h"
#include "platform/Bzip2.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Logs on, downloads the whole bundle, acknowledges it and logs off; returns
// the decompressed bundle (empty when nothing waited).
QByteArray collect(RelaySimulator &sim, const QString &user)
{
    RelayTestClient client(sim.port());
    if (!client.connected())
        return "no connection";
    client.login(user, QStringLiteral("any-password"));
    client.send("qget 0\r\n");
    const QList<QByteArray> header = client.readUntil("\r\n\r\n").trimmed().split(' ');
    const qint64 size = header.value(1).toLongLong();
    if (size == 0)
        return {};
    const auto plain = Bzip2::decompress(client.readExactly(size));
    client.send("ACK\r\nBYE\r\n");
    client.readToClose();
    return plain.ok ? plain.data : QByteArray("corrupt");
}

} // namespace

class RelaySimulatorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each message file waits once for every account, and a file added later
    // waits once more.
    void deliversEveryMessageOnceToEachAccount()
    {
        QTemporaryDir deliver;
        QTemporaryDir keep;
        writeFile(deliver.filePath(QStringLiteral("msg-b.eml")), "X-HBK-ID: msg-b\r\n\r\nsecond\r\n");
        writeFile(deliver.filePath(QStringLiteral("msg-a.eml")), "X-HBK-ID: msg-a\r\n\r\nfirst\r\n");
        writeFile(deliver.filePath(QStringLiteral("notes.txt")), "not a message");
        RelaySimulator sim(deliver.path(), keep.path());
        QVERIFY(sim.listen(QHostAddress::LocalHost, 0));

        const QByteArray a = "X-HBK-ID: msg-a\r\n\r\nfirst\r\n";
        const QByteArray b = "X-HBK-ID: msg-b\r\n\r\nsecond\r\n";
        const QByteArray both = "msg-a " + QByteArray::number(a.size()) + "\r\nmsg-b " + QByteArray::number(b.size())
                                + "\r\n\r\n" + a + b;
        QCOMPARE(collect(sim, QStringLiteral("alice")), both);
        QCOMPARE(collect(sim, QStringLiteral("alice")), QByteArray());
        QCOMPARE(collect(sim, QStringLiteral("bob")), both);

        const QByteArray c = "X-HBK-ID: msg-c\r\n\r\nthird\r\n";
        writeFile(deliver.filePath(QStringLiteral("msg-c.eml")), c);
        QCOMPARE(collect(sim, QStringLiteral("alice")), "msg-c " + QByteArray::number(c.size()) + "\r\n\r\n" + c);
    }

    void keepsEveryUploadAsReceived()
    {
        QTemporaryDir deliver;
        QTemporaryDir keep;
        RelaySimulator sim(deliver.path(), keep.path());
        QVERIFY(sim.listen(QHostAddress::LocalHost, 0));
        const QByteArray upload = Bzip2::compress("temp-1.eml 5\nhello").data;
        for (int i = 0; i < 2; ++i) {
            RelayTestClient client(sim.port());
            QVERIFY(client.connected());
            client.login(QStringLiteral("alice"), QStringLiteral("pw"));
            client.send("qsend client.q.bz2 " + QByteArray::number(upload.size()) + " 0\r\n" + upload);
            QCOMPARE(client.readUntil("\r\n\r\n"), QByteArray("ACK\r\n\r\n"));
        }
        const QStringList kept = QDir(keep.path()).entryList(QDir::Files, QDir::Name);
        QCOMPARE(kept, (QStringList{QStringLiteral("alice-upload1.bz2"), QStringLiteral("alice-upload2.bz2")}));
        QFile file(keep.filePath(kept.first()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), upload);
    }
};

QTEST_MAIN(RelaySimulatorTest)
#include "tst_relaysimulator.moc"
