#pragma once

#include <QString>

// Commands to the relay's robot "mailbot" on the user's mail domain, queued as
// ready-made messages "<Application Support>/outbound/<file>.eml" that the next
// mail session packs with the rest. One message waits per file name: a newer
// one replaces it.
class ControlMessages
{
public:
    struct Sender
    {
        QString displayName; // the account's name
        QString userName;    // the bare relay user name
        QString domain;      // the mail domain
    };

    explicit ControlMessages(QString outboundDirectory);

    // Writes the message; false, with a log line, when the file name is not a
    // safe name, the sender is incomplete or the file cannot be written.
    bool send(const Sender &sender, const QString &subject, const QString &text, const QString &file) const;

    QString pathFor(const QString &file) const;

private:
    QString m_outbound;
};
