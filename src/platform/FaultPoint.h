#pragma once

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

namespace detail {
bool armed();
void reach(const char *name);
} // namespace detail

inline void hit(const char *name)
{
    if (detail::armed())
        detail::reach(name);
}

} // namespace FaultPoint
