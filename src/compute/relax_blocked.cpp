// The blocked order of all n passes: the three steps of each block of
// pivots, and their work shared among the members of a team.
#include <cstdint>
#include <new>

#include "compute/block_panels.h"
#include "compute/blocked_pass.h"
#include "compute/relax.h"
#include "compute/relax_variants.h"
#include "compute/team/team_size.h"
#include "compute/team/worker_team.h"
#include "error_numbers.h"

namespace centro {

namespace {

std::size_t DivideUp(std::size_t a, std::size_t b) { return (a + b - 1) / b; }
std::size_t AtLeastOne(std::size_t a) { return a < 1 ? 1 : a; }
std::size_t Least(std::size_t a, std::size_t b) { return a < b ? a : b; }

// The blocks of one run. The diagonal of each block is done by one member:
// the first by the caller before the team starts; on a team, every later
// one while the block before it is still under way, by the member that ends
// the last task of the interior over the next block's rows (those tasks
// come first), since nothing else of the block before reads or writes what
// the diagonal does once those tasks and the strips are done; otherwise by
// the last member to finish the block before it, while the others wait. The
// strips and the interior are tasks taken in turn, and a task of the
// interior waits only for the strip tasks whose records it reads. The first
// overflow ends the run at the end of its block.
class BlockedRun final : public TeamWork, private TeamStep {
 public:
  BlockedRun(double* matrix, std::size_t n, const BlockedKernels& kernels,
             const BlockPanels& panels, std::size_t block)
      : matrix_(matrix), n_(n), kernels_(kernels), panels_(panels), block_size_(block),
        interior_tasks_(panels.TaskRunRoom()), marks_(panels.TaskMarkRoom()) {}

  // The first block's diagonal, on the calling thread alone; true when it
  // overflowed.
  bool Start(unsigned members) {
    members_ = members;
    return BeginBlock(0);
  }

  void Run(Team& team, unsigned member) override {
    for (;;) {
      const bool overflow = DoStripsAndInterior(member);
      const bool last = block_.first + block_.size >= n_;
      // The last member to arrive begins the next block.
      const bool stop = team.Sync(member, overflow, last ? nullptr : this);
      if (stop && member == 0) overflowed_ = true;
      if (stop || last) break;
    }
  }

  bool Overflowed() const { return overflowed_; }

 private:
  // The strips and the interior of the current block, as many tasks as
  // this member gets to; true when one of them overflowed.
  bool DoStripsAndInterior(unsigned member) {
    bool overflow = false;
    const std::size_t strips = StripTaskCount();
    for (std::size_t t = strip_tasks_.Take(); t < strips; t = strip_tasks_.Take()) {
      if (t < column_strip_tasks_) {
        const std::size_t begin = t * row_groups_;
        overflow |= kernels_.column_strip(block_, begin, Least(begin + row_groups_, block_.rows.count));
      } else {
        const std::size_t begin = (t - column_strip_tasks_) * column_groups_;
        overflow |=
            kernels_.row_strip(block_, begin, Least(begin + column_groups_, block_.columns.count));
      }
      marks_.Done(t, round_);
    }
    // The tasks over the next block's rows first, by whoever comes; the
    // last of them to end does the next block's diagonal.
    const std::size_t early = early_row_tasks_ * interior_columns_;
    for (std::size_t t = early_tasks_.Take(); t < early; t = early_tasks_.Take()) {
      overflow |= DoInteriorTask(early_row_first_ + t % early_row_tasks_, t / early_row_tasks_);
      if (early_left_.fetch_sub(1, std::memory_order_acq_rel) == 1) DoNextDiagonal();
    }
    // Then the others, each member's own run first. Neighbouring tasks
    // share their columns, and with them the recorded pivot rows they read.
    const std::size_t other_rows = column_strip_tasks_ - early_row_tasks_;
    const std::size_t others = other_rows * interior_columns_;
    for (std::size_t t = interior_tasks_.Take(member); t < others; t = interior_tasks_.Take(member)) {
      const std::size_t rows = t % other_rows;
      overflow |= DoInteriorTask(rows < early_row_first_ ? rows : rows + early_row_tasks_, t / other_rows);
    }
    return overflow;
  }

