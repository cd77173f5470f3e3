// All N pivot passes in the blocked order (RelaxAllPivots), and the ratios
// of its targets, each measured side by side: both sides of a ratio run
// alternately, round after round (each side first in every other round),
// and the median of the per-round ratios is the counter `ratio` (the
// ratio of the fastest rounds of each side is `fastest_ratio`).
//
//   Blocked/exact/<variant>/N/kind/T   the exact blocked passes on T threads
//   Blocked/plain/N/kind/T             the plain-double blocked passes
//                                      (plain_blocked.h), same blocking
//   BlockedRatio/plain/N/kind/T        exact / plain, same blocking, T threads
//   BlockedRatio/per_pass/N/kind       per-pass order / blocked order, both
//                                      exact on one thread (a speed-up)
//   BlockedRatio/threads/N/kind/T      one thread / T threads, both exact
//                                      blocked (a speed-up)
//   BlockedRatio/limit/N/kind          the cell updates per second of the
//                                      exact blocked passes on one thread
//                                      over the core's limit measured by the
//                                      probe (update_probe.h), alternately:
//                                      the fraction of the limit reached
//   BlockedRatio/limit_avx2/N/kind     the same for the AVX2 variant
//                                      against the AVX2 probe, and
//   BlockedRatio/plain_avx2/N/kind/T   the AVX2 variant over the plain AVX2
//                                      kernel, where a wider variant is the
//                                      one chosen (what a processor without
//                                      AVX-512 runs)
//
// Kinds as in pass_bench.cpp (0 whole, 1 two decimals, 2 two decimals of 1
// to 8 digits), and 3 for two decimals from 1 to 999.99. Exact is the
// variant RelaxAllPivots runs on this processor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench_matrices.h"
#include "compute/blocked/block_panels.h"
#include "compute/blocked/blocked_order.h"
#include "compute/variant_drivers.h"
#include "plain_blocked.h"
#include "update_probe.h"
#include "platform/platform.h"

namespace {

using Clock = std::chrono::steady_clock;

// One way of doing all N passes on the matrix.
using AllPasses = std::function<void(double* matrix, std::size_t n)>;

AllPasses Exact(const centro::RelaxVariant& variant, unsigned threads) {
  return [&variant, threads](double* matrix, std::size_t n) {
    centro::BlockedPassOptions options(platform::SystemServices());
    options.threads = threads;
    static_cast<void>(centro::RelaxAllPivots(variant, matrix, n, options));  // no bench matrix overflows
  };
}

AllPasses Plain(unsigned threads, bench::PlainWidth width = bench::PlainWidth::kWidest) {
  return [threads, width](double* matrix, std::size_t n) {
    const centro::BlockedKernels& kernels = bench::PlainBlockedKernels(width);
    const std::size_t block = centro::DefaultBlockSize(kernels, n);
    centro::BlockPanels panels(platform::SystemServices());
    if (!panels.Allocate(n, block, kernels)) return;
    static_cast<void>(centro::RunBlockedPasses(matrix, n, kernels, panels, block, threads));
  };
}

AllPasses PerPass(const centro::RelaxVariant& variant) {
  return [&variant](double* matrix, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) static_cast<void>(centro::RelaxThroughPivot(variant, matrix, n, k, 1, platform::SystemServices()));
  };
}

