#pragma once

#include <QString>
#include <QVariantMap>

// What a dialer tells the screen object that runs it (its commander). The
// methods carry the same names and arguments as the relay session's commander
// protocol, so one commander class can serve both. A dialer calls them on its
// own queue, except connectionToPhoneEstablished, which arrives on the global
// queue; a commander moves its screen updates to the main queue itself.
class DialerCommander
{
public:
    virtual ~DialerCommander() = default;

    // One line for the user's log.
    virtual void addStringToStatus(const QString &line) = 0;
    // Read at decision points: a cancelled commander makes the dialer stop
    // dialing or take the link down.
    virtual bool isCancelled() = 0;
    // A status report: {"connectionState": int, "deviceState": int}.
    virtual void setStatus(const QVariantMap &report) = 0;
    // The data link is up.
    virtual void connectionToPhoneEstablished() = 0;
    // The attempt ended without a link, or the link was taken down.
    virtual void connectionToPhoneClosed() = 0;
};

// The two numbers of a status report. "connectionState": 0 down or idle, 1
// connecting, 2 up, 3 disconnecting, 4 to 6 device errors, 8 state reply
// unreadable, -2 refused credentials or no answer. "deviceState": 0 when the
// device or its phone cannot be reached.
// "hangUpUnconfirmed" is set only on the report that ends a hang-up the
// device did not confirm, so that whoever hung up tells the user the call may
// still be up; a failed dial reports its state without it.
struct connectionStatusReport
{
    qint32 connectionState = 0;
    qint32 deviceState = 0;
    bool hangUpUnconfirmed = false;

    static inline const QString hangUpUnconfirmedKey = QStringLiteral("hangUpUnconfirmed");

    QVariantMap toVariantMap() const
    {
        QVariantMap map{{QStringLiteral("connectionState"), connectionState},
                        {QStringLiteral("deviceState"), deviceState}};
        if (hangUpUnconfirmed)
            map.insert(hangUpUnconfirmedKey, true);
        return map;
    }
};
