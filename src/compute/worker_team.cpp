#include "compute/worker_team.h"

#include <thread>

#include "platform/platform.h"

namespace centro {

bool Team::Sync(bool flag, TeamStep* step) {
  if (flag) round_flag_.store(true, std::memory_order_relaxed);
  const unsigned round = round_.load(std::memory_order_acquire);
  if (arrived_.fetch_add(1, std::memory_order_acq_rel) + 1 == Size()) {
    // Every other member is waiting: the flags of this round are all in.
    bool result = round_flag_.exchange(false, std::memory_order_acq_rel);
    if (!result && step != nullptr) result = step->Run();
    last_result_ = result;
    arrived_.store(0, std::memory_order_relaxed);
    round_.fetch_add(1, std::memory_order_release);
    round_.notify_all();
    return result;
  }
  // The next round cannot end before this member arrives again, so the
  // result of this one is still there when it wakes.
  unsigned seen = round;
  while (seen == round) {
    round_.wait(seen, std::memory_order_acquire);
    seen = round_.load(std::memory_order_acquire);
  }
  return last_result_;
}

void RunMember(Team* team, TeamWork* work, unsigned member) {
  // A new thread does not inherit the floating-point mode on every system.
  platform::SetExtendedPrecision();
  // Sleep until the team is complete: its size is known only then.
  while (team->size_.load(std::memory_order_acquire) == 0) {
    team->size_.wait(0, std::memory_order_acquire);
  }
  work->Run(*team, member);
}

unsigned RunTeam(TeamWork& work, unsigned wanted) noexcept {
  if (wanted > kMaxTeamSize) wanted = kMaxTeamSize;
  Team team;
  if (wanted <= 1) {
    team.size_.store(1, std::memory_order_relaxed);
    work.Run(team, 0);
    return 1;
  }
  std::thread workers[kMaxTeamSize - 1];
  unsigned started = 0;
  while (started + 1 < wanted) {
    try {
      workers[started] = std::thread(RunMember, &team, &work, started + 1);
    } catch (...) {
      break;  // no more threads to be had: the team does with those it has
    }
    ++started;
  }
  team.size_.store(started + 1, std::memory_order_release);
  team.size_.notify_all();
  work.Run(team, 0);
  for (unsigned t = 0; t < started; ++t) workers[t].join();
  return started + 1;
}

void TaskMarks::Done(std::size_t task, std::uint32_t round) {
  marks_[task].store(round + 1, std::memory_order_release);
  completed_.fetch_add(1, std::memory_order_release);
  completed_.notify_all();
}

void TaskMarks::WaitFor(std::size_t begin, std::size_t end, std::uint32_t round) {
  for (std::size_t task = begin; task < end; ++task) {
    while (!IsDone(task, round)) {
      const std::uint32_t seen = completed_.load(std::memory_order_acquire);
      if (IsDone(task, round)) break;
      completed_.wait(seen, std::memory_order_acquire);
    }
  }
}

}  // namespace centro
