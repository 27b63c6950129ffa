#pragma once

#include <QString>

// Named points in the steps that must survive the program being killed
// half-way (packing, settlement, the inbound split, the import, store
// commits). A crash test arms one point through the environment variable
// QUILLON_FAULT_POINT, as "<name>" (the first hit) or "<name>@<n>" (the n-th
// hit), and the program kills itself with SIGKILL when it gets there: the
// hardest end a process can have, with nothing flushed and no handler run.
//
// Unarmed (the variable unset, as always outside those tests) a point costs
// one test of a value read once.
namespace FaultPoint {

inline constexpr const char *environmentVariable = "QUILLON_FAULT_POINT";

// A point. The points are the constants below and hit() takes no plain text,
// so a mistyped name does not compile.
class Name
{
public:
    explicit constexpr Name(const char *text)
        : m_text(text)
    {
    }
    constexpr const char *text() const { return m_text; }

private:
    const char *m_text;
};

// Packing the outbox into a bundle.
inline constexpr Name packingAfterFile{"packing.afterFile"};         // a packed file written, its status not saved
inline constexpr Name packingAfterMessage{"packing.afterMessage"};   // a message packed and its status saved
inline constexpr Name packingBeforeCompress{"packing.beforeCompress"}; // packed and joined, not compressed
inline constexpr Name packingAfterCompress{"packing.afterCompress"}; // compressed, the packed files not yet removed
// Recording that the relay took a bundle.
inline constexpr Name uploadBeforeRecord{"upload.beforeRecord"};
inline constexpr Name uploadAfterRecord{"upload.afterRecord"};
// Moving sent messages to "Sent Mail".
inline constexpr Name settlementBeforeMessage{"settlement.beforeMessage"};
inline constexpr Name settlementBeforeForget{"settlement.beforeForget"}; // settled, the record not forgotten
// Splitting a received bundle into message files.
inline constexpr Name splitAfterMessage{"split.afterMessage"};
inline constexpr Name splitDone{"split.done"}; // on disk, the relay not acknowledged
// Importing the message files.
inline constexpr Name importHandOver{"import.handOver"}; // acknowledged, the import not begun
inline constexpr Name importInserted{"import.inserted"}; // a message inserted, not saved
inline constexpr Name importAfterSave{"import.afterSave"}; // once per message saved whose file is not yet deleted
// A store commit whose journal is not yet cleared.
inline constexpr Name storeAfterCommit{"store.afterCommit"};

// The value of the environment variable that arms point at its n-th hit.
QString armingValue(Name point, int hit = 1);

namespace detail {
bool armed();
void reach(const char *name);
} // namespace detail

inline void hit(Name point)
{
    if (detail::armed())
        detail::reach(point.text());
}

} // namespace FaultPoint
