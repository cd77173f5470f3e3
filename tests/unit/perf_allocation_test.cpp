// The per-value work of a run takes no memory from the heap: cost texts,
// matrix lines once the renderer exists, and number tokens read from the
// console (tokens longer than a short string's inline room included).
//
// The global allocation functions of this test program are replaced by
// counting ones that hand the request to malloc, which is why it is a
// program of its own: the other unit tests keep the ordinary functions and
// the sanitizers' checks of them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "compute/cost_matrix.h"
#include "output/buffered_sink.h"
#include "output/format_cost.h"
#include "output/render.h"
#include "input/console_input.h"
#include "support/cost_data.h"
#include "support/fault_services.h"
#include "support/streams.h"

namespace {
std::atomic<std::size_t> allocations{0};
}  // namespace

// Kept out of line: inlined into their callers, the pairing of new with
// free would look mismatched to the compiler's checks.
[[gnu::noinline]] void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* block) noexcept { std::free(block); }
[[gnu::noinline]] void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace {

std::size_t Allocations() { return allocations.load(std::memory_order_relaxed); }

TEST(PerValueAllocation, CountingIsInPlace) {
  const std::size_t before = Allocations();
  auto* probe = new std::string(100, 'x');  // longer than any inline room
  delete probe;
  EXPECT_GE(Allocations() - before, 2u);
}

TEST(PerValueAllocation, FormatCostTakesNone) {
  char out[centro::kMaxCostTextBytes];
  std::size_t bytes = 0;
  const std::size_t before = Allocations();
  for (int t = 0; t < 100000; ++t) {
    bytes += centro::FormatCost(static_cast<double>(t) * 1234.5678 - 3e7, ",", out);
  }
  EXPECT_EQ(Allocations() - before, 0u);
  EXPECT_GT(bytes, 0u);
}

// Standard output that only counts the bytes it receives.
struct CountingOutput : faults::FaultServices {
  std::size_t written_bytes = 0;
  int WriteAll(platform::Handle, const char*, std::size_t size) override {
    written_bytes += size;
    return 0;
  }
};

TEST(PerValueAllocation, MatrixLinesTakeNoneOnceTheRendererExists) {
  const std::int32_t n = 60;
  centro::CostData data;
  ASSERT_EQ(support::AllocateCostData(n, data), 0);
  for (std::size_t c = 0; c < static_cast<std::size_t>(n) * n; ++c) {
    data.cost_matrix[c] = static_cast<double>(c % 977) * 1.25 + 0.0625;
  }
  for (std::int32_t i = 0; i < n; ++i) {
    data.row_sums[i] = 922337203685477.5;  // the longest text
    data.column_sums[i] = -123456.0001;
  }
  CountingOutput output;
  centro::MatrixRenderer renderer(output, ".");
  ASSERT_EQ(renderer.Reserve(data.Size()), 0);
  centro::BufferedSink sink(output, output.StandardOutput(), false);
  const std::size_t before = Allocations();
  for (int round = 0; round < 20; ++round) {
    ASSERT_EQ(renderer.RenderMatrixRows(sink, data), 0);
    ASSERT_EQ(renderer.RenderMatrixRowsWithSums(sink, data), 0);
    ASSERT_EQ(renderer.RenderColumnSumsRow(sink, data), 0);
  }
  EXPECT_EQ(Allocations() - before, 0u);
  EXPECT_GT(output.written_bytes, 20u * n * n);
}

// Costs of every token length up to the 64 bytes a real's token may hold,
// and node counts up to the 32 bytes of a whole number's.
TEST(PerValueAllocation, NumberTokensTakeNone) {
  std::string lines;
  for (int t = 0; t < 3000; ++t) {
    const int length = 1 + t % 64;
    std::string token(static_cast<std::size_t>(length), '0');
    token.back() = static_cast<char>('1' + t % 9);
    if (length > 3) token[1] = '.';
    lines += token + "\r\n";
  }
  std::string whole_lines;
  for (int t = 0; t < 1000; ++t) {
    whole_lines += std::string(static_cast<std::size_t>(t % 31), '0') + "7\n";
  }
  const platform::Handle reals = streams::TemporaryFileWith(lines);
  const platform::Handle wholes = streams::TemporaryFileWith(whole_lines);
  centro::ConsoleInput real_input(platform::SystemServices(), reals);
  centro::ConsoleInput whole_input(platform::SystemServices(), wholes);
  double sum = 0;
  std::int64_t whole_sum = 0;
  const std::size_t before = Allocations();
  for (int t = 0; t < 3000; ++t) {
    sum += static_cast<double>(real_input.ReadRealNumber());
    real_input.SkipRestOfLine();
  }
  for (int t = 0; t < 1000; ++t) {
    whole_sum += whole_input.ReadWholeNumber();
    whole_input.SkipRestOfLine();
  }
  EXPECT_EQ(Allocations() - before, 0u);
  EXPECT_EQ(real_input.TakeError(), 0);
  EXPECT_EQ(whole_input.TakeError(), 0);
  EXPECT_EQ(whole_sum, 7000);
  EXPECT_GT(sum, 0.0);
  streams::Close(reals);
  streams::Close(wholes);
}

}  // namespace
