// The panels of a run in the blocked order: the records of the pivot rows
// and columns of a block, and the small tables beside them, laid out for the
// kernels of one variant.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "compute/blocked/blocked_order.h"
#include "compute/team/worker_team.h"
#include "platform/compute_services.h"

namespace centro {

// The panels of a run: 2 * block * n doubles (a little more where the last
// column group of a stretch is short) and the small tables beside them (summaries, spans, a mark per task of the strips and
// the runs of the interior's tasks), in one allocation from the services'
// memory that can fail.
class BlockPanels {
 public:
  explicit BlockPanels(platform::ComputeServices& services)
      : services_(services) {}
  BlockPanels(const BlockPanels&) = delete;
  BlockPanels& operator=(const BlockPanels&) = delete;
  ~BlockPanels();

  // The bytes Allocate asks for.
  static std::size_t Bytes(std::size_t n, std::size_t block, const BlockedKernels& kernels);

  // False when the memory cannot be had.
  bool Allocate(std::size_t n, std::size_t block, const BlockedKernels& kernels);

  // The block of pivots first .. first + size - 1 (size <= the block of
  // Allocate) over these panels.
  PivotBlock Block(double* matrix, std::size_t first, std::size_t size) const {
    PivotBlock block = layout_;
    block.matrix = matrix;
    block.first = first;
    block.size = size;
    block.rows = GroupLayout(layout_.n, first, size, tile_rows_);
    block.columns = GroupLayout(layout_.n, first, size, tile_columns_);
    return block;
  }

  // Room for a mark of every strip task of a block, each 0 at first.
  std::atomic<std::uint32_t>* TaskMarkRoom() const { return task_marks_; }
  // Room for a run of interior tasks for each member of the largest team.
  DealtTasks::Run* TaskRunRoom() const { return task_runs_; }

  // Where the panels came from; the passes over them start their threads
  // there too.
  platform::ComputeServices& Services() const { return services_; }

 private:
  platform::ComputeServices& services_;
  void* memory_ = nullptr;
  // Every panel pointer and n, set by Allocate; Block fills in the rest.
  PivotBlock layout_;
  std::size_t tile_rows_ = 1;
  std::size_t tile_columns_ = 1;
  std::size_t task_marks_count_ = 0;
  std::atomic<std::uint32_t>* task_marks_ = nullptr;
  DealtTasks::Run* task_runs_ = nullptr;
};

}  // namespace centro
