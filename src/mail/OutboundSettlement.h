#pragma once

#include <QList>
#include <QString>

class Context;
class Message_qPort;
class OutboundLedger;

// Settles the Outbox after the relay's answer to an uploaded bundle. Main
// thread (the store's); the session posts its answers there.
//
// Only the relay's acceptance makes a message sent: the answer itself, or
// its record "outbound<N>.accepted" (OutboundLedger) when the answer could
// not be settled at once (the program ended, the screen was closed). A
// packed message whose bundle is gone without such a record has not been
// delivered; it is packed again by the next session.
class OutboundSettlement
{
public:
    OutboundSettlement(Context &context, QString applicationSupport);

    // The relay accepted bundle N: its file goes, and its messages (status 8,
    // fileNum N) become sent (status 6) and move to "Sent Mail", together with
    // those of every other bundle recorded as accepted. Held messages (status
    // 7) become unsent. False when the account has no Outbox or no "Sent
    // Mail", or a message could not be saved; the records then stay, to be
    // settled later.
    bool moveMessagesToSentFolder(int bundleNumber);
    // The messages the relay's acceptance made sent in the last settlement,
    // whether or not their move could be saved (the relay has them).
    qsizetype movedToSentMail() const { return m_movedToSentMail; }
    // Settles the bundles recorded as accepted whose settlement did not end.
    bool settleAcceptedBundles();

    // The relay refused the bundle of that file name ("outbound<N>.bz2", also
    // as a path), or it was thrown away unsent: its file goes and its messages
    // become unsent (status 0, fileNum -1), to be packed again. Queued control
    // messages stay queued. False for another name.
    bool resetOutboundQueue(const QString &bundleName);

    // "Reset Outbound Queue" with no session to do it (OutboundLedger::
    // throwAwayQueue): every waiting bundle goes but inFlight, which is
    // withdrawn, and every packed Outbox message whose bundle is gone becomes
    // unsent.
    bool resetAllPackedMessages(const QString &inFlight);

private:
    bool settle(const QList<int> &accepted, bool heldBecomeUnsent);
    void removeBundle(int bundleNumber) const;

    Context &m_context;
    QString m_outbound;
    qsizetype m_movedToSentMail = 0;
};
