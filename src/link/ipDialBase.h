#pragma once

#include "link/DialerCommander.h"
#include "platform/Dispatch.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class UserDefaults;

// The active connection profile as a dialer reads it once, when it is made: a
// profile edited later reaches only dialers made after the edit.
struct DialerProfile
{
    QVariantMap settings; // every key of the profile
    QString ipproto;
    qint32 index = 0;
    QString ipdialchat;
    QString ipdischat;
    QString ipdialno;
    QString dialno;
    qint32 ipdialport = 0;
    qint32 connect_timeout = 0; // "ipconto", seconds
    bool dialNumberOverridden = false;

    static DialerProfile fromSettings(const QVariantMap &settings);
    // The "settings" of the user default "connectionSettings".
    static DialerProfile fromDefaults(const UserDefaults &defaults);
    // Writes key into the active profile of the user defaults and saves them.
    static void storeValue(UserDefaults &defaults, const QString &key, const QVariant &value);

    // The password the user typed for the device ("DevicePassword"), else
    // fallbackKey's value, else fallback.
    QString devicePassword(const QString &fallbackKey = {}, const QString &fallback = {}) const;
};

// The access point dialer configures a device's firewall once per run of the
// application. The flag is kept per device (its hardware address), so a second
// access point used in the same run still gets its rules; whoever changes the
// relay port or the firewall setting clears every device's flag so the next
// dial sends the rules again.
class FirewallFlag
{
public:
    bool isSet(const QString &device) const;
    // Whether any device took the firewall setting in this run.
    bool anySet() const;
    void markSet(const QString &device);
    void clear();

private:
    mutable std::mutex m_mutex;
    QSet<QString> m_devices;
};

// What a dialer is handed besides its profile.
struct DialerEnvironment
{
    Timing timing = {};
    // The user default "showDiagnosticMessages" when the dialer is made:
    // step-by-step lines are sent only while it is set.
    bool showDiagnostics = false;
    // The interface whose address getIPAddress gives; empty: the one that
    // routes to the device.
    QString interfaceName = {};
    // The relay of "serverSettings" ("ipaddress", "port"), or the review
    // mode's test endpoint: opened in the device's firewall and, for the plain
    // AT device, probed through the link to tell whether the call is up.
    QString relayHost = {};
    qint32 relayPort = 0;
    // Stores one value into the active profile ("connectionSettings" →
    // "settings") and writes the defaults to disk; see DialerProfile::storeValue.
    std::function<void(const QString &key, const QVariant &value)> storeProfileValue = {};

    // Extended AT device only: the device's factory log-on password (a
    // setting, "jvxDefaultPassword"), used when the profile has no "DevicePassword".
    QString jvxDefaultPassword = {};

    // Access point only.
    std::shared_ptr<FirewallFlag> firewall = std::make_shared<FirewallFlag>();
    qint32 reconnectMode = 0;  // "TalvoraWiFiReconnectMode"
    bool requireLogin = false; // "TalvoraWiFiRequireLogin"
    // The resource "firewallDefaultConfig.txt"; none when it could not be read.
    std::optional<QByteArray> firewallTemplate = {};
};

// The base of every dialer: brings the satellite data link of the local device
// up and down for one commander, and answers status queries. It holds the
// profile copy, the weakly held commander and what every dialer shares.
//
// The operations may be called from any thread; each dialer moves its work to
// its own queue. A dialer must be owned by a std::shared_ptr.
class ipDialBase : public std::enable_shared_from_this<ipDialBase>
{
public:
    // Connect timeout to the access point and the extended AT device.
    static constexpr qint32 logon_timeout = 5;
    // The line that ends a hang-up the device did not confirm.
    static const QString disconnectErrorLine;
    // The line that ends a dial that lost the device after the call was asked for.
    static const QString lostDuringCallLine;
    // Used when the profile has no usable "ipconto": no read may wait forever.
    static constexpr qint32 defaultConnectTimeout = 30;

    virtual ~ipDialBase();

    ipDialBase(const ipDialBase &) = delete;
    ipDialBase &operator=(const ipDialBase &) = delete;

    void setCommander(std::weak_ptr<DialerCommander> commander);
    std::shared_ptr<DialerCommander> commander() const;

    // Set by the connection control screen: the next logon takes the link
    // down instead of up.
    bool shutdownConnection() const { return m_shutdownConnection; }
    void setShutdownConnection(bool shutdown) { m_shutdownConnection = shutdown; }

    // Brings the link up (or down, see shutdownConnection); the outcome comes
    // as connectionToPhoneEstablished or connectionToPhoneClosed.
    virtual void logon(const QString &host, quint16 port) = 0;
    // Asks the device for its state; the answer comes as one setStatus.
    virtual void getStatus(const QString &host, quint16 port) = 0;
    // Takes the link down; ends with connectionToPhoneClosed.
    virtual void HangUp() = 0;
    // Drops the connection to the device without touching the link.
    virtual void disconnect() = 0;

