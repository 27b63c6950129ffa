#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class UserDefaults;

// What became of the bundles that left the upload queue other than by a
// refusal, kept in "outbound" beside the queue so that it outlives the
// session, the screen and the program:
//   "outbound<N>.accepted"   the relay accepted bundle N and its messages
//                            are not yet all settled as sent mail;
//   "outbound<N>.withdrawn"  bundle N was taken out of the queue ("Reset
//                            Outbound Queue") while the relay may already
//                            have taken it whole; the relay's next log-on
//                            reply tells which.
//
// A message packed into bundle N still has its bundle while N waits, is
// withdrawn or is accepted (accountsFor). Otherwise the bundle was never made
// (the program ended between the packing and the compression) and the
// message must be packed again: where the choice is between sending a
// message twice and losing it, it is sent again.
//
// Every record is a new file forced to disk or a rename, made before the file
// it stands for goes, so a crash in between leaves both, never neither. Any
// thread; the session's queue writes, the main thread settles and forgets.
class OutboundLedger
{
public:
    explicit OutboundLedger(QString outboundDirectory);

    // The relay accepted bundle N. Must be done before the bundle's file is
    // deleted; false when the record could not be made durable.
    bool recordAccepted(int bundleNumber) const;
    // The bundles accepted and not yet settled, ascending.
    QList<int> acceptedBundles() const;
    bool isAccepted(int bundleNumber) const;
    // Once every message of bundle N is settled.
    bool forgetAccepted(int bundleNumber) const;

    // Whether messages packed into bundle N still have it: waiting, withdrawn
    // or accepted. The three are looked for in the order a bundle passes
    // through them, so a change made meanwhile on another thread is seen.
    bool accountsFor(int bundleNumber) const;

    // The queued bundle whose upload began and got no answer yet (user
    // default "unacknowledgedUpload"), when it still waits; empty otherwise.
    static QString bundleInFlight(const UserDefaults &defaults, const QString &outboundDirectory);

    // "Reset Outbound Queue": every waiting bundle goes, its queued control
    // messages put back as files first, except inFlight (a bundle name),
    // which is withdrawn: the relay may hold it whole already. Returns the
    // names of the bundles thrown away; their messages return to the Outbox.
    QStringList throwAwayQueue(const QString &inFlight) const;

    struct Verdict
    {
        int bundleNumber = -1;
        bool delivered = false;
    };
    // Settles every withdrawn bundle from the counters of a log-on reply,
    // before anything is uploaded in that session: the relay holds bundle N
    // when no upload is part-way (clientCheckPoint 0) and the checksum of
    // its last complete upload is N's. A delivered bundle is recorded as
    // accepted; the control messages of one that was not are put back as
    // files. Either way the withdrawn bundle goes.
    QList<Verdict> judgeWithdrawn(qint32 clientCheckPoint, qint32 previousUploadChecksum) const;

private:
    QString pathOf(const QString &name) const;
    QList<int> numbersWithSuffix(const QString &suffix) const;
    void removeFile(const QString &name) const;

    QString m_outbound;
};