// Seconds of one run from the typed matrix.
double TimeOnce(const AllPasses& passes, const std::vector<double>& typed,
                bench::AlignedMatrix& matrix, std::size_t n) {
  std::memcpy(matrix.data(), typed.data(), typed.size() * sizeof(double));
  const Clock::time_point start = Clock::now();
  passes(matrix.data(), n);
  benchmark::DoNotOptimize(matrix.data());
  benchmark::ClobberMemory();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Rounds of a side-by-side comparison: enough for a stable median without
// making the large sizes take minutes; more where a side is quick (on many
// threads), whose times vary most on a shared machine.
int Rounds(std::size_t n, bool quick) {
  if (n <= 1000) return 11;
  if (n <= 2000) return quick ? 9 : 5;
  return quick ? 9 : 3;
}

void Single(benchmark::State& state, const AllPasses& passes) {
  platform::SetExtendedPrecision();
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const auto kind = static_cast<bench::CostKind>(state.range(1));
  const std::vector<double> typed = bench::MakeCosts(n, kind);
  bench::AlignedMatrix matrix(typed.size());
  for (auto _ : state) state.SetIterationTime(TimeOnce(passes, typed, matrix, n));
  state.SetLabel(bench::CostLabel(kind));
}

// first / second, alternately; the median of the per-round ratios. `quick`
// when no side runs on one thread only.
void Ratio(benchmark::State& state, const AllPasses& first, const AllPasses& second, bool quick) {
  platform::SetExtendedPrecision();
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const auto kind = static_cast<bench::CostKind>(state.range(1));
  const std::vector<double> typed = bench::MakeCosts(n, kind);
  bench::AlignedMatrix matrix(typed.size());
  std::vector<double> ratios;
  double first_total = 0.0;
  double first_fastest = 0.0;
  double second_fastest = 0.0;
  for (auto _ : state) {
    for (int round = 0; round < Rounds(n, quick); ++round) {
      double a, b;
      if (round % 2 == 0) {
        a = TimeOnce(first, typed, matrix, n);
        b = TimeOnce(second, typed, matrix, n);
      } else {
        b = TimeOnce(second, typed, matrix, n);
        a = TimeOnce(first, typed, matrix, n);
      }
      ratios.push_back(a / b);
      first_total += a;
      first_fastest = round == 0 || a < first_fastest ? a : first_fastest;
      second_fastest = round == 0 || b < second_fastest ? b : second_fastest;
    }
    state.SetIterationTime(first_total);
  }
  std::sort(ratios.begin(), ratios.end());
  state.counters["ratio"] = ratios[ratios.size() / 2];
  state.counters["fastest_ratio"] = first_fastest / second_fastest;
  state.SetLabel(bench::CostLabel(kind));
}

// The blocked passes on one thread and the probe of the core's limit,
// alternately; the median of the per-round fractions.
void Limit(benchmark::State& state, const AllPasses& passes,
           bench::ProbeWidth width = bench::ProbeWidth::kWidest) {
  platform::SetExtendedPrecision();
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const auto kind = static_cast<bench::CostKind>(state.range(1));
  const std::vector<double> typed = bench::MakeCosts(n, kind);
  bench::AlignedMatrix matrix(typed.size());
  const double updates = static_cast<double>(n) * static_cast<double>(n - 1) * static_cast<double>(n - 1);
  std::vector<double> fractions;
  std::vector<double> limits;
  double total = 0.0;
  for (auto _ : state) {
    for (int round = 0; round < Rounds(n, false) + 2; ++round) {
      double seconds, limit;
      if (round % 2 == 0) {
        seconds = TimeOnce(passes, typed, matrix, n);
        limit = bench::ProbeUpdatesPerSecond(bench::ProbeMix::kMultiplyAddAndMinimum, 0.2, width);
      } else {
        limit = bench::ProbeUpdatesPerSecond(bench::ProbeMix::kMultiplyAddAndMinimum, 0.2, width);
        seconds = TimeOnce(passes, typed, matrix, n);
      }
      fractions.push_back(updates / seconds / limit);
      limits.push_back(limit);
      total += seconds;
    }
    state.SetIterationTime(total);
  }
  std::sort(fractions.begin(), fractions.end());
  std::sort(limits.begin(), limits.end());
  state.counters["ratio"] = fractions[fractions.size() / 2];
  state.counters["limit_updates_per_second"] = limits[limits.size() / 2];
  state.SetLabel(bench::CostLabel(kind));
}

void Arguments(benchmark::internal::Benchmark* b, bool with_threads) {
  const unsigned machine = platform::UsableProcessorCount();
  for (int n : {1000, 2000, 4000}) {
    for (int kind : {1, 2, 3}) {
      if (!with_threads) {
        b->Args({n, kind});
        continue;
      }
      b->Args({n, kind, 1});
      if (machine > 1) b->Args({n, kind, static_cast<int>(machine)});
    }
  }
  b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
}

unsigned Threads(const benchmark::State& state) { return static_cast<unsigned>(state.range(2)); }

int RegisterAll() {
  const centro::RelaxVariant& chosen = centro::ChosenRelaxVariant();
  for (const centro::RelaxVariant& variant : centro::AvailableRelaxVariants()) {
    const centro::RelaxVariant* exact = &variant;
    benchmark::RegisterBenchmark((std::string("Blocked/exact/") + variant.name).c_str(),
                                 [exact](benchmark::State& state) {
                                   Single(state, Exact(*exact, Threads(state)));
                                 })
        ->Apply([](benchmark::internal::Benchmark* b) { Arguments(b, true); });
  }
  if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) return 0;  // no plain kernel to measure against
  benchmark::RegisterBenchmark("Blocked/plain", [](benchmark::State& state) {
    Single(state, Plain(Threads(state)));
  })->Apply([](benchmark::internal::Benchmark* b) { Arguments(b, true); });
  benchmark::RegisterBenchmark("BlockedRatio/plain", [&chosen](benchmark::State& state) {
    Ratio(state, Exact(chosen, Threads(state)), Plain(Threads(state)), Threads(state) > 1);
  })->Apply([](benchmark::internal::Benchmark* b) { Arguments(b, true); });
  if (bench::ProbeAvailable()) {
    benchmark::RegisterBenchmark("BlockedRatio/limit", [&chosen](benchmark::State& state) {
      Limit(state, Exact(chosen, 1));
    })->Apply([](benchmark::internal::Benchmark* b) { Arguments(b, false); });
    // The AVX2 variant against the AVX2 probe where a wider variant is the
    // one chosen: what a processor without AVX-512 reaches, as far as this
    // one can show it.
    for (const centro::RelaxVariant& variant : centro::AvailableRelaxVariants()) {
      if (std::string(variant.name) != "avx2" || &variant == &chosen) continue;
      const centro::RelaxVariant* avx2 = &variant;
      benchmark::RegisterBenchmark("BlockedRatio/limit_avx2", [avx2](benchmark::State& state) {
        Limit(state, Exact(*avx2, 1), bench::ProbeWidth::kAvx2);
      })->Apply([](benchmark::internal::Benchmark* b) { Arguments(b, false); });
      benchmark::RegisterBenchmark("BlockedRatio/plain_avx2", [avx2](benchmark::State& state) {
        Ratio(state, Exact(*avx2, Threads(state)), Plain(Threads(state), bench::PlainWidth::kAvx2),
              Threads(state) > 1);
      })->Apply([](benchmark::internal::Benchmark* b) { Arguments(b, true); });
    }
  }
  benchmark::RegisterBenchmark("BlockedRatio/per_pass", [&chosen](benchmark::State& state) {
    Ratio(state, PerPass(chosen), Exact(chosen, 1), false);
  })->Apply([](benchmark::internal::Benchmark* b) { Arguments(b, false); });
  const unsigned machine = platform::UsableProcessorCount();
  if (machine > 1) {
    benchmark::RegisterBenchmark("BlockedRatio/threads", [&chosen](benchmark::State& state) {
      Ratio(state, Exact(chosen, 1), Exact(chosen, Threads(state)), true);
    })->Apply([](benchmark::internal::Benchmark* b) {
      const int machine = static_cast<int>(platform::UsableProcessorCount());
      for (int n : {1000, 2000, 4000}) {
        for (int kind : {1, 2, 3}) b->Args({n, kind, machine});
      }
      b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
    });
  }
  return 0;
}

const int registered = RegisterAll();

}  // namespace
