// The cost addition: formed with a 64-bit significand, then stored as a
// double, so rounded twice. Checked against exact arithmetic, on cases where
// rounding twice differs from one double addition (in the tool's addition
// and in each implementation of the extended type), and through the pivot
// pass, the sums and the choice of the centre.
#include "arithmetic/extended_add.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "compute/centre.h"
#include "arithmetic/double_bits.h"
#include "compute/cost_matrix.h"
#include "compute/relax.h"
#include "platform/platform.h"
#include "arithmetic/x87_control.h"
#include "support/cost_data.h"
#include "support/exact.h"
#include "support/extended_implementations.h"

namespace {

using centro::AddTwiceRounded;
using exact::OnceRoundedSum;
using exact::PowerOfTwo;
using exact::TwiceRoundedSum;

const double kMax = std::numeric_limits<double>::max();

class Arithmetic : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetExtendedPrecision(); }
};

// Operands whose sum rounds differently once and twice.
struct TwiceCase {
  const char* what;
  double a, b;
  double twice;  // the exact sum rounded to 64 bits, then to 53
  double once;   // the exact sum rounded straight to 53 bits
};

std::vector<TwiceCase> TwiceCases() {
  const double p = PowerOfTwo(0);
  return {
      // 1 + 2^-53 + 2^-105: just above the halfway point between 1 and
      // 1 + 2^-52; at 64 bits the excess vanishes and the tie goes to even.
      {"tie made at 64 bits, down to even", p, PowerOfTwo(-53) + PowerOfTwo(-105), p, p + PowerOfTwo(-52)},
      {"the same, negative", -p, -(PowerOfTwo(-53) + PowerOfTwo(-105)), -p, -(p + PowerOfTwo(-52))},
      // (1 + 2^-52) + (2^-53 - 2^-106): just below the halfway point; the
      // tie made at 64 bits goes up to the even neighbour.
      {"tie made at 64 bits, up to even", p + PowerOfTwo(-52), PowerOfTwo(-53) - PowerOfTwo(-106),
       p + PowerOfTwo(-51), p + PowerOfTwo(-52)},
      // 1 - 2^-54 - 2^-106: below 1 the spacing halves.
      {"subtraction below a power of two", p, -(PowerOfTwo(-54) + PowerOfTwo(-106)), p, p - PowerOfTwo(-53)},
      {"large magnitudes", PowerOfTwo(1000), PowerOfTwo(947) + PowerOfTwo(895), PowerOfTwo(1000),
       PowerOfTwo(1000) + PowerOfTwo(948)},
      // Just below the halfway point between the largest double and 2^1024:
      // once it stays the largest double, twice it becomes infinite.
      {"overflow only when rounded twice", kMax, PowerOfTwo(970) - PowerOfTwo(917),
       std::numeric_limits<double>::infinity(), kMax},
  };
}

TEST_F(Arithmetic, ConstructedCasesDifferFromOneDoubleAddition) {
  for (const TwiceCase& c : TwiceCases()) {
    // The exact model pins the case first: it must really separate the two.
    ASSERT_EQ(TwiceRoundedSum(c.a, c.b), c.twice) << c.what;
    ASSERT_EQ(OnceRoundedSum(c.a, c.b), c.once) << c.what;
    ASSERT_NE(c.twice, c.once) << c.what;
    volatile double a = c.a, b = c.b;
    EXPECT_EQ(AddTwiceRounded(a, b), c.twice) << c.what << std::hexfloat << ": " << AddTwiceRounded(a, b);
    EXPECT_EQ(AddTwiceRounded(b, a), c.twice) << c.what << " (operands swapped)";
    implementations::ForEachTwiceRoundedSum([&](double (*sum)(double, double), const char* implementation) {
      EXPECT_EQ(sum(a, b), c.twice) << implementation << ", " << c.what;
      EXPECT_EQ(sum(b, a), c.twice) << implementation << ", " << c.what << " (operands swapped)";
    });
  }
}

TEST_F(Arithmetic, RandomSumsMatchTheExactModel) {
  std::mt19937_64 random(1130);
  auto random_double = [&random](int low_exponent, int high_exponent) {
    const std::uint64_t biased = static_cast<std::uint64_t>(
        std::uniform_int_distribution<int>(low_exponent + 1075, high_exponent + 1075)(random));
    const std::uint64_t bits = ((random() & 1) << 63) | (biased << 52) | (random() & centro::DoubleBits::kFractionMask);
    return centro::DoubleBits(bits).Value();
  };
  int differing = 0;
  for (int round = 0; round < 20000; ++round) {
    double a, b;
    if (round % 2 == 0) {
      // Anything, from denormals to the top of the range.
      a = random_double(-1074, 971);
      b = random_double(-1074, 971);
    } else {
      // b lies 53 to 64 binary places below a and its top bits are a one
      // followed by zeros: the exact sum then often sits next to a halfway
      // point of the double grid, where rounding twice can differ.
      a = random_double(-900, 900);
      const exact::Binary top = exact::FromDouble(a);
      const int gap = std::uniform_int_distribution<int>(53, 64)(random);
      const std::uint64_t significand =
          (std::uint64_t{1} << 52) | (random() & ((std::uint64_t{1} << (52 - 11 + (gap - 53))) - 1));
      b = exact::ToDouble(exact::Binary{(random() & 1) != 0, false, significand, top.exponent - gap});
    }
    const double expected = TwiceRoundedSum(a, b);
    volatile double va = a, vb = b;
    bool failed = false;
    implementations::ForEachTwiceRoundedSum([&](double (*sum)(double, double), const char* implementation) {
      const double got = sum(va, vb);
      if (!failed && !(got == expected || (std::isnan(got) && std::isnan(expected)))) {
        ADD_FAILURE() << implementation << ": " << std::hexfloat << a << " + " << b << ": got " << got
                      << ", expected " << expected;
        failed = true;
      }
    });
    const double got = AddTwiceRounded(va, vb);
    if (failed || !(got == expected || (std::isnan(got) && std::isnan(expected)))) {
      ADD_FAILURE() << std::hexfloat << a << " + " << b << ": got " << got << ", expected " << expected;
      return;
    }
    if (expected != OnceRoundedSum(a, b)) ++differing;
  }
  // The targeted half must have reached cases where the two roundings part.
  EXPECT_GT(differing, 10);
}