    // The IPv4 address of the configured interface, or of the one that routes
    // to the device; none when there is none. Sends nothing to the device.
    std::optional<QString> getIPAddress() const;

    const DialerProfile &profile() const { return m_profile; }
    bool showDiagnostics() const { return m_env.showDiagnostics; }

    // The name of the dialer's queue; empty before the first call made it.
    QString queueName() const;

protected:
    ipDialBase(DialerProfile profile, DialerEnvironment environment);

    // The report from the dialer's state, then the device connection dropped.
    virtual void sendStatusToCommander() = 0;

    // The run under way (a dial, a status query, a hang-up) and its number;
    // touched on the dialer's queue only. Each run ends with exactly one final
    // message, sent by one of the end calls; once the run has ended they do
    // nothing, so a late reply or a second failure cannot report it again.
    enum class Run { None, Dial, Status, HangUp };
    Run m_run = Run::None;
    // Set while sendUnconfirmedHangUpReport has the dialer send its report.
    bool m_reportingUnconfirmedHangUp = false;
    quint64 m_runId = 0;
    // Starts a run (a status query sets m_getConnectionStatus); a run still
    // going ends first, so its commander hears how it ended.
    void startRun(Run run);
    // Ends the run under way; false when there was none (its final message
    // has gone already), and the caller sends nothing.
    bool endRun();
    // A dial or hang-up ended without a live link: connectionToPhoneClosed.
    void endClosed();
    // A dial brought the link up: connectionToPhoneEstablished.
    void endEstablished();
    // A status query ended: its report.
    void endStatus();
    // closed, or for a status query its report.
    void endWithoutLink();
    // A hang-up the device did not confirm, by an error or by silence: the
    // call may still be up. After line, which asks the user to end the call,
    // the run ends with the dialer's report instead of "closed", so whoever
    // hung up does not take the call for ended.
    void endHangUpUnconfirmed(const QString &line = disconnectErrorLine);
    // A run that broke off (an error, a device that fell silent or could not
    // be reached): a hang-up under way is then unconfirmed, and so is a dial
    // whose call may already be up; any other dial ends closed, a status
    // query with its report.
    void endFailed();
    // Whether the run under way is taking the link down.
    virtual bool isHangingUp() const { return m_run == Run::HangUp; }
    // Whether the dial under way has asked the device for the call, so that
    // the call may be up although the dial did not see it come up.
    virtual bool callMayBeUp() const { return false; }
    // What a dialer lets go of when a dial or hang-up ends, before its final
    // message goes: linkUp when the run leaves the link up.
    virtual void runEnded(bool linkUp) { Q_UNUSED(linkUp) }

    // Announces the link as up, on the global queue, to the commander set when
    // that block runs.
    void spawnProcess();

    void addLine(const QString &line) const;
    void addDiagnostic(const QString &line) const;
    // The commander cancelled, or is gone.
    bool commanderIsCancelled() const;
    void sendReport(const connectionStatusReport &report) const;
    // The dialer's report, marked as the end of a hang-up the device did not
    // confirm.
    void sendUnconfirmedHangUpReport();
    void sendClosed() const;

    // The read and write timeout of the device socket, in seconds.
    qint32 connectTimeout() const;

    // The dialer's serial queue, made with nameIfNew on first use.
    SerialQueue &queue(const QString &nameIfNew);
    // Runs fn on the queue (made with nameIfNew when missing), after the given
    // delay scaled by the dialer's Timing; the dialer stays alive until it ran.
    void onQueue(const QString &nameIfNew, Block fn);
    void onQueueAfter(const QString &nameIfNew, double seconds, Block fn);

    // "socket error (%@), disconnecting" with the error's words capitalised.
    static QString socketErrorLine(const QString &errorText);

    const DialerEnvironment &environment() const { return m_env; }

    std::atomic<bool> m_getConnectionStatus{false};
    std::atomic<qint32> m_deviceState{0};

private:
    // Shared with blocks that outlive a call (spawnProcess), so they read the
    // commander of the moment without holding the dialer.
    struct CommanderSlot
    {
        mutable std::mutex mutex;
        std::weak_ptr<DialerCommander> commander;

        std::shared_ptr<DialerCommander> get() const
        {
            std::lock_guard lock(mutex);
            return commander.lock();
        }
    };

    const DialerProfile m_profile;
    DialerEnvironment m_env;
    mutable std::mutex m_queueMutex;
    std::shared_ptr<SerialQueue> m_queue;
    std::shared_ptr<CommanderSlot> m_commander = std::make_shared<CommanderSlot>();
    std::atomic<bool> m_shutdownConnection{false};
};
