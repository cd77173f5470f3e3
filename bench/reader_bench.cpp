// The console reader: costs read per second, as the matrix entry reads them
// (ReadRealNumber, then SkipRestOfLine) from a file of one cost per line;
// the earlier reader (baseline_reader.h) on the same file; and the syntax and
// value alone.
//
// ReadRatio/kind/source runs the reader, the earlier reader and the 128-byte
// reads alone (the one read per 128 bytes that any reader with this buffer
// must make) alternately, round after round, on the same costs, and reports
// medians. The source is a file (0), read with the system's own calls, or a
// console kept in memory (1), whose reads are copies: the reader's own work
// without the system's time per read.
// `ratio` is the earlier reader's time over the reader's (the speed-up), `rate`
// and `baseline_rate` the costs per second of each, `reads_rate` the costs
// per second the reads alone would allow, and `rate_without_reads` the
// costs per second of the reader's own work, its time less that of the
// reads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

#include "baseline_reader.h"
#include "platform/platform.h"
#include "input/console_input.h"
#include "input/number_syntax.h"

namespace {

constexpr int kCount = 100000;

// A console whose input is a byte string in memory: each read copies up to
// the bytes asked for. Nothing else of a run is asked of it.
class MemoryConsole final : public platform::Services {
 public:
  explicit MemoryConsole(const std::string& bytes) : bytes_(bytes) {}
  platform::Handle StandardInput() override { return platform::Handle{}; }
  platform::Handle StandardOutput() override { return platform::Handle{}; }
  bool IsCharacterDevice(platform::Handle) override { return false; }
  int ReadSome(platform::Handle, char* buffer, std::size_t capacity, std::size_t& delivered) override {
    const std::size_t left = bytes_.size() - at_;
    delivered = capacity < left ? capacity : left;
    std::memcpy(buffer, bytes_.data() + at_, delivered);
    at_ += delivered;
    return 0;
  }
  int WriteAll(platform::Handle, const char*, std::size_t) override { return 0; }
  int CreateResultsFile(std::string_view, platform::Handle&, platform::FileKind&) override { return 1; }
  int CloseHandle(platform::Handle) override { return 0; }
  void* AllocateZeroed(std::size_t) override { return nullptr; }
  void Release(void*) override {}
  [[noreturn]] void ExitProcess(int) override { std::abort(); }
  int TruncateFile(platform::Handle, std::uint64_t) override { return 0; }

 private:
  const std::string& bytes_;
  std::size_t at_ = 0;
};

// A temporary file holding `bytes`, open for reading at its start; it is
// gone once its descriptor is closed.
platform::Handle TemporaryFileWith(const std::string& bytes) {
  char name[] = "/tmp/centro-bench-XXXXXX";
  const int file = mkstemp(name);
  if (file < 0) std::abort();
  unlink(name);
  for (std::size_t at = 0; at < bytes.size();) {
    const ssize_t put = write(file, bytes.data() + at, bytes.size() - at);
    if (put <= 0) std::abort();
    at += static_cast<std::size_t>(put);
  }
  if (lseek(file, 0, SEEK_SET) != 0) std::abort();
  return file;
}

// The costs to read, from a file (source 0) or from memory (source 1).
class Source {
 public:
  Source(const std::string& lines, std::int64_t source)
      : memory_(lines), in_memory_(source == 1),
        file_(in_memory_ ? platform::Handle{} : TemporaryFileWith(lines)) {}
  ~Source() {
    if (!in_memory_) close(file_);
  }
  platform::Services& Services() { return in_memory_ ? static_cast<platform::Services&>(memory_) : platform::SystemServices(); }
  platform::Handle Handle() const { return file_; }

 private:
  MemoryConsole memory_;
  bool in_memory_;
  platform::Handle file_;
};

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
double ReadAll(Source& source) {
  Reader input(source.Services(), source.Handle());
  double sum = 0;
  for (int t = 0; t < kCount; ++t) {
    sum += static_cast<double>(input.ReadRealNumber());
    input.SkipRestOfLine();
  }
  return sum;
}

// The reads alone: one read of up to 128 bytes at a time to the end.
double ReadsOnly(Source& source) {
  char buffer[centro::ConsoleInput::kCapacity];
  std::size_t total = 0, delivered = 0;
  platform::Services& services = source.Services();
  while (services.ReadSome(source.Handle(), buffer, sizeof buffer, delivered) == 0 && delivered != 0) {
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
    {
      Source source(lines, 0);
      state.ResumeTiming();
      sum += ReadAll<Reader>(source);
      state.PauseTiming();
    }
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
  const auto timed = [&](double (*read)(Source&)) {
    Source source(lines, state.range(1));
    const Clock::time_point start = Clock::now();
    sink += read(source);
    return std::chrono::duration<double>(Clock::now() - start).count();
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
  state.SetLabel(std::string(KindLabel(state.range(0))) + (state.range(1) == 1 ? ", in memory" : ", from a file"));
}
BENCHMARK(ReadRatio)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The syntax and value alone, without the reading.
template <bool (*Parse)(std::string_view, centro::Extended&)>
void ParseTokens(benchmark::State& state) {
  platform::SetExtendedPrecision();
  const char* const tokens[] = {"417", "12.5", "999.99", "0.07", "-2.5e-1", "123456.78"};
  double sum = 0;
  std::size_t i = 0;
  for (auto _ : state) {
    centro::Extended value;
    Parse(tokens[i], value);
    sum += static_cast<double>(value);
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
