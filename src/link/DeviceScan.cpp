/*
 * Runs the device scan as a chain of main-queue steps: start calls nextDevice, which advances the
 * index and calls checkDevice; checkDevice either settles a profile from the sets of answered and
 * silent addresses or calls logon, which opens an AsyncSocket whose Probe relays connect, write,
 * read and disconnect reports back to main. A probe's outcome moves the scan to the next profile,
 * at once or after stepDelay, until checkDevice passes the last entry and shows the summary.
 * m_probeId ties reports to the current socket so those of a dropped one are ignored, and
 * m_canceled stops further steps and reports.
 */
#include "DeviceScan.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcDeviceScan, "quillon.devicescan")

namespace {

QString entryText(const QVariantMap &entries, const char *key)
{
    return entries.value(QLatin1String(key)).toString().trimmed();
}

// A profile without a device reaches the internet directly.
bool isNetworkEntry(const QVariantMap &entries)
{
    // Either the key "network" is present, whatever its value, or ipproto is "network" in any
    // case, e.g. "Network".
    return entries.contains(QStringLiteral("network"))
           || entryText(entries, "ipproto").compare(QLatin1String("network"), Qt::CaseInsensitive) == 0;
}

// The reply as a C string of ASCII: up to its first NUL, blanks and line
// ends trimmed at both ends.
QString replyText(const QByteArray &data)
{
    // Everything from the first NUL on is ignored: "OK\0xyz" with a trailing line end gives "OK".
    const qsizetype nul = data.indexOf('\0');
    return QString::fromLatin1(nul < 0 ? data : data.left(nul)).trimmed();
}

} // namespace

// Hears one probe connection's socket reports on the probe queue and hands
// them to the scan on main, tagged with the probe's number.
class DeviceScan::Probe : public AsyncSocketDelegate
{
public:
    Probe(std::weak_ptr<DeviceScan> scan, quint64 id)
        : m_scan(std::move(scan))
        , m_id(id)
    {
    }

    void socketDidConnect(const QString &, quint16) override
    {
        toScan([](DeviceScan &scan, quint64 id) { scan.didConnect(id); });
    }
    void socketDidWrite(int) override
    {
        toScan([](DeviceScan &scan, quint64 id) { scan.didWrite(id); });
    }
    void socketDidRead(const QByteArray &data, int) override
    {
        toScan([data](DeviceScan &scan, quint64 id) { scan.didRead(id, data); });
    }
    void socketDidDisconnect(const std::optional<SocketError> &error) override
    {
        toScan([error](DeviceScan &scan, quint64 id) { scan.didDisconnect(id, error); });
    }

private:
    void toScan(std::function<void(DeviceScan &, quint64)> step)
    {
        // The scan is held weakly, so a report that arrives after the scan was released is
        // dropped; the id lets the scan tell this probe's reports from a later one's.
        MainQueue::async([scan = m_scan, id = m_id, step = std::move(step)] {
            if (auto s = scan.lock())
                step(*s, id);
        });
    }

    std::weak_ptr<DeviceScan> m_scan;
    const quint64 m_id;
};

std::shared_ptr<DeviceScan> DeviceScan::create(QVariantList entries, Settings settings,
                                               std::weak_ptr<DeviceScanDelegate> delegate)
{
    // The constructor is private, so make_shared cannot reach it; the shared_ptr ownership is what
    // weak_from_this relies on in every delayed step and probe.
    return std::shared_ptr<DeviceScan>(new DeviceScan(std::move(entries), std::move(settings), std::move(delegate)));
}

DeviceScan::DeviceScan(QVariantList entries, Settings settings, std::weak_ptr<DeviceScanDelegate> delegate)
    : m_entries(std::move(entries))
    , m_settings(std::move(settings))
    , m_delegate(std::move(delegate))
{
}

DeviceScan::~DeviceScan()
{
    // The socket goes before the queue it lives on.
    m_socket.reset();
}

QString DeviceScan::targetKey(const QString &host, qint64 port)
{
    // Only the host is trimmed: " modem " with port 23 gives "modem:23", the same key as "modem"
    // and 23.
    return QStringLiteral("%1:%2").arg(host.trimmed()).arg(port);
}

void DeviceScan::start()
{
    // A second start does nothing; the index would otherwise skip a profile.
    if (m_started)
        return;
    m_started = true;
    displayText(QStringLiteral("Starting scan for connected devices..."));
    nextDevice();
}

void DeviceScan::cancel()
{
    // The flag is set before the socket goes, so reports and timers already queued find the scan
    // canceled and stop.
    m_canceled = true;
    dropSocket();
}