  // The interior task of row task `rows` (of the column strip's) and column
  // `columns` of the interior's tasks, once the strip tasks it reads are
  // done.
  bool DoInteriorTask(std::size_t rows, std::size_t columns) {
    const std::size_t strips = StripTaskCount();
    const std::size_t first_row_strip = column_strip_tasks_ + columns * strips_per_column_;
    marks_.WaitFor(rows, rows + 1, round_);
    marks_.WaitFor(first_row_strip, Least(first_row_strip + strips_per_column_, strips), round_);
    const std::size_t row_begin = rows * row_groups_;
    const std::size_t column_begin = columns * strips_per_column_ * column_groups_;
    return kernels_.interior(
        block_, row_begin, Least(row_begin + row_groups_, block_.rows.count), column_begin,
        Least(column_begin + strips_per_column_ * column_groups_, block_.columns.count));
  }

  // The next block's diagonal, while the other members go on with this
  // block: every task over its rows is done, and once the strips are too
  // (their tasks have all been taken) nothing of this block reads the
  // records the diagonal writes.
  void DoNextDiagonal() {
    marks_.WaitFor(0, StripTaskCount(), round_);
    next_overflow_ = kernels_.diagonal(panels_.Block(matrix_, block_.first + block_.size, block_.size));
    next_done_ = true;  // seen by the last member at Sync, which this one reaches after it
  }

  // The strip tasks of the current block: the column strip's, then the row
  // strip's.
  std::size_t StripTaskCount() const { return column_strip_tasks_ + row_strip_tasks_; }

  // The next block, as the step of the team's Sync.
  bool Run() override { return BeginBlock(block_.first + block_.size); }

  // Lays out the block of pivots from `first` on and does its diagonal,
  // unless it was done already.
  bool BeginBlock(std::size_t first) {
    if (first != 0) ++round_;
    block_ = panels_.Block(matrix_, first, Least(block_size_, n_ - first));
    const bool diagonal_done = next_done_;
    next_done_ = false;
    // Tasks of some 64 rows of the column strip and 64 columns of the row
    // strip; the interior's of the same rows by 512 columns (whose recorded
    // pivot rows stay in a core's own cache), with fewer rows where the
    // members would otherwise run out of tasks.
    const std::size_t tile_rows = kernels_.tile_rows;
    const std::size_t tile_columns = kernels_.tile_columns;
    column_groups_ = AtLeastOne(64 / tile_columns);
    strips_per_column_ = AtLeastOne(512 / (column_groups_ * tile_columns));
    row_strip_tasks_ = DivideUp(block_.columns.count, column_groups_);
    interior_columns_ = DivideUp(row_strip_tasks_, strips_per_column_);
    row_groups_ = AtLeastOne(64 / tile_rows);
    const std::size_t wanted = std::size_t{4} * members_;
    if (members_ > 1 && DivideUp(block_.rows.count, row_groups_) * interior_columns_ < wanted) {
      row_groups_ = AtLeastOne(block_.rows.count * interior_columns_ / wanted);
    }
    column_strip_tasks_ = DivideUp(block_.rows.count, row_groups_);
    // The row tasks over the next block's rows, which come first in its
    // stretch of rows: only on a team, and only before a block of the same
    // size (one of another size lays out the records of the pivot columns
    // otherwise, over rows this block's tasks still read).
    early_row_first_ = column_strip_tasks_;
    early_row_tasks_ = 0;
    const std::size_t next = first + block_.size;
    if (members_ > 1 && next + block_.size <= n_) {
      const std::size_t first_group = block_.rows.low_groups;
      const std::size_t last_group = first_group + DivideUp(block_.size, tile_rows) - 1;
      early_row_first_ = first_group / row_groups_;
      early_row_tasks_ = Least(last_group / row_groups_, column_strip_tasks_ - 1) + 1 - early_row_first_;
    }
    early_left_.store(early_row_tasks_ * interior_columns_, std::memory_order_relaxed);
    early_tasks_.Reset();
    strip_tasks_.Reset();
    // The interior's tasks go down the rows of one stretch of columns, then
    // of the next, so a member's run covers about the same cells in every
    // block.
    interior_tasks_.Deal((column_strip_tasks_ - early_row_tasks_) * interior_columns_,
                         members_ < kMaxTeamSize ? members_ : kMaxTeamSize);
    return diagonal_done ? next_overflow_ : kernels_.diagonal(block_);
  }

