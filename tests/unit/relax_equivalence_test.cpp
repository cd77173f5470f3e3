// Every vector variant of the pivot pass against the scalar extended-precision
// reference, bit for bit: first the detour addition pair by pair over the
// whole exponent range, with pairs built to land on and around the midpoints
// where rounding twice differs from rounding once, then whole passes.
//
// CENTRO_RELAX_PAIRS sets the number of pairs per variant (default one
// million); the long run uses 100000000.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "arithmetic/double_bits.h"
#include "arithmetic/extended_add.h"
#include "compute/relax.h"
#include "compute/relax_reference.h"
#include "compute/variant_drivers.h"
#include "platform/platform.h"
#include "support/cost_matrices.h"

namespace centro {

// Test names and messages show a variant by its name.
void PrintTo(const RelaxVariant& variant, std::ostream* out) { *out << variant.name; }

namespace {

using costs::Bits;
using costs::Costs;
using costs::FromBits;
using costs::MakeMatrix;
using costs::OnceRounded;
using costs::PairSource;

std::size_t PairCount() {
  if (const char* text = std::getenv("CENTRO_RELAX_PAIRS"); text != nullptr && text[0] != '\0') {
    return static_cast<std::size_t>(std::strtoull(text, nullptr, 10));
  }
  return 1000000;
}

class RelaxEquivalence : public ::testing::TestWithParam<RelaxVariant> {
 protected:
  void SetUp() override { platform::SetExtendedPrecision(); }
};

std::string VariantName(const ::testing::TestParamInfo<RelaxVariant>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(EveryVariant, RelaxEquivalence,
                         ::testing::ValuesIn(AvailableRelaxVariants().begin(),
                                             AvailableRelaxVariants().end()),
                         VariantName);

TEST(RelaxVariants, ChosenIsTheWidestAvailableAndTheReferenceComesFirst) {
  const auto variants = AvailableRelaxVariants();
  ASSERT_GE(variants.size(), 2u);
  EXPECT_STREQ(variants[0].name, "reference");
  EXPECT_STREQ(variants[1].name, "portable");
  EXPECT_EQ(&ChosenRelaxVariant(), &variants.back());
#if defined(__x86_64__)
  ASSERT_GE(variants.size(), 3u) << "SSE2 is part of every x86-64 processor";
  EXPECT_STREQ(variants[2].name, "sse2");
  // The AVX2 variant's exact additions are fused multiply-adds.
  EXPECT_EQ(variants.size() >= 4,
            __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("fma") != 0);
  if (variants.size() >= 4) {
    EXPECT_STREQ(variants[3].name, "avx2");
  }
  EXPECT_EQ(variants.size() >= 5,
            __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0);
#else
  // No instruction-set variant elsewhere: the portable one runs the passes.
  EXPECT_EQ(variants.size(), 2u);
#endif
}

// The pairs where one rounding and two differ are the whole point; the
// source must produce plenty of them, and of the overflow cases.
TEST(RelaxPairSource, BuildsPairsWhereRoundingTwiceDiffers) {
  platform::SetExtendedPrecision();
  PairSource source(7);
  int differ = 0;
  int differ_to_infinity = 0;
  int denormal_sums = 0;
  constexpr int kPairs = 200000;
  for (int t = 0; t < kPairs; ++t) {
    double a, b;
    source.Next(a, b);
    const double twice = AddTwiceRounded(a, b);
    const double once = OnceRounded(a, b);
    if (Bits(twice) != Bits(once)) {
      ++differ;
      if (std::isinf(twice)) ++differ_to_infinity;
    }
    if (twice != 0 && std::fabs(twice) < std::numeric_limits<double>::min()) ++denormal_sums;
  }
  EXPECT_GT(differ, kPairs / 50);
  EXPECT_GT(differ_to_infinity, 20);
  EXPECT_GT(denormal_sums, 1000);
}

TEST_P(RelaxEquivalence, DetourSumOfEveryPairMatchesTheReference) {
  const RelaxVariant& variant = GetParam();
  const std::size_t total = PairCount();
  constexpr std::size_t kBatch = 1 << 14;
  std::vector<double> a(kBatch), b(kBatch), expected(kBatch), actual(kBatch);
  PairSource source(20091130);
  std::size_t mismatches = 0;
  for (std::size_t done = 0; done < total; done += kBatch) {
    const std::size_t count = std::min(kBatch, total - done);
    for (std::size_t t = 0; t < count; ++t) source.Next(a[t], b[t]);
    AddPairsReference(a.data(), b.data(), expected.data(), count);
    variant.add_pairs(a.data(), b.data(), actual.data(), count);
    for (std::size_t t = 0; t < count; ++t) {
      if (Bits(actual[t]) != Bits(expected[t])) {
        if (++mismatches <= 10) {
          ADD_FAILURE() << std::hexfloat << a[t] << " + " << b[t] << ": expected " << expected[t]
                        << ", got " << actual[t];
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0u) << "of " << total << " pairs";
}

TEST_P(RelaxEquivalence, DetourSumAtTheEdgesOfTheRange) {
  const double largest = std::numeric_limits<double>::max();
  const double tiny = std::numeric_limits<double>::denorm_min();
  const double smallest_normal = std::numeric_limits<double>::min();
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Pair {
    double a, b;
  } pairs[] = {
      // The largest double plus a little under half its unit: once rounded
      // it stays, twice rounded it becomes infinite; and the neighbours.
      {largest, 0x1p970 - 0x1p959},
      {largest, 0x1p970 - 0x1p958},
      {largest, 0x1p970 - 0x1p960},
      {-largest, -(0x1p970 - 0x1p959)},
      {largest, 0x1p970},
      {largest, largest},
      {-largest, -largest},
      {largest, -largest},
      // A sum whose two-sum would pass through infinity.
      {-3 * 0x1p970, largest},
      {largest, -(0x1p1022 + 0x1p1021)},
      {largest - 0x1p971, 0x1p970 + 0x1p959},
      // The bottom of the range, where sums are exact.
      {tiny, tiny},
      {smallest_normal, -tiny},
      {smallest_normal, tiny},
      {0x1p-1022 + 0x1p-1074, 0x1p-1074 * 3},
      {0.0, -0.0},
      {-0.0, -0.0},
      {1.0, 0x1p-53},
      {1.0 + 0x1p-52, 0x1p-53 * (1 - 0x1p-11)},
      {1.0 + 0x1p-52, 0x1p-53 * (1 - 0x1p-12)},
      {1.0 + 0x1p-52, -0x1p-54 * (1 - 0x1p-11)},
      {2.0 - 0x1p-52, 0x1p-53 * (1 + 0x1p-11)},
      // Values no run holds, still handled like the reference.
      {inf, 1.0},
      {-inf, 1.0},
      {inf, -inf},
      {nan, 1.0},
      {1.0, nan},
      {inf, largest},
  };
  constexpr std::size_t kCount = sizeof pairs / sizeof pairs[0];
  // Every pair in every lane position: each pair is repeated with every
  // other pair as its lane neighbours.
  std::vector<double> a, b;
  for (std::size_t first = 0; first < kCount; ++first) {
    for (std::size_t t = 0; t < kCount; ++t) {
      a.push_back(pairs[(first + t) % kCount].a);
      b.push_back(pairs[(first + t) % kCount].b);
    }
  }
  std::vector<double> expected(a.size()), actual(a.size());
  AddPairsReference(a.data(), b.data(), expected.data(), a.size());
  GetParam().add_pairs(a.data(), b.data(), actual.data(), a.size());
  for (std::size_t t = 0; t < a.size(); ++t) {
    EXPECT_EQ(Bits(actual[t]), Bits(expected[t]))
        << std::hexfloat << a[t] << " + " << b[t] << ": expected " << expected[t] << ", got "
        << actual[t];
  }
}

// Runs all n passes with the variant and with the reference from the same
// matrix, comparing the matrix and the result after each pass.
void ExpectSamePasses(const RelaxVariant& variant, std::vector<double> start, std::size_t n,
                      const std::string& what) {
  std::vector<double> expected = start;
  std::vector<double> actual = std::move(start);
  for (std::size_t k = 0; k < n; ++k) {
    const int expected_error = RelaxThroughPivotReference(expected.data(), n, k);
    const int actual_error = RelaxThroughPivot(variant, actual.data(), n, k, 1, platform::SystemServices());
    ASSERT_EQ(actual_error, expected_error) << what << ", pivot " << k;
    for (std::size_t c = 0; c < n * n; ++c) {
      ASSERT_EQ(Bits(actual[c]), Bits(expected[c]))
          << what << ", pivot " << k << ", cell [" << c / n << "][" << c % n << "]: expected "
          << std::hexfloat << expected[c] << ", got " << actual[c];
    }
  }
}

TEST_P(RelaxEquivalence, WholeRunsOfPassesMatchTheReference) {
  std::mt19937_64 rng(42);
  // Sizes around every lane count, so that the cut-short last vector and the
  // vector holding the pivot column meet every lane position.
  std::vector<std::size_t> sizes;
  for (std::size_t n = 1; n <= 19; ++n) sizes.push_back(n);
  for (std::size_t n : {23, 31, 32, 33, 47, 64, 65, 100}) sizes.push_back(n);
  const struct {
    Costs kind;
    const char* name;
  } kinds[] = {{Costs::Whole, "whole"},
               {Costs::TwoDecimals, "two decimals"},
               {Costs::WideRange, "wide range"},
               {Costs::Negative, "negative"},
               {Costs::Extreme, "extreme"},
               {Costs::NearSixtyFourBits, "sums near 64 bits"}};
  for (const auto& kind : kinds) {
    for (std::size_t n : sizes) {
      ExpectSamePasses(GetParam(), MakeMatrix(n, kind.kind, rng), n,
                       std::string(kind.name) + ", N = " + std::to_string(n));
      if (HasFatalFailure()) return;
    }
  }
}

// One pass on a matrix built around it: the pivot column and row come from
// the pair source, and every other cell sits exactly at, or one unit on
// either side of, the twice- or the once-rounded detour cost, so that every
// strict comparison is decided by the last bit.
TEST_P(RelaxEquivalence, PassDecidesTiesByTheLastBit) {
  std::mt19937_64 rng(2009);
  for (std::size_t n : {2, 3, 5, 8, 9, 16, 17, 26, 40}) {
    for (std::size_t k = 0; k < n; ++k) {
      PairSource source(rng());
      std::vector<double> m(n * n);
      for (std::size_t t = 0; t < n; ++t) {
        double a, b;
        source.Next(a, b);
        m[t * n + k] = a;  // column k
        m[k * n + t] = b;  // row k (the pivot cell gets b)
      }
      for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
          if (i == k || j == k) continue;
          const double a = m[i * n + k];
          const double b = m[k * n + j];
          const double twice = AddTwiceRounded(a, b);
          const double once = OnceRounded(a, b);
          const double base = rng() % 2 == 0 ? twice : once;
          const double inf = std::numeric_limits<double>::infinity();
          double cell;
          switch (rng() % 5) {
            case 0: cell = base; break;
            case 1: cell = std::nextafter(base, inf); break;
            case 2: cell = std::nextafter(base, -inf); break;
            case 3: cell = std::numeric_limits<double>::max(); break;
            default: {
              double unused;
              source.Next(cell, unused);
              break;
            }
          }
          m[i * n + j] = cell;
        }
      }
      std::vector<double> expected = m;
      std::vector<double> actual = m;
      const int expected_error = RelaxThroughPivotReference(expected.data(), n, k);
      const int actual_error = RelaxThroughPivot(GetParam(), actual.data(), n, k, 1, platform::SystemServices());
      ASSERT_EQ(actual_error, expected_error) << "N = " << n << ", pivot " << k;
      for (std::size_t c = 0; c < n * n; ++c) {
        ASSERT_EQ(Bits(actual[c]), Bits(expected[c]))
            << "N = " << n << ", pivot " << k << ", cell [" << c / n << "][" << c % n << "]";
      }
    }
  }
}

// A row whose detour sums all fit the 64-bit significand needs no second
// rounding; one sum that needs 65 bits does. Each case puts one pair a + b
// in a pass, with the twice-rounded cost worked out by hand: a pass that
// took a 65-bit row for a 64-bit one would store the once-rounded sum.
TEST_P(RelaxEquivalence, SumsOfSixtyFourBitsAndOfSixtyFive) {
  const struct Case {
    const char* what;
    double a;     // [i][k]
    double b;     // [k][j]
    double cost;  // the twice-rounded a + b
  } cases[] = {
      // 2^63 + 2^11 + 2^10 - 1: 64 bits, rounded once to 2^63 + 2^11.
      {"a sum of 64 bits", 0x1p63 + 0x1p11, 0x1p10 - 1, 0x1p63 + 0x1p11},
      // 2^64 + 2^12 + 2^11 - 1: 65 bits; to 64 bits it is the tie
      // 2^64 + 2^12 + 2^11, which goes to the even 2^64 + 2^13 (once:
      // 2^64 + 2^12).
      {"a sum of 65 bits", 0x1p64 + 0x1p12, 0x1p11 - 1, 0x1p64 + 0x1p13},
      {"both parts of 64 bits, their sum of 65", 0x1p64 - 0x1p11, 0x1p13 - 1, 0x1p64 + 0x1p13},
      {"the same, the larger part in the pivot row", 0x1p13 - 1, 0x1p64 - 0x1p11, 0x1p64 + 0x1p13},
      {"the same scaled by 2^-8", 0x1p56 - 0x1p3, (0x1p13 - 1) * 0x1p-8, 0x1p56 + 0x1p5},
      {"a whole [i][k], a pivot row of quarters", 0x1p62 + 0x1p10, (0x1p11 - 1) * 0x1p-2,
       0x1p62 + 0x1p11},
      // The same sum scaled by 2^-20, with the lowest bit in [i][k]: the
      // pivot row alone would need only 53 bits.
      {"the row's own value sets the lowest bit", (0x1p11 - 1) * 0x1p-20, 0x1p44 + 0x1p-8,
       0x1p44 + 0x1p-7},
      // Small enough for the pivot row's grid of 2^-28 but off it: the sum
      // 2^24 + 2^-20 + 2^-28 + 2^-29 - 2^-40 needs 65 bits.
      {"the row's value off the pivot row's grid", 0x1p-20 + (0x1p11 - 1) * 0x1p-40,
       0x1p24 + 0x1p-28, 0x1p24 + 0x1p-20 + 0x1p-27},
      // Whole numbers, the row's value just below 2^63: the sum 2^63 - 1,
      // rounded once to 2^63.
      {"whole numbers just below 2^63", 0x1p63 - 0x1p10, 0x1p10 - 1, 0x1p63},
  };
  const std::size_t n = 19;
  const double far = 0x1p70;
  for (const Case& c : cases) {
    for (std::size_t k : {0, 5, 8, 18}) {
      for (std::size_t i : {1, 9, 17}) {
        for (std::size_t j : {2, 7, 16}) {
          if (i == k || j == k) continue;
          std::vector<double> m(n * n, far);
          for (std::size_t t = 0; t < n; ++t) m[t * n + k] = m[k * n + t] = 1.0;
          m[k * n + k] = 0.0;
          m[i * n + k] = c.a;
          m[k * n + j] = c.b;
          std::vector<double> expected = m;
          std::vector<double> actual = m;
          ASSERT_EQ(RelaxThroughPivotReference(expected.data(), n, k), 0);
          ASSERT_EQ(Bits(expected[i * n + j]), Bits(c.cost)) << c.what;
          ASSERT_EQ(RelaxThroughPivot(GetParam(), actual.data(), n, k, 1, platform::SystemServices()), 0);
          ASSERT_EQ(0, std::memcmp(actual.data(), expected.data(), n * n * sizeof(double)))
              << c.what << ", pivot " << k << ", row " << i << ", column " << j << ": got "
              << std::hexfloat << actual[i * n + j];
        }
      }
    }
  }
}

// The pivot's own row and column are skipped: they never change, and a
// detour through them never raises the overflow flag. Cells elsewhere that
// overflow do, including a sum that overflows only when rounded twice.
TEST_P(RelaxEquivalence, OverflowFlagCountsOnlyTheCellsOfThePass) {
  const double largest = std::numeric_limits<double>::max();
  const std::size_t n = 21;
  const struct Case {
    const char* what;
    double pivot_cell;        // [k][k]
    double column_value;      // [i][k] of one row i
    double row_value;         // [k][j] of one column j
    bool overflows;
  } cases[] = {
      {"only [i][k] + [k][k] would overflow", largest, largest, 1.0, false},
      {"the largest double plus one", 0.0, largest, 1.0, false},
      {"a visited sum overflows", 0.0, largest, largest, true},
      {"a negative visited sum overflows", 0.0, -largest, -largest, true},
      {"overflow only when rounded twice", 0.0, largest, 0x1p970 - 0x1p959, true},
      {"just below that", 0.0, largest, 0x1p970 - 0x1p960, false},
  };
  for (const Case& c : cases) {
    for (std::size_t k : {0, 7, 8, 15, 20}) {
      for (std::size_t special : {std::size_t{0}, std::size_t{9}, n - 1}) {
        if (special == k) continue;
        std::vector<double> m(n * n, 1.0);
        m[k * n + k] = c.pivot_cell;
        m[special * n + k] = c.column_value;
        m[k * n + special] = c.row_value;
        std::vector<double> expected = m;
        const int expected_error = RelaxThroughPivotReference(expected.data(), n, k);
        ASSERT_EQ(expected_error, c.overflows ? 205 : 0) << c.what << ", pivot " << k << ", at " << special;
        std::vector<double> actual = m;
        ASSERT_EQ(RelaxThroughPivot(GetParam(), actual.data(), n, k, 1, platform::SystemServices()), expected_error)
            << c.what << ", pivot " << k << ", row and column " << special;
        for (std::size_t t = 0; t < n; ++t) {
          EXPECT_EQ(Bits(actual[k * n + t]), Bits(m[k * n + t])) << "row k changed";
          EXPECT_EQ(Bits(actual[t * n + k]), Bits(m[t * n + k])) << "column k changed";
        }
        EXPECT_EQ(0, std::memcmp(actual.data(), expected.data(), n * n * sizeof(double)))
            << c.what;
      }
    }
  }
}

// Infinities and not-a-numbers never come from the dialogue, but a pass
// given them still matches the reference: in the pivot row, in the pivot
// column, and elsewhere.
TEST_P(RelaxEquivalence, ValuesNoRunHoldsAreHandledLikeTheReference) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::mt19937_64 rng(5);
  for (double special : {inf, -inf, nan}) {
    for (int where = 0; where < 3; ++where) {
      const std::size_t n = 19;
      for (std::size_t k : {0, 4, 8, 18}) {
        std::vector<double> m = MakeMatrix(n, Costs::TwoDecimals, rng);
        const std::size_t other = (k + 5) % n;
        if (where == 0) m[k * n + other] = special;      // pivot row
        if (where == 1) m[other * n + k] = special;      // pivot column
        if (where == 2) m[other * n + (k + 3) % n] = special;  // elsewhere
        std::vector<double> expected = m;
        std::vector<double> actual = m;
        const int expected_error = RelaxThroughPivotReference(expected.data(), n, k);
        ASSERT_EQ(RelaxThroughPivot(GetParam(), actual.data(), n, k, 1, platform::SystemServices()), expected_error);
        for (std::size_t c = 0; c < n * n; ++c) {
          ASSERT_EQ(Bits(actual[c]), Bits(expected[c])) << "special in place " << where;
        }
      }
    }
  }
}

TEST(RelaxThroughPivot, RunsTheChosenVariant) {
  platform::SetExtendedPrecision();
  std::mt19937_64 rng(11);
  const std::size_t n = 37;
  std::vector<double> m = MakeMatrix(n, Costs::TwoDecimals, rng);
  std::vector<double> expected = m;
  for (std::size_t k = 0; k < n; ++k) {
    ASSERT_EQ(RelaxThroughPivot(m.data(), n, k, 1, platform::SystemServices()), 0);
    ASSERT_EQ(RelaxThroughPivotReference(expected.data(), n, k), 0);
  }
  EXPECT_EQ(0, std::memcmp(m.data(), expected.data(), m.size() * sizeof(double)));
}

}  // namespace
}  // namespace centro
