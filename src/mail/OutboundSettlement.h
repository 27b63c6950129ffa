#pragma once

#include <QString>

class Context;

// Settles the Outbox after the relay's answer to an uploaded bundle. Main
// thread (the store's); the session posts its answers there.
class OutboundSettlement
{
public:
    OutboundSettlement(Context &context, QString applicationSupport);

    // The relay accepted bundle N: its file goes, and its messages (status 8,
    // fileNum N) become sent (status 6) and move to "Sent Mail". Messages of an
    // older bundle go with them only when that bundle no longer waits in
    // "outbound" (it was delivered and its answer lost); a bundle still waiting
    // has not been accepted. Held messages (status 7) become unsent. False when
    // the account has no Outbox or no "Sent Mail".
    bool moveMessagesToSentFolder(int bundleNumber);

    // The relay refused the bundle of that file name ("outbound<N>.bz2", also
    // as a path): its file goes and its messages become unsent (status 0,
    // fileNum -1), to be packed again. Queued control messages stay queued.
    // False for another name.
    bool resetOutboundQueue(const QString &bundleName);

    // "Reset Outbound Queue": every waiting bundle goes and every packed
    // Outbox message becomes unsent.
    bool resetAllPackedMessages();

private:
    void removeBundle(int bundleNumber) const;

    Context &m_context;
    QString m_outbound;
};
