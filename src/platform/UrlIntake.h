#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// Brings URLs opened by other applications into the running program. A URL
// arrives as a command-line argument; when a copy of the program already runs
// on the same data folder, a second start hands its argument over a local
// socket to that copy and ends.
class UrlIntake : public QObject
{
    Q_OBJECT

public:
    // serverKey tells copies of the program apart, e.g. by their data folder.
    explicit UrlIntake(const QString &serverKey, QObject *parent = nullptr);
    ~UrlIntake() override;

    // Sends url to a running copy; true when one took it.
    bool handOver(const QString &url, int timeoutMs = 2000) const;
    // Becomes the copy that receives URLs; false when another copy already
    // does, or the name cannot be taken.
    bool listen();

    // The first argument that looks like a URL (scheme ":" rest), or empty.
    static QString urlArgument(const QStringList &arguments);

Q_SIGNALS:
    void urlReceived(const QString &url);

private:
    QString m_serverName;
    QLocalServer *m_server = nullptr;
};
