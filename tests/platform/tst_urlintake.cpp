#include "platform/UrlIntake.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>

class UrlIntakeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void secondCopyHandsItsUrlToTheFirst()
    {
        const QString key = QUuid::createUuid().toString();
        UrlIntake running(key);
        QVERIFY(running.listen());
        QSignalSpy received(&running, &UrlIntake::urlReceived);

        UrlIntake second(key);
        QVERIFY(!second.listen());
        // The hand-over blocks, so the running copy answers from another thread's view:
        // its server accepts while this thread waits in the event loop below.
        bool handed = false;
        QTimer::singleShot(0, [&] { handed = second.handOver(QStringLiteral("mailto:ann@example.net?subject=Hi")); });
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 30000);
        QVERIFY(handed);
        QCOMPARE(received.first().first().toString(), QStringLiteral("mailto:ann@example.net?subject=Hi"));
    }

    // Anyone can make a socket in the shared temporary folder first; the
    // program's own lies where only its user can.
    void serverStaysOutOfTheSharedTemporaryFolder()
    {
        QTemporaryDir shared;
        QTemporaryDir own;
        QVERIFY(shared.isValid() && own.isValid());
        QVERIFY(QFile::setPermissions(own.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QByteArray previousTemp = qgetenv("TMPDIR");
        const QByteArray previousRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(shared.path()));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(own.path()));
        UrlIntake running(QUuid::createUuid().toString());
        const bool listening = running.listen();
        const auto restore = [](const char *name, const QByteArray &value) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        };
        restore("TMPDIR", previousTemp);
        restore("XDG_RUNTIME_DIR", previousRuntime);
        QVERIFY(listening);
        QVERIFY(QDir(shared.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    }

    void nobodyListeningMeansNoHandOver()
    {
        UrlIntake lonely(QUuid::createUuid().toString());
        QVERIFY(!lonely.handOver(QStringLiteral("mailto:ann@example.net"), 200));
    }

    void urlArgument_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("url");
        QTest::newRow("mail address") << QStringList{"quillon", "--idiom=tablet", "mailto:ann@example.net?subject=x"}
                                      << "mailto:ann@example.net?subject=x";
        QTest::newRow("options only") << QStringList{"quillon", "--idiom=phone"} << "";
        QTest::newRow("a path is no url") << QStringList{"quillon", "/tmp/file"} << "";
        QTest::newRow("program name ignored") << QStringList{"mailto:x@example.net"} << "";
    }

    void urlArgument()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, url);
        QCOMPARE(UrlIntake::urlArgument(arguments), url);
    }
};

QTEST_GUILESS_MAIN(UrlIntakeTest)
#include "tst_urlintake.moc"
