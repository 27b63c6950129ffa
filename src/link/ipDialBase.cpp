/*
 * Reads the dialer profile from the user defaults and supplies what every dialer shares: a serial
 * queue made on first use, a commander held weakly in a slot that later blocks can read, the
 * per-device firewall flag, a local IPv4 address lookup and the run bookkeeping. startRun first
 * ends any run still going. Every ending goes through endRun, so only the first end call of a run
 * sends a final message. endFailed chooses the ending from the run kind and whether a call may be
 * up.
 */
#include "ipDialBase.h"

#include "platform/UserDefaults.h"

#include <QNetworkInterface>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The port named when asking the system for the route to the device when the
// profile has none; a datagram socket's connect sends nothing on any port.
constexpr quint16 kRouteProbePort = 9;

QString text(const QVariantMap &settings, const char *key)
{
    return UserDefaults::toString(settings.value(QLatin1String(key)));
}

qint32 integer(const QVariantMap &settings, const char *key)
{
    // Values beyond 32 bits are clamped, not truncated: 5000000000 becomes INT_MAX.
    return qint32(std::clamp<qlonglong>(UserDefaults::toInteger(settings.value(QLatin1String(key))), INT_MIN,
                                        INT_MAX));
}

// The local IPv4 address the system would send from to reach host: a datagram
// socket's connect only picks the route.
std::optional<QString> localAddressTowards(const QString &host, quint16 port)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    // Only a literal IPv4 address is accepted; a host name gives none, since no lookup is made.
    if (inet_pton(AF_INET, host.trimmed().toLatin1().constData(), &to.sin_addr) != 1)
        return std::nullopt;
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return std::nullopt;
    std::optional<QString> address;
    sockaddr_in local{};
    socklen_t length = sizeof(local);
    // Connecting a datagram socket sends no packet but makes the kernel pick the route and source
    // address, which getsockname reads back; if either call fails, the result stays empty.
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof(to)) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length) == 0)
        address = QHostAddress(ntohl(local.sin_addr.s_addr)).toString();
    ::close(fd);
    return address;
}

// Interface name to its IPv4 address; a later entry of a name replaces an
// earlier one.
QMap<QString, QString> ipv4AddressesByInterface()
{
    QMap<QString, QString> addresses;
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces())
        for (const QNetworkAddressEntry &entry : iface.addressEntries())
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                addresses[iface.name()] = entry.ip().toString();
    return addresses;
}

} // namespace

DialerProfile DialerProfile::fromSettings(const QVariantMap &settings)
{
    DialerProfile p;
    p.settings = settings;
    p.ipproto = text(settings, "ipproto");
    p.index = integer(settings, "index");
    p.ipdialchat = text(settings, "ipdialchat");
    p.ipdischat = text(settings, "ipdischat");
    p.ipdialno = text(settings, "ipdialno");
    p.dialno = text(settings, "dialno");
    p.ipdialport = integer(settings, "ipdialport");
    p.connect_timeout = integer(settings, "ipconto");
    p.dialNumberOverridden = UserDefaults::toBoolean(settings.value(QStringLiteral("dialNumberOverridden")));
    return p;
}

DialerProfile DialerProfile::fromDefaults(const UserDefaults &defaults)
{
    // A missing "settings" entry gives an invalid QVariant, whose toMap is empty.
    return fromSettings(
        defaults.dictionary(QStringLiteral("connectionSettings")).value(QStringLiteral("settings")).toMap());
}

void DialerProfile::storeValue(UserDefaults &defaults, const QString &key, const QVariant &value)
{
    const QString connectionKey = QStringLiteral("connectionSettings");
    // Each nested map is a copy, so both levels are read, changed and written back; the other keys
    // of "connectionSettings" are kept.
    QVariantMap connection = defaults.dictionary(connectionKey);
    QVariantMap settings = connection.value(QStringLiteral("settings")).toMap();
    settings.insert(key, value);
    connection.insert(QStringLiteral("settings"), settings);
    defaults.set(connectionKey, connection, UserDefaults::Writer::Program);
    defaults.synchronize(UserDefaults::Writer::Program);
}

