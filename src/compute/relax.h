// One Floyd pass: every path through the pivot node k is tried.
#pragma once

#include <cstddef>

namespace centro {

// For every cell (i, j) with i != k and j != k: the detour cost
// [i][k] + [k][j] (twice rounded) replaces [i][j] when it is strictly
// smaller. Row k and column k are read, never written. Returns false when a
// detour cost overflows a double; the matrix then holds no meaningful values.
bool RelaxThroughPivot(double* matrix, std::size_t n, std::size_t k);

}  // namespace centro
