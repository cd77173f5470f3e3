// The console reader: costs read per second, as the matrix entry reads them
// (ReadRealNumber, then SkipRestOfLine) from a file of one cost per line;
// today's reader (baseline_reader.h) on the same file; and the syntax and
// value alone.
//
// ReadRatio/* runs the reader, today's reader and the 128-byte reads alone
// (the one read per 128 bytes that any reader with this buffer must make)
// alternately, round after round, on the same costs, and reports medians:
// `ratio` is today's reader's time over the reader's (the speed-up), `rate`
// and `baseline_rate` the costs per second of each, `reads_rate` the costs
// per second the reads alone would allow, and `rate_without_reads` the
// costs per second of the reader's own work, its time less that of the
// reads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "baseline_reader.h"
#include "platform/platform.h"
#include "run/console_input.h"
#include "run/number_syntax.h"
#include "support/streams.h"

namespace {

constexpr int kCount = 100000;

// kind 0: whole costs 1 to 999; kind 1: two-decimal costs 0.01 to 999.99.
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

const char* KindLabel(std::int64_t kind) { return kind == 0 ? "whole costs" : "two decimals"; }

template <class Reader>
double ReadAll(platform::Handle file) {
  Reader input(file);
  double sum = 0;
  for (int t = 0; t < kCount; ++t) {
    sum += static_cast<double>(input.ReadRealNumber());
    input.SkipRestOfLine();
  }
  return sum;
}

// The reads alone: one read of up to 128 bytes at a time to the end.
double ReadsOnly(platform::Handle file) {
  char buffer[centro::ConsoleInput::kCapacity];
  std::size_t total = 0, delivered = 0;
  while (platform::ReadSome(file, buffer, sizeof buffer, delivered) == 0 && delivered != 0) {
    total += delivered;
  }
  return static_cast<double>(total);
}

template <class Reader>
void ReadCosts(benchmark::State& state) {
  platform::SetExtendedPrecision();
  const std::string lines = CostLines(static_cast<int>(state.range(0)), kCount);
  double sum = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const platform::Handle file = streams::TemporaryFileWith(lines);
    state.ResumeTiming();
    sum += ReadAll<Reader>(file);
    state.PauseTiming();
    streams::Close(file);
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kCount);
  state.SetLabel(KindLabel(state.range(0)));
}

void BM_ReadRealNumber(benchmark::State& state) { ReadCosts<centro::ConsoleInput>(state); }
BENCHMARK(BM_ReadRealNumber)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ReadRealNumberBaseline(benchmark::State& state) { ReadCosts<bench::BaselineReader>(state); }
BENCHMARK(BM_ReadRealNumberBaseline)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void ReadRatio(benchmark::State& state) {
  platform::SetExtendedPrecision();
  const std::string lines = CostLines(static_cast<int>(state.range(0)), kCount);
  constexpr int kRounds = 31;
  using Clock = std::chrono::steady_clock;
  double sink = 0;
  const auto timed = [&](double (*read)(platform::Handle)) {
    const platform::Handle file = streams::TemporaryFileWith(lines);
    const Clock::time_point start = Clock::now();
    sink += read(file);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    streams::Close(file);
    return seconds;
  };
  std::vector<double> ratios, rates, baseline_rates, reads_rates, own_rates;
  double total = 0;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      // The three sides in a different order in each of three rounds.
      double reader = 0, baseline = 0, reads = 0;
      for (int side = 0; side < 3; ++side) {
        switch ((side + round) % 3) {
          case 0: reader = timed(ReadAll<centro::ConsoleInput>); break;
          case 1: baseline = timed(ReadAll<bench::BaselineReader>); break;
          default: reads = timed(ReadsOnly); break;
        }
      }
      ratios.push_back(baseline / reader);
      rates.push_back(kCount / reader);
      baseline_rates.push_back(kCount / baseline);
      reads_rates.push_back(kCount / reads);
      own_rates.push_back(reader > reads ? kCount / (reader - reads) : 0.0);
      total += reader;
    }
    state.SetIterationTime(total);
  }
  benchmark::DoNotOptimize(sink);
  state.counters["ratio"] = Median(ratios);
  state.counters["rate"] = Median(rates);
  state.counters["baseline_rate"] = Median(baseline_rates);
  state.counters["reads_rate"] = Median(reads_rates);
  state.counters["rate_without_reads"] = Median(own_rates);
  state.SetLabel(KindLabel(state.range(0)));
}
BENCHMARK(ReadRatio)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The syntax and value alone, without the reading.
template <bool (*Parse)(std::string_view, long double&)>
void ParseTokens(benchmark::State& state) {
  platform::SetExtendedPrecision();
  const char* const tokens[] = {"417", "12.5", "999.99", "0.07", "-2.5e-1", "123456.78"};
  long double sum = 0;
  std::size_t i = 0;
  for (auto _ : state) {
    long double value;
    Parse(tokens[i], value);
    sum += value;
    i = (i + 1) % 6;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
void BM_ParseRealNumber(benchmark::State& state) { ParseTokens<centro::ParseRealNumber>(state); }
BENCHMARK(BM_ParseRealNumber);
void BM_ParseRealNumberBaseline(benchmark::State& state) { ParseTokens<bench::BaselineParseRealNumber>(state); }
BENCHMARK(BM_ParseRealNumberBaseline);

}  // namespace
