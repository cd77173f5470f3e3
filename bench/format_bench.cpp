// FormatCost: texts per second for the kinds of value a run shows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "output/format_cost.h"

namespace {

// Times FormatCost on 16384 prepared values of one of four kinds, picked by the benchmark
// argument. The values come from a fixed seed and are made before the timed loop, so each run
// formats the same numbers and pays nothing for making them.
std::vector<double> Values(int kind) {
  std::mt19937_64 rng(7);
  std::vector<double> values(1 << 14);
  for (double& v : values) {
    switch (kind) {
      case 0: v = static_cast<double>(rng() % 1000); break;                     // whole costs
      case 1: v = static_cast<double>(rng() % 100000) / 100.0; break;           // two decimals
      case 2: v = static_cast<double>(rng() % 1000000000) / 10000.0; break;     // sums, four decimals
      default: v = static_cast<double>(static_cast<std::int64_t>(rng() >> 14)) / 7.0; break;  // up to 15 digits
    }
  }
  return values;
}

void BM_FormatCost(benchmark::State& state) {
  const std::vector<double> values = Values(static_cast<int>(state.range(0)));
  char out[centro::kMaxCostTextBytes];
  std::size_t i = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes += centro::FormatCost(values[i], ".", out);
    benchmark::DoNotOptimize(out);
    // The mask wraps the index, 16383 + 1 to 0, only because the array size is a power of two.
    i = (i + 1) & (values.size() - 1);
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  // In the order of the cases in Values; the registered range 0 to 3 keeps the index inside.
  static const char* const kLabels[] = {"whole costs", "two decimals", "four decimals", "large"};
  state.SetLabel(kLabels[state.range(0)]);
}
BENCHMARK(BM_FormatCost)->DenseRange(0, 3);

}  // namespace
