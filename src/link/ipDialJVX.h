#pragma once

#include "link/ipDialHayes.h"

#include <mutex>

// The dialer of an AT-command device with "at+" extensions (connection kind
// "jvx"). Before the dial script it logs on ("at+login"), keeps the device's
// firewall in step with the profile by comparing the checksum the device
// reports ("at+sum") with the one stored after the last change, sets the
// firewall ("at+firewall") when they differ and stores the new checksum, and
// sets the number the device dials ("at+dp") when the user overrode it. A
// status query asks the device itself ("at+status") and ends with one report.
//
// The extension steps tag their writes and reads with their step numbers
// (101 to 106); the dial and hang-up scripts run as for the plain AT device,
// on the queue "com.harbrookline.controlQueueJVX". The log-on line carries the
// device password and is never written to a status line or the log.
class ipDialJVX : public ipDialHayes
{
public:
    enum Step : int {
        authenticate = 101,
        checksumBefore = 102,
        checksumAfter = 103,
        setFirewallRules = 104,
        dialNumberOverride = 105,
        connectionStatus = 106,
    };

    static std::shared_ptr<ipDialJVX> create(DialerProfile profile, DialerEnvironment environment);

    // The checksum that the next dial compares with the device's.
    QString storedChecksum() const;

protected:
    void deviceReady() override;
    void connectFailedAtOnce() override;
    void extensionReply(int tag, const QString &line) override;
    QString statusQueryLine(const QString &host) const override;

private:
    ipDialJVX(DialerProfile profile, DialerEnvironment environment);

    void sendStep(const QString &command, int step);
    void authenticateWithDevice();
    void stepDone(int step);
    void stepFailed(const QString &line);
    void verifyChecksum();
    void setFirewall();
    void saveChecksum();
    void checkDialNumber();

    // Touched on the queue only.
    QString lastResponse;

    mutable std::mutex m_checksumMutex;
    QString m_storedChecksum;
};
