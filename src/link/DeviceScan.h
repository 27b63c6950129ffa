#pragma once

#include "platform/AsyncSocket.h"
#include "platform/Dispatch.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

// What a device scan tells the screen that runs it, on the main queue.
class DeviceScanDelegate
{
public:
    virtual ~DeviceScanDelegate() = default;
    // One report line.
    virtual void scanDisplayText(const QString &line) = 0;
    // The share of profiles examined, 0 to 1.
    virtual void scanProgress(double progress) = 0;
    // The profile of that name did not answer: it should leave the list.
    virtual void scanRemoveSetting(const QString &name) = 0;
    // Every profile was examined.
    virtual void scanFinished() = 0;
};

// Finds out which connection profiles lead to a device that answers from
// here. Profiles are examined one after another: a short TCP probe to the
// profile's device address and port (for a profile without a device, to a
// public name server: is the internet there?), and, when the profile has a
// detection chat ("ipdetectchat": blank-separated items, alternately a line to
// send and the reply expected), that chat. A device that does not answer in
// time, or a chat reply that differs, removes the profile; a refused
// connection keeps it. Within one scan an address and port already answered
// (or already silent) is not probed again, unless the profile has a chat.
// The profile without a device is never removed: it needs nothing but an
// internet connection, which may come later, and without it the user would
// have nothing left to choose. The scan ends with a summary of what it found,
// what it removed and what it kept without an answer.
//
// Main thread: start, cancel and every step; the socket's reports come on
// the probe queue "com.hbk.deviceprobequeue" and are moved to main. After
// cancel() nothing more is reported. Must be owned by a std::shared_ptr.
class DeviceScan : public std::enable_shared_from_this<DeviceScan>
{
public:
    struct Settings
    {
        // Where profiles without a device are probed.
        QString nameServerHost;
        quint16 nameServerPort = 53;
        bool showDiagnostics = false;
        Timing timing = {};
    };

    // Probe timeouts, in seconds.
    static constexpr double nameServerTimeout = 10.0;
    static constexpr double deviceTimeout = 2.0;
    static constexpr double chatTimeout = 2.0;
    // The pause before the next profile.
    static constexpr double stepDelay = 0.1;

    // entries: the "ISPS" list ({"index", "name", "entries"} each).
    static std::shared_ptr<DeviceScan> create(QVariantList entries, Settings settings,
                                              std::weak_ptr<DeviceScanDelegate> delegate);
    ~DeviceScan();

    DeviceScan(const DeviceScan &) = delete;
    DeviceScan &operator=(const DeviceScan &) = delete;

    void start();
    void cancel();
    bool isCanceled() const { return m_canceled; }

    // The one form of an address and port that the scan remembers.
    static QString targetKey(const QString &host, qint64 port);

private:
    class Probe;
    friend class Probe;

    DeviceScan(QVariantList entries, Settings settings, std::weak_ptr<DeviceScanDelegate> delegate);

    void nextDevice();
    void nextDeviceLater();
    void checkDevice();
    void logon(const QString &host, quint16 port, double timeout);
    void displayText(const QString &line);
    void removeCurrentLater();
    // A profile that did not answer: removed, unless it has no device.
    void notFound(bool later);
    void showSummary();

    // The probe's reports, on main; stale ones (of an earlier probe) are dropped.
    void didConnect(quint64 probe);
    void didWrite(quint64 probe);
    void didRead(quint64 probe, const QByteArray &data);
    void didDisconnect(quint64 probe, const std::optional<SocketError> &error);

    void writeChatItem();
    void dropSocket();
    std::shared_ptr<DeviceScanDelegate> delegate() const { return m_delegate.lock(); }

    const QVariantList m_entries;
    const Settings m_settings;
    std::weak_ptr<DeviceScanDelegate> m_delegate;
    SerialQueue m_queue{QStringLiteral("com.hbk.deviceprobequeue")};

    bool m_started = false;
    bool m_canceled = false;
    int m_currentDeviceIndex = -1;
    QString m_currentName;
    QString m_currentKey;
    bool m_currentIsNetwork = false;
    QStringList m_ipDetectChatArray;
    int m_stateIndex = 0;
    QSet<QString> m_failedSet;
    QSet<QString> m_successSet;
    // The names, in scan order, for the summary.
    QStringList m_found;
    QStringList m_removed;
    QStringList m_keptUnanswered;

    quint64 m_probeId = 0;
    std::shared_ptr<Probe> m_probe;
    std::unique_ptr<AsyncSocket> m_socket;
};
