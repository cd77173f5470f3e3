// One pass in the per-pass order, its rows shared among the members of a
// team.
#include <atomic>
#include <cstddef>

#include "arithmetic/size_arithmetic.h"
#include "compute/relax.h"
#include "compute/relax_plan.h"
#include "compute/team/team_size.h"
#include "compute/team/worker_team.h"
#include "compute/variant_drivers.h"
#include "error_numbers.h"

namespace centro {

namespace {

// The rows of one pass, taken in turn by the members of a team.
class PassRows final : public TeamWork {
 public:
  // The pivot row is summarised once, before the team starts; members then share the summary
  // without locks, since the pass leaves row k unwritten.
  PassRows(const RelaxVariant& variant, double* matrix, std::size_t n, std::size_t k,
           unsigned members)
      : variant_(variant), matrix_(matrix), n_(n), k_(k),
        summary_(SummarisePivotRow(matrix + k * n, n, k)),
        cut_(CutPassRows(n, members, variant.blocked.sizes)) {}

  void Run(Team&, unsigned) override {
    bool overflow = false;
    // Takes past the last task return ever larger numbers, so each member leaves after one surplus
    // take.
    for (std::size_t t = counter_.Take(); t < cut_.tasks; t = counter_.Take()) {
      const std::size_t begin = t * cut_.rows_per_task;
      // The last task may be short, so its end is clipped to n.
      const std::size_t end = Least(begin + cut_.rows_per_task, n_);
      overflow |= variant_.relax_rows(matrix_, n_, k_, summary_, begin, end);
    }
    // Members only ever store true, and RunTeam joins them before the flag is read, so relaxed
    // order suffices.
    if (overflow) overflow_.store(true, std::memory_order_relaxed);
  }

  bool Overflowed() const { return overflow_.load(std::memory_order_relaxed); }

 private:
  const RelaxVariant& variant_;
  double* matrix_;
  std::size_t n_;
  std::size_t k_;
  PivotRowSummary summary_;
  PassRowTasks cut_;
  TaskCounter counter_;
  std::atomic<bool> overflow_{false};
};

}  // namespace

PassRowTasks CutPassRows(std::size_t n, unsigned members, const BlockingSizes& sizes) {
  PassRowTasks cut;
  // With no rows, rows_per_task would be 0 and the division below would divide by zero.
  if (n == 0) return cut;
  // With n = 10, two members and tasks_per_member = 2, a task has ceil(10 / 4) = 3 rows, giving 4
  // tasks, the last with one row.
  cut.rows_per_task = members <= 1 ? n : CeilingDivide(n, sizes.tasks_per_member * members);
  cut.tasks = CeilingDivide(n, cut.rows_per_task);
  return cut;
}

int RelaxThroughPivot(const RelaxVariant& variant, double* matrix, std::size_t n, std::size_t k,
                      unsigned threads, platform::ComputeServices& services) {
  const unsigned members = threads == 0 ? 1 : threads;
  PassRows rows(variant, matrix, n, k, members);
  // The cut assumes the wanted team; if fewer threads start, those present take the remaining
  // tasks.
  RunTeam(services, rows, members);
  return rows.Overflowed() ? error::kBeyondDoubleRange : 0;
}

int RelaxThroughPivot(double* matrix, std::size_t n, std::size_t k, unsigned processors,
                      platform::ComputeServices& services) {
  return RelaxThroughPivot(ChosenRelaxVariant(), matrix, n, k,
                           TeamSizeFor(PassOrder::kOnePass, n, processors), services);
}

}  // namespace centro
