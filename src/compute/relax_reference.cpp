/*
 * Relaxes a row-major matrix through one pivot, cell by cell. Each row but the pivot's is split
 * around the pivot column into two spans. Their overflow flags are merged upwards into the
 * returned error code.
 */
#include "compute/relax_reference.h"

#include <cmath>

#include "arithmetic/extended_add.h"
#include "error_numbers.h"

namespace centro {

bool RelaxSpanCellByCell(double* row, const double* pivot_row, double via, std::size_t count) {
  // The flag is folded, not branched on, per cell.
  bool overflow = false;
  for (std::size_t j = 0; j < count; ++j) {
    const double path_cost = AddTwiceRounded(via, pivot_row[j]);
    overflow |= std::isinf(path_cost);
    if (row[j] > path_cost) row[j] = path_cost;
  }
  return overflow;
}

bool RelaxRowCellByCell(double* row, const double* pivot_row, std::size_t n, std::size_t k) {
  const double via_pivot = row[k];
  // For n = 5 and k = 2 the spans cover cells 0-1 and 3-4; k must be below n or the second count
  // wraps. Both run even if the first overflows.
  const bool before = RelaxSpanCellByCell(row, pivot_row, via_pivot, k);
  const bool after = RelaxSpanCellByCell(row + k + 1, pivot_row + k + 1, via_pivot, n - k - 1);
  return before || after;
}

int RelaxThroughPivotReference(double* matrix, std::size_t n, std::size_t k) {
  const double* pivot_row = matrix + k * n;
  bool overflow = false;
  for (std::size_t i = 0; i < n; ++i) {
    if (i == k) continue;
    overflow |= RelaxRowCellByCell(matrix + i * n, pivot_row, n, k);
  }
  return overflow ? error::kBeyondDoubleRange : 0;
}

void AddPairsReference(const double* a, const double* b, double* out, std::size_t count) {
  for (std::size_t t = 0; t < count; ++t) out[t] = AddTwiceRounded(a[t], b[t]);
}

}  // namespace centro
