#include "compute/worker_team.h"

#include <thread>

#include "platform/platform.h"

namespace centro {

bool Team::Sync(unsigned member, bool flag, TeamStep* step) {
  if (size_ == 1) return flag || (step != nullptr && step->Run());
  if (flag) round_flag_.store(true, std::memory_order_relaxed);
  Spot& own = spots_[member];
  std::unique_lock<std::mutex> lock(own.mutex);
  const unsigned long round = own.go;
  lock.unlock();
  if (arrived_.fetch_add(1, std::memory_order_acq_rel) + 1 < size_) {
    // The next round cannot end before this member arrives again, so the
    // result of this one is still there when it wakes.
    lock.lock();
    own.woken.wait(lock, [&own, round] { return own.go != round; });
    return last_result_;
  }
  // Every other member is waiting: the flags of this round are all in.
  bool result = round_flag_.exchange(false, std::memory_order_acq_rel);
  arrived_.store(0, std::memory_order_relaxed);
  if (!result && step != nullptr) result = step->Run();
  last_result_ = result;
  for (unsigned m = 0; m < size_; ++m) {
    Spot& spot = spots_[m];
    {
      std::lock_guard<std::mutex> guard(spot.mutex);
      spot.go = round + 1;
    }
    if (m != member) spot.woken.notify_one();
  }
  return result;
}

void RunMember(Team* team, TeamWork* work, unsigned member) {
  // A new thread does not inherit the floating-point mode on every system.
  platform::SetExtendedPrecision();
  {
    // Sleep until the team is complete: its size is known only then.
    std::unique_lock<std::mutex> lock(team->mutex_);
    team->complete_.wait(lock, [team] { return team->size_ != 0; });
  }
  work->Run(*team, member);
}

unsigned RunTeam(TeamWork& work, unsigned wanted) noexcept {
  if (wanted > kMaxTeamSize) wanted = kMaxTeamSize;
  Team team;
  if (wanted <= 1) {
    team.size_ = 1;
    work.Run(team, 0);
    return 1;
  }
  Team::Spot spots[kMaxTeamSize];
  team.spots_ = spots;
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
  {
    std::lock_guard<std::mutex> lock(team.mutex_);
    team.size_ = started + 1;
  }
  team.complete_.notify_all();
  work.Run(team, 0);
  for (unsigned t = 0; t < started; ++t) workers[t].join();
  return started + 1;
}

void TaskMarks::Done(std::size_t task, std::uint32_t round) {
  marks_[task].store(round + 1, std::memory_order_release);
  // A waiter looks at the marks while holding the lock, so it either sees
  // this one or is asleep before the lock is taken here.
  std::lock_guard<std::mutex> lock(mutex_);
  if (waiting_ != 0) done_.notify_all();
}

void TaskMarks::WaitFor(std::size_t begin, std::size_t end, std::uint32_t round) {
  for (std::size_t task = begin; task < end; ++task) {
    if (IsDone(task, round)) continue;
    std::unique_lock<std::mutex> lock(mutex_);
    ++waiting_;
    done_.wait(lock, [this, task, round] { return IsDone(task, round); });
    --waiting_;
  }
}

}  // namespace centro
