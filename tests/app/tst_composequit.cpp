// A message being written when the application quits, by a termination
// signal or by closing its window, is kept in Drafts, as "Exit, Save Draft"
// would keep it. The application runs as a child, this same program started
// with "--child", so that the quit is the real one.

#include "app/AppDelegate_iPhone.h"
#include "fakes/FakeLocationProvider.h"
#include "formats/MimeLibrary.h"
#include "mail/AccountSetup.h"
#include "platform/TerminationSignals.h"
#include "screens/mail/composeMessageVC.h"
#include "store/MailModel.h"
#include "store/MailStore.h"
#include "support/TestEnvironment.h"
#include "ui/MainWindow.h"
#include "ui/myPickerTextField.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdio>

namespace {

// Typed into the compose screen for the whole-message case; the data rows reuse these same strings
// to check the saved draft.
const QString subject = QStringLiteral("Draft I want to keep");
const QString body = QStringLiteral("Anchored off the north cape, wind rising.");

// Points the child at the parent's data root, with Timing{0.01}, no system keychain and a fake
// location provider. The child therefore opens the store in which the parent saved the account.
AppDelegate_Shared::Environment childEnvironment(const QString &dataRoot)
{
    AppDelegate_Shared::Environment environment;
    environment.location = DataLocation(dataRoot);
    environment.timing = Timing{0.01};
    environment.useSystemKeychain = false;
    environment.locationProvider = [] { return std::make_unique<FakeLocationProvider>(); };
    return environment;
}

// The application as main() makes it, with a new message written into the
// compose screen the folder list opens: a whole message, or only a recipient
// typed (no comma) or a list of them pasted, each still in the To field. Then
// it says "typed" and either waits for a signal or closes its window.
// --child <data root> signal|close message|typed|pasted
int runChild(const QStringList &arguments)
{
    // Expects the program path, --child, the data root, the quit mode and the message mode. Any
    // other count exits with 2, which the parent's exit-code check reports.
    if (arguments.size() != 5)
        return 2;
    MimeLibrary mime;
    // Lives until runChild returns, so it stays in place for the whole event loop, during which
    // the parent sends SIGTERM.
    const TerminationSignals terminationSignals;
    AppDelegate_iPhone delegate(childEnvironment(arguments[2]), Idiom::Phone);
    delegate.lifecycle().watchApplication();
    delegate.didFinishLaunching();
    QApplication::setActiveWindow(delegate.window());

    // An empty address list and no parent give a blank compose screen. A null result, or one that
    // is not a composeMessageVC, exits with 3.
    auto *screen = qobject_cast<composeMessageVC *>(delegate.folderScreenServices().makeComposeScreen({}, nullptr));
    if (!screen)
        return 3;
    delegate.navigationController()->pushViewController(screen, false);
    myPickerTextField *to = screen->fieldView(myMessageField::ToTag);
    myPickerTextField *subjectField = screen->fieldView(myMessageField::SubjectTag);
    to->setFocus();
    // The address is typed with no trailing comma, so it is left as text in the To field. The
    // parent still expects it among the draft's recipients.
    if (arguments[4] == QStringLiteral("typed")) {
        QTest::keyClicks(to, QStringLiteral("ann@example.net"));
    } else if (arguments[4] == QStringLiteral("pasted")) {
        // Two addresses on separate lines are pasted with Ctrl+V; the parent expects both as
        // recipients in this order.
        QGuiApplication::clipboard()->setText(QStringLiteral("ann@example.net\nbob@example.org\n"));
        QTest::keyClick(to, Qt::Key_V, Qt::ControlModifier);
    } else {
        // The trailing comma ends the address, making it a recipient before focus moves on to
        // Subject and then the body.
        QTest::keyClicks(to, QStringLiteral("bob@example.net,"));
        subjectField->setFocus();
        QTest::keyClicks(subjectField, subject);
        screen->textEditor()->setFocus();
        QTest::keyClicks(screen->textEditor(), body);
    }

    // Flushed at once because the parent waits for this exact line on stdout before signalling; a
    // line still in the buffer would leave the parent waiting until its timeout.
    std::fputs("typed\n", stdout);
    std::fflush(stdout);
    if (arguments[3] == QStringLiteral("close"))
        QTimer::singleShot(0, delegate.window(), [&delegate] { delegate.window()->close(); });
    return QApplication::exec();
}

} // namespace

