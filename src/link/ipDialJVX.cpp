/*
 * Runs the "at+" extension steps that come before the inherited chat scripts. Each command goes
 * out through sendStep, tagged with its step number. Its reply lines arrive in extensionReply, and
 * the closing "OK" lets stepDone send the next command, so the steps run one at a time on the
 * queue. A dial logs on, reads the checksum, and sets the firewall and rereads the checksum when
 * the two differ. It then sets an overridden number and dials. A hang-up logs on and then runs the
 * hang-up script; a status query logs on and then asks "at+status".
 */
#include "ipDialJVX.h"

#include "platform/UserDefaults.h"

namespace {

const QString kJvxQueue = QStringLiteral("com.harbrookline.controlQueueJVX");
const QString kChecksumKey = QStringLiteral("md5checksum");
const QString kFirewallKey = QStringLiteral("firewallSetting");

} // namespace

std::shared_ptr<ipDialJVX> ipDialJVX::create(DialerProfile profile, DialerEnvironment environment)
{
    return std::shared_ptr<ipDialJVX>(new ipDialJVX(std::move(profile), std::move(environment)));
}

ipDialJVX::ipDialJVX(DialerProfile profile, DialerEnvironment environment)
    : ipDialHayes(std::move(profile), std::move(environment), kJvxQueue, logon_timeout)
{
    // Loaded once at construction from the profile's settings; after that it changes only in
    // saveChecksum.
    m_storedChecksum = UserDefaults::toString(this->profile().settings.value(kChecksumKey));
}

QString ipDialJVX::storedChecksum() const
{
    // Locked against saveChecksum, which writes the value on the queue while this public accessor
    // can be called from elsewhere.
    std::lock_guard lock(m_checksumMutex);
    return m_storedChecksum;
}

QString ipDialJVX::statusQueryLine(const QString &host) const
{
    Q_UNUSED(host)
    return QStringLiteral("getting jvx device connection status");
}

void ipDialJVX::connectFailedAtOnce()
{
    // A status query still ends with its report; a dial or hang-up that cannot reach the device
    // ends failed.
    if (m_run == Run::Status) {
        addDiagnostic(QStringLiteral("can't connect to device to get the status?"));
        endStatus();
        return;
    }
    endFailed();
}

void ipDialJVX::deviceReady()
{
    authenticateWithDevice();
}

void ipDialJVX::sendStep(const QString &command, int step)
{
    // A value read for an earlier command must never stand for this one's.
    lastResponse.clear();
    sendCommand(command, step);
}

void ipDialJVX::authenticateWithDevice()
{
    const QString password = profile().devicePassword({}, environment().jvxDefaultPassword);
    // The password goes into the command line unquoted, so one the device can't take ends the run
    // before anything is written.
    if (!AtChat::isSafeArgument(password, true)) {
        addLine(QStringLiteral("the device password holds characters the device can't take"));
        endFailed();
        return;
    }
    sendStep(QStringLiteral("at+login=%1").arg(password), authenticate);
}

void ipDialJVX::extensionReply(int tag, const QString &line)
{
    if (line.contains(QLatin1String("ERROR"), Qt::CaseInsensitive)) {
        stepFailed(line);
        return;
    }
    // Any other line, such as the checksum from "at+sum", is kept as lastResponse; the last such
    // line before the closing "OK" is what the step works with.
    if (!line.contains(QLatin1String("OK"), Qt::CaseInsensitive)) {
        if (m_run == Run::Status) {
            if (line.compare(QLatin1String("connected"), Qt::CaseInsensitive) == 0)
                m_connectionState = 2;
            else if (line.compare(QLatin1String("disconnected"), Qt::CaseInsensitive) == 0)
                m_connectionState = 0;
        }
        lastResponse = line;
        return; // the final "OK" follows
    }
    stepDone(tag);
}

void ipDialJVX::stepFailed(const QString &line)
{
    // An error naming a session in progress means the call is already up, so it is taken as
    // success rather than failure.
    if (line.contains(QLatin1String("Session in progress"))) {
        addLine(QStringLiteral("a session is already active"));
        m_connectionState = 2;
        m_isConnected = true;
        // A status query answers with its report; only a dial has a link to announce.
        if (m_run == Run::Status)
            endStatus();
        else
            endEstablished();
        return;
    }
    addLine(QStringLiteral("Recieved an error from the device"));
    // A status query reports -1. A dial after the device reported the call up runs the hang-up
    // script on the same connection.
    if (m_run == Run::Status) {
        m_connectionState = -1;
        endStatus();
    } else if (m_isConnected && m_run == Run::Dial) {
        hangUpOverDevice();
    } else {
        endFailed(); // refused during a hang-up, the call may still be up
    }
}

