// Cost texts: the worked examples, the limits of what can be written, and a
// randomized comparison with exact rational arithmetic (value x 10000
// rounded half to even, written with its fraction trimmed).
#include "output/format_cost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "arithmetic/double_bits.h"
#include "support/amount_text.h"
#include "support/exact.h"
#include "support/printing.h"

namespace {

using centro::FormatCost;
using centro::kMaxCostTextBytes;

// The text FormatCost gives, or nullopt when it writes nothing. The output
// area is exactly the documented maximum, on the heap, so that a write past
// it is caught by the address checker.
std::optional<std::string> Text(double value, std::string_view separator) {
  std::unique_ptr<char[]> out(new char[kMaxCostTextBytes]);
  const std::size_t size = FormatCost(value, separator, out.get());
  if (size == 0) return std::nullopt;
  EXPECT_LE(size, kMaxCostTextBytes);
  return std::string(out.get(), size);
}

// The expected text by exact arithmetic.
std::optional<std::string> ModelText(double value, std::string_view separator) {
  if (std::isnan(value) || std::isinf(value)) return std::nullopt;
  const exact::Binary bits = exact::FromDouble(value);
  const exact::Rational scaled = bits.ToRational() * exact::Rational::Integer(10000);
  const exact::BigUint count = exact::RoundToInteger(scaled);
  const exact::BigUint limit = exact::BigUint(1) << 63;  // |q| <= 2^63 - 1, or 2^63 when negative
  if (bits.negative ? count > limit : count >= limit) return std::nullopt;
  return exact::AmountText(count, bits.negative, separator);
}

struct Example {
  const char* what;
  double value;
  int side;  // for a decimal a double cannot hold: +1 stored above it, -1 below, 0 no matter
  const char* decimal;  // the decimal the value stands for, as a fraction "num/den"
  const char* point_text;
  const char* comma_text;
};

void PrintTo(const Example& e, std::ostream* out) { *out << e.what; }

exact::Rational Fraction(const char* text) {
  const std::string s(text);
  const std::size_t slash = s.find('/');
  exact::Rational r;
  std::string num = s.substr(0, slash);
  if (num[0] == '-') {
    r.negative = true;
    num.erase(0, 1);
  }
  r.num = exact::BigUint::FromDecimal(num);
  r.den = exact::BigUint::FromDecimal(s.substr(slash + 1));
  return r;
}

class WorkedExamples : public ::testing::TestWithParam<Example> {};

TEST_P(WorkedExamples, TextUnderBothSeparators) {
  const Example& e = GetParam();
  if (e.side != 0) {
    // The stored double lies on the side of the decimal that decides the text.
    const exact::Rational stored = exact::RationalOf(e.value);
    const exact::Rational decimal = Fraction(e.decimal);
    const exact::Rational difference = stored - decimal;
    ASSERT_FALSE(difference.IsZero()) << e.what;
    EXPECT_EQ(difference.negative ? -1 : 1, e.side) << e.what;
  }
  EXPECT_EQ(Text(e.value, "."), std::optional<std::string>(e.point_text)) << e.what;
  EXPECT_EQ(Text(e.value, ","), std::optional<std::string>(e.comma_text)) << e.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, WorkedExamples,
    ::testing::Values(
        Example{"zero", 0.0, 0, "", "0", "0"}, Example{"negative zero", -0.0, 0, "", "0", "0"},
        Example{"5", 5.0, 0, "", "5", "5"}, Example{"2.5", 2.5, 0, "", "2.5", "2,5"},
        Example{"-3.25", -3.25, 0, "", "-3.25", "-3,25"}, Example{"0.5", 0.5, 0, "", "0.5", "0,5"},
        Example{"1000000", 1000000.0, 0, "", "1000000", "1000000"},
        Example{"1234567.125", 1234567.125, 0, "", "1234567.125", "1234567,125"},
        Example{"12345678.9", 12345678.9, 0, "", "12345678.9", "12345678,9"},
        Example{"1/3", 1.0 / 3.0, 0, "", "0.3333", "0,3333"},
        Example{"-2/3", -2.0 / 3.0, 0, "", "-0.6667", "-0,6667"},
        Example{"0.0001", 0.0001, 0, "", "0.0001", "0,0001"},
        Example{"0.00001", 0.00001, 0, "", "0", "0"}, Example{"-0.00004", -0.00004, 0, "", "0", "0"},
        Example{"0.03125", 0.03125, 0, "", "0.0312", "0,0312"},
        Example{"0.09375", 0.09375, 0, "", "0.0938", "0,0938"},
        Example{"-0.03125", -0.03125, 0, "", "-0.0312", "-0,0312"},
        Example{"0.00005", 0.00005, +1, "5/100000", "0.0001", "0,0001"},
        Example{"0.00015", 0.00015, -1, "15/100000", "0.0001", "0,0001"},
        Example{"100.00005", 100.00005, +1, "10000005/100000", "100.0001", "100,0001"},
        Example{"999999.99995", 999999.99995, -1, "99999999995/100000", "999999.9999", "999999,9999"},
        Example{"0.1 + 0.2", 0.30000000000000004, 0, "", "0.3", "0,3"},
        Example{"largest", 922337203685477.5, 0, "", "922337203685477.5", "922337203685477,5"},
        Example{"most negative", -922337203685477.5, 0, "", "-922337203685477.5", "-922337203685477,5"}),
    [](const ::testing::TestParamInfo<Example>& info) { return "Example" + std::to_string(info.index); });

TEST(FormatCostLimits, OnlyFiniteValuesUpTo922337203685477Point5AreWritten) {
  const double largest = 922337203685477.5;
  const double next_up = std::nextafter(largest, INFINITY);
  ASSERT_TRUE(exact::RationalOf(next_up) == Fraction("922337203685477625/1000"));
  EXPECT_EQ(Text(next_up, "."), std::nullopt);
  EXPECT_EQ(Text(-next_up, "."), std::nullopt);
  EXPECT_EQ(Text(1e15, "."), std::nullopt);
  EXPECT_EQ(Text(-1e15, "."), std::nullopt);
  EXPECT_EQ(Text(std::numeric_limits<double>::max(), "."), std::nullopt);
  EXPECT_EQ(Text(INFINITY, "."), std::nullopt);
  EXPECT_EQ(Text(-INFINITY, "."), std::nullopt);
  EXPECT_EQ(Text(std::numeric_limits<double>::quiet_NaN(), "."), std::nullopt);
  EXPECT_EQ(Text(-std::numeric_limits<double>::quiet_NaN(), "."), std::nullopt);
  EXPECT_EQ(Text(std::nextafter(largest, 0.0), "."), std::optional<std::string>("922337203685477.375"));
}

TEST(FormatCostLimits, TinyAndDenormalValuesGiveZeroWithoutSign) {
  const double denormal_min = std::numeric_limits<double>::denorm_min();
  for (double value : {denormal_min, -denormal_min, std::numeric_limits<double>::min(),
                       -std::numeric_limits<double>::min(), 0x0.fffffffffffffp-1022}) {
    EXPECT_EQ(Text(value, "."), std::optional<std::string>("0")) << std::hexfloat << value;
  }
  // -0.00005 is stored just beyond the halfway point, so it reaches one.
  ASSERT_TRUE((exact::RationalOf(-0.00005) - Fraction("-5/100000")).negative);
  EXPECT_EQ(Text(-0.00005, "."), std::optional<std::string>("-0.0001"));
}

TEST(FormatCostSeparator, MultibyteSeparatorIsWrittenWhole) {
  const std::string arabic = "\xd9\xab";
  EXPECT_EQ(Text(2.5, arabic), std::optional<std::string>("2" + arabic + "5"));
  EXPECT_EQ(Text(-3.25, arabic), std::optional<std::string>("-3" + arabic + "25"));
  EXPECT_EQ(Text(5.0, arabic), std::optional<std::string>("5"));
  EXPECT_EQ(Text(-0.0, arabic), std::optional<std::string>("0"));
}

TEST(FormatCostSeparator, LongestTextFillsTheDocumentedRoomExactly) {
  // A sign, 15 whole digits, a four-byte separator and four decimals.
  const std::string four_bytes = "\xf0\x9f\x98\x80";
  const double value = -100000000000000.015625;
  ASSERT_TRUE(exact::RationalOf(value) == Fraction("-100000000000000015625/1000000"));
  const auto text = Text(value, four_bytes);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, "-100000000000000" + four_bytes + "0156");
  EXPECT_EQ(text->size(), kMaxCostTextBytes);
}

