#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

// Brings URLs opened by other applications into the running program. A URL
// arrives as a command-line argument; when a copy of the program already runs
// on the same data folder, a second start hands its argument (or nothing,
// started without one) over a local socket to that copy, which comes to the
// front, and ends.
//
// The running copy answers every hand-over: taken, or, once it has begun to
// quit, that it is closing and why, so that the second start can say so
// rather than vanish while nobody takes its URL.
class UrlIntake : public QObject
{
    Q_OBJECT

public:
    // What became of a hand-over.
    struct HandOver
    {
        enum class Outcome {
            Taken,    // the running copy took it and comes to the front
            Closing,  // the running copy is quitting; closingReason says why
            NoAnswer, // nobody listens, or the running copy did not answer
        };
        Outcome outcome = Outcome::NoAnswer;
        QString closingReason;
    };

    // serverKey tells copies of the program apart, e.g. by their data folder.
    explicit UrlIntake(const QString &serverKey, QObject *parent = nullptr);
    ~UrlIntake() override;

    // Sends url (may be empty; it holds no NUL) to a running copy and waits at most timeoutMs
    // for its answer. Blocks the calling thread.
    HandOver handOver(const QString &url, int timeoutMs = 10000) const;
    // Becomes the copy that receives URLs; false when another copy already
    // does, or the name cannot be taken.
    bool listen();
    // The quit has begun: from now on every hand-over is answered with
    // reason (words for a person, e.g. what the quit still waits for) and
    // nothing more is emitted. May be called again with a newer reason.
    void setClosing(const QString &reason);

    // The first argument that looks like a URL (scheme ":" rest), or empty.
    static QString urlArgument(const QStringList &arguments);

Q_SIGNALS:
    // A second start handed over: the running copy's window should come to
    // the front. Before urlReceived, when a URL came with it.
    void activationRequested();
    void urlReceived(const QString &url);

private:
    // Reads one hand-over from socket and answers it.
    void serve(QLocalSocket *socket);

    QString m_serverName;
    QLocalServer *m_server = nullptr;
    bool m_closing = false;
    QString m_closingReason;
};
