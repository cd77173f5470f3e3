// The minimum-cost passes: every path through each pivot node is tried.
#pragma once

#include <cstddef>

#include "platform/compute_services.h"

namespace centro {

// One Floyd pass through pivot k: for every cell (i, j) with i != k and
// j != k, the detour cost [i][k] + [k][j] (twice rounded) replaces [i][j]
// when it is strictly smaller. Row k and column k are read, never written.
// Returns 0, or 205 when a detour cost overflows a double (the matrix then
// holds no meaningful values).
//
// Runs the fastest variant this processor supports, its rows shared among
// a team of threads started through `services` when the matrix is large
// enough to gain from them (TeamSizeFor, at most one per processor of
// `processors`; none is started for 1); every variant and every split gives
// the bits of RelaxThroughPivotReference.
[[nodiscard]] int RelaxThroughPivot(double* matrix, std::size_t n, std::size_t k, unsigned processors,
                      platform::ComputeServices& services);

// All n passes, k = 0 .. n - 1, in the blocked order: the same bits as n
// calls of RelaxThroughPivot, and 205 when one of those calls would have
// returned it (the matrix then holds no meaningful values). The work is
// shared among a team of threads started through `services` when the
// matrix is large enough to gain from them (TeamSizeFor, at most one per
// processor of `processors`); they have all finished when it returns. The
// panels of the blocked order come from the services' memory
// (BlockedPassPanelBytes); when they cannot be had, the passes go one after
// another instead, with the same bits.
[[nodiscard]] int RelaxAllPivots(double* matrix, std::size_t n, unsigned processors,
                   platform::ComputeServices& services);

// The bytes of memory RelaxAllPivots asks of its services for n nodes.
std::size_t BlockedPassPanelBytes(std::size_t n);

}  // namespace centro
