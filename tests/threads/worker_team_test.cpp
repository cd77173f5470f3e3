// The team of threads inside one call: every member runs once and all have
// returned when the call does, never more than kMaxTeamSize of them, each
// started thread has the floating-point mode of the start-up, the members
// meet at Sync with the step done once by the last to arrive, tasks wait
// for the tasks they need, and dealt tasks go to their own member first. Then the faults, from services kept in memory and
// from real limits: threads that cannot start, team storage or panels that
// cannot be had, still give the same bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "arithmetic/x87_control.h"
#include "compute/blocked/block_panels.h"
#include "compute/relax.h"
#include "compute/relax_reference.h"
#include "compute/team/worker_team.h"
#include "compute/variant_drivers.h"
#include "platform/platform.h"
#include "support/cost_matrices.h"
#include "support/fault_services.h"

#if !defined(_WIN32)
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#endif

namespace {

using centro::RunTeam;
using centro::Team;
using centro::TeamStep;
using centro::TeamWork;

class EveryMember final : public TeamWork {
 public:
  // Room beyond the largest team, so that a member numbered past it shows.
  static constexpr unsigned kRoom = centro::kMaxTeamSize + 64;
  void Run(Team& team, unsigned member) override {
    runs[member < kRoom ? member : kRoom - 1].fetch_add(1);
    size = team.Size();
  }
  // Every member from 0 to `members` - 1 ran once, and no other.
  void ExpectRanOnceEach(unsigned members, const std::string& where) const {
    EXPECT_EQ(size.load(), members) << where;
    for (unsigned m = 0; m < kRoom; ++m) {
      EXPECT_EQ(runs[m].load(), m < members ? 1 : 0) << "member " << m << ", " << where;
    }
  }
  std::atomic<int> runs[kRoom] = {};
  std::atomic<unsigned> size{0};
};

// Ends the test program, naming the test case and the run, when the run has
// not ended within kTeamRunLimit: a member asleep for ever, or one waiting
// at a barrier or for a task that is never done, would otherwise hold the
// test until its whole time is up (minutes under the sanitizers). Every run
// of a team below has one; the slowest takes well under a second in a plain
// build.
constexpr std::chrono::seconds kTeamRunLimit(20);

class Deadline {
 public:
  explicit Deadline(std::string where)
      : where_(std::string(::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()) + "." +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ", " + where),
        watch_([this] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!ended_cv_.wait_for(lock, kTeamRunLimit, [this] { return ended_; })) {
            std::fprintf(stderr, "%s: the team did not end within %d s (a member waits for ever)\n",
                         where_.c_str(), static_cast<int>(kTeamRunLimit.count()));
            std::_Exit(1);
          }
        }) {}
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;
  ~Deadline() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ended_ = true;
    }
    ended_cv_.notify_one();
    watch_.join();
  }

 private:
  const std::string where_;
  std::mutex mutex_;
  std::condition_variable ended_cv_;
  bool ended_ = false;
  std::thread watch_;
};

TEST(WorkerTeam, EveryMemberRunsOnceAndAllHaveReturned) {
  for (unsigned wanted : {0u, 1u, 2u, 7u, 16u}) {
    Deadline deadline(std::to_string(wanted) + " wanted");
    EveryMember work;
    const unsigned members = RunTeam(platform::SystemServices(), work, wanted);
    const unsigned expected = wanted == 0 ? 1 : wanted;
    EXPECT_EQ(members, expected);
    work.ExpectRanOnceEach(expected, std::to_string(wanted) + " wanted");
  }
}

TEST(WorkerTeam, NoTeamIsLargerThanTheLargestTeam) {
  for (unsigned wanted : {centro::kMaxTeamSize, centro::kMaxTeamSize + 1, 1000u}) {
    Deadline deadline(std::to_string(wanted) + " wanted");
    EveryMember work;
    EXPECT_EQ(RunTeam(platform::SystemServices(), work, wanted), centro::kMaxTeamSize);
    work.ExpectRanOnceEach(centro::kMaxTeamSize, std::to_string(wanted) + " wanted");
  }
}

// The bytes of every allocation a run of the services made, in order.
std::vector<std::size_t> AllocatedBytes(const faults::FaultServices& services) {
  std::vector<std::size_t> bytes;
  for (const std::string& call : services.CallLog()) {
    if (call.rfind("allocate ", 0) != 0) continue;
    bytes.push_back(std::stoul(call.substr(call.find(" bytes ") + 7)));
  }
  return bytes;
}

