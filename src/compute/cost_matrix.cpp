#include "compute/cost_matrix.h"

#include "error_numbers.h"

namespace centro {

CostData::~CostData() {
  if (services == nullptr) return;
  services->Release(cost_matrix);
  services->Release(row_sums);
  services->Release(column_sums);
}

int AllocateCostData(platform::Services& services, std::int32_t node_count, CostData& data) {
  // A count of zero would leave no node to choose as the centre; it is refused
  // like a negative count.
  if (node_count <= 0) return error::kSizeCannotBeExpressed;
  const std::size_t n = static_cast<std::size_t>(node_count);
  std::size_t cells = 0;
  std::size_t bytes = 0;
  if (__builtin_mul_overflow(n, n, &cells) || __builtin_mul_overflow(cells, sizeof(double), &bytes)) {
    return error::kSizeCannotBeExpressed;
  }
  void* matrix = services.AllocateZeroed(bytes);
  void* rows = matrix == nullptr ? nullptr : services.AllocateZeroed(n * sizeof(double));
  void* columns = rows == nullptr ? nullptr : services.AllocateZeroed(n * sizeof(double));
  if (columns == nullptr) {
    services.Release(matrix);
    services.Release(rows);
    return error::kMemoryCannotBeObtained;
  }
  // The zero bits of the memory are the doubles 0.0.
  data.services = &services;
  data.node_count = node_count;
  data.cost_matrix = static_cast<double*>(matrix);
  data.row_sums = static_cast<double*>(rows);
  data.column_sums = static_cast<double*>(columns);
  return 0;
}

}  // namespace centro
