// The team of threads inside one call: every member runs once and all have
// returned when the call does, each started thread has the floating-point
// mode of the start-up, the members meet at Sync with the step done once by
// the last to arrive, and tasks wait for the tasks they need. Then the
// faults: a process that cannot start threads, or cannot have the panels,
// still gets the same bits.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "compute/relax.h"
#include "compute/relax_reference.h"
#include "compute/relax_variants.h"
#include "compute/worker_team.h"
#include "platform/platform.h"
#include "support/cost_matrices.h"
#include "arithmetic/x87_control.h"

#if !defined(_WIN32)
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
  void Run(Team& team, unsigned member) override {
    runs[member].fetch_add(1);
    size = team.Size();
  }
  std::atomic<int> runs[centro::kMaxTeamSize] = {};
  std::atomic<unsigned> size{0};
};

TEST(WorkerTeam, EveryMemberRunsOnceAndAllHaveReturned) {
  for (unsigned wanted : {0u, 1u, 2u, 7u, 16u}) {
    EveryMember work;
    const unsigned members = RunTeam(work, wanted);
    const unsigned expected = wanted == 0 ? 1 : wanted;
    EXPECT_EQ(members, expected);
    EXPECT_EQ(work.size.load(), expected);
    for (unsigned m = 0; m < centro::kMaxTeamSize; ++m) {
      EXPECT_EQ(work.runs[m].load(), m < expected ? 1 : 0) << "member " << m << " of " << wanted;
    }
  }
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
  const unsigned members = RunTeam(work, 8);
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

TEST(WorkerTeam, SyncSharesTheFlagsAndRunsTheStepOncePerRound) {
  for (unsigned wanted : {1u, 3u, 8u}) {
    Rounds work;
    RunTeam(work, wanted);
    EXPECT_EQ(work.Mismatches(), 0) << wanted << " members";
    EXPECT_EQ(work.Counter(), 49u) << wanted << " members";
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
  for (unsigned wanted : {1u, 2u, 8u}) {
    for (auto& mark : marks) mark.store(0);
    ProducersAndConsumers work(marks.data());
    RunTeam(work, wanted);
    EXPECT_TRUE(work.AllConsumed()) << wanted << " members";
  }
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
    if (RunTeam(probe, 8) != 1) std::_Exit(2);
    centro::BlockPanels panels;
    if (panels.Allocate(n, centro::DefaultBlockSize(n), variant.blocked) != panels_fit) std::_Exit(4);
  }
  centro::BlockedPassOptions options;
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
