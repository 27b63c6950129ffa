#pragma once

#include <QObject>

class QSocketNotifier;

// Makes SIGTERM, SIGINT and SIGHUP quit the application as closing its window
// does, so that the quit's orderly stop runs (the import stops between
// messages, the workers are joined, the store is saved and closed) instead of
// the process dying in the middle of a write.
//
// The handler only writes the signal's number to a socket pair; the main
// thread reads it and asks the application to quit. A second signal while the
// quit runs ends the process at once, as it would have without this. One at a
// time; main thread, made after the application object.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    // Gives the signals back their default handling.
    ~TerminationSignals() override;

    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

    // False when the socket pair or a handler could not be set up (logged);
    // the signals then keep their default handling.
    bool isActive() const { return m_notifier != nullptr; }

Q_SIGNALS:
    // On main, before the application is asked to quit.
    void received(int signalNumber);

private:
    void readSignal();

    int m_fds[2] = {-1, -1};
    QSocketNotifier *m_notifier = nullptr;
};