QString DialerProfile::devicePassword(const QString &fallbackKey, const QString &fallback) const
{
    const QString typed = text(settings, "DevicePassword");
    // An empty typed password counts as none, but a present fallback key wins even when its value
    // is empty, so fallback is then never reached.
    if (!typed.isEmpty())
        return typed;
    if (!fallbackKey.isEmpty() && settings.contains(fallbackKey))
        return UserDefaults::toString(settings.value(fallbackKey));
    return fallback;
}

const QString ipDialBase::disconnectErrorLine = QStringLiteral("--> Error during disconnect; turn off the phone manually!");
const QString ipDialBase::lostDuringCallLine =
    QStringLiteral("--> Lost control of the device while the call was being placed; turn off the phone manually!");

ipDialBase::ipDialBase(DialerProfile profile, DialerEnvironment environment)
    : m_profile(std::move(profile))
    , m_env(std::move(environment))
{
    // A null flag is replaced by one that only this dialer holds, so later code can use it without
    // a null check.
    if (!m_env.firewall)
        m_env.firewall = std::make_shared<FirewallFlag>();
}

ipDialBase::~ipDialBase()
{
    // A dialer released on its own queue cannot stop that queue's thread from
    // inside it; another thread does so once this block has returned.
    std::lock_guard lock(m_queueMutex);
    if (m_queue && m_queue->isCurrent())
        GlobalQueue::async([queue = std::move(m_queue)]() mutable { queue.reset(); });
}

QString ipDialBase::queueName() const
{
    std::lock_guard lock(m_queueMutex);
    return m_queue ? m_queue->name() : QString();
}

SerialQueue &ipDialBase::queue(const QString &nameIfNew)
{
    std::lock_guard lock(m_queueMutex);
    // The first name sticks: once the queue exists, later names are ignored.
    if (!m_queue)
        m_queue = std::make_shared<SerialQueue>(nameIfNew);
    return *m_queue;
}

void ipDialBase::onQueue(const QString &nameIfNew, Block fn)
{
    // shared_from_this needs the dialer to be owned by a std::shared_ptr already; the captured
    // pointer keeps it alive until the block has run.
    queue(nameIfNew).async([self = shared_from_this(), fn = std::move(fn)] { fn(); });
}

void ipDialBase::onQueueAfter(const QString &nameIfNew, double seconds, Block fn)
{
    queue(nameIfNew).after(m_env.timing.ms(seconds), [self = shared_from_this(), fn = std::move(fn)] { fn(); });
}

QString ipDialBase::socketErrorLine(const QString &errorText)
{
    // The text is lowercased, then each letter at the start or after whitespace is capitalised:
    // "connection REFUSED" gives "Connection Refused", while "time-out" keeps its lower-case o.
    QString out = errorText.toLower();
    bool startOfWord = true;
    for (QChar &c : out) {
        if (startOfWord && c.isLetter())
            c = c.toUpper();
        startOfWord = c.isSpace();
    }
    return QStringLiteral("socket error (%1), disconnecting").arg(out);
}

bool FirewallFlag::isSet(const QString &device) const
{
    std::lock_guard lock(m_mutex);
    return m_devices.contains(device);
}

void FirewallFlag::markSet(const QString &device)
{
    std::lock_guard lock(m_mutex);
    m_devices.insert(device);
}

bool FirewallFlag::anySet() const
{
    std::lock_guard lock(m_mutex);
    return !m_devices.isEmpty();
}

void FirewallFlag::clear()
{
    std::lock_guard lock(m_mutex);
    m_devices.clear();
}

void ipDialBase::setCommander(std::weak_ptr<DialerCommander> commander)
{
    // The slot is shared with blocks that spawnProcess has already posted, so they reach the
    // commander set here.
    std::lock_guard lock(m_commander->mutex);
    m_commander->commander = std::move(commander);
}

std::shared_ptr<DialerCommander> ipDialBase::commander() const
{
    return m_commander->get();
}

