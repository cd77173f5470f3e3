// One Floyd pass: every path through the pivot node k is tried.
#pragma once

#include <cstddef>

namespace centro {

// For every cell (i, j) with i != k and j != k: the detour cost
// [i][k] + [k][j] (twice rounded) replaces [i][j] when it is strictly
// smaller. Row k and column k are read, never written. Returns false when a
// detour cost overflows a double; the matrix then holds no meaningful values.
//
// Runs the fastest variant this processor supports; every variant gives the
// same bits as RelaxThroughPivotReference on every input.
bool RelaxThroughPivot(double* matrix, std::size_t n, std::size_t k);

// The same pass one cell at a time with the extended-precision addition: the
// definition the vector variants are measured against.
bool RelaxThroughPivotReference(double* matrix, std::size_t n, std::size_t k);

}  // namespace centro
