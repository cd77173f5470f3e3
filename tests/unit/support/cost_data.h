// The run's cost data for tests that need no system of their own: the memory
// comes from this system's services.
#pragma once

#include <cstdint>

#include "compute/cost_matrix.h"
#include "platform/platform.h"

namespace support {

[[nodiscard]] inline int AllocateCostData(std::int32_t node_count, centro::CostData& data) {
  return centro::AllocateCostData(platform::SystemServices(), node_count, data);
}

}  // namespace support
