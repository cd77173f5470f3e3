// Row and column totals of the final matrix, and the distribution centre.
#pragma once

#include <cstdint>

#include "compute/cost_matrix.h"

namespace centro {

// Fills row_sums and column_sums, adding in ascending order with every
// partial sum twice rounded. Returns 0, or 205 when a partial sum overflows
// a double.
[[nodiscard]] int ComputeSums(CostData& data);

// The node with the smallest row total plus column total; ties keep the
// lower node. Returns 0, or 205 when a node's total overflows a double
// (centre_node is then left as it was). Needs N >= 1.
[[nodiscard]] int ChooseCentre(const CostData& data, std::int32_t& centre_node);

}  // namespace centro
