/*
 * Turns the program's arguments into one of three actions before any application object exists:
 * run, print the help text, or print the version. A QCommandLineParser is given a help option, a
 * version option, the idiom option and an optional mailto positional argument. It then parses
 * without failing on options it does not know. Help wins over version, and anything else gives the
 * default Run with empty output.
 */
#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QFileInfo>

CommandLine CommandLine::parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Quillon: mail, weather, web and social posts over a costly satellite link.\n\n"
                       "Environment:\n"
                       "  QUILLON_DATA_DIR      folder for the mail store, settings and files (default: the\n"
                       "                        platform's application data folder)\n"
                       "  QUILLON_RESOURCE_DIR  folder of the files the application carries (Net.Ini,\n"
                       "                        registration.plist, templates; default: the source tree's\n"
                       "                        resources folder)"));
    // Not addHelpOption(): its --help-all needs the application object to print.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays these options and ends."));
    parser.addOption(help);
    // addVersionOption registers -v and --version itself. Only whether it was set is read here.
    const QCommandLineOption version = parser.addVersionOption();
    parser.addOption({QStringLiteral("idiom"),
                      QStringLiteral("Window layout: phone (320x568, the default) or tablet (1024x768)."),
                      QStringLiteral("phone|tablet")});
    parser.addPositionalArgument(QStringLiteral("mailto-address"),
                                 QStringLiteral("A mailto: address to write to; a running Quillon on the same data "
                                                "folder takes it."),
                                 QStringLiteral("[mailto-address]"));
    // Qt's own options are unknown here and only make parse() complain.
    parser.parse(arguments);
    // Help is checked before version, so a command line with both prints the help.
    if (parser.isSet(help)) {
        // No application object exists yet, so the parser cannot name the program itself.
        QString text = parser.helpText();
        // The program name is the last part of the path in arguments[0], so /usr/bin/app gives
        // app.
        text.replace(QStringLiteral("<executable_name>"), QFileInfo(arguments.value(0)).fileName());
        return {Action::PrintHelp, text};
    }
    if (parser.isSet(version))
        return {Action::PrintVersion, QStringLiteral("Quillon %1 build %2\n")
                                          .arg(QStringLiteral(QUILLON_VERSION), QStringLiteral(QUILLON_BUILD_NUMBER))};
    // Run with empty output. The idiom option and the mailto address are not read here.
    return {};
}
