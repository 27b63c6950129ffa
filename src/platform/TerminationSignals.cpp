/*
 * Routes SIGTERM, SIGINT and SIGHUP through a socket pair. The handler writes one byte per signal
 * to one end, and a notifier on the main thread reads the other, emits received and queues the
 * application's quit. The global write descriptor both feeds the handler and marks the routing as
 * taken, so a second instance backs off. The destructor restores default handling before it closes
 * the pair.
 */
#include "TerminationSignals.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcTermination, "quillon.termination")

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The write end, for the handler: async-signal-safe calls only.
volatile sig_atomic_t g_writeFd = -1;

void onSignal(int signalNumber)
{
    // errno is saved because write() may change it under the interrupted code.
    const int saved = errno;
    // The next one ends the process, should the quit not.
    for (const int each : kSignals)
        std::signal(each, SIG_DFL);
    // A signal number fits in a byte, so each signal travels as exactly one byte.
    const unsigned char number = static_cast<unsigned char>(signalNumber);
    // A full pair already holds a signal that quits: nothing is lost.
    const ssize_t written = g_writeFd >= 0 ? ::write(g_writeFd, &number, 1) : 0;
    static_cast<void>(written);
    errno = saved;
}

bool setHandler(int signalNumber, void (*handler)(int))
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(signalNumber, &action, nullptr) == 0;
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    if (g_writeFd >= 0) {
        qCWarning(lcTermination) << "termination signals are routed already";
        return;
    }
    // Non-blocking, so a full pair makes the handler's write fail rather than hang, and the read
    // loop below stops once the pair is drained.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, m_fds) != 0) {
        qCWarning(lcTermination) << "no socket pair for termination signals:" << std::strerror(errno);
        return;
    }
    // Published before the handlers are installed, so the first signal already finds the
    // descriptor.
    g_writeFd = m_fds[0];
    for (const int signalNumber : kSignals) {
        if (!setHandler(signalNumber, onSignal))
            qCWarning(lcTermination) << "cannot handle signal" << signalNumber << std::strerror(errno);
    }
    m_notifier = new QSocketNotifier(m_fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readSignal);
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    for (const int signalNumber : kSignals)
        setHandler(signalNumber, SIG_DFL);
    // Cleared once default handling is back, before the pair is closed below.
    g_writeFd = -1;
    delete m_notifier;
    ::close(m_fds[0]);
    ::close(m_fds[1]);
}

void TerminationSignals::readSignal()
{
    unsigned char number = 0;
    while (::read(m_fds[1], &number, 1) == 1) {
        qCInfo(lcTermination) << "quitting on signal" << int(number);
        Q_EMIT received(int(number));
        // Queued: a quit asked for before the event loop runs is kept for it.
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    }
}
