/*
 * Checks CommandLine::parse on whole argument lists: the action it picks and the text it would
 * print. Each data row gives the arguments, the expected action as an int, and fragments the
 * output must contain. An empty fragment list means the output must be empty. Help output must
 * mention the idiom option, a mail address argument, both environment variables and --version, and
 * must not offer --help-all.
 */
#include "app/CommandLine.h"

#include <QTest>

// The command line is read before any window: --help and --version print and
// end, everything else runs the application.
class CommandLineTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("action");
        QTest::addColumn<QStringList>("printed");
        // Fragments the help text must contain. Each is checked as a substring, so their order and
        // the wording around them are free.
        const QStringList help{"--idiom <phone|tablet>", "[mailto-address]", "QUILLON_DATA_DIR", "QUILLON_RESOURCE_DIR",
                               "--version"};
        QTest::newRow("no options") << QStringList{"quillon"} << int(CommandLine::Action::Run) << QStringList{};
        QTest::newRow("--help") << QStringList{"quillon", "--help"} << int(CommandLine::Action::PrintHelp) << help;
        // -h still wins after another option, so help is printed instead of a run in the tablet
        // layout.
        QTest::newRow("-h among others") << QStringList{"quillon", "--idiom=tablet", "-h"}
                                         << int(CommandLine::Action::PrintHelp) << help;
        QTest::newRow("--version") << QStringList{"quillon", "--version"} << int(CommandLine::Action::PrintVersion)
                                   << QStringList{"Quillon " QUILLON_VERSION};
        QTest::newRow("tablet and a mail address")
            << QStringList{"quillon", "--idiom=tablet", "mailto:ann@example.net"} << int(CommandLine::Action::Run)
            << QStringList{};
        // Options Qt itself reads, such as -platform offscreen, must not be taken as errors: the
        // action stays Run and nothing is printed.
        QTest::newRow("Qt's own options") << QStringList{"quillon", "-platform", "offscreen"}
                                          << int(CommandLine::Action::Run) << QStringList{};
    }

    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, action);
        QFETCH(QStringList, printed);
        const CommandLine commandLine = CommandLine::parse(arguments);
        QCOMPARE(int(commandLine.action), action);
        // Checking emptiness in both directions keeps Run rows from printing anything and print
        // rows from printing nothing.
        QCOMPARE(commandLine.output.isEmpty(), printed.isEmpty());
        for (const QString &text : printed)
            QVERIFY2(commandLine.output.contains(text), qPrintable(commandLine.output));
        // Only what the program itself can print is offered.
        QVERIFY(!commandLine.output.contains("--help-all"));
    }
};

QTEST_MAIN(CommandLineTest)
#include "tst_commandline.moc"
