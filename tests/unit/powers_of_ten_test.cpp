// Every entry of the three power-of-ten tables used to scale typed reals must
// be the 64-bit-significand value nearest the exact power (ties to even),
// computed here from the exact integer power.
#include <gtest/gtest.h>

#include <iomanip>

#include "input/number_syntax.h"
#include "support/exact.h"
#include "support/printing.h"

namespace {

struct Table {
  const char* name;
  const centro::Extended* entries;
  unsigned count;
  unsigned step;  // entry n holds 10^(step * n)
};

void PrintTo(const Table& t, std::ostream* out) { *out << t.name; }

class PowersOfTen : public ::testing::TestWithParam<Table> {};

TEST_P(PowersOfTen, EachEntryIsTheNearestExtendedValue) {
  const Table& table = GetParam();
  for (unsigned n = 0; n < table.count; ++n) {
    const unsigned power = table.step * n;
    const exact::Rational exact_power{false, exact::BigUint::Power(10, power), exact::BigUint(1)};
    const exact::Binary nearest = exact::Round(exact_power, exact::kExtended);
    ASSERT_FALSE(nearest.infinite);
    const exact::Binary entry = exact::FromExtended(table.entries[n]);
    EXPECT_FALSE(entry.negative);
    // Compare significand and exponent directly: every entry is normal, so
    // its significand has its top bit set.
    EXPECT_EQ(entry.significand >> 63, 1u) << table.name << "[" << n << "] is not normalised";
    EXPECT_EQ(entry.significand, nearest.significand)
        << table.name << "[" << n << "] = 10^" << power << ": significand " << std::hex << entry.significand
        << ", nearest " << nearest.significand;
    EXPECT_EQ(entry.exponent, nearest.exponent) << table.name << "[" << n << "] = 10^" << power;
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, PowersOfTen,
                         ::testing::Values(Table{"small", centro::ToolPowersOfTen::kSmall.data(), 32, 1},
                                           Table{"medium", centro::ToolPowersOfTen::kMedium.data(), 16, 32},
                                           Table{"large", centro::ToolPowersOfTen::kLarge.data(), 10, 512}),
                         [](const ::testing::TestParamInfo<Table>& info) { return std::string(info.param.name); });

TEST(PowersOfTenRounding, TiesAndNearTiesAreDecidedExactly) {
  // The table's correctness hinges on the rounding oracle; pin it on powers
  // whose discarded bits are known. 10^27 = 5^27 * 2^27 and 5^27 needs 63
  // bits, so it is exact; 5^28 needs 66 bits, so rounding 10^28 drops two.
  const exact::Binary p27 =
      exact::Round(exact::Rational{false, exact::BigUint::Power(10, 27), exact::BigUint(1)}, exact::kExtended);
  EXPECT_TRUE(p27.ToRational() == (exact::Rational{false, exact::BigUint::Power(10, 27), exact::BigUint(1)}));
  const exact::BigUint five28 = exact::BigUint::Power(5, 28);  // odd, 66 bits
  ASSERT_EQ(five28.BitLength(), 66);
  const exact::Binary p28 =
      exact::Round(exact::Rational{false, exact::BigUint::Power(10, 28), exact::BigUint(1)}, exact::kExtended);
  // 5^28 = 4q + r with r = 1: below half, so the significand is q.
  EXPECT_EQ((five28 - (five28 >> 2 << 2)).Low64(), 1u);
  EXPECT_EQ(p28.significand, (five28 >> 2).Low64());
  EXPECT_EQ(p28.exponent, 30);
}

}  // namespace