TEST(FormatCostRandom, MatchesExactArithmetic) {
  std::mt19937_64 random(5807);
  auto check = [](double value) {
    for (std::string_view separator : {std::string_view("."), std::string_view(",")}) {
      const auto expected = ModelText(value, separator);
      const auto got = Text(value, separator);
      if (got != expected) {
        ADD_FAILURE() << std::hexfloat << value << std::defaultfloat << ": got " << got.value_or("(nothing)")
                      << ", expected " << expected.value_or("(nothing)");
        return false;
      }
    }
    return true;
  };
  // Any bit pattern with an exponent up to a little beyond the writable range.
  for (int round = 0; round < 4000; ++round) {
    const std::uint64_t fraction = random() & ((std::uint64_t{1} << 52) - 1);
    const std::uint64_t biased = std::uniform_int_distribution<std::uint64_t>(0, 1023 + 52)(random);
    const std::uint64_t sign = random() & 1;
    const double value = centro::DoubleBits((sign << 63) | (biased << 52) | fraction).Value();
    if (!check(value)) return;
  }
  // Exact halfway points between two ten-thousandths: odd multiples of 1/32.
  for (int round = 0; round < 2000; ++round) {
    const std::int64_t odd = static_cast<std::int64_t>(random() % (std::uint64_t{1} << 50)) * 2 + 1;
    const double value = (round % 2 ? -1.0 : 1.0) * static_cast<double>(odd) / 32.0;
    if (!check(value)) return;
  }
  // The doubles nearest the halfway points of decimals with a few places,
  // where the exact scaling decides between two texts.
  for (int round = 0; round < 2000; ++round) {
    const std::int64_t k = static_cast<std::int64_t>(random() % 100000000000ULL);
    const double value = static_cast<double>(2 * k + 1) / 20000.0;
    if (!check(value) || !check(-value)) return;
  }
  // Around the largest writable amounts.
  double up = 922337203685477.5, down = -922337203685477.5;
  for (int step = 0; step < 50; ++step) {
    if (!check(up) || !check(down)) return;
    up = std::nextafter(up, 0.0);
    down = std::nextafter(down, 0.0);
  }
}

}  // namespace
