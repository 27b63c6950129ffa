#pragma once

// The values of a message's `status`, as the store keeps them. Codes 3 and 4
// are not used. A plain enum in a namespace: the store reads and writes the
// number, so the values convert to int.
namespace MessageStatus {

enum Value : int {
    Unsent = 0, // waiting in the Outbox, not packed (fileNum -1); also a message saved without a status
    Unread = 1, // received and not yet read; also big-mail summaries
    Read = 2,   // read; also attached messages
    Queued = 5, // queued in the Outbox by Send or by an opened mail address
    Sent = 6,   // moved to "Sent Mail" after the relay accepted its bundle
    Held = 7,   // held back in the Outbox as bigger than the outbound size limit
    Packed = 8, // packed into outbound bundle fileNum, upload pending
};

} // namespace MessageStatus
