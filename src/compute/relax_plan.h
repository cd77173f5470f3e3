// What a pivot pass needs to know before its vector loops run, found by an
// O(N) look at the pivot row and one look at each row's pivot-column cell.
#pragma once

#include <cstddef>
#include <cstdint>

#include "arithmetic/twice_rounded_sum.h"

namespace centro {

// Summary of the pivot row k without its own cell [k][k]: the values every
// detour cost of the pass adds to a row's [i][k].
struct PivotRowSummary {
  // Every value is finite; otherwise the pass runs cell by cell.
  bool finite = true;
  bool any_nonzero = false;
  double lowest = 0.0;   // the smallest and the largest value
  double highest = 0.0;
  // Every value is a multiple of 2^low_bit (the exponent of the lowest set
  // bit over all nonzero values); meaningful only when any_nonzero.
  int low_bit = 0;
  double largest_magnitude = 0.0;
  // The largest magnitude is below 2^(64 + low_bit): without this no row
  // can have exact sums.
  bool exact_possible = false;
  // A quick test of a row's [i][k] that finds most rows with exact sums: a
  // multiple of 2^g (g <= low_bit, g <= 0) below grid_limit = 2^(63+g),
  // while every pivot-row value is below grid_limit too, gives sums that
  // are multiples of 2^g below 2^(64+g). units_per_value is 2^-g. A
  // grid_limit of 0 (the pass has no such grid) lets no row pass.
  double units_per_value = 0.0;
  double grid_limit = 0.0;
  // No row of the pass can have exact sums, and the pivot row lies below
  // kTwoSumSafe: a row whose [i][k] does too needs no further look.
  bool no_exact_rows = false;
};

// The quick test of `via_pivot`, the row's [i][k]; false says nothing.
inline bool QuickExactRow(const PivotRowSummary& pivot, double via_pivot) {
  const double magnitude = via_pivot < 0.0 ? -via_pivot : via_pivot;
  if (!(magnitude < pivot.grid_limit)) return false;
  // 2^-g >= 1, so the scaling is exact; below 2^63 units, the conversion
  // keeps a whole number whole and changes any other.
  const double units = magnitude * pivot.units_per_value;
  return static_cast<double>(static_cast<std::int64_t>(units)) == units;
}

PivotRowSummary SummarisePivotRow(const double* pivot_row, std::size_t n, std::size_t k);

struct RowPlan {
  // The kind of the row's detour sums [i][k] + [k][j], over the pivot row
  // without its own cell (twice_rounded_sum.h); kExtended: cell by cell.
  SumKind kind = SumKind::kExtended;
  // Some detour cost of the row leaves the double range.
  bool overflow = false;
};

// `via_pivot` is the row's cell [i][k], finite.
RowPlan PlanRow(const PivotRowSummary& pivot, double via_pivot);

}  // namespace centro
