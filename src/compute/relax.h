// The minimum-cost passes: every path through each pivot node is tried.
#pragma once

#include <cstddef>

namespace centro {

// One Floyd pass through pivot k: for every cell (i, j) with i != k and
// j != k, the detour cost [i][k] + [k][j] (twice rounded) replaces [i][j]
// when it is strictly smaller. Row k and column k are read, never written.
// Returns 0, or 205 when a detour cost overflows a double (the matrix then
// holds no meaningful values).
//
// Runs the fastest variant this processor supports, its rows shared among
// up to `threads` threads when the matrix is large enough to gain from
// them (none is started for 1); every variant and every split gives the
// bits of RelaxThroughPivotReference.
[[nodiscard]] int RelaxThroughPivot(double* matrix, std::size_t n, std::size_t k, unsigned threads);

// All n passes, k = 0 .. n - 1, in the blocked order: the same bits as n
// calls of RelaxThroughPivot, and 205 when one of those calls would have
// returned it (the matrix then holds no meaningful values). The work is
// shared among up to `threads` threads when the matrix is large enough to
// gain from them; they have all finished when it returns.
[[nodiscard]] int RelaxAllPivots(double* matrix, std::size_t n, unsigned threads);

}  // namespace centro
