// All N pivot passes of one run in the per-pass order, one thread, from the
// typed matrix to the minimum costs: every exact variant the processor has,
// and the plain-double passes. (blocked_bench.cpp has the blocked order.)
// Arguments: N, then 0 for whole costs, 1 for two-decimal costs, 2 for
// two-decimal costs of 1 to 8 digits.
//
// Pass/exact/* and Pass/plain/* time one kind of pass each. PassRatio/*
// runs an exact variant and the plain AVX2 pass alternately, round after
// round, and reports the median of the per-round ratios as the counter
// `ratio`: on a machine whose load changes, the figure to compare.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "bench_matrices.h"
#include "compute/variant_drivers.h"
#include "plain_pass.h"
#include "platform/platform.h"

namespace {

template <class Pass>
void RunAllPasses(benchmark::State& state, Pass pass) {
  platform::SetExtendedPrecision();
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const auto kind = static_cast<bench::CostKind>(state.range(1));
  const std::vector<double> typed = bench::MakeCosts(n, kind);
  bench::AlignedMatrix matrix(typed.size());
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(matrix.data(), typed.data(), typed.size() * sizeof(double));
    state.ResumeTiming();
    for (std::size_t k = 0; k < n; ++k) pass(matrix.data(), n, k);
    benchmark::DoNotOptimize(matrix.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(n * (n - 1) * (n - 1)));
  state.SetLabel(bench::CostLabel(kind));
}

void SizeArgs(benchmark::internal::Benchmark* b) {
  for (int n : {200, 1000, 2000}) {
    for (int kind : {0, 1, 2}) b->Args({n, kind});
  }
  b->Unit(benchmark::kMillisecond);
}

void Sizes(benchmark::internal::Benchmark* b) {
  SizeArgs(b);
  b->UseRealTime();
}

// Rounds of the side-by-side comparison: enough for a stable median without
// making the large sizes take minutes.
int Rounds(std::size_t n) { return n <= 200 ? 101 : n <= 1000 ? 11 : 3; }

void RatioToPlain(benchmark::State& state, const centro::RelaxVariant* variant) {
  platform::SetExtendedPrecision();
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const auto kind = static_cast<bench::CostKind>(state.range(1));
  const std::vector<double> typed = bench::MakeCosts(n, kind);
  bench::AlignedMatrix matrix(typed.size());
  using Clock = std::chrono::steady_clock;
  const auto relax = [variant](double* m, std::size_t size, std::size_t k) {
    static_cast<void>(centro::RelaxThroughPivot(*variant, m, size, k, 1, platform::SystemServices()));  // no bench matrix overflows
  };
  const auto run = [&](auto pass) {
    std::memcpy(matrix.data(), typed.data(), typed.size() * sizeof(double));
    const Clock::time_point start = Clock::now();
    for (std::size_t k = 0; k < n; ++k) pass(matrix.data(), n, k);
    benchmark::DoNotOptimize(matrix.data());
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  std::vector<double> ratios;
  double exact_total = 0.0;
  double exact_fastest = 0.0;
  double plain_fastest = 0.0;
  for (auto _ : state) {
    for (int round = 0; round < Rounds(n); ++round) {
      // Each side goes first in every other round.
      double exact, plain;
      if (round % 2 == 0) {
        exact = run(relax);
        plain = run(bench::PlainPassAvx2);
      } else {
        plain = run(bench::PlainPassAvx2);
        exact = run(relax);
      }
      ratios.push_back(exact / plain);
      exact_total += exact;
      exact_fastest = round == 0 || exact < exact_fastest ? exact : exact_fastest;
      plain_fastest = round == 0 || plain < plain_fastest ? plain : plain_fastest;
    }
    state.SetIterationTime(exact_total);
  }
  std::sort(ratios.begin(), ratios.end());
  // The median of the per-round ratios, and the ratio of the fastest rounds
  // of each side (the least disturbed by other work on the machine).
  state.counters["ratio"] = ratios[ratios.size() / 2];
  state.counters["fastest_ratio"] = exact_fastest / plain_fastest;
  state.SetLabel(bench::CostLabel(kind));
}

int RegisterAll() {
  for (const centro::RelaxVariant& variant : centro::AvailableRelaxVariants()) {
    const centro::RelaxVariant* chosen = &variant;
    benchmark::RegisterBenchmark((std::string("Pass/exact/") + variant.name).c_str(),
                                 [chosen](benchmark::State& state) {
                                   RunAllPasses(state, [chosen](double* m, std::size_t n,
                                                                std::size_t k) {
                                     static_cast<void>(centro::RelaxThroughPivot(*chosen, m, n, k, 1, platform::SystemServices()));
                                   });
                                 })
        ->Apply(Sizes);
  }
  benchmark::RegisterBenchmark("Pass/plain/sse2", [](benchmark::State& state) {
    RunAllPasses(state, bench::PlainPassSse2);
  })->Apply(Sizes);
  if (__builtin_cpu_supports("avx2")) {
    benchmark::RegisterBenchmark("Pass/plain/avx2", [](benchmark::State& state) {
      RunAllPasses(state, bench::PlainPassAvx2);
    })->Apply(Sizes);
    for (const centro::RelaxVariant& variant : centro::AvailableRelaxVariants()) {
      if (std::string(variant.name) == "reference") continue;
      const centro::RelaxVariant* chosen = &variant;
      benchmark::RegisterBenchmark((std::string("PassRatio/") + variant.name).c_str(),
                                   [chosen](benchmark::State& state) { RatioToPlain(state, chosen); })
          ->Apply(SizeArgs)
          ->Iterations(1)
          ->UseManualTime();
    }
  }
  return 0;
}

const int registered = RegisterAll();

}  // namespace