#if defined(CENTRO_EXTENDED_X87)
using centro::x87::ControlWord;
using centro::x87::LoadControlWord;

TEST(ExtendedPrecision, SetExtendedPrecisionGivesLongDoubleA64BitSignificand) {
  const unsigned short saved = ControlWord();
  // Precision control 10: a 53-bit significand, as a process may start.
  LoadControlWord(static_cast<unsigned short>((saved & ~0x0300u) | 0x0200u));
  volatile long double one = 1.0L;
  volatile long double tiny = 0x1p-60L;
  volatile double a = 1.0, b = PowerOfTwo(-53) + PowerOfTwo(-105);
  const bool short_precision_seen = one + tiny == one;
  const double sum_in_short_precision = AddTwiceRounded(a, b);

  platform::SetExtendedPrecision();
  const bool extended = one + tiny != one;
  const double sum = AddTwiceRounded(a, b);
  LoadControlWord(saved);

  EXPECT_TRUE(short_precision_seen) << "the 53-bit mode did not take effect";
  EXPECT_EQ(sum_in_short_precision, 1.0 + PowerOfTwo(-52));
  EXPECT_TRUE(extended) << "1 + 2^-60 == 1 in long double after SetExtendedPrecision";
  EXPECT_EQ(sum, 1.0);
}
#endif

// The rest of the computation follows the twice-rounded sums.
struct Data {
  centro::CostData data;
  explicit Data(std::int32_t n) { EXPECT_EQ(support::AllocateCostData(n, data), 0); }
  double& At(std::size_t i, std::size_t j) { return data.Row(i)[j]; }
};

TEST_F(Arithmetic, PivotPassFollowsTheTwiceRoundedDetour) {
  // [0][2] holds 1 + 2^-52; the detour 1 + (2^-53 + 2^-105) through node 1
  // is exactly 1 twice rounded (a single rounding would give 1 + 2^-52, a
  // tie that keeps the cell).
  Data m(3);
  m.At(0, 1) = 1.0;
  m.At(1, 2) = PowerOfTwo(-53) + PowerOfTwo(-105);
  m.At(0, 2) = 1.0 + PowerOfTwo(-52);
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = 0; j < 3; ++j) {
      if (i != j && !(i == 0 && j == 1) && !(i == 1 && j == 2) && !(i == 0 && j == 2)) m.At(i, j) = 100.0;
    }
  }
  EXPECT_EQ(centro::RelaxThroughPivot(m.data.cost_matrix, 3, 1, 1, platform::SystemServices()), 0);
  EXPECT_EQ(m.At(0, 2), 1.0);
}

TEST_F(Arithmetic, PivotPassReportsAnOverflowThatOnlyTwiceRoundingMakes) {
  Data m(3);
  m.At(0, 1) = kMax;
  m.At(1, 2) = PowerOfTwo(970) - PowerOfTwo(917);
  EXPECT_EQ(centro::RelaxThroughPivot(m.data.cost_matrix, 3, 1, 1, platform::SystemServices()), 205);
}

TEST_F(Arithmetic, SumsFollowTheTwiceRoundedPartialSums) {
  Data m(2);
  const double small = PowerOfTwo(-53) + PowerOfTwo(-105);
  m.At(0, 0) = 1.0;
  m.At(0, 1) = small;
  m.At(1, 0) = small;
  m.At(1, 1) = 3.0;
  ASSERT_EQ(centro::ComputeSums(m.data), 0);
  EXPECT_EQ(m.data.row_sums[0], 1.0);
  EXPECT_EQ(m.data.column_sums[0], 1.0);
  EXPECT_EQ(m.data.row_sums[1], TwiceRoundedSum(small, 3.0));
  EXPECT_EQ(m.data.column_sums[1], TwiceRoundedSum(small, 3.0));
}

TEST_F(Arithmetic, CentreFollowsTheTwiceRoundedTotals) {
  // Node 0's total is 1 + 2^-52 exactly; node 1's is 1 + (2^-53 + 2^-105),
  // which twice rounded is 1, strictly smaller. Rounded once it would be a
  // tie, and the tie keeps node 0.
  Data m(2);
  m.data.row_sums[0] = 1.0 + PowerOfTwo(-52);
  m.data.column_sums[0] = 0.0;
  m.data.row_sums[1] = 1.0;
  m.data.column_sums[1] = PowerOfTwo(-53) + PowerOfTwo(-105);
  std::int32_t centre = -1;
  ASSERT_EQ(centro::ChooseCentre(m.data, centre), 0);
  EXPECT_EQ(centre, 1);
}

TEST_F(Arithmetic, CentreReportsATotalThatOverflowsOnlyWhenRoundedTwice) {
  Data m(2);
  m.data.row_sums[0] = 1.0;
  m.data.row_sums[1] = kMax;
  m.data.column_sums[1] = PowerOfTwo(970) - PowerOfTwo(917);
  std::int32_t centre = -1;
  EXPECT_EQ(centro::ChooseCentre(m.data, centre), 205);
}

}  // namespace
