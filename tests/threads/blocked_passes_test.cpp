// All n passes in the blocked order against n passes of the scalar
// extended-precision reference, bit for bit: every variant this processor
// has, thread counts 1, 2, 3, 7 and the machine's, block sizes that divide n
// and block sizes that do not, on matrices of every kind a run can hold, and
// overflow in the first, a middle and the last pass (the same 205). Then the
// per-pass order with its rows shared among threads, small matrices on which
// a wrong kernel differs from the reference in a single cell (the sign of a
// zero, a sum of 63 bits, one overflowing detour), and the entry points the
// run uses.
//
// By default the sizes up to 100 run every thread count with every block
// size, and the larger ones a few of them in turn. CENTRO_BLOCKED_RUNS=all
// runs every combination at every size, and CENTRO_BLOCKED_SEEDS=s draws s
// matrices of each kind and size instead of one; README.md gives the long
// run. CENTRO_BLOCKED_LARGEST_N=m takes m for every size above it (the
// emulated builds' tests take 130: more than one block of pivots).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "compute/relax.h"
#include "compute/relax_reference.h"
#include "compute/variant_drivers.h"
#include "platform/platform.h"
#include "support/cost_matrices.h"

namespace centro {

void PrintTo(const RelaxVariant& variant, std::ostream* out) { *out << variant.name; }

namespace {

using costs::Bits;
using costs::Costs;

bool EveryCombination() {
  const char* text = std::getenv("CENTRO_BLOCKED_RUNS");
  return text != nullptr && std::string(text) == "all";
}

unsigned Seeds() {
  const char* text = std::getenv("CENTRO_BLOCKED_SEEDS");
  if (text == nullptr || text[0] == '\0') return 1;
  const unsigned long seeds = std::strtoul(text, nullptr, 10);
  return seeds < 1 ? 1 : static_cast<unsigned>(seeds);
}

// The matrix sizes of a test, none above CENTRO_BLOCKED_LARGEST_N when it is
// set (the emulated builds set it: there every pass takes many times
// longer); a size above it is replaced by it, so that the largest size
// still spans more than one block of pivots when the bound does.
std::vector<std::size_t> Sizes(std::initializer_list<std::size_t> wanted) {
  std::size_t largest = static_cast<std::size_t>(-1);
  if (const char* text = std::getenv("CENTRO_BLOCKED_LARGEST_N"); text != nullptr && text[0] != '\0') {
    largest = static_cast<std::size_t>(std::strtoull(text, nullptr, 10));
  }
  std::vector<std::size_t> sizes;
  for (std::size_t n : wanted) {
    const std::size_t size = n < largest ? n : largest;
    if (sizes.empty() || sizes.back() != size) sizes.push_back(size);
  }
  return sizes;
}

std::vector<unsigned> ThreadCounts() {
  std::vector<unsigned> counts = {1, 2, 3, 7};
  const unsigned machine = platform::UsableProcessorCount();
  if (machine != 1 && machine != 2 && machine != 3 && machine != 7) counts.push_back(machine);
  return counts;
}

// Block sizes for n nodes: 1, sizes that divide n and sizes that do not,
// the kernels' default, n itself and more than n.
std::vector<std::size_t> BlockSizes(const centro::BlockedKernels& kernels, std::size_t n) {
  std::vector<std::size_t> sizes;
  for (std::size_t size : {std::size_t{1}, std::size_t{3}, std::size_t{5}, std::size_t{17},
                           std::size_t{64}, DefaultBlockSize(kernels, n), n > 1 ? n - 1 : n, n, n + 1}) {
    bool seen = false;
    for (std::size_t s : sizes) seen = seen || s == size;
    if (!seen && size <= n + 1) sizes.push_back(size);
  }
  return sizes;
}

// The reference run: the error of the first failing pass (and which pass),
// or 0 and the final matrix.
struct Outcome {
  int error = 0;
  std::size_t failing_pass = 0;
  std::vector<double> matrix;
};

Outcome ReferenceRun(std::vector<double> m, std::size_t n) {
  for (std::size_t k = 0; k < n; ++k) {
    if (const int error = RelaxThroughPivotReference(m.data(), n, k)) return {error, k, {}};
  }
  return {0, n, std::move(m)};
}

// The first cell that differs, as a message; empty when none does.
std::string FirstDifference(const std::vector<double>& expected, const std::vector<double>& actual,
                            std::size_t n) {
  if (std::memcmp(expected.data(), actual.data(), n * n * sizeof(double)) == 0) return "";
  for (std::size_t c = 0; c < n * n; ++c) {
    if (Bits(expected[c]) != Bits(actual[c])) {
      std::ostringstream text;
      text << "cell [" << c / n << "][" << c % n << "]: expected " << std::hexfloat << expected[c]
           << ", got " << actual[c];
      return text.str();
    }
  }
  return "";
}

class BlockedPasses : public ::testing::TestWithParam<RelaxVariant> {
 protected:
  void SetUp() override { platform::SetExtendedPrecision(); }