class ComposeQuitTest : public QObject
{
    Q_OBJECT

    MimeLibrary m_mime;

private Q_SLOTS:
    void typedMessageIsKeptAcrossTheQuit_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("to");
        // Each of the three message kinds is run under both quit methods, giving six rows named
        // after the method, e.g. "SIGTERM: whole message".
        for (const auto &[how, name] : {std::pair{"signal", "SIGTERM"}, std::pair{"close", "window closed"}}) {
            QTest::addRow("%s: whole message", name) << how << "message" << subject << body
                                                     << QStringList{"bob@example.net"};
            // No subject or body is typed, so both are expected empty. The To list must still hold
            // the address that was never ended with a comma.
            QTest::addRow("%s: only a recipient typed", name) << how << "typed" << "" << "" << QStringList{"ann@example.net"};
            QTest::addRow("%s: only recipients pasted", name)
                << how << "pasted" << "" << "" << QStringList{"ann@example.net", "bob@example.org"};
        }
    }

    void typedMessageIsKeptAcrossTheQuit()
    {
        QFETCH(QString, how);
        QFETCH(QString, written);
        TestEnvironment env;
        {
            AppDelegate_iPhone earlier(env.environment(), Idiom::Phone);
            earlier.didFinishLaunching();
            QVERIFY(AccountSetup::createAccount(earlier.mailStore(), "Ann Lee", "AnnL", "secret").isValid());
            QVERIFY(earlier.mocSave());
        }

        QProcess child;
        // The child's stderr is passed through to the test's own output; only stdout is read, for
        // the readiness line.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), env.dataRoot(), how, written});
        QVERIFY(child.waitForStarted(20000));
        QByteArray said;
        // Collects stdout until the line arrives or the child stops. Stopping on exit as well lets
        // a child that failed early be reported at once instead of after 60 seconds.
        QVERIFY(QTest::qWaitFor(
            [&] {
                said += child.readAllStandardOutput();
                return said.contains("typed\n") || child.state() == QProcess::NotRunning;
            },
            60000));
        QVERIFY2(said.contains("typed\n"), said.constData());
        // In close mode the child ends by itself; in signal mode it is sent SIGTERM by pid.
        if (how == QStringLiteral("signal"))
            QCOMPARE(::kill(pid_t(child.processId()), SIGTERM), 0);
        QVERIFY(child.waitForFinished(60000));
        // A normal exit with code 0 shows that the signal or close was handled by the application
        // rather than ending the process abruptly.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);

        // A fresh delegate on the same data root reads what the child stored before it exited.
        AppDelegate_iPhone next(env.environment(), Idiom::Phone);
        next.didFinishLaunching();
        const QList<Message_qPort> drafts = next.fetchMailboxAtIndex(Mailbox::Drafts).messages();
        QCOMPARE(drafts.size(), 1);
        const Message_qPort draft = drafts.first();
        QTEST(draft.subjectLine(), "subject");
        QTEST(draft.messageBody(), "body");
        QStringList to;
        for (const addressee &recipient : draft.addresses())
            to << recipient.emailAddress();
        QTEST(to, "to");
        // An empty Outbox shows the message was kept as a draft and not queued for sending.
        QVERIFY(next.fetchMailboxAtIndex(Mailbox::Outbox).messages().isEmpty());
    }
};

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    // The same binary becomes the child when its first argument is --child; QApplication already
    // exists by then, because runChild needs its event loop and clipboard.
    if (argc > 1 && qstrcmp(argv[1], "--child") == 0)
        return runChild(application.arguments());
    ComposeQuitTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_composequit.moc"
