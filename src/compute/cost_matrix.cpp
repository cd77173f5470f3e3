#include "compute/cost_matrix.h"

#include <cstdint>

#include "error_numbers.h"

namespace centro {

namespace {

// The matrix starts on a 64-byte boundary, as the widest vectors of the
// passes want it: a vector that straddles two cache lines costs two
// accesses.
constexpr std::size_t kAlignment = 64;

}  // namespace

CostData::~CostData() {
  if (services == nullptr) return;
  services->Release(matrix_block);
  services->Release(row_sums);
  services->Release(column_sums);
}

int AllocateCostData(platform::ComputeServices& services, std::int32_t node_count, CostData& data) {
  // A count of zero would leave no node to choose as the centre; it is refused
  // like a negative count.
  if (node_count <= 0) return error::kSizeCannotBeExpressed;
  // The matrix's size in 64-bit arithmetic, whatever the width of the
  // system's sizes: a size beyond 64 bits cannot be expressed; one that
  // fits in 64 bits but not in the system's sizes (a 32-bit system's) is
  // more memory than the system has.
  const std::uint64_t count = static_cast<std::uint64_t>(node_count);
  std::uint64_t cells = 0;
  std::uint64_t bytes = 0;
  if (__builtin_mul_overflow(count, count, &cells) ||
      __builtin_mul_overflow(cells, sizeof(double), &bytes) ||
      __builtin_add_overflow(bytes, kAlignment, &bytes)) {
    return error::kSizeCannotBeExpressed;
  }
  if constexpr (sizeof(std::size_t) < sizeof(std::uint64_t)) {
    if (bytes > SIZE_MAX) return error::kMemoryCannotBeObtained;
  }
  // The sums' sizes are smaller than the matrix's.
  const std::size_t n = static_cast<std::size_t>(node_count);
  void* block = services.AllocateZeroed(static_cast<std::size_t>(bytes));
  void* rows = block == nullptr ? nullptr : services.AllocateZeroed(n * sizeof(double));
  void* columns = rows == nullptr ? nullptr : services.AllocateZeroed(n * sizeof(double));
  if (columns == nullptr) {
    services.Release(block);
    services.Release(rows);
    return error::kMemoryCannotBeObtained;
  }
  // Memory comes at least 8-byte aligned, so the boundary is a whole number
  // of doubles on. The zero bits of the memory are the doubles 0.0.
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t aligned = (start + kAlignment - 1) / kAlignment * kAlignment;
  data.services = &services;
  data.node_count = node_count;
  data.matrix_block = block;
  data.cost_matrix = static_cast<double*>(block) + (aligned - start) / sizeof(double);
  data.row_sums = static_cast<double*>(rows);
  data.column_sums = static_cast<double*>(columns);
  return 0;
}

}  // namespace centro
