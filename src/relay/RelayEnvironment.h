#pragma once

#include "platform/Dispatch.h"
#include "platform/DiskSpace.h"
#include "relay/ReceivedMailInbox.h"

#include <QString>

#include <functional>
#include <memory>

class Bundle;
class NetworkConfiguration;
class UserDefaults;

// Bounds on what the relay announces before it sizes or offsets anything.
struct RelayLimits
{
    qint32 maxBundleBytes = 64 * 1024 * 1024;
    qint32 maxWaitingMessages = 100000;
    // A reply line (log-on, header, size line) longer than this ends the session.
    qint32 maxReplyBytes = 64 * 1024;
    // The compressed network configuration ("qini").
    qint32 maxIniBytes = 1024 * 1024;
    // The network configuration once unpacked (a few kilobytes in practice).
    qint64 maxUnpackedIniBytes = 1024 * 1024;
    // The message list at the head of an unpacked inbound bundle.
    qint64 maxMessageListBytes = 16 * 1024 * 1024;
    // An inbound bundle is unpacked up to this many bytes; its messages are
    // written as they come out, each one at most maxUnpackedMessageBytes,
    // all together no more than maxUnpackRatio times the bytes downloaded
    // (but always room for one whole message) and no more than the free
    // disk space less the margin. A message past these bounds is passed
    // over alone: the others are written.
    qint64 maxUnpackedBundleBytes = 512 * 1024 * 1024;
    qint64 maxUnpackedMessageBytes = 64 * 1024 * 1024;
    qint64 maxUnpackRatio = 1000;
    // The room a bundle leaves free on the disk, for its import and for the
    // rest of the device: freeDiskMarginPerByte bytes for every byte
    // downloaded, at least minFreeDiskMarginBytes and at most
    // freeDiskMarginBytes, so that a nearly full device still receives a
    // small message while a big bundle keeps the whole margin.
    qint64 freeDiskMarginBytes = 64 * 1024 * 1024;
    qint64 minFreeDiskMarginBytes = 1024 * 1024;
    qint64 freeDiskMarginPerByte = 8;
    // The wait for the bundle's body grows with the announced message count
    // up to this; from then on only bytes that keep arriving extend it.
    double maxBodyWaitSeconds = 30 * 60;
};

// What a session is handed by whoever creates it. The session core uses the
// defaults, the bundle, the timing and the limits; the rest serves the
// transfer a session kind runs.
struct RelayEnvironment
{
    UserDefaults &defaults;
    const Bundle &bundle;
    Timing timing = {};
    RelayLimits limits = {};
    // The Application Support folder, where a transfer's files live. Empty:
    // a session without files only logs on and off.
    QString applicationSupport = {};
    // The application delegate's network configuration, which parses a
    // downloaded "Net.Ini"; none: a downloaded one is not installed.
    NetworkConfiguration *networkConfiguration = nullptr;
    // Where a received bundle's messages are handed over once it was split
    // and acknowledged; none: they wait in its folder for the next import.
    ReceivedMailInbox *inbox = nullptr;
    // Hears how the import of this session's messages went.
    ImportReport importReport = {};
    // Held for as long as the session may use the services above, so that
    // their owner waits for it before it lets them go (ServiceLeases).
    std::shared_ptr<const void> lease = {};
    // The user's Documents folder, where received mail that cannot be used
    // is kept (UnreadableMail). Empty: such mail stays where it is.
    QString documents = {};
    // The room left on the disk of a folder (-1: unknown).
    std::function<qint64(const QString &folder)> bytesAvailable = DiskSpace::bytesAvailable;
};


// The five numbers of the relay's "chk" reply, in their order on the wire.
struct RelayCounters
{
    qint32 serverCheckPoint = 0;
    qint32 clientCheckPoint = 0;
    qint32 serverNumberOfEmails = 0;
    qint32 clientPreviousDownloadCheckSum = 0; // the checksum of the previous UPLOAD
    qint32 serverIniCheckSum = 0;

    bool operator==(const RelayCounters &) const = default;
};
