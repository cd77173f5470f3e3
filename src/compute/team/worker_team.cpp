#include "compute/team/worker_team.h"

#include <chrono>
#include <cstddef>
#include <new>
#include <thread>

#include "arithmetic/size_arithmetic.h"
#include "compute/team/spin_pause.h"

namespace centro {

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<unsigned> pausing_budget{kPausingMicroseconds};
std::atomic<unsigned> yielding_budget{kYieldingMicroseconds};

// Polls `ready` (an acquiring load) for up to the two budgets; true when it
// held. For the first budget the looks come a pause apart; for the second
// each look also offers the processor to any other thread that is ready to
// run on it. The clock is read only every few dozen looks: reading it costs
// more than a look.
template <class Ready>
bool SpinUntil(const Ready& ready) {
  constexpr int kLooksPerClockReading = 32;
  const unsigned pausing = pausing_budget.load(std::memory_order_relaxed);
  const unsigned yielding = yielding_budget.load(std::memory_order_relaxed);
  if (pausing + yielding == 0) return ready();
  const Clock::time_point start = Clock::now();
  const Clock::time_point pausing_end = start + std::chrono::microseconds(pausing);
  while (pausing != 0) {
    for (int look = 0; look < kLooksPerClockReading; ++look) {
      if (ready()) return true;
      SpinPause();
    }
    if (Clock::now() >= pausing_end) break;
  }
  const Clock::time_point deadline = pausing_end + std::chrono::microseconds(yielding);
  while (yielding != 0) {
    for (int look = 0; look < kLooksPerClockReading; ++look) {
      if (ready()) return true;
      std::this_thread::yield();
    }
    if (Clock::now() >= deadline) break;
  }
  return ready();
}

}  // namespace

void SetSpinBeforeSleep(unsigned pausing_microseconds, unsigned yielding_microseconds) {
  pausing_budget.store(pausing_microseconds, std::memory_order_relaxed);
  yielding_budget.store(yielding_microseconds, std::memory_order_relaxed);
}

bool Team::Sync(unsigned member, bool flag, TeamStep* step) {
  if (size_ == 1) return flag || (step != nullptr && step->Run());
  if (flag) round_flag_.store(true, std::memory_order_relaxed);
  // The round cannot end before this member arrives, and this member has
  // seen the end of the one before it (or ended it), so this is the round
  // it is in.
  const unsigned long round = released_.load(std::memory_order_relaxed);
  if (arrived_.fetch_add(1, std::memory_order_acq_rel) + 1 < size_) {
    const auto ended = [this, round] { return released_.load(std::memory_order_acquire) != round; };
    if (!SpinUntil(ended)) {
      // The member says that it sleeps, then looks at the round; the last
      // member stores the end of the round, then looks at what the member
      // said (all four sequentially consistent). So either this look sees
      // the end, or the last member sees the word and wakes the member,
      // taking the lock first: as the word is given under the lock, the
      // wake-up cannot come between the look and the sleep.
      Spot& own = spots_[member];
      std::unique_lock<std::mutex> lock(own.mutex);
      own.asleep.store(true, std::memory_order_seq_cst);
      const auto ended_seen = [this, round] {
        return released_.load(std::memory_order_seq_cst) != round;
      };
      own.woken.wait(lock, ended_seen);
      own.asleep.store(false, std::memory_order_relaxed);
    }
    // The next round cannot end before this member arrives again, so the
    // result of this one is still there.
    return last_result_;
  }
  // Every other member is waiting: the flags of this round are all in.
  bool result = round_flag_.exchange(false, std::memory_order_acq_rel);
  arrived_.store(0, std::memory_order_relaxed);
  if (!result && step != nullptr) result = step->Run();
  last_result_ = result;
  released_.store(round + 1, std::memory_order_seq_cst);
  for (unsigned m = 0; m < size_; ++m) {
    if (m == member) continue;
    Spot& spot = spots_[m];
    // Only a member that has said it sleeps is woken; the others see the
    // end of the round as they poll (or in the look after their word).
    if (!spot.asleep.load(std::memory_order_seq_cst)) continue;
    // Taken and let go, so that the member is asleep on the condition
    // variable, not between its word and its sleep.
    { std::lock_guard<std::mutex> guard(spot.mutex); }
    spot.woken.notify_one();
  }
  return result;
}

// A started member: what its thread runs.
class TeamMember final : public platform::ThreadTask {
 public:
  TeamMember(platform::ComputeServices& services, Team& team, TeamWork& work, unsigned member)
      : services_(services), team_(team), work_(work), member_(member) {}

  void Run() override {
    // A new thread does not inherit the floating-point mode on every system.
    services_.SetExtendedPrecision();
    {
      // Sleep until the team is complete: its size is known only then.
      std::unique_lock<std::mutex> lock(team_.mutex_);
      team_.complete_.wait(lock, [this] { return team_.size_ != 0; });
    }
    work_.Run(team_, member_);
  }

