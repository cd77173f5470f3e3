// The worker team where the C++ library has no threads (CENTRO_NO_THREADS):
// every team is the calling thread alone. It does the work as a team of one
// does it where threads exist (a thread that cannot be started leaves the
// same team): every task is taken in turn by the one member, every round
// ends as soon as it arrives, and every task it waits for is one it has
// already done.
#include "compute/team/worker_team.h"

namespace centro {

// Nothing waits, so there is no polling to budget.
void SetSpinBeforeSleep(unsigned, unsigned) {}

bool Team::Sync(unsigned, bool flag, TeamStep* step) {
  return flag || (step != nullptr && step->Run());
}

unsigned RunTeam(platform::ComputeServices&, TeamWork& work, unsigned) noexcept {
  Team team;
  team.size_ = 1;
  work.Run(team, 0);
  return 1;
}

void TaskMarks::Done(std::size_t task, std::uint32_t round) {
  marks_[task].store(round + 1, std::memory_order_release);
}

// The one member has done every task before it waits for it.
void TaskMarks::WaitFor(std::size_t, std::size_t, std::uint32_t) {}

}  // namespace centro
