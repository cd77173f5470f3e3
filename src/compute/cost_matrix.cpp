#include "compute/cost_matrix.h"

#include <cstdint>
#include <cstdlib>

#include "error_numbers.h"

namespace centro {

namespace {

constexpr std::size_t kAlignment = 64;

}  // namespace

CostData::~CostData() {
  std::free(matrix_block);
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
  // The matrix starts on a 64-byte boundary, as the widest vectors of the
  // passes want it: a vector that straddles two cache lines costs two
  // accesses.
  void* block = std::calloc(cells + kAlignment / sizeof(double), sizeof(double));
  double* rows = static_cast<double*>(std::calloc(n, sizeof(double)));
  double* columns = static_cast<double*>(std::calloc(n, sizeof(double)));
  if (block == nullptr || rows == nullptr || columns == nullptr) {
    std::free(block);
    std::free(rows);
    std::free(columns);
    return error::kMemoryCannotBeObtained;
  }
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t aligned = (start + kAlignment - 1) / kAlignment * kAlignment;
  data.node_count = node_count;
  data.matrix_block = block;
  data.cost_matrix = static_cast<double*>(block) + (aligned - start) / sizeof(double);
  data.row_sums = rows;
  data.column_sums = columns;
  return 0;
}

}  // namespace centro