TEST(WorkerTeam, TakesItsStorageFromTheServicesSizedToTheTeam) {
  for (unsigned wanted : {1u, 2u, 16u, centro::kMaxTeamSize}) {
    Deadline deadline(std::to_string(wanted) + " wanted");
    faults::FaultServices services;
    EveryMember work;
    EXPECT_EQ(RunTeam(services, work, wanted), wanted);
    const std::vector<std::size_t> bytes = AllocatedBytes(services);
    if (wanted == 1) {
      EXPECT_TRUE(bytes.empty()) << "a team of one takes no storage";
    } else {
      ASSERT_EQ(bytes.size(), 1u) << wanted << " members";
      // A spot, a task and a handle for each: a few hundred bytes a member.
      EXPECT_LT(bytes[0], std::size_t{256} * wanted) << wanted << " members";
    }
    EXPECT_EQ(services.Calls(faults::Kind::kStartThread), static_cast<int>(wanted) - 1);
    // Every started member set its floating-point unit through the services.
    EXPECT_EQ(services.PrecisionSettings(), static_cast<int>(wanted) - 1);
    EXPECT_EQ(services.LiveThreads(), 0u);
    EXPECT_EQ(services.LiveAllocations(), 0u);
  }
}

TEST(WorkerTeam, AThreadThatCannotStartLeavesASmallerTeam) {
  constexpr unsigned kWanted = 8;
  for (bool persistent : {false, true}) {
    for (int nth = 1; nth <= static_cast<int>(kWanted); ++nth) {
      const std::string where = "start " + std::to_string(nth) + (persistent ? " and after" : " once");
      Deadline deadline(where);
      faults::FaultServices services;
      services.FailCall(faults::Kind::kStartThread, nth, persistent);
      EveryMember work;
      // The starts before the failed one, and the caller.
      const unsigned expected = nth < static_cast<int>(kWanted) ? static_cast<unsigned>(nth) : kWanted;
      EXPECT_EQ(RunTeam(services, work, kWanted), expected) << where;
      work.ExpectRanOnceEach(expected, where);
      EXPECT_EQ(services.Injected(), nth < static_cast<int>(kWanted) ? 1 : 0) << where;
      EXPECT_EQ(services.LiveThreads(), 0u) << where;
      EXPECT_EQ(services.LiveAllocations(), 0u) << where;
    }
  }
}

TEST(WorkerTeam, StorageThatCannotBeHadLeavesTheCallerAlone) {
  Deadline deadline("no storage");
  faults::FaultServices services;
  services.FailCall(faults::Kind::kAllocate, 1, false);
  EveryMember work;
  EXPECT_EQ(RunTeam(services, work, 8), 1u);
  work.ExpectRanOnceEach(1, "no storage");
  EXPECT_EQ(services.Calls(faults::Kind::kStartThread), 0);
}

// Built where the x87 unit carries out the extended arithmetic.
#if defined(CENTRO_EXTENDED_X87)

// Whether the member computes with the 64-bit significand: 1 + 2^-60 is
// not 1 there.
class Precision final : public TeamWork {
 public:
  void Run(Team&, unsigned member) override {
    volatile long double one = 1.0L;
    volatile long double tiny = 0x1p-60L;
    extended[member] = one + tiny != one;
  }
  bool extended[8] = {};
};

TEST(WorkerTeam, StartedThreadsComputeWithTheSixtyFourBitSignificand) {
  // The calling thread in a 53-bit mode, as a Windows thread starts: the
  // started ones must not take it from wherever they come from.
  const unsigned short saved = centro::x87::ControlWord();
  centro::x87::LoadControlWord(static_cast<unsigned short>((saved & ~0x0300u) | 0x0200u));
  Precision work;
  unsigned members;
  {
    Deadline deadline("8 members");
    members = RunTeam(platform::SystemServices(), work, 8);
  }
  centro::x87::LoadControlWord(saved);
  ASSERT_EQ(members, 8u);
  EXPECT_FALSE(work.extended[0]) << "the 53-bit mode did not take effect";
  for (unsigned m = 1; m < 8; ++m) EXPECT_TRUE(work.extended[m]) << "member " << m;
}

#endif

