// How long a waiting member of a team should poll before it sleeps
// (SetSpinBeforeSleep in worker_team.h), measured for several budgets side
// by side: the budgets take turns round after round, so that a machine
// whose load changes affects each alike.
//
//   TeamBarrier/<members>/<work>   rounds of Team::Sync, each member busy
//                                  for about <work> microseconds between
//                                  them (a little more for some, as work
//                                  never divides evenly); the counters
//                                  `us_<budget>` are the median time of a
//                                  round for each budget, in microseconds
//   TeamBlocked/<N>/<kind>/<T>     all N passes in the blocked order on T
//                                  threads; the counters `ratio_<budget>`
//                                  are the median per-round time of each
//                                  budget over that of the budget 0 (sleep
//                                  at once), `s_<budget>` its median seconds
//
// Budgets in microseconds of polling with a pause, then (`+<n>y`) of polling
// that offers the processor to other threads between the looks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_matrices.h"
#include "compute/variant_drivers.h"
#include "compute/team/worker_team.h"
#include "platform/platform.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Budget {
  unsigned pausing;
  unsigned yielding;
};

constexpr Budget kBudgets[] = {{0, 0},  {5, 0},   {50, 0},  {200, 0},  {1000, 0},
                               {5, 45}, {5, 195}, {5, 495}, {5, 1995}};

std::string Name(const Budget& budget) {
  char name[32];
  if (budget.yielding == 0) {
    std::snprintf(name, sizeof name, "%u", budget.pausing);
  } else {
    std::snprintf(name, sizeof name, "%u+%uy", budget.pausing, budget.yielding);
  }
  return name;
}

void Use(const Budget& budget) { centro::SetSpinBeforeSleep(budget.pausing, budget.yielding); }
void UseDefault() { centro::SetSpinBeforeSleep(centro::kPausingMicroseconds, centro::kYieldingMicroseconds); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Busy for about `microseconds`, without a system call.
void Work(double microseconds) {
  const Clock::time_point end =
      Clock::now() + std::chrono::nanoseconds(static_cast<long long>(microseconds * 1000));
  while (Clock::now() < end) {
  }
}

class Rounds final : public centro::TeamWork {
 public:
  Rounds(int rounds, double work) : rounds_(rounds), work_(work) {}
  void Run(centro::Team& team, unsigned member) override {
    for (int round = 0; round < rounds_; ++round) {
      // One member in four has a quarter more to do: the last to arrive
      // is not always the same, and most wait a little.
      Work(member % 4 == static_cast<unsigned>(round % 4) ? work_ * 1.25 : work_);
      team.Sync(member, false);
    }
  }

 private:
  int rounds_;
  double work_;
};

void Barrier(benchmark::State& state) {
  const unsigned members = static_cast<unsigned>(state.range(0));
  const double work = static_cast<double>(state.range(1));
  constexpr int kRoundsPerRun = 200;
  std::vector<std::vector<double>> times(std::size(kBudgets));
  for (auto _ : state) {
    for (int turn = 0; turn < 7; ++turn) {
      for (std::size_t b = 0; b < std::size(kBudgets); ++b) {
        Use(kBudgets[b]);
        Rounds rounds(kRoundsPerRun, work);
        const Clock::time_point start = Clock::now();
        centro::RunTeam(platform::SystemServices(), rounds, members);
        const double took = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        times[b].push_back(took / kRoundsPerRun);
      }
    }
  }
  UseDefault();
  for (std::size_t b = 0; b < std::size(kBudgets); ++b) {
    state.counters["us_" + Name(kBudgets[b])] = Median(times[b]);
  }
}

void Blocked(benchmark::State& state) {
  platform::SetExtendedPrecision();
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const auto kind = static_cast<bench::CostKind>(state.range(1));
  const unsigned threads = static_cast<unsigned>(state.range(2));
  const std::vector<double> typed = bench::MakeCosts(n, kind);
  bench::AlignedMatrix matrix(typed.size());
  std::vector<std::vector<double>> times(std::size(kBudgets));
  std::vector<std::vector<double>> ratios(std::size(kBudgets));
  const int turns = n <= 2000 ? 9 : 5;
  for (auto _ : state) {
    for (int turn = 0; turn < turns; ++turn) {
      std::vector<double> now(std::size(kBudgets));
      for (std::size_t step = 0; step < std::size(kBudgets); ++step) {
        // Every other turn in reverse order, so that no budget always
        // follows the same one.
        const std::size_t b = turn % 2 == 0 ? step : std::size(kBudgets) - 1 - step;
        Use(kBudgets[b]);
        std::memcpy(matrix.data(), typed.data(), typed.size() * sizeof(double));
        centro::BlockedPassOptions options(platform::SystemServices());
        options.threads = threads;
        const Clock::time_point start = Clock::now();
        // The result is set aside: the costs never overflow.
        static_cast<void>(centro::RelaxAllPivots(centro::ChosenRelaxVariant(), matrix.data(), n, options));
        now[b] = std::chrono::duration<double>(Clock::now() - start).count();
        benchmark::DoNotOptimize(matrix.data());
      }
      for (std::size_t b = 0; b < std::size(kBudgets); ++b) {
        times[b].push_back(now[b]);
        ratios[b].push_back(now[b] / now[0]);
      }
    }
  }
  UseDefault();
  for (std::size_t b = 0; b < std::size(kBudgets); ++b) {
    state.counters["s_" + Name(kBudgets[b])] = Median(times[b]);
    state.counters["ratio_" + Name(kBudgets[b])] = Median(ratios[b]);
  }
  state.SetLabel(bench::CostLabel(kind));
}

int RegisterAll() {
  benchmark::RegisterBenchmark("TeamBarrier", Barrier)
      ->Apply([](benchmark::internal::Benchmark* b) {
        const int machine = static_cast<int>(platform::UsableProcessorCount());
        for (int members : {2, machine}) {
          for (int work : {20, 200, 2000}) b->Args({members, work});
        }
      })
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("TeamBlocked", Blocked)
      ->Apply([](benchmark::internal::Benchmark* b) {
        const int machine = static_cast<int>(platform::UsableProcessorCount());
        for (int n : {1000, 2000, 4000}) {
          b->Args({n, 1, 2});
          if (machine > 2) b->Args({n, 1, machine});
        }
      })
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  return 0;
}

const int registered = RegisterAll();

}  // namespace
