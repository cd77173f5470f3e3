// The spans the strips of a block record, against the records themselves:
// for every variant, each span of a row group's recorded pivot-column cells
// (and of a column group's recorded pivot-row cells) for a pass, and over
// all passes, is exactly the widening of SpanOf over those records. A span
// too narrow lets sums that must round twice go the exact way; one too wide
// sends exact sums the slow way. The values cover what the spans of a
// vector's lanes are read from: zeros, negative values, powers of two,
// fractions whose lowest bit lies deep, values whose lowest bit lies below
// the normal range, denormals and values that are not finite; some
// matrices keep every sum exact (the strips' whole tiles then take their own
// passes on the guess that they are), others do not.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "compute/blocked/block_panels.h"
#include "compute/blocked/blocked_order.h"
#include "compute/variant_drivers.h"
#include "platform/platform.h"

namespace {

using centro::ValueSpan;

bool Same(ValueSpan a, ValueSpan b) { return a.top == b.top && a.low == b.low; }

// A span as text for a failure's message.
std::string Text(ValueSpan span) {
  std::ostringstream text;
  text << "(" << span.top << ", " << span.low << ")";
  return text.str();
}

enum class Values {
  kSmallWhole,     // whole costs, zeros, negatives and powers of two: every sum exact
  kBinaryFractions,  // multiples of 2^-20 below 2^20: every sum exact
  kTwoDecimals,    // 0.01 to 999.99: many sums round
  kDeepAndOdd,     // lowest bits below the normal range, denormals, infinities
};

double Value(Values kind, std::mt19937_64& random) {
  switch (kind) {
    case Values::kSmallWhole: {
      const int pick = static_cast<int>(random() % 8);
      if (pick == 0) return 0.0;
      if (pick == 1) return -static_cast<double>(random() % 50);
      if (pick == 2) return std::ldexp(1.0, static_cast<int>(random() % 12));
      return static_cast<double>(1 + random() % 999);
    }
    case Values::kBinaryFractions:
      return std::ldexp(static_cast<double>(random() % (1u << 30)), -20) *
             (random() % 5 == 0 ? -1.0 : 1.0);
    case Values::kTwoDecimals:
      return static_cast<double>(1 + random() % 99999) / 100.0;
    case Values::kDeepAndOdd: {
      const int pick = static_cast<int>(random() % 10);
      if (pick == 0) return std::ldexp(1.0 + std::ldexp(1.0, -52), -1000);  // lowest bit 2^-1052
      if (pick == 1) return std::numeric_limits<double>::denorm_min() * static_cast<double>(1 + random() % 9);
      if (pick == 2) return std::numeric_limits<double>::infinity();
      if (pick == 3) return std::ldexp(1.0, -1022);  // the least normal value
      if (pick == 4) return -std::ldexp(3.0, -1021);
      return static_cast<double>(1 + random() % 999);
    }
  }
  return 0.0;
}

struct Case {
  Values kind;
  std::size_t n;
  std::size_t first;  // the block's first pivot
};

// The first block's diagonal and both strips, as the blocked order runs them
// before its interior, and every span checked against the records.
void CheckSpans(const centro::RelaxVariant& variant, const Case& c) {
  const centro::BlockedKernels& kernels = variant.blocked;
  const std::size_t n = c.n;
  const std::size_t size = centro::DefaultBlockSize(kernels, n);
  std::ostringstream place;
  place << variant.name << ", n " << n << ", kind " << static_cast<int>(c.kind);
  const std::string where = place.str();
  std::mt19937_64 random(n * 131 + static_cast<std::size_t>(c.kind));
  std::vector<double> matrix(n * n);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) matrix[i * n + j] = i == j ? 0.0 : Value(c.kind, random);
  }
  centro::BlockPanels panels(platform::SystemServices());
  ASSERT_TRUE(panels.Allocate(n, size, kernels)) << where;
  const centro::PivotBlock b = panels.Block(matrix.data(), c.first, size);
  static_cast<void>(kernels.diagonal(b));
  static_cast<void>(kernels.column_strip(b, 0, b.rows.count));
  static_cast<void>(kernels.row_strip(b, 0, b.columns.count));

  for (std::size_t g = 0; g < b.rows.count; ++g) {
    ValueSpan all = centro::kNoValues;
    for (std::size_t kk = 0; kk < b.size; ++kk) {
      ValueSpan expected = centro::kNoValues;
      for (std::size_t i = b.rows.Begin(g); i < b.rows.End(g); ++i) {
        expected = centro::Widen(expected, centro::SpanOf(b.pivot_columns[i * size + kk]));
      }
      all = centro::Widen(all, expected);
      const ValueSpan got = b.row_group_spans[g * size + kk];
      ASSERT_TRUE(Same(got, expected)) << where << ": row group " << g << ", pass " << kk << ": "
                                       << Text(got) << " against " << Text(expected);
    }
    ASSERT_TRUE(Same(b.row_group_all_passes[g], all)) << where << ": row group " << g << ", all passes";
  }
  for (std::size_t h = 0; h < b.columns.count; ++h) {
    const std::size_t width = b.columns.End(h) - b.columns.Begin(h);
    ValueSpan all = centro::kNoValues;
    for (std::size_t kk = 0; kk < b.size; ++kk) {
      ValueSpan expected = centro::kNoValues;
      const double* recorded = b.RecordedRow(h, kk);
      for (std::size_t j = 0; j < width; ++j) expected = centro::Widen(expected, centro::SpanOf(recorded[j]));
      all = centro::Widen(all, expected);
      const ValueSpan got = b.column_group_spans[h * size + kk];
      ASSERT_TRUE(Same(got, expected)) << where << ": column group " << h << ", pass " << kk << ": "
                                       << Text(got) << " against " << Text(expected);
    }
    ASSERT_TRUE(Same(b.column_group_all_passes[h], all)) << where << ": column group " << h << ", all passes";
  }
}

TEST(BlockSpans, TheStripsSpansAreThoseOfTheirRecords) {
  const Case cases[] = {
      {Values::kSmallWhole, 300, 0},      {Values::kSmallWhole, 333, 128},
      {Values::kBinaryFractions, 300, 0}, {Values::kTwoDecimals, 300, 0},
      {Values::kDeepAndOdd, 300, 0},      {Values::kDeepAndOdd, 200, 64},
  };
  for (const centro::RelaxVariant& variant : centro::AvailableRelaxVariants()) {
    // The reference goes cell by cell and records no spans.
    if (std::string(variant.name) == "reference") continue;
    for (const Case& c : cases) CheckSpans(variant, c);
  }
}

}  // namespace
