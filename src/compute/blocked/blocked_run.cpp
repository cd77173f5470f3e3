// The blocked order of all n passes: the three steps of each block of
// pivots, and their work shared among the members of a team.
#include <cstdint>
#include <new>

#include "arithmetic/size_arithmetic.h"
#include "compute/blocked/block_panels.h"
#include "compute/blocked/block_plan.h"
#include "compute/blocked/blocked_order.h"
#include "compute/relax.h"
#include "compute/team/team_size.h"
#include "compute/team/worker_team.h"
#include "compute/variant_drivers.h"
#include "error_numbers.h"

namespace centro {

namespace {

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
    const std::size_t strips = plan_.StripTasks();
    for (std::size_t t = strip_tasks_.Take(); t < strips; t = strip_tasks_.Take()) {
      if (plan_.IsColumnStripTask(t)) {
        const GroupRange rows = plan_.ColumnStripTask(t);
        overflow |= kernels_.column_strip(block_, rows.begin, rows.end);
      } else {
        const GroupRange columns = plan_.RowStripTask(t);
        overflow |= kernels_.row_strip(block_, columns.begin, columns.end);
      }
      marks_.Done(t, round_);
    }
    // The tasks over the next block's rows first, by whoever comes; the
    // last of them to end does the next block's diagonal.
    const std::size_t early = plan_.EarlyTasks();
    for (std::size_t t = early_tasks_.Take(); t < early; t = early_tasks_.Take()) {
      overflow |= DoInteriorTask(plan_.EarlyTask(t));
      if (early_left_.fetch_sub(1, std::memory_order_acq_rel) == 1) DoNextDiagonal();
    }
    // Then the others, each member's own run first.
    const std::size_t others = plan_.OtherTasks();
    for (std::size_t t = interior_tasks_.Take(member); t < others; t = interior_tasks_.Take(member)) {
      overflow |= DoInteriorTask(plan_.OtherTask(t));
    }
    return overflow;
  }

  // An interior task, once the strip tasks it reads are done.
  bool DoInteriorTask(const InteriorTask& task) {
    marks_.WaitFor(task.row_task, task.row_task + 1, round_);
    marks_.WaitFor(task.row_strip_tasks.begin, task.row_strip_tasks.end, round_);
    return kernels_.interior(block_, task.rows.begin, task.rows.end, task.columns.begin,
                             task.columns.end);
  }

  // The next block's diagonal, while the other members go on with this
  // block: every task over its rows is done, and once the strips are too
  // (their tasks have all been taken) nothing of this block reads the
  // records the diagonal writes.
  void DoNextDiagonal() {
    marks_.WaitFor(0, plan_.StripTasks(), round_);
    next_overflow_ = kernels_.diagonal(panels_.Block(matrix_, block_.first + block_.size, block_.size));
    next_done_ = true;  // seen by the last member at Sync, which this one reaches after it
  }

  // The next block, as the step of the team's Sync.
  bool Run() override { return BeginBlock(block_.first + block_.size); }

  // Lays out the block of pivots from `first` on and does its diagonal,
  // unless it was done already.
  bool BeginBlock(std::size_t first) {
    if (first != 0) ++round_;
    block_ = panels_.Block(matrix_, first, Least(block_size_, n_ - first));
    const bool diagonal_done = next_done_;
    next_done_ = false;
    plan_ = PlanBlock(block_.rows, block_.columns, kernels_.tile_rows, kernels_.tile_columns,
                      kernels_.sizes, members_);
    early_left_.store(plan_.EarlyTasks(), std::memory_order_relaxed);
    early_tasks_.Reset();
    strip_tasks_.Reset();
    interior_tasks_.Deal(plan_.OtherTasks(), members_ < kMaxTeamSize ? members_ : kMaxTeamSize);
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
  BlockPlan plan_;
  TaskCounter strip_tasks_;
  // The interior's tasks over the next block's rows: those not yet ended;
  // whether the next block's diagonal is done, and whether it overflowed.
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

std::size_t DefaultBlockSize(const BlockedKernels& kernels, std::size_t n) {
  const std::size_t block = kernels.sizes.block;
  return n < block ? (n < 1 ? 1 : n) : block;
}

int RelaxAllPivots(const RelaxVariant& variant, double* matrix, std::size_t n,
                   const BlockedPassOptions& options) {
  if (n == 0) return 0;
  std::size_t block = options.block_size == 0 ? DefaultBlockSize(variant.blocked, n) : options.block_size;
  if (block > n) block = n;
  platform::ComputeServices& services = options.services;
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

int RelaxAllPivots(double* matrix, std::size_t n, unsigned processors, platform::ComputeServices& services) {
  BlockedPassOptions options(services);
  options.threads = TeamSizeFor(PassOrder::kAllPasses, n, processors);
  return RelaxAllPivots(ChosenRelaxVariant(), matrix, n, options);
}

std::size_t BlockedPassPanelBytes(std::size_t n) {
  if (n == 0) return 0;
  return BlockPanels::Bytes(n, DefaultBlockSize(ChosenRelaxVariant().blocked, n),
                           ChosenRelaxVariant().blocked);
}

}  // namespace centro