// Rounds of Sync: the flag of any member reaches all, the step runs once
// per round while the others wait, and not in a round whose flag is up.
class Rounds final : public TeamWork, private TeamStep {
 public:
  void Run(Team& team, unsigned member) override {
    for (unsigned round = 0; round < 50; ++round) {
      const bool flag = round == 40 && member == team.Size() - 1;
      const bool stop = team.Sync(member, flag, this);
      // Every member sees the step of this round done (none in round 40),
      // and no other yet.
      if (counter_ != (round < 40 ? round + 1 : round)) mismatches_.fetch_add(1);
      if (stop != (round == 40)) mismatches_.fetch_add(1);
      team.Sync(member, false);  // no step: nobody changes the counter meanwhile
    }
  }
  unsigned Counter() const { return counter_; }
  int Mismatches() const { return mismatches_.load(); }

 private:
  bool Run() override {
    ++counter_;
    return false;
  }
  unsigned counter_ = 0;
  std::atomic<int> mismatches_{0};
};

// The waits end by polling or by sleeping: each budget below makes one of
// them (or a mix) the usual way, and the results must not depend on it.
struct SpinBudget {
  unsigned pausing;
  unsigned yielding;
  const char* what;
};
constexpr SpinBudget kSpinBudgets[] = {
    {0, 0, "sleeping at once"},
    {centro::kPausingMicroseconds, centro::kYieldingMicroseconds, "the defaults"},
    {1, 1, "polling a moment, then sleeping"},
    {200000, 0, "polling with pauses only"},
    {0, 200000, "polling with yields only"},
};

// Sets a budget for the life of a test case, then the defaults again.
class SpinBudgetInUse {
 public:
  explicit SpinBudgetInUse(const SpinBudget& budget) {
    centro::SetSpinBeforeSleep(budget.pausing, budget.yielding);
  }
  ~SpinBudgetInUse() {
    centro::SetSpinBeforeSleep(centro::kPausingMicroseconds, centro::kYieldingMicroseconds);
  }
};

TEST(WorkerTeam, SyncSharesTheFlagsAndRunsTheStepOncePerRound) {
  for (const SpinBudget& budget : kSpinBudgets) {
    SpinBudgetInUse in_use(budget);
    for (unsigned wanted : {1u, 3u, 8u}) {
      Deadline deadline(std::to_string(wanted) + " members, " + budget.what);
      Rounds work;
      RunTeam(platform::SystemServices(), work, wanted);
      EXPECT_EQ(work.Mismatches(), 0) << wanted << " members, " << budget.what;
      EXPECT_EQ(work.Counter(), 49u) << wanted << " members, " << budget.what;
    }
  }
}

// Tasks that wait for the tasks they need: each consumer waits for its
// producer's value, whichever member takes which.
class ProducersAndConsumers final : public TeamWork {
 public:
  static constexpr std::size_t kPairs = 200;
  explicit ProducersAndConsumers(std::atomic<std::uint32_t>* marks) : marks_(marks) {}

  void Run(Team&, unsigned) override {
    for (std::size_t t = tasks_.Take(); t < 2 * kPairs; t = tasks_.Take()) {
      if (t < kPairs) {
        produced_[t] = t * 3 + 1;
        marks_.Done(t, 0);
      } else {
        marks_.WaitFor(t - kPairs, t - kPairs + 1, 0);
        consumed_[t - kPairs] = produced_[t - kPairs];
      }
    }
  }
  bool AllConsumed() const {
    for (std::size_t t = 0; t < kPairs; ++t) {
      if (consumed_[t] != t * 3 + 1) return false;
    }
    return true;
  }

 private:
  centro::TaskCounter tasks_;
  centro::TaskMarks marks_;
  std::size_t produced_[kPairs] = {};
  std::size_t consumed_[kPairs] = {};
};

TEST(WorkerTeam, TasksWaitForTheTasksTheyRead) {
  std::vector<std::atomic<std::uint32_t>> marks(ProducersAndConsumers::kPairs);
  for (const SpinBudget& budget : kSpinBudgets) {
    SpinBudgetInUse in_use(budget);
    for (unsigned wanted : {1u, 2u, 8u}) {
      Deadline deadline(std::to_string(wanted) + " members, " + budget.what);
      for (auto& mark : marks) mark.store(0);
      ProducersAndConsumers work(marks.data());
      RunTeam(platform::SystemServices(), work, wanted);
      EXPECT_TRUE(work.AllConsumed()) << wanted << " members, " << budget.what;
    }
  }
}

// A wait in which one member alone sleeps: in each round one member of two
// comes late, long after the other has gone to sleep at the barrier, and
// marks a task done long after the other has gone to sleep waiting for it.
// The waker must see the sleeper's word every time; a wake-up lost hangs
// the team, which the run's deadline turns into a failure within seconds.
class LoneSleeper final : public TeamWork {
 public:
  static constexpr std::uint32_t kRounds = 12;
  explicit LoneSleeper(std::atomic<std::uint32_t>* mark) : marks_(mark) {}

