// The run's cost data: the N x N matrix as one contiguous block (row i,
// column j at i * N + j) and the row and column sums.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/compute_services.h"

namespace centro {

struct CostData {
  std::int32_t node_count = 0;
  double* cost_matrix = nullptr;  // node_count * node_count cells, 64-byte aligned
  void* matrix_block = nullptr;   // the allocation that holds them
  double* row_sums = nullptr;     // node_count
  double* column_sums = nullptr;  // node_count

  CostData() = default;
  CostData(const CostData&) = delete;
  CostData& operator=(const CostData&) = delete;
  // Gives the memory back to the services it came from.
  ~CostData();

  std::size_t Size() const { return static_cast<std::size_t>(node_count); }
  double* Row(std::size_t i) { return cost_matrix + i * Size(); }
  const double* Row(std::size_t i) const { return cost_matrix + i * Size(); }

  platform::ComputeServices* services = nullptr;  // where the memory came from
};

// Allocates the matrix and both sum arrays from `services`, every element
// zero. Returns 0, or 201 for a count that is not positive or whose sizes
// cannot be expressed, or 203 when the memory cannot be obtained.
[[nodiscard]] int AllocateCostData(platform::ComputeServices& services, std::int32_t node_count, CostData& data);

}  // namespace centro
