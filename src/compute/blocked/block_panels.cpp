// The panels of a run in the blocked order: their parts, each on a cache
// line, in one allocation.
#include "compute/blocked/block_panels.h"

#include <atomic>
#include <cstdint>
#include <new>

#include "compute/team/worker_team.h"

namespace centro {

namespace {

// Rounds `bytes` up to a whole number of cache lines, so that every part of
// the panels starts on one.
std::size_t CacheLines(std::size_t bytes) { return (bytes + 63) / 64 * 64; }

// Groups of a layout over the whole of n, whichever block it is for: each of
// the two stretches may end with a short group.
std::size_t MostGroups(std::size_t n, std::size_t group) { return n / group + 2; }

}  // namespace

BlockPanels::~BlockPanels() { services_.Release(memory_); }

namespace {

// The parts of the panels for n nodes in blocks of `block`, each a whole
// number of cache lines.
struct PanelSizes {
  std::size_t row_groups;
  std::size_t column_groups;
  std::size_t inside;
  std::size_t outside;
  std::size_t columns;
  std::size_t summaries;
  std::size_t spans;
  std::size_t marks;
  std::size_t runs;

  PanelSizes(std::size_t n, std::size_t block, const BlockedKernels& kernels) {
    const std::size_t tile_rows = kernels.tile_rows;
    const std::size_t tile_columns = kernels.tile_columns;
    row_groups = MostGroups(n, tile_rows);
    column_groups = MostGroups(n, tile_columns);
    // The recorded rows: block * block inside the block, and outside it the
    // column groups, whose last one on either side of the block may be
    // short.
    inside = CacheLines(block * block * sizeof(double));
    outside = CacheLines(block * (n + 2 * tile_columns) * sizeof(double));
    columns = CacheLines(n * block * sizeof(double));
    summaries = CacheLines(block * sizeof(PivotRowSummary));
    spans = CacheLines(((row_groups + column_groups) * (block + 1) +
                        (block / tile_rows + block / tile_columns + 2) * block) *
                       sizeof(ValueSpan));
    // A mark for each strip task, at most one per group.
    marks = CacheLines(MarkCount() * sizeof(std::atomic<std::uint32_t>));
    // A run of interior tasks for every member the largest team has.
    runs = kMaxTeamSize * sizeof(DealtTasks::Run);
  }

  std::size_t MarkCount() const { return row_groups + column_groups; }
  // With room to start the first part on a cache line.
  std::size_t Total() const { return inside + outside + columns + summaries + spans + marks + runs + 63; }
};

}  // namespace

std::size_t BlockPanels::Bytes(std::size_t n, std::size_t block, const BlockedKernels& kernels) {
  return PanelSizes(n, block, kernels).Total();
}

bool BlockPanels::Allocate(std::size_t n, std::size_t block, const BlockedKernels& kernels) {
  services_.Release(memory_);
  memory_ = nullptr;
  layout_ = PivotBlock();
  layout_.n = n;
  tile_rows_ = kernels.tile_rows;
  tile_columns_ = kernels.tile_columns;
  const PanelSizes sizes(n, block, kernels);
  task_marks_count_ = sizes.MarkCount();
  memory_ = services_.AllocateZeroed(sizes.Total());
  if (memory_ == nullptr) return false;
  // Every part starts on a cache line.
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(memory_);
  char* at = static_cast<char*>(memory_) + (CacheLines(start) - start);
  layout_.block_rows = reinterpret_cast<double*>(at);
  at += sizes.inside;
  layout_.pivot_rows = reinterpret_cast<double*>(at);
  at += sizes.outside;
  layout_.pivot_columns = reinterpret_cast<double*>(at);
  at += sizes.columns;
  layout_.summaries = reinterpret_cast<PivotRowSummary*>(at);
  for (std::size_t kk = 0; kk < block; ++kk) new (layout_.summaries + kk) PivotRowSummary();
  at += sizes.summaries;
  ValueSpan* span = reinterpret_cast<ValueSpan*>(at);
  layout_.row_group_spans = span;
  span += sizes.row_groups * block;
  layout_.column_group_spans = span;
  span += sizes.column_groups * block;
  layout_.row_group_all_passes = span;
  span += sizes.row_groups;
  layout_.column_group_all_passes = span;
  span += sizes.column_groups;
  layout_.block_column_spans = span;
  span += (block / tile_columns_ + 1) * block;
  layout_.block_row_spans = span;
  at += sizes.spans;
  task_marks_ = reinterpret_cast<std::atomic<std::uint32_t>*>(at);
  for (std::size_t t = 0; t < task_marks_count_; ++t) new (task_marks_ + t) std::atomic<std::uint32_t>(0);
  at += sizes.marks;
  task_runs_ = reinterpret_cast<DealtTasks::Run*>(at);
  for (unsigned m = 0; m < kMaxTeamSize; ++m) new (task_runs_ + m) DealtTasks::Run();
  return true;
}

}  // namespace centro
