#pragma once

#include <QString>

// What the Outbox packing reports to the screen that runs the session. Every
// call may come from the worker: the screen makes its own updates on the main
// queue (and drops progress while the application is in the background).
class OutboxPackingDelegate
{
public:
    virtual ~OutboxPackingDelegate() = default;

    // One line for the user's session log.
    virtual void addStringToStatus(const QString &line) = 0;
    // Read before every step; once true the packing undoes itself and stops.
    virtual bool isCancelled() = 0;

    // Progress of the packing, 0.0 to 1.0.
    virtual void setProgress(float progress) { Q_UNUSED(progress) }
    // Short text under the progress bar.
    virtual void setProgressLabel(const QString &label) { Q_UNUSED(label) }
    // One or more messages stayed in the Outbox because an attachment could not
    // be added: show the alert attachmentWarningTitle / attachmentWarningMessage
    // with the one button attachmentWarningButton, which does nothing more.
    virtual void showAttachmentWarning() {}

    static QString attachmentWarningTitle() { return QStringLiteral("Attachment failure"); }
    static QString attachmentWarningMessage()
    {
        return QStringLiteral("One or more attachments weren't able to be added to a message; these messages remain in the outbox.");
    }
    static QString attachmentWarningButton() { return QStringLiteral("Ok"); }
};
