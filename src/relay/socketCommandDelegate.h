#pragma once

#include <QString>
#include <QVariantMap>

// What a session object or dialer reports to the screen that runs it (its
// commander). A commander accepts status lines, progress and progress labels on
// any thread and makes its screen updates on the main queue itself;
// isCancelled is read from worker queues, so it must be safe to call there.
class socketCommandDelegate
{
public:
    virtual ~socketCommandDelegate() = default;

    // A dialer's status report: {"connectionState": int, "deviceState": int}.
    virtual void setStatus(const QVariantMap &report) = 0;
    // One line for the user's session log.
    virtual void addStringToStatus(const QString &line) = 0;
    virtual bool isCancelled() = 0;
    // The data link is up (sent by dialers).
    virtual void connectionToPhoneEstablished() = 0;
    // The data link is down, or bringing it up failed (sent by dialers).
    virtual void connectionToPhoneClosed() = 0;

    // Optional: a commander that does not care keeps these empty.
    // Progress of the current step, 0.0 to 1.0.
    virtual void setProgress(float progress) { Q_UNUSED(progress) }
    // Short text under the progress bar; "" clears it.
    virtual void setProgressLabel(const QString &label) { Q_UNUSED(label) }
    // Hand-over of a received file (the weather reply).
    virtual void processIncomingFile(const QString &path) { Q_UNUSED(path) }
    // The session is over, whatever its outcome. Arrives on the main queue.
    virtual void transferComplete() {}

    // Optional, mail sessions only; both arrive on the main queue, in order
    // with transferComplete.
    // The relay accepted the bundle with this number: the messages packed into
    // bundles up to this number now count as sent.
    virtual void moveMessagesToSentFolder(int bundleNumber) { Q_UNUSED(bundleNumber) }
    // The relay refused the bundle with this file name and it was deleted: its
    // messages go back to the Outbox.
    virtual void resetOutboundQueue(const QString &fileName) { Q_UNUSED(fileName) }
};