void ipDialJVX::stepDone(int step)
{
    switch (step) {
    case authenticate:
        // After log-on the kind of run picks the next step; only a dial goes through the checksum
        // and firewall steps.
        if (m_run == Run::HangUp) {
            addLine(QStringLiteral("attempting to shut down the phone; this can take up to a minute or more."));
            doChat(2);
        } else if (m_run == Run::Status) {
            sendStep(QStringLiteral("at+status"), connectionStatus);
        } else {
            sendStep(QStringLiteral("at+sum"), checksumBefore);
        }
        return;
    case checksumBefore:
        return verifyChecksum();
    case setFirewallRules:
        return sendStep(QStringLiteral("at+sum"), checksumAfter);
    case checksumAfter:
        return saveChecksum();
    case dialNumberOverride:
        return doChat(1);
    case connectionStatus:
        // connectionState was already set from the reply lines in extensionReply; the "OK" only
        // confirms that the device answered.
        m_deviceState = 1;
        return endStatus();
    default:
        return;
    }
}

void ipDialJVX::verifyChecksum()
{
    addDiagnostic(QStringLiteral("verifying checksum"));
    const QVariantMap &settings = profile().settings;
    // A firewall setting of 0 skips the checksum and firewall steps; a missing setting does not,
    // and goes on to the comparison.
    if (settings.contains(kFirewallKey) && UserDefaults::toInteger(settings.value(kFirewallKey)) == 0) {
        checkDialNumber(); // the user asked us to leave the device's rules alone
        return;
    }
    // A device that reported no checksum cannot be shown to match.
    if (!lastResponse.isEmpty() && lastResponse == storedChecksum()) {
        addDiagnostic(QStringLiteral("checksum does match"));
        checkDialNumber();
        return;
    }
    addDiagnostic(QStringLiteral("checksum does not match"));
    setFirewall();
}

void ipDialJVX::setFirewall()
{
    // A cancel by the commander is honoured here, before the device's settings change, and ends
    // the dial closed.
    if (commanderIsCancelled()) {
        endClosed();
        return;
    }
    const qlonglong setting = UserDefaults::toInteger(profile().settings.value(kFirewallKey));
    addDiagnostic(QStringLiteral("setting the firewall, command is at+firewall=%1").arg(setting));
    // Only setting 3 enables the three rules; any other value disables them, e.g. setting 1 sends
    // "at+firewall=disable,disable,disable".
    const QString rules = setting == 3 ? QStringLiteral("enable,enable,enable") : QStringLiteral("disable,disable,disable");
    sendStep(QStringLiteral("at+firewall=%1").arg(rules), setFirewallRules);
}

void ipDialJVX::saveChecksum()
{
    addDiagnostic(QStringLiteral("saving new checksum"));
    {
        std::lock_guard lock(m_checksumMutex);
        // Stored before the profile write, so storedChecksum follows the device even when no
        // storeProfileValue is set.
        m_storedChecksum = lastResponse;
    }
    if (environment().storeProfileValue)
        environment().storeProfileValue(kChecksumKey, lastResponse);
    // The user's dial number holds after a firewall change as at any other dial.
    checkDialNumber();
}

void ipDialJVX::checkDialNumber()
{
    if (!profile().dialNumberOverridden) {
        doChat(1);
        return;
    }
    const QString number = profile().dialno;
    // The number goes into the command unquoted, so one the device can't take ends the dial closed
    // instead of sending it.
    if (!AtChat::isSafeArgument(number, false)) {
        addLine(QStringLiteral("the dial number \"%1\" can't be sent to the device").arg(number));
        endClosed();
        return;
    }
    // E.g. the number 12345 gives "at+dp=12345,,,"; its "OK" then starts the dial script through
    // stepDone.
    const QString command = QStringLiteral("at+dp=%1,,,").arg(number);
    addDiagnostic(QStringLiteral("sent dial override command %1").arg(command));
    sendStep(command, dialNumberOverride);
}