void DeviceScan::displayText(const QString &line)
{
    if (m_canceled)
        return;
    if (auto d = delegate())
        d->scanDisplayText(line);
}

void DeviceScan::nextDevice()
{
    if (m_canceled)
        return;
    // The index starts at -1, so the first call examines entry 0.
    ++m_currentDeviceIndex;
    checkDevice();
}

void DeviceScan::nextDeviceLater()
{
    // The timer holds the scan weakly; a released scan simply stops here.
    MainQueue::after(m_settings.timing.ms(stepDelay), [weak = weak_from_this()] {
        if (auto scan = weak.lock())
            scan->nextDevice();
    });
}

void DeviceScan::removeCurrentLater()
{
    // The name goes into the summary list now; the delegate hears of it only after stepDelay, and
    // the name is captured by value because m_currentName moves on with the next profile.
    m_removed << m_currentName;
    MainQueue::after(m_settings.timing.ms(stepDelay), [weak = weak_from_this(), name = m_currentName] {
        auto scan = weak.lock();
        if (!scan || scan->m_canceled)
            return;
        if (auto d = scan->delegate())
            d->scanRemoveSetting(name);
        scan->nextDevice();
    });
}

void DeviceScan::notFound(bool later)
{
    // A profile without a device is never removed, whatever the probe said; it is listed as kept
    // without an answer.
    if (m_currentIsNetwork) {
        displayText(QStringLiteral("%1 stays in the list: it needs no device\n").arg(m_currentName));
        m_keptUnanswered << m_currentName;
        if (later)
            nextDeviceLater();
        else
            nextDevice();
        return;
    }
    if (later) {
        removeCurrentLater();
        return;
    }
    // The immediate path, used when the address is already known to be silent: removal and the
    // next profile happen in this same step.
    m_removed << m_currentName;
    if (auto d = delegate())
        d->scanRemoveSetting(m_currentName);
    nextDevice();
}

void DeviceScan::showSummary()
{
    const auto names = [](const QStringList &list) {
        return list.isEmpty() ? QStringLiteral("none") : list.join(QStringLiteral(", "));
    };
    displayText(QStringLiteral("\nFound: %1").arg(names(m_found)));
    displayText(QStringLiteral("Removed from the list: %1").arg(names(m_removed)));
    if (!m_keptUnanswered.isEmpty())
        displayText(QStringLiteral("Kept without an answer: %1").arg(names(m_keptUnanswered)));
}

void DeviceScan::checkDevice()
{
    const qsizetype count = m_entries.size();
    // Progress is the share of entries already passed: index 2 of 4 gives 0.5; with no entries, or
    // once the index reaches the count, it is 1.0.
    if (auto d = delegate())
        d->scanProgress(count == 0 ? 1.0 : qMin(1.0, double(m_currentDeviceIndex) / double(count)));
    if (m_currentDeviceIndex >= count) {
        showSummary();
        displayText(QStringLiteral("\ndone with scan."));
        if (auto d = delegate())
            d->scanFinished();
        return;
    }
    const QVariantMap entry = m_entries.at(m_currentDeviceIndex).toMap();
    const QVariantMap entries = entry.value(QStringLiteral("entries")).toMap();
    m_currentName = entry.value(QStringLiteral("name")).toString();
    displayText(QStringLiteral("looking for %1").arg(m_currentName));

    const bool network = isNetworkEntry(entries);
    m_currentIsNetwork = network;
    const QString target = network ? m_settings.nameServerHost : entryText(entries, "ipdialno");
    // A port that is not a number turns into 0 through toLongLong.
    const qint64 port = network ? qint64(m_settings.nameServerPort) : entryText(entries, "ipdialport").toLongLong();
    if (m_settings.showDiagnostics)
        displayText(QStringLiteral("looking for address %1 and port %2").arg(target).arg(port));
    m_currentKey = targetKey(target, port);
    m_ipDetectChatArray.clear();
    const QString chat = entries.value(QStringLiteral("ipdetectchat")).toString();
    // Split at every single blank, so "AT  OK" gives an empty token between the two.
    if (!chat.isEmpty())
        m_ipDetectChatArray = chat.split(u' ');
    const double timeout = network ? nameServerTimeout : deviceTimeout;

    // A profile with a chat is always probed, since the cached sets only record whether an address
    // connected, not how its chat went.
    if (!m_ipDetectChatArray.isEmpty()) {
        // A port outside 1 to 65535 is passed as 0 rather than wrapped into range.
        logon(target, port > 0 && port <= 65535 ? quint16(port) : 0, timeout);
    } else if (m_successSet.contains(m_currentKey)) {
        displayText(QStringLiteral("We may have found %1\n").arg(m_currentName));
        m_found << m_currentName;
        nextDevice();
    } else if (m_failedSet.contains(m_currentKey)) {
        displayText(QStringLiteral("We did not find %1\n").arg(m_currentName));
        notFound(false);
    } else {
        logon(target, port > 0 && port <= 65535 ? quint16(port) : 0, timeout);
    }
}

