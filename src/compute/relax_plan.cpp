#include "compute/relax_plan.h"

#include <cmath>
#include <limits>

#include "arithmetic/double_bits.h"
#include "arithmetic/extended_add.h"

namespace centro {

namespace {

// The exponent of the lowest set bit of a finite nonzero value.
int LowBit(double value) { return DoubleBits(value).LowestBitExponent(); }

// magnitude / 2^low_bit, for a finite magnitude that is a multiple of
// 2^low_bit; false when that needs more than 64 bits.
bool ScaledToUnits(double magnitude, int low_bit, std::uint64_t& scaled) {
  if (magnitude == 0.0) {
    scaled = 0;
    return true;
  }
  const DoubleBits bits(magnitude);
  const std::uint64_t significand = bits.Significand();
  const int unit = bits.Exponent();
  if (unit >= low_bit) {
    const int shift = unit - low_bit;
    const int length = 64 - __builtin_clzll(significand);
    if (length + shift > 64) return false;
    scaled = significand << shift;
  } else {
    scaled = significand >> (low_bit - unit);  // only zero bits leave
  }
  return true;
}

}  // namespace

PivotRowSummary SummarisePivotRow(const double* pivot_row, std::size_t n, std::size_t k) {
  PivotRowSummary summary;
  double lowest = std::numeric_limits<double>::infinity();
  double highest = -lowest;
  double largest = 0.0;
  int low_bit = std::numeric_limits<int>::max();
  bool finite = true;
  for (std::size_t j = 0; j < n; ++j) {
    if (j == k) continue;
    const double value = pivot_row[j];
    if (!std::isfinite(value)) {
      finite = false;
      break;
    }
    lowest = value < lowest ? value : lowest;
    highest = value > highest ? value : highest;
    const double magnitude = std::fabs(value);
    largest = magnitude > largest ? magnitude : largest;
    if (value != 0.0) {
      const int bit = LowBit(value);
      low_bit = bit < low_bit ? bit : low_bit;
    }
  }
  summary.finite = finite;
  summary.lowest = lowest;
  summary.highest = highest;
  summary.largest_magnitude = largest;
  summary.any_nonzero = low_bit != std::numeric_limits<int>::max();
  summary.low_bit = low_bit;
  std::uint64_t scaled;
  summary.exact_possible = summary.any_nonzero && ScaledToUnits(largest, low_bit, scaled);
  // The grid of the quick row test: 2^g with g = min(low_bit, 0), so that a
  // pass of whole numbers keeps whole-number rows on it whatever powers of
  // two divide its own values; only where 2^-g is a double and the pivot
  // row stays below 2^(63+g).
  const int grid = low_bit < 0 ? low_bit : 0;
  if (summary.any_nonzero && summary.finite && grid >= DoubleBits::kMinExponent) {
    const double limit = std::ldexp(1.0, 63 + grid);
    if (largest < limit) {
      summary.units_per_value = std::ldexp(1.0, -grid);
      summary.grid_limit = limit;
    }
  }
  summary.no_exact_rows =
      summary.any_nonzero && !summary.exact_possible && largest < kTwoSumSafe;
  return summary;
}

RowPlan PlanRow(const PivotRowSummary& pivot, double via_pivot) {
  RowPlan plan;
  const double row_magnitude = std::fabs(via_pivot);
  const double largest =
      row_magnitude > pivot.largest_magnitude ? row_magnitude : pivot.largest_magnitude;
  const bool near_the_top = !(largest < kTwoSumSafe);
  if (near_the_top) {
    // Twice-rounded addition is monotonic, so the row's detour costs lie
    // between those of its smallest and its largest pivot-row value. Below
    // kTwoSumSafe no sum reaches the top of the range.
    plan.overflow = std::isinf(AddTwiceRounded(via_pivot, pivot.highest)) ||
                    std::isinf(AddTwiceRounded(via_pivot, pivot.lowest));
  }
  // All addends are multiples of 2^g; when the largest possible magnitude
  // of a sum stays below 2^(64+g), every sum fits the 64-bit significand.
  // Its rounding to the extended format then changes nothing, and the
  // twice-rounded cost is the sum rounded once to a double: one double
  // addition.
  bool exact = false;
  if (!pivot.any_nonzero) {
    exact = true;  // every sum is [i][k] itself
  } else if (pivot.exact_possible) {
    int low_bit = pivot.low_bit;
    if (via_pivot != 0.0) {
      const int own = LowBit(via_pivot);
      low_bit = own < low_bit ? own : low_bit;
    }
    std::uint64_t row_part;
    std::uint64_t pivot_part;
    exact = ScaledToUnits(row_magnitude, low_bit, row_part) &&
            ScaledToUnits(pivot.largest_magnitude, low_bit, pivot_part) &&
            row_part + pivot_part >= row_part;  // no carry out of 64 bits
  }
  if (exact) {
    plan.kind = SumKind::kExact;
  } else if (!near_the_top) {
    plan.kind = SumKind::kRounded;
  }
  return plan;
}

}  // namespace centro
