#include "compute/centre.h"

#include <cmath>
#include <cstddef>

#include "arithmetic/extended_add.h"
#include "compute/relax_variant.h"
#include "error_numbers.h"

namespace centro {

namespace {

// The sums of rows [first, first + kRows), each added in ascending column
// order; the rows' additions are interleaved, so that the addition of one
// row never waits for the one before it of another.
template <std::size_t kRows>
void SumRows(const CostData& data, std::size_t first) {
  const std::size_t n = data.Size();
  const double* rows[kRows];
  double sums[kRows];
  for (std::size_t r = 0; r < kRows; ++r) {
    rows[r] = data.Row(first + r);
    sums[r] = 0.0;
  }
  for (std::size_t j = 0; j < n; ++j) {
    for (std::size_t r = 0; r < kRows; ++r) sums[r] = AddTwiceRounded(sums[r], rows[r][j]);
  }
  for (std::size_t r = 0; r < kRows; ++r) data.row_sums[first + r] = sums[r];
}

}  // namespace

int ComputeSums(CostData& data) {
  const std::size_t n = data.Size();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) SumRows<8>(data, i);
  for (; i < n; ++i) SumRows<1>(data, i);
  // Column sums run down the columns, but each column's additions stay in
  // ascending row order; walking the rows once keeps the memory access
  // sequential without changing any partial sum, and adds a whole row to
  // the sums at once, as the passes add their detours.
  const RelaxVariant& variant = ChosenRelaxVariant();
  for (std::size_t j = 0; j < n; ++j) data.column_sums[j] = 0.0;
  for (i = 0; i < n; ++i) variant.add_pairs(data.column_sums, data.Row(i), data.column_sums, n);
  // Costs are finite, so a partial sum that overflows stays infinite to the
  // end of its row or column.
  bool overflow = false;
  for (std::size_t k = 0; k < n; ++k) {
    overflow |= std::isinf(data.row_sums[k]) || std::isinf(data.column_sums[k]);
  }
  return overflow ? error::kBeyondDoubleRange : 0;
}

int ChooseCentre(const CostData& data, std::int32_t& centre_node) {
  const std::size_t n = data.Size();
  double best_total = AddTwiceRounded(data.row_sums[0], data.column_sums[0]);
  if (std::isinf(best_total)) return error::kBeyondDoubleRange;
  std::int32_t best = 0;
  for (std::size_t i = 1; i < n; ++i) {
    const double node_total = AddTwiceRounded(data.row_sums[i], data.column_sums[i]);
    if (std::isinf(node_total)) return error::kBeyondDoubleRange;
    if (node_total < best_total) {
      best_total = node_total;
      best = static_cast<std::int32_t>(i);
    }
  }
  centre_node = best;
  return 0;
}

}  // namespace centro