  void Run(Team& team, unsigned member) override {
    for (std::uint32_t round = 0; round < kRounds; ++round) {
      const bool late = member == round % team.Size();
      if (late) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      team.Sync(member, false);
      if (late) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        value_ = round + 1;
        marks_.Done(0, round);
      } else {
        marks_.WaitFor(0, 1, round);
        if (value_ != round + 1) mismatches_.fetch_add(1);
      }
      team.Sync(member, false);
    }
  }
  int Mismatches() const { return mismatches_.load(); }

 private:
  centro::TaskMarks marks_;
  std::uint32_t value_ = 0;
  std::atomic<int> mismatches_{0};
};

TEST(WorkerTeam, AMemberAsleepAloneIsWoken) {
  for (const SpinBudget& budget : kSpinBudgets) {
    SpinBudgetInUse in_use(budget);
    Deadline deadline(budget.what);
    std::atomic<std::uint32_t> mark{0};
    LoneSleeper work(&mark);
    ASSERT_EQ(RunTeam(platform::SystemServices(), work, 2), 2u);
    EXPECT_EQ(work.Mismatches(), 0) << budget.what;
  }
}

// Dealt tasks, taken by one member alone: its own run first, in order, then
// what is left of the others' runs from the next member's on; every task
// once, and the runs differ in length by one at most.
TEST(WorkerTeam, AMemberTakesItsOwnRunOfDealtTasksFirst) {
  std::vector<centro::DealtTasks::Run> runs(centro::kMaxTeamSize);
  for (std::size_t count : {0u, 1u, 5u, 64u, 1001u}) {
    for (unsigned members : {1u, 2u, 3u, 7u, centro::kMaxTeamSize}) {
      for (unsigned taker : {0u, members / 2, members - 1}) {
        centro::DealtTasks tasks(runs.data());
        tasks.Deal(count, members);
        std::vector<std::size_t> expected;
        std::size_t shortest = count;
        std::size_t longest = 0;
        for (unsigned k = 0; k < members; ++k) {
          const unsigned m = (taker + k) % members;
          const std::size_t begin = count * m / members;
          const std::size_t end = count * (m + 1) / members;
          for (std::size_t t = begin; t < end; ++t) expected.push_back(t);
          shortest = std::min(shortest, end - begin);
          longest = std::max(longest, end - begin);
        }
        std::vector<std::size_t> taken;
        for (std::size_t t = tasks.Take(taker); t < count; t = tasks.Take(taker)) taken.push_back(t);
        const std::string where = std::to_string(count) + " tasks, " + std::to_string(members) +
                                  " members, taken by " + std::to_string(taker);
        EXPECT_EQ(taken, expected) << where;
        EXPECT_EQ(tasks.Take(taker), count) << where;
        EXPECT_LE(longest - shortest, 1u) << where;
      }
    }
  }
}

// Dealt tasks dealt again at every round by the step of Sync, the members
// taking them at once: each task of each round is taken exactly once.
class DealtRounds final : public TeamWork, private TeamStep {
 public:
  static constexpr std::size_t kTasks = 500;
  static constexpr int kRounds = 30;
  DealtRounds(centro::DealtTasks::Run* runs, unsigned members) : tasks_(runs), members_(members) {
    tasks_.Deal(kTasks, members_);
  }

  void Run(Team& team, unsigned member) override {
    for (;;) {
      for (std::size_t t = tasks_.Take(member); t < kTasks; t = tasks_.Take(member)) {
        taken_[round_ * kTasks + t].fetch_add(1, std::memory_order_relaxed);
      }
      if (team.Sync(member, false, this)) break;
    }
  }
  bool EachTakenOnce() const {
    for (const auto& times : taken_) {
      if (times.load() != 1) return false;
    }
    return true;
  }

 private:
  bool Run() override {
    if (++round_ == kRounds) return true;
    tasks_.Deal(kTasks, members_);
    return false;
  }

  centro::DealtTasks tasks_;
  unsigned members_;
  std::size_t round_ = 0;
  std::vector<std::atomic<int>> taken_ = std::vector<std::atomic<int>>(kRounds * kTasks);
};