void DeviceScan::logon(const QString &host, quint16 port, double timeout)
{
    dropSocket();
    // Each probe gets a fresh id, one past the id that dropSocket just retired.
    const quint64 id = ++m_probeId;
    m_probe = std::make_shared<Probe>(weak_from_this(), id);
    m_socket = std::make_unique<AsyncSocket>(m_probe, m_queue, m_settings.timing);
    // No host, or a connect that cannot even start, keeps the profile and moves on at once without
    // touching either cached set.
    if (host.isEmpty() || !m_socket->connectToHost(host, port, timeout)) {
        // Nothing to probe: the profile stays in the list.
        qCInfo(lcDeviceScan).noquote() << QStringLiteral("failed to connect to %1 on port %2").arg(host).arg(port);
        m_keptUnanswered << m_currentName;
        dropSocket();
        nextDevice();
    }
}

// The socket goes without reporting; a fresh one serves the next probe.
void DeviceScan::dropSocket()
{
    // Raising the id first makes any report of the old socket that is already queued for main
    // stale.
    ++m_probeId;
    m_socket.reset();
    m_probe.reset();
}

void DeviceScan::didConnect(quint64 probe)
{
    if (probe != m_probeId || m_canceled)
        return;
    // Without a chat a connect alone counts as found, and the key is cached so later chat-less
    // profiles at the same address are not probed again.
    if (m_ipDetectChatArray.isEmpty()) {
        dropSocket();
        displayText(QStringLiteral("may have found %1\n").arg(m_currentName));
        m_found << m_currentName;
        m_successSet.insert(m_currentKey);
        nextDeviceLater();
        return;
    }
    // The chat starts with token 0, which is a line to send.
    m_stateIndex = 0;
    writeChatItem();
}

void DeviceScan::writeChatItem()
{
    // The token goes out with a line feed, and the index rides along as the write's tag.
    m_socket->write(m_ipDetectChatArray.at(m_stateIndex).toUtf8() + '\n', chatTimeout, m_stateIndex);
}

void DeviceScan::didWrite(quint64 probe)
{
    if (probe != m_probeId || m_canceled)
        return;
    // After a write the index moves to the awaited token; if the script ends here, there is
    // nothing to read.
    ++m_stateIndex;
    if (m_stateIndex >= m_ipDetectChatArray.size()) {
        // The chat ends with a line to send: there is no reply to wait for.
        displayText(QStringLiteral("** found device %1").arg(m_currentName));
        m_found << m_currentName;
        dropSocket();
        nextDeviceLater();
        return;
    }
    m_socket->readAvailable(chatTimeout, m_stateIndex);
}

void DeviceScan::didRead(quint64 probe, const QByteArray &data)
{
    if (probe != m_probeId || m_canceled)
        return;
    const QString reply = replyText(data);
    // The comparison is exact and case-sensitive after replyText trimmed the reply; a mismatch
    // does not add the key to the failed set.
    if (reply != m_ipDetectChatArray.at(m_stateIndex)) {
        dropSocket();
        qCInfo(lcDeviceScan).noquote() << QStringLiteral("got incorrect response of %1").arg(reply);
        notFound(true);
        return;
    }
    // The next token after a matched reply is again a line to send.
    if (m_stateIndex + 1 < m_ipDetectChatArray.size()) {
        ++m_stateIndex;
        writeChatItem();
        return;
    }
    displayText(QStringLiteral("** found device %1").arg(m_currentName));
    m_found << m_currentName;
    dropSocket();
    nextDeviceLater();
}

void DeviceScan::didDisconnect(quint64 probe, const std::optional<SocketError> &error)
{
    if (probe != m_probeId || m_canceled)
        return;
    dropSocket();
    if (!error)
        return;
    if (error->code == SocketError::Code::ConnectionRefused) {
        // A host answered but the port is closed: the profile stays, and the
        // address is not remembered.
        displayText(QStringLiteral("connection refused by %1").arg(m_currentName));
        m_keptUnanswered << m_currentName;
        nextDeviceLater();
        return;
    }
    displayText(QStringLiteral("did not find %1\n").arg(m_currentName));
    // Timeouts and other errors mark the address as silent, so a later chat-less profile with the
    // same key is reported not found without a probe.
    m_failedSet.insert(m_currentKey);
    notFound(true);
}
