// Threads that share one computation inside one call: they are started by
// the call and have all finished before it returns, so that the run stays one
// thread of control between its steps.
//
// Where the C++ library has no threads (CENTRO_NO_THREADS, set by the
// build), every team is the calling thread alone (worker_team_single.cpp),
// and nothing here waits.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#if !defined(CENTRO_NO_THREADS)
#include <condition_variable>
#include <mutex>
#endif

#include "platform/compute_services.h"

namespace centro {

class Team;

// What every member of a team runs.
class TeamWork {
 public:
  // Runs once on every member; the calling thread is member 0.
  virtual void Run(Team& team, unsigned member) = 0;

 protected:
  ~TeamWork() = default;
};

// A step that one member does alone while the others wait for it.
class TeamStep {
 public:
  // Returns true to stop the team (see Team::Sync).
  virtual bool Run() = 0;

 protected:
  ~TeamStep() = default;
};

// The most members a team has, the calling thread included.
constexpr unsigned kMaxTeamSize = 256;

// Runs work.Run on the calling thread and on up to wanted - 1 threads
// started for it through `services` (at most kMaxTeamSize members in all),
// and returns once every member has returned. The team's storage, sized to
// the team, comes from the services' memory; a team of one takes none. Each
// started thread sets the floating-point unit through the services before
// anything else. A thread that cannot be started, or storage that cannot be
// had, is done without, so the team may be smaller than wanted: its work is
// to be shared out by tasks taken in turn (TaskCounter), not by member
// numbers. Never throws. Returns the number of members.
unsigned RunTeam(platform::ComputeServices& services, TeamWork& work, unsigned wanted) noexcept;

// How long a member that must wait polls for its wait to end before it
// goes to sleep, in microseconds: first with a pause between its looks, then
// offering its processor to other threads between them (0 and 0 sleep at
// once). A thread woken from sleep can take milliseconds to run again when
// every processor is busy, while most waits of a team last some
// microseconds: polling for a short time catches those, and the sleep keeps
// a long wait from holding a processor. The benchmarks change it to measure
// what pays; a run keeps the defaults. Not to be changed while a team runs.
constexpr unsigned kPausingMicroseconds = 5;
constexpr unsigned kYieldingMicroseconds = 195;
void SetSpinBeforeSleep(unsigned pausing_microseconds, unsigned yielding_microseconds);

// The waits poll for a short time, then sleep on condition variables (not
// on std::atomic::wait, which some C++ libraries of other systems can leave
// asleep for ever).
class Team {
 public:
  unsigned Size() const { return size_; }

  // Waits until every member has called it (see SetSpinBeforeSleep); `member`
  // is the caller's number. The last to arrive runs `step` (when given and
  // no member passed true) before the others go on, so that they wake once
  // for both. Returns true when a member passed true in this round or the
  // step returned true.
  bool Sync(unsigned member, bool flag, TeamStep* step = nullptr);

 private:
  friend unsigned RunTeam(platform::ComputeServices& services, TeamWork& work, unsigned wanted) noexcept;
  friend class TeamMember;
  friend class TeamStorage;

#if !defined(CENTRO_NO_THREADS)
  // Where one member sleeps, so that the members woken at the end of a
  // round do not queue for one lock. `asleep` is set by the member, under
  // the lock, before it looks at the round a last time and sleeps: the
  // member that ends the round takes the lock and wakes it only then, so
  // that a round in which every member polled takes no lock at all.
  struct Spot {
    std::mutex mutex;
    std::condition_variable woken;
    std::atomic<bool> asleep{false};
  };

  std::mutex mutex_;  // guards size_ until the team is complete
  std::condition_variable complete_;
#endif
  unsigned size_ = 0;  // 0 until every member has been started
#if !defined(CENTRO_NO_THREADS)
  std::atomic<unsigned> arrived_{0};
  std::atomic<bool> round_flag_{false};
  std::atomic<unsigned long> released_{0};  // the rounds ended so far
  bool last_result_ = false;  // written before the others are let go
  Spot* spots_ = nullptr;     // one per member; none for a team of one
#endif
};

// Task numbers handed out in turn to whichever member asks first.
class TaskCounter {
 public:
  // Not to be called while members are taking tasks.
  void Reset() { next_.store(0, std::memory_order_relaxed); }
  std::size_t Take() { return next_.fetch_add(1, std::memory_order_relaxed); }

 private:
  std::atomic<std::size_t> next_{0};
};

// Tasks [0, count) dealt out in runs of equal length, one run per member:
// each member takes the tasks of its own run first and then those left in
// the others' runs. When every round of a work deals the same tasks to the
// same members, a member keeps to the same part of the data from round to
// round, so that what it wrote stays in its own caches (on a machine whose
// processors share no cache, taking a part another wrote last costs more
// than the work on it), while no member waits as long as tasks are left.
class DealtTasks {
 public:
  // The next task of a run and its end, each run on a cache line of its
  // own.
  struct alignas(64) Run {
    std::atomic<std::size_t> next{0};
    std::size_t end = 0;
  };

  // `runs` has room for `members` runs.
  explicit DealtTasks(Run* runs) : runs_(runs) {}

  // Not to be called while members are taking tasks.
  void Deal(std::size_t count, unsigned members);
  // A task not yet taken, or count when none is left.
  std::size_t Take(unsigned member);

 private:
  Run* runs_;
  std::size_t count_ = 0;
  unsigned members_ = 1;
};

// Tasks whose completion others may wait for, numbered 0 .. count - 1 for
// each round of work (a block of pivots, say): a task is done in round r
// when its mark is r + 1, so that no mark needs clearing between rounds.
class TaskMarks {
 public:
  // `marks` has room for every task of a round.
  explicit TaskMarks(std::atomic<std::uint32_t>* marks) : marks_(marks) {}

  // Marks the task done; takes the lock to wake the waiters only when one
  // of them has said that it sleeps.
  void Done(std::size_t task, std::uint32_t round);
  bool IsDone(std::size_t task, std::uint32_t round) const {
    return marks_[task].load(std::memory_order_acquire) == round + 1;
  }
  // Waits until tasks [begin, end) are done in the round, polling for a
  // short time before it sleeps (SetSpinBeforeSleep).
  void WaitFor(std::size_t begin, std::size_t end, std::uint32_t round);

 private:
  std::atomic<std::uint32_t>* marks_;
#if !defined(CENTRO_NO_THREADS)
  std::mutex mutex_;
  std::condition_variable done_;
  std::atomic<unsigned> sleeping_{0};  // the waiters that have said they sleep
#endif
};

}  // namespace centro