TEST(WorkerTeam, DealtTasksAreTakenOnceWhoeverTakesThem) {
  std::vector<centro::DealtTasks::Run> runs(centro::kMaxTeamSize);
  for (const SpinBudget& budget : kSpinBudgets) {
    SpinBudgetInUse in_use(budget);
    for (unsigned wanted : {2u, 3u, 8u}) {
      Deadline deadline(std::to_string(wanted) + " members, " + budget.what);
      DealtRounds work(runs.data(), wanted);
      RunTeam(platform::SystemServices(), work, wanted);
      EXPECT_TRUE(work.EachTakenOnce()) << wanted << " members, " << budget.what;
    }
  }
}

// The passes over services that refuse the n-th thread start or the n-th
// allocation (the panels, or a team's storage), once or from then on: the
// reference's bits every time, in both orders.
TEST(WorkerTeam, PassesGiveTheSameBitsWhateverTheServicesRefuse) {
  platform::SetExtendedPrecision();
  const centro::RelaxVariant& variant = centro::ChosenRelaxVariant();
  constexpr unsigned kThreads = 4;
  int injected = 0;
  for (bool blocked : {false, true}) {
    // One pass after another starts a team per pass, so a few passes make
    // many calls; the blocked order starts one team, over blocks of 64.
    const std::size_t n = blocked ? 150 : 20;
    std::mt19937_64 rng(17);
    const std::vector<double> typed = costs::MakeMatrix(n, costs::Costs::WideDigits, rng);
    std::vector<double> expected = typed;
    for (std::size_t k = 0; k < n; ++k) {
      ASSERT_EQ(centro::RelaxThroughPivotReference(expected.data(), n, k), 0);
    }
    for (faults::Kind kind : {faults::Kind::kStartThread, faults::Kind::kAllocate}) {
      for (bool persistent : {false, true}) {
        for (int nth = 1;; ++nth) {
          ASSERT_LT(nth, 1000);
          const std::string where = std::string(blocked ? "blocked" : "per pass") + ", " +
                                    faults::KindName(kind) + " " + std::to_string(nth) +
                                    (persistent ? " and after" : " once");
          Deadline deadline(where);
          faults::FaultServices services;
          services.FailCall(kind, nth, persistent);
          std::vector<double> m = typed;
          if (blocked) {
            centro::BlockedPassOptions options(services);
            options.threads = kThreads;
            options.block_size = 64;
            ASSERT_EQ(centro::RelaxAllPivots(variant, m.data(), n, options), 0) << where;
          } else {
            for (std::size_t k = 0; k < n; ++k) {
              ASSERT_EQ(centro::RelaxThroughPivot(variant, m.data(), n, k, kThreads, services), 0) << where;
            }
          }
          EXPECT_EQ(std::memcmp(m.data(), expected.data(), n * n * sizeof(double)), 0) << where;
          EXPECT_EQ(services.LiveThreads(), 0u) << where;
          EXPECT_EQ(services.LiveAllocations(), 0u) << where;
          if (services.Injected() == 0) break;  // past the last call of the kind
          injected += services.Injected();
          if (::testing::Test::HasFailure()) return;
        }
      }
    }
  }
  EXPECT_GT(injected, 0);
}

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define CENTRO_ADDRESS_SPACE_LIMIT_TESTS 1
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#undef CENTRO_ADDRESS_SPACE_LIMIT_TESTS
#endif
#endif

#if defined(CENTRO_ADDRESS_SPACE_LIMIT_TESTS)
// The passes called from a thread of 16 KiB of stack (or the least the
// system allows), less than a run's main thread has under ulimit -s 32: the
// largest team, and both orders on four threads, give the reference's bits.
// The members have stacks of their own.
struct OnASmallStack {
  bool largest_team = false;
  bool one_pass_each = false;
  bool blocked = false;
};

void* PassesOnASmallStack(void* result) {
  OnASmallStack& on = *static_cast<OnASmallStack*>(result);
  platform::SetExtendedPrecision();
  EveryMember work;
  on.largest_team = RunTeam(platform::SystemServices(), work, 1000) == centro::kMaxTeamSize;
  std::mt19937_64 rng(5);
  const std::size_t n = 150;
  const std::vector<double> typed = costs::MakeMatrix(n, costs::Costs::TwoDecimals, rng);
  std::vector<double> expected = typed;
  bool passed = true;
  for (std::size_t k = 0; k < n; ++k) {
    passed = passed && centro::RelaxThroughPivotReference(expected.data(), n, k) == 0;
  }
  const centro::RelaxVariant& variant = centro::ChosenRelaxVariant();
  std::vector<double> m = typed;
  for (std::size_t k = 0; k < n; ++k) {
    passed = passed && centro::RelaxThroughPivot(variant, m.data(), n, k, 4, platform::SystemServices()) == 0;
  }
  on.one_pass_each = passed && std::memcmp(m.data(), expected.data(), n * n * sizeof(double)) == 0;
  m = typed;
  centro::BlockedPassOptions options(platform::SystemServices());
  options.threads = 4;
  options.block_size = 64;
  on.blocked = centro::RelaxAllPivots(variant, m.data(), n, options) == 0 &&
               std::memcmp(m.data(), expected.data(), n * n * sizeof(double)) == 0;
  return nullptr;
}

