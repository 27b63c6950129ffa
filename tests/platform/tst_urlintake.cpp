/*
 * Tests UrlIntake, which lets a second copy of the program pass its URL to the copy already
 * running, over a local socket named by a key. The running copy listens; a second with the same
 * key fails to listen and calls handOver, which waits for the running copy's answer: taken,
 * closing with a reason, or no answer. Other tests check that the socket stays out of the shared
 * temporary folder and how a URL is picked from the command line.
 */
#include "platform/UrlIntake.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <future>

class UrlIntakeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The second copy, started with a URL, or with none, while the running
    // copy runs or has begun to quit: a running copy takes the URL and asks
    // for its window; a closing one takes nothing and says why.
    void secondCopyHandsItsUrlToTheFirst_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("closingReason");
        QTest::newRow("with a url") << "mailto:ann@example.net?subject=Hi" << "";
        QTest::newRow("without a url") << "" << "";
        QTest::newRow("with a url, the first closing") << "mailto:ann@example.net" << "a call is being hung up.";
        QTest::newRow("without a url, the first closing") << "" << "it is saving your mail.";
    }

    void secondCopyHandsItsUrlToTheFirst()
    {
        QFETCH(QString, url);
        QFETCH(QString, closingReason);
        // A fresh key per run keeps this test apart from any other copy listening.
        const QString key = QUuid::createUuid().toString();
        UrlIntake running(key);
        QVERIFY(running.listen());
        if (!closingReason.isEmpty())
            running.setClosing(closingReason);
        QSignalSpy activated(&running, &UrlIntake::activationRequested);
        QSignalSpy received(&running, &UrlIntake::urlReceived);

        UrlIntake second(key);
        // The key is already taken, so the second copy cannot listen.
        QVERIFY(!second.listen());
        // The hand-over blocks until the running copy answers, from this
        // thread's event loop.
        std::future<UrlIntake::HandOver> handed
            = std::async(std::launch::async, [&second, url] { return second.handOver(url, 30000); });
        // qWaitFor spins this thread's event loop so the running copy can answer; its 60 seconds
        // outlast the hand-over's own 30.
        QVERIFY(QTest::qWaitFor([&] { return handed.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                60000));
        const UrlIntake::HandOver answer = handed.get();
        if (!closingReason.isEmpty()) {
            QCOMPARE(answer.outcome, UrlIntake::HandOver::Outcome::Closing);
            QCOMPARE(answer.closingReason, closingReason);
            // Delivers anything still queued, so a late signal would be counted below.
            QCoreApplication::processEvents();
            QCOMPARE(activated.size(), 0);
            QCOMPARE(received.size(), 0);
            return;
        }
        QCOMPARE(answer.outcome, UrlIntake::HandOver::Outcome::Taken);
        QCOMPARE(activated.size(), 1);
        // Activation is asked for with or without a URL; urlReceived comes only with one.
        QCOMPARE(received.size(), url.isEmpty() ? 0 : 1);
        if (!url.isEmpty())
            QCOMPARE(received.first().first().toString(), url);
    }

    // Anyone can make a socket in the shared temporary folder first; the
    // program's own lies where only its user can.
    void serverStaysOutOfTheSharedTemporaryFolder()
    {
        QTemporaryDir shared;
        QTemporaryDir own;
        QVERIFY(shared.isValid() && own.isValid());
        // The own folder is made private to the user, as a runtime folder is expected to be.
        QVERIFY(QFile::setPermissions(own.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QByteArray previousTemp = qgetenv("TMPDIR");
        const QByteArray previousRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(shared.path()));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(own.path()));
        UrlIntake running(QUuid::createUuid().toString());
        const bool listening = running.listen();
        // An unset variable reads as a null array, so it is unset again rather than set to empty.
        const auto restore = [](const char *name, const QByteArray &value) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        };
        // Restored before the checks, since a failing QVERIFY returns at once.
        restore("TMPDIR", previousTemp);
        restore("XDG_RUNTIME_DIR", previousRuntime);
        QVERIFY(listening);
        // System entries are included so that a socket file would be seen.
        QVERIFY(QDir(shared.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    }

    void nobodyListeningMeansNoHandOver()
    {
        UrlIntake lonely(QUuid::createUuid().toString());
        // With no listener the hand-over gives up after 200 ms with NoAnswer.
        QCOMPARE(lonely.handOver(QStringLiteral("mailto:ann@example.net"), 200).outcome,
                 UrlIntake::HandOver::Outcome::NoAnswer);
    }

    void urlArgument_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("url");
        QTest::newRow("mail address") << QStringList{"quillon", "--idiom=tablet", "mailto:ann@example.net?subject=x"}
                                      << "mailto:ann@example.net?subject=x";
        QTest::newRow("options only") << QStringList{"quillon", "--idiom=phone"} << "";
        QTest::newRow("a path is no url") << QStringList{"quillon", "/tmp/file"} << "";
        // The first argument is the program name and is never taken as the URL.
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