  // The blocked run of the variant against the outcome of the reference.
  void ExpectBlocked(const std::vector<double>& start, std::size_t n, const Outcome& expected,
                     unsigned threads, std::size_t block, const std::string& what) {
    std::vector<double> actual = start;
    BlockedPassOptions options(platform::SystemServices());
    options.threads = threads;
    options.block_size = block;
    const int error = RelaxAllPivots(GetParam(), actual.data(), n, options);
    ++runs_;
    ASSERT_EQ(error, expected.error) << what << ", " << threads << " threads, blocks of " << block
                                     << " (the reference fails in pass " << expected.failing_pass
                                     << ")";
    if (error != 0) return;
    const std::string difference = FirstDifference(expected.matrix, actual, n);
    ASSERT_EQ(difference, "") << what << ", " << threads << " threads, blocks of " << block;
  }

  // `few` combinations of a thread count and a block size, taken in turn
  // from one matrix to the next so that all of them come round; every
  // combination with CENTRO_BLOCKED_RUNS=all.
  void ExpectBlockedCombinations(const std::vector<double>& start, std::size_t n,
                                 const std::string& what, std::size_t few) {
    const Outcome expected = ReferenceRun(start, n);
    const std::vector<unsigned> threads = ThreadCounts();
    const std::vector<std::size_t> blocks = BlockSizes(GetParam().blocked, n);
    const std::size_t all = threads.size() * blocks.size();
    const bool every = EveryCombination();
    const std::size_t count = every ? all : few;
    for (std::size_t c = 0; c < count; ++c) {
      const std::size_t pick = every ? c : (turn_ + c * 7) % all;
      ExpectBlocked(start, n, expected, threads[pick % threads.size()],
                    blocks[pick / threads.size()], what);
      if (HasFatalFailure()) return;
    }
    turn_ += few;
  }

