#include "compute/cost_matrix.h"

#include <cstdlib>

#include "error_numbers.h"

namespace centro {

CostData::~CostData() {
  std::free(cost_matrix);
  std::free(row_sums);
  std::free(column_sums);
}

int AllocateCostData(std::int32_t node_count, CostData& data) {
  // A count of zero would leave no node to choose as the centre; it is refused
  // like a negative count.
  if (node_count <= 0) return error::kSizeCannotBeExpressed;
  const std::size_t n = static_cast<std::size_t>(node_count);
  std::size_t cells = 0;
  std::size_t bytes = 0;
  if (__builtin_mul_overflow(n, n, &cells) || __builtin_mul_overflow(cells, sizeof(double), &bytes)) {
    return error::kSizeCannotBeExpressed;
  }
  double* matrix = static_cast<double*>(std::calloc(cells, sizeof(double)));
  double* rows = static_cast<double*>(std::calloc(n, sizeof(double)));
  double* columns = static_cast<double*>(std::calloc(n, sizeof(double)));
  if (matrix == nullptr || rows == nullptr || columns == nullptr) {
    std::free(matrix);
    std::free(rows);
    std::free(columns);
    return error::kMemoryCannotBeObtained;
  }
  data.node_count = node_count;
  data.cost_matrix = matrix;
  data.row_sums = rows;
  data.column_sums = columns;
  return 0;
}

}  // namespace centro