std::optional<QString> ipDialBase::getIPAddress() const
{
    addDiagnostic(QStringLiteral("getting device IP address"));
    const QMap<QString, QString> addresses = ipv4AddressesByInterface();
    QString name = m_env.interfaceName;
    std::optional<QString> address;
    if (name.isEmpty()) {
        // With no interface configured, the address is the one that routes to the profile's dial
        // host, using ipdialport when it is in 1..65535 and port 9 otherwise.
        const quint16 port = m_profile.ipdialport > 0 && m_profile.ipdialport <= 65535 ? quint16(m_profile.ipdialport)
                                                                                       : kRouteProbePort;
        // When no interface lists the chosen address, the diagnostic names the address itself.
        address = localAddressTowards(m_profile.ipdialno, port);
        if (address)
            name = addresses.key(*address, *address);
    } else if (addresses.contains(name)) {
        address = addresses.value(name);
    }
    if (address)
        addDiagnostic(QStringLiteral("IP address for %1 is %2").arg(name, *address));
    return address;
}

void ipDialBase::spawnProcess()
{
    // The block captures the slot, not the dialer, so it neither keeps the dialer alive nor misses
    // a commander set in the meantime.
    GlobalQueue::async([slot = m_commander] {
        if (auto c = slot->get())
            c->connectionToPhoneEstablished();
    });
}

void ipDialBase::startRun(Run run)
{
    // The old run gets its final message before the id moves on, so blocks holding the old id can
    // tell they are stale.
    if (m_run != Run::None)
        endWithoutLink();
    ++m_runId;
    m_run = run;
    m_getConnectionStatus = run == Run::Status;
}

bool ipDialBase::endRun()
{
    if (m_run == Run::None)
        return false;
    m_run = Run::None;
    return true;
}

void ipDialBase::endClosed()
{
    if (!endRun())
        return;
    // runEnded comes first, so the dialer has let go of its connection before the commander hears
    // of the close.
    runEnded(false);
    sendClosed();
}

void ipDialBase::endEstablished()
{
    if (!endRun())
        return;
    runEnded(true);
    spawnProcess();
}

void ipDialBase::endStatus()
{
    // A status query calls no runEnded; its report is its only ending step.
    if (endRun())
        sendStatusToCommander();
}

void ipDialBase::endWithoutLink()
{
    if (m_run == Run::Status)
        endStatus();
    else
        endClosed();
}

void ipDialBase::endHangUpUnconfirmed(const QString &line)
{
    if (!endRun())
        return;
    // The user's line comes first, then the release, then the marked report in place of the closed
    // message.
    addLine(line);
    runEnded(false);
    sendUnconfirmedHangUpReport();
}

void ipDialBase::endFailed()
{
    // For example, a dial whose call may be up ends unconfirmed with lostDuringCallLine, a dial
    // that failed earlier ends closed, and a failed status query sends its report.
    if (isHangingUp())
        endHangUpUnconfirmed();
    else if (m_run == Run::Dial && callMayBeUp())
        // The device was asked for the call and can no longer say whether it
        // placed it: as after a hang-up it did not confirm, only the user can
        // make sure that no call is left up.
        endHangUpUnconfirmed(lostDuringCallLine);
    else
        endWithoutLink();
}

void ipDialBase::addLine(const QString &line) const
{
    if (auto c = commander())
        c->addStringToStatus(line);
}

void ipDialBase::addDiagnostic(const QString &line) const
{
    if (m_env.showDiagnostics)
        addLine(line);
}

bool ipDialBase::commanderIsCancelled() const
{
    // A commander that is gone (its screen closed and let go of it) cancels
    // too: nobody would hear of the link, and nobody would take it down.
    auto c = commander();
    return !c || c->isCancelled();
}

void ipDialBase::sendReport(const connectionStatusReport &report) const
{
    connectionStatusReport sent = report;
    // The mark comes from the flag alone, so any report sent outside sendUnconfirmedHangUpReport
    // goes out unmarked.
    sent.hangUpUnconfirmed = m_reportingUnconfirmedHangUp;
    if (auto c = commander())
        c->setStatus(sent.toVariantMap());
}

void ipDialBase::sendUnconfirmedHangUpReport()
{
    // The flag brackets the virtual call, so the report built inside it is marked without the
    // subclass knowing, and later reports are not.
    m_reportingUnconfirmedHangUp = true;
    sendStatusToCommander();
    m_reportingUnconfirmedHangUp = false;
}

void ipDialBase::sendClosed() const
{
    if (auto c = commander())
        c->connectionToPhoneClosed();
}

qint32 ipDialBase::connectTimeout() const
{
    return m_profile.connect_timeout > 0 ? m_profile.connect_timeout : defaultConnectTimeout;
}
