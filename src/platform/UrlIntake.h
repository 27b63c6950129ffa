#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// Brings URLs opened by other applications into the running program. A URL
// arrives as a command-line argument; when a copy of the program already runs
// on the same data folder, a second start hands its argument (or nothing,
// started without one) over a local socket to that copy, which comes to the
// front, and ends.
class UrlIntake : public QObject
{
    Q_OBJECT

public:
    // serverKey tells copies of the program apart, e.g. by their data folder.
    explicit UrlIntake(const QString &serverKey, QObject *parent = nullptr);
    ~UrlIntake() override;

    // Sends url (may be empty) to a running copy, which then asks to come to
    // the front; true when one took it.
    bool handOver(const QString &url, int timeoutMs = 2000) const;
    // Becomes the copy that receives URLs; false when another copy already
    // does, or the name cannot be taken.
    bool listen();

    // The first argument that looks like a URL (scheme ":" rest), or empty.
    static QString urlArgument(const QStringList &arguments);

Q_SIGNALS:
    // A second start handed over: the running copy's window should come to
    // the front. Before urlReceived, when a URL came with it.
    void activationRequested();
    void urlReceived(const QString &url);

private:
    QString m_serverName;
    QLocalServer *m_server = nullptr;
};
