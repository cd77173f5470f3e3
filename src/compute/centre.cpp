#include "compute/centre.h"

#include <cmath>
#include <cstddef>

#include "compute/extended_add.h"
#include "error_numbers.h"

namespace centro {

int ComputeSums(CostData& data) {
  const std::size_t n = data.Size();
  bool overflow = false;
  for (std::size_t i = 0; i < n; ++i) {
    data.row_sums[i] = 0.0;
    data.column_sums[i] = 0.0;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const double* row = data.Row(i);
    double sum = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
      sum = AddTwiceRounded(sum, row[j]);
      overflow |= std::isinf(sum);
    }
    data.row_sums[i] = sum;
  }
  // Column sums run down the columns, but each column's additions stay in
  // ascending row order; walking the rows once keeps the memory access
  // sequential without changing any partial sum.
  for (std::size_t i = 0; i < n; ++i) {
    const double* row = data.Row(i);
    for (std::size_t j = 0; j < n; ++j) {
      data.column_sums[j] = AddTwiceRounded(data.column_sums[j], row[j]);
      overflow |= std::isinf(data.column_sums[j]);
    }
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
