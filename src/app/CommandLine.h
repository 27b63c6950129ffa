#pragma once

#include <QString>
#include <QStringList>

// What the command line asks before any window opens: to run, or only to
// print the options or the version. Options the parser does not know are left
// to Qt (-platform, -style…) and to the start-up that reads them.
struct CommandLine
{
    enum class Action { Run, PrintHelp, PrintVersion };

    Action action = Action::Run;
    // The help or version text to print.
    QString output;

    // arguments: the program's own, the program name first.
    static CommandLine parse(const QStringList &arguments);
};