TEST(WorkerTeam, TheCallerNeedsLittleStack) {
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  const long least = sysconf(_SC_THREAD_STACK_MIN);
  const std::size_t stack = least > 16384 ? static_cast<std::size_t>(least) : 16384;
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, stack), 0);
  OnASmallStack result;
  pthread_t thread;
  {
    Deadline deadline("on a small stack");
    ASSERT_EQ(pthread_create(&thread, &attributes, &PassesOnASmallStack, &result), 0);
    pthread_join(thread, nullptr);
  }
  pthread_attr_destroy(&attributes);
  EXPECT_TRUE(result.largest_team);
  EXPECT_TRUE(result.one_pass_each);
  EXPECT_TRUE(result.blocked);
}

// The process's address space now, in bytes.
std::size_t AddressSpaceInUse() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// In a child process: the address space limited to what it uses plus
// `room`, then all passes on 8 threads. Exits 0 when they give the
// reference's bits; 1 when not; 2 when a thread could start, or 4 when the
// panels could (or could not) be had against what the room allows.
[[noreturn]] void PassesUnderALimit(std::size_t room, bool panels_fit) {
  platform::SetExtendedPrecision();
  std::mt19937_64 rng(9);
  const std::size_t n = 300;
  std::vector<double> matrix = costs::MakeMatrix(n, costs::Costs::WideDigits, rng);
  std::vector<double> expected = matrix;
  for (std::size_t k = 0; k < n; ++k) {
    if (centro::RelaxThroughPivotReference(expected.data(), n, k) != 0) std::_Exit(1);
  }
  const centro::RelaxVariant& variant = centro::ChosenRelaxVariant();
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max = AddressSpaceInUse() + room;
  if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
  {
    // A thread's stack alone is more than the room: none can start.
    EveryMember probe;
    if (RunTeam(platform::SystemServices(), probe, 8) != 1) std::_Exit(2);
    centro::BlockPanels panels(platform::SystemServices());
    if (panels.Allocate(n, centro::DefaultBlockSize(variant.blocked, n), variant.blocked) != panels_fit) std::_Exit(4);
  }
  centro::BlockedPassOptions options(platform::SystemServices());
  options.threads = 8;
  if (centro::RelaxAllPivots(variant, matrix.data(), n, options) != 0) std::_Exit(1);
  std::_Exit(std::memcmp(matrix.data(), expected.data(), n * n * sizeof(double)) == 0 ? 0 : 1);
}

// Whether a limit on the address space set in this process holds: in a
// child, limited to what it uses plus a megabyte, a mapping of 64 megabytes
// must fail. It does not hold under a user-mode emulator (qemu-user), which
// keeps the limit for itself and maps the program's memory regardless; then
// neither a thread nor the panels can be refused this way.
bool AddressSpaceLimitHolds() {
  const pid_t child = fork();
  if (child == 0) {
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = AddressSpaceInUse() + (std::size_t{1} << 20);
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
    void* probe = mmap(nullptr, std::size_t{64} << 20, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    _exit(probe == MAP_FAILED ? 0 : 1);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(WorkerTeamDeathTest, ThreadsThatCannotStartLeaveTheirWorkToTheOthers) {
  if (!AddressSpaceLimitHolds()) GTEST_SKIP() << "a limit on the address space does not hold here";
  // Room for the panels of N = 300 (under a megabyte), none for a stack.
  EXPECT_EXIT(PassesUnderALimit(std::size_t{3} << 20, true), ::testing::ExitedWithCode(0), "");
}

TEST(WorkerTeamDeathTest, PanelsThatCannotBeHadLeaveThePassesToThePerPassOrder) {
  if (!AddressSpaceLimitHolds()) GTEST_SKIP() << "a limit on the address space does not hold here";
  // Room for neither the panels nor a stack.
  EXPECT_EXIT(PassesUnderALimit(std::size_t{64} << 10, false), ::testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
