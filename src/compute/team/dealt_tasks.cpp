// The dealing of a round's tasks into runs, one per member (DealtTasks):
// the same with threads and without them.
#include "compute/team/worker_team.h"

namespace centro {

void DealtTasks::Deal(std::size_t count, unsigned members) {
  count_ = count;
  members_ = members < 1 ? 1 : members;
  for (unsigned m = 0; m < members_; ++m) {
    runs_[m].next.store(count * m / members_, std::memory_order_relaxed);
    runs_[m].end = count * (m + 1) / members_;
  }
}

std::size_t DealtTasks::Take(unsigned member) {
  // Its own run, then the others' in turn from the next member's on.
  for (unsigned k = 0; k < members_; ++k) {
    Run& run = runs_[(member + k) % members_];
    // A run already used up is passed without writing to its line.
    if (run.next.load(std::memory_order_relaxed) >= run.end) continue;
    const std::size_t task = run.next.fetch_add(1, std::memory_order_relaxed);
    if (task < run.end) return task;
  }
  return count_;
}

}  // namespace centro