  double* matrix_;
  std::size_t n_;
  const BlockedKernels& kernels_;
  const BlockPanels& panels_;
  std::size_t block_size_;
  unsigned members_ = 1;
  // The current block and its tasks; changed only while every other member
  // waits in Sync.
  PivotBlock block_;
  std::uint32_t round_ = 0;
  std::size_t row_groups_ = 1;         // per task of the column strip and the interior
  std::size_t column_groups_ = 1;      // per task of the row strip
  std::size_t strips_per_column_ = 1;  // row-strip tasks per column of interior tasks
  std::size_t column_strip_tasks_ = 0;
  std::size_t row_strip_tasks_ = 0;
  std::size_t interior_columns_ = 0;
  TaskCounter strip_tasks_;
  // The interior's tasks over the next block's rows: row tasks
  // early_row_first_ on, early_row_tasks_ of them, by every column of
  // tasks; those not yet ended; whether the next block's diagonal is done,
  // and whether it overflowed.
  std::size_t early_row_first_ = 0;
  std::size_t early_row_tasks_ = 0;
  TaskCounter early_tasks_;
  std::atomic<std::size_t> early_left_{0};
  bool next_done_ = false;
  bool next_overflow_ = false;
  // The interior's other tasks.
  DealtTasks interior_tasks_;
  // The strip tasks done, the column strip's first, then the row strip's.
  TaskMarks marks_;
  bool overflowed_ = false;
};

}  // namespace

int RunBlockedPasses(double* matrix, std::size_t n, const BlockedKernels& kernels,
                     const BlockPanels& panels, std::size_t block, unsigned threads) {
  if (n == 0) return 0;
  BlockedRun run(matrix, n, kernels, panels, block < 1 ? 1 : block);
  const unsigned members = threads == 0 ? 1 : threads;
  if (run.Start(members)) return error::kBeyondDoubleRange;
  RunTeam(panels.Services(), run, members);
  return run.Overflowed() ? error::kBeyondDoubleRange : 0;
}

std::size_t DefaultBlockSize(std::size_t n) { return n < 128 ? (n < 1 ? 1 : n) : 128; }

int RelaxAllPivots(const RelaxVariant& variant, double* matrix, std::size_t n,
                   const BlockedPassOptions& options) {
  if (n == 0) return 0;
  std::size_t block = options.block_size == 0 ? DefaultBlockSize(n) : options.block_size;
  if (block > n) block = n;
  platform::Services& services = options.services;
  BlockPanels panels(services);
  if (!panels.Allocate(n, block, variant.blocked)) {
    for (std::size_t k = 0; k < n; ++k) {
      if (const int error = RelaxThroughPivot(variant, matrix, n, k, options.threads, services)) {
        return error;
      }
    }
    return 0;
  }
  return RunBlockedPasses(matrix, n, variant.blocked, panels, block, options.threads);
}

int RelaxAllPivots(double* matrix, std::size_t n, unsigned processors, platform::Services& services) {
  BlockedPassOptions options(services);
  options.threads = TeamSizeFor(PassOrder::kAllPasses, n, processors);
  return RelaxAllPivots(ChosenRelaxVariant(), matrix, n, options);
}

std::size_t BlockedPassPanelBytes(std::size_t n) {
  if (n == 0) return 0;
  return BlockPanels::Bytes(n, DefaultBlockSize(n), ChosenRelaxVariant().blocked);
}

}  // namespace centro