  std::size_t runs_ = 0;
  std::size_t turn_ = 0;
};

std::string VariantName(const ::testing::TestParamInfo<RelaxVariant>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(EveryVariant, BlockedPasses,
                         ::testing::ValuesIn(AvailableRelaxVariants().begin(),
                                             AvailableRelaxVariants().end()),
                         VariantName);

const struct Kind {
  Costs costs;
  const char* name;
} kKinds[] = {
    {Costs::Whole, "whole"},
    {Costs::TwoDecimals, "two decimals"},
    {Costs::WideDigits, "two decimals, 1 to 8 digits"},
    {Costs::NonZeroDiagonal, "non-zero diagonal"},
    {Costs::WideRange, "2^-30 to 2^30"},
    {Costs::WholeExponentRange, "the whole exponent range"},
    {Costs::Denormals, "denormals"},
    {Costs::Negative, "negative cycles"},
    {Costs::Extreme, "extreme pairs"},
    {Costs::NearSixtyFourBits, "sums near 64 bits"},
};

TEST_P(BlockedPasses, MatchTheReferenceOnEveryKindOfCosts) {
  std::mt19937_64 rng(20091130);
  const bool reference = std::string(GetParam().name) == "reference";
  for (unsigned seed = 0; seed < Seeds(); ++seed) {
    for (std::size_t n : Sizes({1, 2, 3, 7, 64, 100, 257, 500})) {
      for (const Kind& kind : kKinds) {
        // At the largest size the reference run takes longest: a few kinds
        // there, one combination each for the scalar variant (as slow as
        // the reference), unless every combination is asked for.
        const bool largest = n >= 500;
        if (largest && !EveryCombination() && kind.costs != Costs::TwoDecimals &&
            kind.costs != Costs::WideDigits && kind.costs != Costs::Negative) {
          continue;
        }
        const std::size_t few = largest ? (reference ? 1 : 3) : n >= 100 ? 4 : 6;
        const std::vector<double> start = costs::MakeMatrix(n, kind.costs, rng);
        ExpectBlockedCombinations(start, n, std::string(kind.name) + ", N = " + std::to_string(n),
                                  few);
        if (HasFatalFailure()) return;
      }
      const std::vector<double> ties = costs::MakeTies(n, rng);
      ExpectBlockedCombinations(ties, n, "ties in pass 0, N = " + std::to_string(n), 3);
      if (HasFatalFailure()) return;
    }
  }
  RecordProperty("blocked_runs", static_cast<int>(runs_));
}

// Negative costs that grow until pass p is the first to overflow, their
// scale found by trying (the first failing pass only moves earlier as the
// scale grows, the arithmetic being the same up to the power of two).
// Empty when no scale gives p.
std::vector<double> GrowthToOverflowIn(std::size_t n, std::size_t p, std::uint64_t seed) {
  int low = 0;      // no overflow at all: the values stay small
  int high = 1023;  // at the top of the range, pass 0 overflows at once
  while (high - low > 1) {
    const int middle = (low + high) / 2;
    const Outcome outcome = ReferenceRun(costs::MakeNegativeGrowth(n, middle, seed), n);
    (outcome.error != 0 && outcome.failing_pass <= p ? high : low) = middle;
  }
  std::vector<double> m = costs::MakeNegativeGrowth(n, high, seed);
  const Outcome outcome = ReferenceRun(m, n);
  return outcome.error != 0 && outcome.failing_pass == p ? m : std::vector<double>();
}

// The same stop wherever the first overflow comes: in the first pass, in a
// middle one (at a block's start, inside a block, at its end) and in the
// last, including a sum that overflows only when rounded twice.
TEST_P(BlockedPasses, OverflowInAnyPassGivesTheSameStop) {
  std::mt19937_64 rng(205);
  int last_pass_cases = 0;
  for (std::size_t n : Sizes({3, 7, 64, 100, 257})) {
    std::vector<std::size_t> passes = {0, n / 2, n - 1};
    if (n > 17) passes.insert(passes.end(), {16, 17, 63, 64});
    for (std::size_t p : passes) {
      if (p >= n) continue;
      for (int form = 0; form < 3; ++form) {
        // The largest double and its sum with itself, or with a value that
        // overflows only twice rounded; neither fits the last pass. Growing
        // negative costs reach every pass, the last included.
        if (form < 2 && p == n - 1) continue;
        if (form == 2 && n > 100 && p != n - 1) continue;
        const std::vector<double> start = form < 2 ? costs::MakeOverflowAt(n, p, form == 1, rng)
                                                   : GrowthToOverflowIn(n, p, rng());
        if (form == 2 && start.empty()) continue;  // the growth steps over p
        if (p == n - 1) ++last_pass_cases;
        const Outcome expected = ReferenceRun(start, n);
        const std::string what = std::string(form == 0   ? "largest doubles"
                                              : form == 1 ? "overflow only when twice rounded"
                                                          : "negative costs doubling") +
                                 ", N = " + std::to_string(n) + ", first overflow in pass " +
                                 std::to_string(p);
        ASSERT_EQ(expected.error, 205) << what;
        ASSERT_EQ(expected.failing_pass, p) << what;
        const std::vector<unsigned> threads = ThreadCounts();
        const std::vector<std::size_t> blocks = BlockSizes(GetParam().blocked, n);
        for (std::size_t c = 0; c < 4; ++c) {
          ExpectBlocked(start, n, expected, threads[(p + c) % threads.size()],
                        blocks[(p + 3 * c + static_cast<std::size_t>(form)) % blocks.size()], what);
          if (HasFatalFailure()) return;
        }
      }
    }
  }
  EXPECT_GE(last_pass_cases, 3) << "overflow in the last pass was hardly reached";
}

// The per-pass order with the rows of each pass shared among threads: some
// passes of each matrix, each from the state the reference left before it.
TEST_P(BlockedPasses, PerPassOrderOnThreadsMatchesTheReference) {
  std::mt19937_64 rng(7);
  for (std::size_t n : Sizes({3, 64, 257})) {
    for (const Kind& kind : kKinds) {
      std::vector<double> state = costs::MakeMatrix(n, kind.costs, rng);
      const std::vector<unsigned> threads = ThreadCounts();
      std::size_t turn = 0;
      for (std::size_t k = 0; k < n; ++k) {
        std::vector<double> expected = state;
        const int expected_error = RelaxThroughPivotReference(expected.data(), n, k);
        if (k == 0 || k == 1 || k == n / 2 || k + 1 == n) {
          const unsigned count = threads[1 + turn++ % (threads.size() - 1)];
          std::vector<double> actual = state;
          const std::string what = std::string(kind.name) + ", N = " + std::to_string(n) +
                                   ", pass " + std::to_string(k) + ", " +
                                   std::to_string(count) + " threads";
          ASSERT_EQ(RelaxThroughPivot(GetParam(), actual.data(), n, k, count, platform::SystemServices()), expected_error)
              << what;
          if (expected_error == 0) {
            ASSERT_EQ(FirstDifference(expected, actual, n), "") << what;
          }
        }
        if (expected_error != 0) break;
        state = std::move(expected);
      }
    }
  }
}

// Small matrices on which a wrong kernel differs from the reference in
// one cell alone, in the blocked order with the given block sizes (one
// thread and two) and in the per-pass order.
class SmallCases : public BlockedPasses {
 protected:
  void ExpectEveryOrder(const std::vector<double>& start, std::size_t n,
                        std::initializer_list<std::size_t> blocks, const std::string& what) {
    const Outcome expected = ReferenceRun(start, n);
    for (std::size_t block : blocks) {
      for (unsigned threads : {1u, 2u}) {
        ExpectBlocked(start, n, expected, threads, block, what);
        if (HasFatalFailure()) return;
      }
    }
    for (unsigned threads : {1u, 2u}) {
      std::vector<double> actual = start;
      int error = 0;
      std::size_t k = 0;
      for (; k < n && error == 0; ++k) error = RelaxThroughPivot(GetParam(), actual.data(), n, k, threads, platform::SystemServices());
      ASSERT_EQ(error, expected.error) << what << ", per-pass order, " << threads << " threads";
      if (error != 0) {
        ASSERT_EQ(k - 1, expected.failing_pass) << what << ", per-pass order";
        continue;
      }
      ASSERT_EQ(FirstDifference(expected.matrix, actual, n), "")
          << what << ", per-pass order, " << threads << " threads";
    }
  }
};

INSTANTIATE_TEST_SUITE_P(EveryVariant, SmallCases,
                         ::testing::ValuesIn(AvailableRelaxVariants().begin(),
                                             AvailableRelaxVariants().end()),
                         VariantName);

// A typed "-0": every detour through a node whose row and column are -0
// is -0 + -0, a tie with the +0 of the cell, which keeps its sign. A kernel
// that takes the detour on a tie leaves a -0 where the reference keeps +0.
TEST_P(SmallCases, NegativeZerosKeepTheirSignsThroughTies) {
  for (std::size_t n : {std::size_t{3}, std::size_t{20}}) {
    for (std::size_t node : {std::size_t{0}, std::size_t{1}, std::size_t{2}, n - 1}) {
      std::vector<double> start(n * n, 0.0);
      for (std::size_t t = 0; t < n; ++t) start[node * n + t] = start[t * n + node] = -0.0;
      ExpectEveryOrder(start, n, {1, 2, 3},
                       "+0 with row and column " + std::to_string(node) + " at -0, N = " + std::to_string(n));
      if (HasFatalFailure()) return;
    }
  }
}

// The same tie where the sums may round: the detour 1 + -1 is +0 and the
// cell -0, and the pivot row also holds 2^-70, so that its sums span more
// than 64 bits and go through the rounding kernels.
TEST_P(SmallCases, NegativeZerosKeepTheirSignsWhereSumsMayRound) {
  const std::size_t n = 20;
  std::vector<double> start(n * n, -0.0);
  for (std::size_t t = 1; t < n; ++t) {
    start[t * n] = 1.0;
    start[t] = t + 2 < n ? -1.0 : std::ldexp(1.0, -70);
  }
  start[0] = 0.0;
  ExpectEveryOrder(start, n, {1, 2, 3}, "-0 cells, detours 1 + -1");
}

// Cells of 1 beyond the first block of two, whose detours through its two
// pivots are +0 + +0 and -0 + -0: the first pass makes the cell a zero of
// its sign, the second ties with it and changes nothing. A kernel that runs
// the block's passes in another order leaves the other zero.
TEST_P(SmallCases, TheFirstOfTwoZeroDetoursGivesTheSign) {
  for (std::size_t n : {std::size_t{3}, std::size_t{20}}) {
    for (bool negative_first : {false, true}) {
      std::vector<double> start(n * n, 1.0);
      for (std::size_t t = 0; t < n; ++t) {
        start[t * n] = start[t] = negative_first ? -0.0 : 0.0;
        start[t * n + 1] = start[n + t] = negative_first ? 0.0 : -0.0;
      }
      ExpectEveryOrder(start, n, {2},
                       std::string(negative_first ? "-0 then +0" : "+0 then -0") + ", N = " +
                           std::to_string(n));
      if (HasFatalFailure()) return;
    }
  }
}

// The sum (2 - 2^-52) + (2^-51 + 2^-63) spans 63 bits: rounded to 64 bits
// and then to a double it is 2; rounded once it would be 2 + 2^-51. A
// kernel that takes 63 bits as exact stores the latter in cell [1][2].
TEST_P(SmallCases, ASumSpanningSixtyThreeBitsIsRoundedTwice) {
  const double tiny = std::ldexp(1.0, -51) + std::ldexp(1.0, -63);
  const double below_two = 2.0 - std::ldexp(1.0, -52);
  const std::vector<double> start = {0, 1, tiny, below_two, 0, 4, 1, 1, 0};
  std::vector<double> first_pass = start;
  ASSERT_EQ(RelaxThroughPivotReference(first_pass.data(), 3, 0), 0);
  ASSERT_EQ(first_pass[1 * 3 + 2], 2.0);
  ExpectEveryOrder(start, 3, {1, 2, 3}, "a 63-bit sum");
}

// One row whose detours through pivot k must be rounded twice, among rows
// whose detours are all exact: every cell 4, the diagonal 0, row k's other
// cells 2 - 2^-52 and [i][k] = 2^-51 + 2^-63, so that the detours of row i
// through k are 2 twice rounded (2 + 2^-51 rounded once) and no other
// detour changes a cell. Wherever row i lies, its tiles go through the
// rounding kernels and the tiles around it, above and below, through the
// exact loop: a kernel that runs row i's tile with the exact ones leaves
// 2 + 2^-51 in its cells, one that loses track of the rows after it
// leaves others wrong.
TEST_P(SmallCases, ARowWhoseSumsRoundAmongRowsWhoseSumsAreExact) {
  const double tiny = std::ldexp(1.0, -51) + std::ldexp(1.0, -63);
  const double below_two = 2.0 - std::ldexp(1.0, -52);
  // Two whole tiles of the widest variant side by side outside the block of
  // pivots 0 .. 7, and rows enough for runs of them above and below row i.
  const std::size_t n = 72;
  const std::size_t k = 3;
  for (std::size_t i = 8; i < n; ++i) {
    std::vector<double> start(n * n, 4.0);
    for (std::size_t t = 0; t < n; ++t) {
      start[t * n + t] = 0.0;
      if (t != k) start[k * n + t] = below_two;
    }
    start[i * n + k] = tiny;
    const std::string what = "the row " + std::to_string(i) + " through pivot " + std::to_string(k);
    const Outcome expected = ReferenceRun(start, n);
    ASSERT_EQ(expected.error, 0) << what;
    const std::size_t j = i + 1 < n ? i + 1 : 0;
    ASSERT_EQ(expected.matrix[i * n + j], 2.0) << what;
    ExpectEveryOrder(start, n, {8}, what);
    if (HasFatalFailure()) return;
  }
}

// The same 63-bit sum in the pivot row, where the spans of the recorded
// rows decide: column k's and row k's other cells 1 and every other cell 4
// (the diagonal 0), [i][k] = 2 - 2^-52 and [k][j] = 2^-51 + 2^-63. Over
// the tile of [i][j], the pivot column and row of pass k span 2^0 down to
// 2^-63, one bit more than the sums that are exact; a span one bit short
// takes [i][j] for exact and leaves 2 + 2^-51 there. Every column j, so
// that the small value takes every lane of a vector.
TEST_P(SmallCases, ASixtyThreeBitSumInEveryLaneOfThePivotRow) {
  const double tiny = std::ldexp(1.0, -51) + std::ldexp(1.0, -63);
  const double below_two = 2.0 - std::ldexp(1.0, -52);
  const std::size_t n = 72;
  const std::size_t k = 3;
  const std::size_t i = 40;
  for (std::size_t j = 8; j < n; ++j) {
    if (j == i) continue;
    std::vector<double> start(n * n, 4.0);
    for (std::size_t t = 0; t < n; ++t) {
      start[t * n + k] = 1.0;
      start[k * n + t] = 1.0;
      start[t * n + t] = 0.0;
    }
    start[i * n + k] = below_two;
    start[k * n + j] = tiny;
    const std::string what = "the sum [" + std::to_string(i) + "][" + std::to_string(k) + "] + [" +
                             std::to_string(k) + "][" + std::to_string(j) + "]";
    const Outcome expected = ReferenceRun(start, n);
    ASSERT_EQ(expected.error, 0) << what;
    ASSERT_EQ(expected.matrix[i * n + j], 2.0) << what;
    ExpectEveryOrder(start, n, {8}, what);
    if (HasFatalFailure()) return;
  }
}

// The same 63-bit sums met by the strips' own passes of a whole tile: a
// block of 64 pivots (whole groups of K's columns and rows for the tiles of
// every variant) and 36 rows and columns beyond it. In the column strip,
// [i][k] = 2^-51 + 2^-63 for a row i outside the block and row k's other
// cells 2 - 2^-52, every other cell 4; in the row strip, [k][j] = 2^-51 +
// 2^-63 for a column j outside the block and [i][k] = 2 - 2^-52 for a row i
// of k's own group, column k's and row k's other cells 1. The passes of the
// group before k have exact sums and pass k's round: a kernel that takes
// them all for exact leaves 2 + 2^-51 beside the 2 of the reference. Pivots
// k in every lane of a vector and in every group.
TEST_P(SmallCases, SumsThatRoundInTheStripsOwnPassesOfAWholeTile) {
  const double tiny = std::ldexp(1.0, -51) + std::ldexp(1.0, -63);
  const double below_two = 2.0 - std::ldexp(1.0, -52);
  const std::size_t n = 100;
  const std::size_t block = 64;
  for (std::size_t k : {0, 9, 18, 27, 36, 45, 54, 63}) {
    for (bool column_strip : {true, false}) {
      std::vector<double> start(n * n, 4.0);
      std::size_t i = 0;
      std::size_t j = 0;
      if (column_strip) {
        i = block + 6 + k % 30;
        j = block + 1;
        for (std::size_t t = 0; t < n; ++t) {
          if (t != k) start[k * n + t] = below_two;
        }
        start[i * n + k] = tiny;
      } else {
        i = k % 3 == 0 ? k + 1 : k - 1;
        j = block + 6 + k % 30;
        for (std::size_t t = 0; t < n; ++t) start[t * n + k] = start[k * n + t] = 1.0;
        start[i * n + k] = below_two;
        start[k * n + j] = tiny;
      }
      for (std::size_t t = 0; t < n; ++t) start[t * n + t] = 0.0;
      const std::string what = std::string(column_strip ? "column" : "row") + " strip, the sum [" +
                               std::to_string(i) + "][" + std::to_string(k) + "] + [" + std::to_string(k) +
                               "][...]";
      const Outcome expected = ReferenceRun(start, n);
      ASSERT_EQ(expected.error, 0) << what;
      ASSERT_EQ(expected.matrix[i * n + j], 2.0) << what;
      ExpectEveryOrder(start, n, {block}, what);
      if (HasFatalFailure()) return;
    }
  }
}

// One detour of all that overflows: every cell 1, the diagonal 0, and
// [i][0] = [0][j] = the largest double, so that pass 0 overflows in cell
// [i][j] alone and every other sum stays finite. Wherever [i][j] lies, in
// whatever kind of tile (N = 40 also has room for the widest full tiles),
// the run stops with 205.
TEST_P(SmallCases, OverflowOfOneDetourIsSeenInEveryTile) {
  const double largest = std::numeric_limits<double>::max();
  for (std::size_t n : {std::size_t{20}, std::size_t{40}}) {
    std::vector<std::pair<std::size_t, std::size_t>> cells;
    if (n == 20) cells = {{16, 19}, {16, 17}};
    for (std::size_t i = 1; i < n; ++i) {
      for (std::size_t j = 1; j < n; ++j) cells.emplace_back(i, j);
    }
    for (const auto& [i, j] : cells) {
      std::vector<double> start(n * n, 1.0);
      for (std::size_t t = 0; t < n; ++t) start[t * n + t] = 0.0;
      start[i * n] = largest;
      start[j] = largest;
      const std::string what = "the sum [" + std::to_string(i) + "][0] + [0][" + std::to_string(j) +
                               "], N = " + std::to_string(n);
      ASSERT_EQ(ReferenceRun(start, n).error, 205) << what;
      ExpectEveryOrder(start, n, {1, 2, 7}, what);
      if (HasFatalFailure()) return;
    }
  }
}

// The entry points of the run: the chosen variant, its threads chosen by
// the size, on a matrix large enough for them to start.
TEST(RelaxAllPivots, TheRunsEntryPointsMatchTheReference) {
  platform::SetExtendedPrecision();
  std::mt19937_64 rng(1000);
  const std::size_t n = 600;
  const unsigned machine = platform::UsableProcessorCount();
  for (Costs kind : {Costs::TwoDecimals, Costs::WideDigits}) {
    const std::vector<double> start = costs::MakeMatrix(n, kind, rng);
    const Outcome expected = ReferenceRun(start, n);
    ASSERT_EQ(expected.error, 0);
    std::vector<double> blocked = start;
    ASSERT_EQ(RelaxAllPivots(blocked.data(), n, machine, platform::SystemServices()), 0);
    EXPECT_EQ(FirstDifference(expected.matrix, blocked, n), "");
    std::vector<double> per_pass = start;
    for (std::size_t k = 0; k < n; ++k) {
      ASSERT_EQ(RelaxThroughPivot(per_pass.data(), n, k, machine, platform::SystemServices()), 0);
    }
    EXPECT_EQ(FirstDifference(expected.matrix, per_pass, n), "");
  }
}

}  // namespace
}  // namespace centro
