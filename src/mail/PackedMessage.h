#pragma once

#include "mail/OutboxMessage.h"
#include "relay/ControlMessages.h"

#include <QString>

#include <functional>
#include <optional>

class MimeMessage;

// Writes one Outbox message as the RFC 5322 file the relay takes: From the
// account, To/Cc/Bcc from the store, the envelope in "Forward-Path", the
// plain-text body and every file of the attachment folder (streamed from disk
// when the file is saved).
class PackedMessage
{
public:
    enum class Outcome {
        Built,
        AttachmentFailed, // a file of the attachment folder could not be attached
        Refused,          // an address or header value the file cannot carry
        Cancelled,
    };
    struct Result
    {
        Outcome outcome = Outcome::Refused;
        QString error; // for the log; empty when built
    };

    // Fills mime (a new message) from the snapshot; asks isCancelled between
    // the body and each attachment.
    static Result build(MimeMessage &mime, const OutboxMessage &message, const ControlMessages::Sender &from,
                        const std::function<bool()> &isCancelled);

    // "<a>,<b>,..." of the To, then the Cc and Bcc addresses, each with its
    // domain in ASCII; empty without recipients.
    static QString forwardPath(const OutboxMessage &message);
    // Whether an address can go into the envelope list unchanged: ASCII, with
    // no blank, control character, "<", ">" or "," that would end its entry
    // early or add a recipient nobody sees in the header.
    static bool isEnvelopeAddress(const QString &address);
    // A recipient's address as the header and the envelope carry it (its
    // domain in ASCII); nothing when that form cannot go into the envelope.
    static std::optional<QString> envelopeAddress(const QString &address);
    // "<folder>/<name>" when that stays inside the folder; empty otherwise.
    static QString attachmentPath(const QString &folder, const QString &name);
};
