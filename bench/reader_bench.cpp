// The console reader: costs read per second, as the matrix entry reads them
// (ReadRealNumber, then SkipRestOfLine) from a file of one cost per line.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>

#include "run/console_input.h"
#include "run/number_syntax.h"
#include "support/streams.h"

namespace {

std::string CostLines(int kind, int count) {
  std::mt19937_64 rng(3);
  std::string text;
  for (int t = 0; t < count; ++t) {
    if (kind == 0) {
      text += std::to_string(1 + rng() % 999);
    } else {
      const unsigned cents = static_cast<unsigned>(1 + rng() % 99999);
      text += std::to_string(cents / 100) + "." + std::to_string(cents % 100 / 10) +
              std::to_string(cents % 10);
    }
    text += "\n";
  }
  return text;
}

void BM_ReadRealNumber(benchmark::State& state) {
  constexpr int kCount = 100000;
  const std::string lines = CostLines(static_cast<int>(state.range(0)), kCount);
  double sum = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const platform::Handle file = streams::TemporaryFileWith(lines);
    centro::ConsoleInput input(file);
    state.ResumeTiming();
    for (int t = 0; t < kCount; ++t) {
      sum += static_cast<double>(input.ReadRealNumber());
      input.SkipRestOfLine();
    }
    state.PauseTiming();
    streams::Close(file);
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kCount);
  state.SetLabel(state.range(0) == 0 ? "whole costs" : "two decimals");
}
BENCHMARK(BM_ReadRealNumber)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The syntax and value alone, without the reading.
void BM_ParseRealNumber(benchmark::State& state) {
  const char* const tokens[] = {"417", "12.5", "999.99", "0.07", "-2.5e-1", "123456.78"};
  long double sum = 0;
  std::size_t i = 0;
  for (auto _ : state) {
    long double value;
    centro::ParseRealNumber(tokens[i], value);
    sum += value;
    i = (i + 1) % 6;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_ParseRealNumber);

}  // namespace