 private:
  platform::ComputeServices& services_;
  Team& team_;
  TeamWork& work_;
  unsigned member_;
};

namespace {

std::size_t AlignUp(std::size_t bytes) {
  return RoundUpToMultiple(bytes, alignof(std::max_align_t));
}

}  // namespace

// The storage of a team of `size` members, in one block from the services:
// a sleeping spot per member, and the task and the handle of every started
// thread. It lives on the heap, not on the calling thread's stack, whose
// size the system may have limited to a few kilobytes.
class TeamStorage {
 public:
  TeamStorage(platform::ComputeServices& services, unsigned size) : services_(services) {
    static_assert(alignof(Team::Spot) <= alignof(std::max_align_t));
    static_assert(alignof(TeamMember) <= alignof(std::max_align_t));
    static_assert(alignof(platform::ThreadHandle) <= alignof(std::max_align_t));
    const std::size_t spots = AlignUp(size * sizeof(Team::Spot));
    const std::size_t members = AlignUp((size - 1) * sizeof(TeamMember));
    const std::size_t threads = AlignUp((size - 1) * sizeof(platform::ThreadHandle));
    memory_ = static_cast<char*>(services_.AllocateZeroed(spots + members + threads));
    if (memory_ == nullptr) return;
    spots_ = reinterpret_cast<Team::Spot*>(memory_);
    for (unsigned m = 0; m < size; ++m) new (spots_ + m) Team::Spot();
    size_ = size;
    members_ = memory_ + spots;
    threads_ = reinterpret_cast<platform::ThreadHandle*>(memory_ + spots + members);
  }
  TeamStorage(const TeamStorage&) = delete;
  TeamStorage& operator=(const TeamStorage&) = delete;
  ~TeamStorage() {
    for (unsigned m = 0; m < size_; ++m) spots_[m].~Spot();
    services_.Release(memory_);
  }

  bool Had() const { return memory_ != nullptr; }
  Team::Spot* Spots() const { return spots_; }
  // Where the task of started thread t (0-based) is built.
  void* MemberRoom(unsigned t) const { return members_ + t * sizeof(TeamMember); }
  platform::ThreadHandle& Thread(unsigned t) const { return threads_[t]; }

 private:
  platform::ComputeServices& services_;
  char* memory_ = nullptr;
  unsigned size_ = 0;
  Team::Spot* spots_ = nullptr;
  char* members_ = nullptr;
  platform::ThreadHandle* threads_ = nullptr;
};

unsigned RunTeam(platform::ComputeServices& services, TeamWork& work, unsigned wanted) noexcept {
  if (wanted > kMaxTeamSize) wanted = kMaxTeamSize;
  Team team;
  if (wanted <= 1) {
    team.size_ = 1;
    work.Run(team, 0);
    return 1;
  }
  TeamStorage storage(services, wanted);
  unsigned started = 0;
  if (storage.Had()) {
    team.spots_ = storage.Spots();
    while (started + 1 < wanted) {
      TeamMember* member = new (storage.MemberRoom(started)) TeamMember(services, team, work, started + 1);
      // No more threads to be had: the team does with those it has.
      if (services.StartThread(*member, storage.Thread(started)) != 0) break;
      ++started;
    }
  }
  {
    std::lock_guard<std::mutex> lock(team.mutex_);
    team.size_ = started + 1;
  }
  team.complete_.notify_all();
  work.Run(team, 0);
  for (unsigned t = 0; t < started; ++t) services.JoinThread(storage.Thread(t));
  return started + 1;
}

void TaskMarks::Done(std::size_t task, std::uint32_t round) {
  // The mark, then the count of sleepers; a waiter counts itself, then
  // looks at the mark (all four sequentially consistent). So either its
  // look sees the mark, or the count read here holds it: then the lock is
  // taken, which the waiter holds from its count to its sleep, and the
  // wake-up finds it asleep.
  marks_[task].store(round + 1, std::memory_order_seq_cst);
  if (sleeping_.load(std::memory_order_seq_cst) == 0) return;
  { std::lock_guard<std::mutex> lock(mutex_); }
  done_.notify_all();
}

void TaskMarks::WaitFor(std::size_t begin, std::size_t end, std::uint32_t round) {
  for (std::size_t task = begin; task < end; ++task) {
    const auto done = [this, task, round] { return IsDone(task, round); };
    if (SpinUntil(done)) continue;
    const auto done_seen = [this, task, round] {
      return marks_[task].load(std::memory_order_seq_cst) == round + 1;
    };
    std::unique_lock<std::mutex> lock(mutex_);
    sleeping_.fetch_add(1, std::memory_order_seq_cst);
    done_.wait(lock, done_seen);
    sleeping_.fetch_sub(1, std::memory_order_relaxed);
  }
}

}  // namespace centro
