// The pivot pass one cell at a time with the extended-precision addition:
// the definition every other form of the pass is measured against.
#pragma once

#include <cstddef>

namespace centro {

// One Floyd pass through pivot k: for every cell (i, j) with i != k and
// j != k, in ascending order, the detour cost [i][k] + [k][j] (twice
// rounded) replaces [i][j] when it is strictly smaller. Returns 0, or 205
// when a detour cost overflows a double (the matrix then holds no
// meaningful values).
[[nodiscard]] int RelaxThroughPivotReference(double* matrix, std::size_t n, std::size_t k);

// Row i != k of pass k cell by cell, as the reference does it: `row` is the
// row, `pivot_row` row k, both n cells; the row's own cell k is its detour
// base and is left alone. Returns true when a detour cost overflows.
bool RelaxRowCellByCell(double* row, const double* pivot_row, std::size_t n, std::size_t k);

// The cells [0, count) of a row through one pass whose pivot row and column
// lie outside them: each takes via + pivot_row[j] when that is strictly
// smaller. Returns true when a detour cost overflows.
bool RelaxSpanCellByCell(double* row, const double* pivot_row, double via, std::size_t count);

// out[t] := a[t] + b[t] twice rounded.
void AddPairsReference(const double* a, const double* b, double* out, std::size_t count);

}  // namespace centro
