#include "app/AppDelegate_iPhone.h"
#include "app/CommandLine.h"
#include "app/SecondStart.h"
#include "formats/MimeLibrary.h"
#include "platform/TerminationSignals.h"
#include "platform/UrlIntake.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include <cstdio>

int main(int argc, char *argv[])
{
    // --help and --version need no window, nor a display to put one on.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine commandLine = CommandLine::parse(arguments);
    if (commandLine.action != CommandLine::Action::Run) {
        std::fputs(qPrintable(commandLine.output), stdout);
        return 0;
    }

    // The launch screen stays a moment, as users of the phone version know it.
    QThread::msleep(1000);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillon"));
    QApplication::setOrganizationName(QStringLiteral("Quillon"));

    const std::optional<Idiom> idiom = idiomFromArguments(QApplication::arguments());
    if (!idiom) {
        std::fprintf(stderr, "quillon: --idiom must be phone or tablet\n");
        return 2;
    }

    AppDelegate_Shared::Environment environment;
    UrlIntake intake(environment.location.identity());
    const QString openedUrl = UrlIntake::urlArgument(QApplication::arguments());
    if (!intake.listen()) {
        const bool taken = SecondStart::handOver(intake, openedUrl, environment.location.root(),
                                                 [](const QString &title, const QString &message) {
            std::fprintf(stderr, "quillon: %s\n", qPrintable(message));
            QMessageBox::warning(nullptr, title, message);
        });
        return taken ? 0 : 1;
    }

    MimeLibrary mime;
    // SIGTERM, SIGINT and SIGHUP quit as closing the window does.
    const TerminationSignals terminationSignals;
    AppDelegate_iPhone delegate(std::move(environment), *idiom);
    delegate.lifecycle().watchApplication();
    SecondStart::serve(intake, delegate);
    delegate.didFinishLaunching();
    if (!openedUrl.isEmpty())
        delegate.openMailUrl(openedUrl);
    return app.exec();
}
