#include "compute/relax.h"

#include <cmath>

#include "compute/extended_add.h"

namespace centro {

namespace {

// Relaxes row cells [begin, end) against the pivot row; returns true when a
// detour cost overflowed. The flag is folded, not branched on, per cell.
inline bool RelaxSpan(double* row, const double* pivot_row, double via_pivot, std::size_t begin,
                      std::size_t end) {
  bool overflow = false;
  for (std::size_t j = begin; j < end; ++j) {
    const double path_cost = AddTwiceRounded(via_pivot, pivot_row[j]);
    overflow |= std::isinf(path_cost);
    if (row[j] > path_cost) row[j] = path_cost;
  }
  return overflow;
}

}  // namespace

bool RelaxThroughPivot(double* matrix, std::size_t n, std::size_t k) {
  const double* pivot_row = matrix + k * n;
  bool overflow = false;
  for (std::size_t i = 0; i < n; ++i) {
    if (i == k) continue;
    double* row = matrix + i * n;
    const double via_pivot = row[k];
    overflow |= RelaxSpan(row, pivot_row, via_pivot, 0, k);
    overflow |= RelaxSpan(row, pivot_row, via_pivot, k + 1, n);
  }
  return !overflow;
}

}  // namespace centro
