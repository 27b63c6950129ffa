/*
 * Implements the helpers every fuzz target shares. A broken property is printed and then trapped.
 * One offscreen QGuiApplication is created per process, and posted events are drained between
 * inputs. Other helpers list what lies on disk below a folder, tell whether a link leads home, and
 * time work for the header's checkLinearTime. In libFuzzer builds a static initializer silences
 * Qt's non-fatal log lines unless QUILLON_FUZZ_VERBOSE is set.
 */
#include "FuzzSupport.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QGuiApplication>
#include <QRegularExpression>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace FuzzSupport {

namespace {

bool envFlag(const char *name)
{
    // An unset variable or a non-number reads as 0, so only a nonzero integer such as "1" turns a
    // flag on; "yes" counts as off.
    return qEnvironmentVariableIntValue(name) != 0;
}

#ifdef QUILLON_LIBFUZZER
// Millions of inputs: the parsers' log lines about refused input would only
// slow the fuzzer down. Fatal messages still come through.
void dropLogLines(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

// The lambda runs once during static initialization, before any input; the bool only gives it a
// place to run.
const bool s_quiet = [] {
    if (!envFlag("QUILLON_FUZZ_VERBOSE"))
        qInstallMessageHandler(dropLogLines);
    return true;
}();
#endif

} // namespace

void violated(const char *property, const char *file, int line, const QString &detail)
{
    std::fprintf(stderr, "\nproperty violated at %s:%d: %s\n  %s\n", file, line, property,
                 detail.left(2000).toLocal8Bit().constData());
    // Flushing first keeps the message when the trap ends the process at once.
    std::fflush(stderr);
    __builtin_trap();
}

void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    // Qt chooses its platform plugin when the application is constructed, so the variable must be
    // set before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // These are static because QGuiApplication keeps referring to argc and argv for as long as it
    // lives.
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static auto *application = new QGuiApplication(argc, argv); // lives until the process ends
    Q_UNUSED(application);
}

void drainEvents()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

QStringList entriesBelow(const QString &folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(it.next());
    return entries;
}

QStringList entriesOutside(const QString &parent, const QString &allowed)
{
    // The trailing slash keeps a sibling such as "/tmp/out2" from passing as inside "/tmp/out".
    const QString inside = QDir::cleanPath(allowed) + u'/';
    QStringList outside;
    for (const QString &entry : entriesBelow(parent)) {
        const QString clean = QDir::cleanPath(entry);
        if (clean != QDir::cleanPath(allowed) && !clean.startsWith(inside))
            outside.append(clean);
    }
    return outside;
}

bool leadsHome(const QString &link)
{
    QString target;
    // Blanks, control and format characters are dropped and the rest lowercased, so " FI\tLE:x" is
    // tested as "file:x".
    for (QChar c : link)
        if (!c.isSpace() && c.category() != QChar::Other_Control && c.category() != QChar::Other_Format)
            target.append(c.toLower());
    for (const char *prefix : {"fake:", "message:", "x-qport:", "file:"})
        if (target.startsWith(QLatin1String(prefix)))
            return true;
    // Any other scheme leads away from the device (or nowhere, as "xxxx:"
    // does); only a reference without one resolves into the data folder.
    static const QRegularExpression scheme(QStringLiteral("^[a-z][a-z0-9+.-]*:"));
    if (scheme.match(target).hasMatch())
        return false;
    // A scheme-less reference leads home only if it names the data folder after the same
    // normalizing: "Library/Application Support/a" becomes "library/applicationsupport/a".
    return target.contains(QLatin1String("library/applicationsupport"));
}

bool timingChecks()
{
    // The variable is read once, so a later change to it has no effect.
    static const bool enabled = envFlag("QUILLON_FUZZ_TIMING");
    return enabled;
}

double secondsFor(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace FuzzSupport
