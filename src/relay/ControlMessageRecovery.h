#pragma once

#include <QString>

// Takes the queued control messages back out of the compressed bundles that
// wait in "outbound", as "<name>.eml" files again, before those bundles are
// thrown away: the packed Outbox messages of a bundle come back from the store,
// its control messages only from the bundle itself.
//
// Records of packed messages ("temp<N>.eml", held "temp<N>.qeml") and the
// remote-fetch request (made anew by every packing) are left out. A control
// message queued again since keeps its newer file.
class ControlMessageRecovery
{
public:
    explicit ControlMessageRecovery(QString outboundDirectory);

    // Every waiting bundle; the number of control messages put back.
    int restoreFromWaitingBundles() const;
    // One bundle; -1 when it cannot be read or is malformed (what came before
    // the fault is put back all the same).
    int restoreFromBundle(const QString &bundlePath) const;

    // Whether a record name is that of a packed Outbox message.
    static bool isPackedMessageName(const QString &recordName);

private:
    QString m_outbound;
};
