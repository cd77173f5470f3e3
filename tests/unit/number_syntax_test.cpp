// Syntax and value of typed numbers: whole numbers (the node count) and reals
// (the costs). Real values are checked bit for bit against an exact model of
// the gather-and-scale algorithm.
#include "input/number_syntax.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include "platform/platform.h"
#include "support/exact.h"
#include "support/extended_implementations.h"
#include "support/printing.h"
#include "support/real_model.h"

namespace {

using centro::Extended;
using centro::ParseRealNumber;
using centro::ParseWholeNumber;

bool IsInfinite(Extended value) {
  return BitsOf(value).exponent == centro::ExtendedFormat::kMaxBiasedExponent;
}

struct WholeCase {
  const char* token;
  std::optional<std::int32_t> value;  // nullopt: the token is refused
};

void PrintTo(const WholeCase& c, std::ostream* out) { *out << printing::Visible(c.token); }

class WholeNumberSyntax : public ::testing::TestWithParam<WholeCase> {};

TEST_P(WholeNumberSyntax, ValueOrRefusal) {
  const WholeCase& c = GetParam();
  std::int32_t value = 12345;
  const bool accepted = ParseWholeNumber(c.token, value);
  ASSERT_EQ(accepted, c.value.has_value()) << "token \"" << c.token << "\"";
  if (accepted) {
    EXPECT_EQ(value, *c.value) << "token \"" << c.token << "\"";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Decimal, WholeNumberSyntax,
    ::testing::Values(WholeCase{"0", 0}, WholeCase{"7", 7}, WholeCase{"+10", 10}, WholeCase{"-10", -10},
                      WholeCase{"-0", 0}, WholeCase{"0012", 12},
                      WholeCase{"00000000000000000000002147483647", 2147483647},
                      WholeCase{"2147483647", 2147483647}, WholeCase{"2147483648", std::nullopt},
                      WholeCase{"-2147483648", INT32_MIN}, WholeCase{"-2147483649", std::nullopt},
                      WholeCase{"+2147483648", std::nullopt},
                      WholeCase{"99999999999999999999999999999999", std::nullopt},
                      WholeCase{"18446744073709551626", std::nullopt}));

INSTANTIATE_TEST_SUITE_P(
    Hexadecimal, WholeNumberSyntax,
    ::testing::Values(WholeCase{"$A", 10}, WholeCase{"0xA", 10}, WholeCase{"0XA", 10}, WholeCase{"xA", 10},
                      WholeCase{"Xa", 10}, WholeCase{"$ff", 255}, WholeCase{"+$A", 10},
                      WholeCase{"$FFFFFFFF", -1}, WholeCase{"$80000000", INT32_MIN},
                      WholeCase{"$7FFFFFFF", INT32_MAX}, WholeCase{"-$10", -16}, WholeCase{"-0x80000000", INT32_MIN},
                      WholeCase{"-$FFFFFFFF", 1}, WholeCase{"$000000001", 1},
                      WholeCase{"0x00000000000000000000FFFFFFFF", -1}, WholeCase{"$0", 0},
                      WholeCase{"$100000000", std::nullopt}, WholeCase{"$123456789", std::nullopt},
                      WholeCase{"$", std::nullopt}, WholeCase{"0x", std::nullopt}, WholeCase{"x", std::nullopt},
                      WholeCase{"-$", std::nullopt}, WholeCase{"$G", std::nullopt}, WholeCase{"$-1", std::nullopt},
                      WholeCase{"0x-1", std::nullopt}, WholeCase{"$$1", std::nullopt},
                      WholeCase{"0xx1", std::nullopt}, WholeCase{"x0x1", std::nullopt},
                      WholeCase{"00x1", std::nullopt}, WholeCase{"0$1", std::nullopt},
                      WholeCase{"$1.0", std::nullopt}, WholeCase{"h10", std::nullopt}));

INSTANTIATE_TEST_SUITE_P(
    Malformed, WholeNumberSyntax,
    ::testing::Values(WholeCase{"", std::nullopt}, WholeCase{"+", std::nullopt}, WholeCase{"-", std::nullopt},
                      WholeCase{"+-1", std::nullopt}, WholeCase{"--1", std::nullopt},
                      WholeCase{"++1", std::nullopt}, WholeCase{"1-", std::nullopt},
                      WholeCase{"3.0", std::nullopt}, WholeCase{"3.", std::nullopt}, WholeCase{"1e1", std::nullopt},
                      WholeCase{"3x", std::nullopt}, WholeCase{"1 2", std::nullopt}, WholeCase{" 1", std::nullopt},
                      WholeCase{"1\t", std::nullopt}, WholeCase{"1,000", std::nullopt},
                      // Bytes outside ASCII: a micro sign, a lone high byte, and
                      // the UTF-8 bytes of an Arabic-Indic and a fullwidth digit.
                      WholeCase{"\xb5", std::nullopt}, WholeCase{"1\xff", std::nullopt},
                      WholeCase{"\xd9\xa1", std::nullopt}, WholeCase{"\xef\xbc\x91", std::nullopt},
                      WholeCase{"$\xc1", std::nullopt}));

TEST(WholeNumberSyntax, EmbeddedNulByteIsRefused) {
  std::int32_t value = 0;
  EXPECT_FALSE(ParseWholeNumber(std::string_view("1\0" "2", 3), value));
}

// Real numbers.

class RealNumbers : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetExtendedPrecision(); }
};

struct RealCase {
  const char* token;
  std::optional<double> stored;  // the value as stored in the matrix; nullopt: refused
};

void PrintTo(const RealCase& c, std::ostream* out) { *out << printing::Visible(c.token); }

class RealNumberSyntax : public ::testing::TestWithParam<RealCase> {
 protected:
  void SetUp() override { platform::SetExtendedPrecision(); }
};

TEST_P(RealNumberSyntax, StoredValueOrRefusal) {
  const RealCase& c = GetParam();
  Extended value = Extended::FromWhole(99);
  const bool accepted = ParseRealNumber(c.token, value);
  ASSERT_EQ(accepted, c.stored.has_value()) << "token \"" << c.token << "\"";
  if (!accepted) return;
  const double stored = static_cast<double>(value);
  if (std::isinf(*c.stored)) {
    EXPECT_TRUE(IsInfinite(value)) << c.token;
    EXPECT_EQ(BitsOf(value).negative, std::signbit(*c.stored)) << c.token;
  } else {
    EXPECT_EQ(stored, *c.stored) << "token \"" << c.token << "\"";
  }
}

constexpr double kInfinity = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Accepted, RealNumberSyntax,
    ::testing::Values(RealCase{"1.5", 1.5}, RealCase{".5", 0.5}, RealCase{"5.", 5.0}, RealCase{"-2.5e-1", -0.25},
                      RealCase{"1E3", 1000.0}, RealCase{"1e+3", 1000.0}, RealCase{"+7", 7.0},
                      RealCase{"-0.125", -0.125}, RealCase{"000012.50000", 12.5}, RealCase{".", 0.0},
                      RealCase{"e3", 0.0}, RealCase{"E3", 0.0}, RealCase{"+.", 0.0}, RealCase{"-.e-7", 0.0},
                      RealCase{".e5", 0.0}, RealCase{"1.e2", 100.0}, RealCase{"25e-2", 0.25},
                      RealCase{"1e00000000000000000000003", 1000.0}, RealCase{"4503599627370497", 4503599627370497.0},
                      // Too small for a double: gives zero when stored.
                      RealCase{"1e-400", 0.0}, RealCase{"-1e-400", -0.0},
                      // Scaled beyond every range: infinity.
                      RealCase{"1e6000", kInfinity}, RealCase{"-1e6000", -kInfinity}, RealCase{"1e5119", kInfinity},
                      RealCase{"0.000001e5125", kInfinity},
                      // Digits that are all zero read as zero whatever the exponent.
                      RealCase{"0e6000", 0.0}, RealCase{"000.000e99999", 0.0}, RealCase{"0e99999999999999999999", 0.0},
                      // Exponents of more than nine digits saturate.
                      RealCase{"1e99999999999999999999", kInfinity}, RealCase{"1e-99999999999999999999", 0.0},
                      RealCase{"-5e1234567890123", -kInfinity}, RealCase{"5e-1234567890123", 0.0},
                      RealCase{"1e-5119", 0.0}, RealCase{"1e-5120", 0.0}));

INSTANTIATE_TEST_SUITE_P(
    Refused, RealNumberSyntax,
    ::testing::Values(RealCase{"", std::nullopt}, RealCase{"+", std::nullopt}, RealCase{"-", std::nullopt},
                      RealCase{"e", std::nullopt}, RealCase{"1e", std::nullopt}, RealCase{"1e+", std::nullopt},
                      RealCase{"1e-", std::nullopt}, RealCase{".e", std::nullopt}, RealCase{"1.2.3", std::nullopt},
                      RealCase{"1..2", std::nullopt}, RealCase{"1,5", std::nullopt}, RealCase{",5", std::nullopt},
                      RealCase{"+-1", std::nullopt}, RealCase{"--1", std::nullopt}, RealCase{"1e++5", std::nullopt},
                      RealCase{"1e5.3", std::nullopt}, RealCase{"1e5e5", std::nullopt}, RealCase{"1-", std::nullopt},
                      RealCase{"0x10", std::nullopt}, RealCase{"$10", std::nullopt}, RealCase{"inf", std::nullopt},
                      RealCase{"nan", std::nullopt}, RealCase{"Infinity", std::nullopt}, RealCase{"1d5", std::nullopt},
                      RealCase{"1 5", std::nullopt}, RealCase{"1.5\xc2", std::nullopt},
                      RealCase{"\xd9\xa1", std::nullopt}, RealCase{"1\xd9\xab" "5", std::nullopt}));

TEST_F(RealNumbers, LeadingMinusNegatesZero) {
  for (const char* token : {"-0", "-0.000", "-0e6000", "-."}) {
    Extended value = Extended::FromWhole(1);
    ASSERT_TRUE(ParseRealNumber(token, value)) << token;
    EXPECT_TRUE(Equal(value, Extended::Zero())) << token;
    EXPECT_TRUE(BitsOf(value).negative) << token;
  }
}

TEST_F(RealNumbers, TooSmallForADoubleIsStillNonZeroWhileRead) {
  // The reader keeps the extended range; only storing as a double loses it.
  Extended value = Extended::Zero();
  ASSERT_TRUE(ParseRealNumber("1e-400", value));
  EXPECT_TRUE(Less(Extended::Zero(), value));
  EXPECT_EQ(static_cast<double>(value), 0.0);
  ASSERT_TRUE(ParseRealNumber("1e400", value));
  EXPECT_FALSE(IsInfinite(value));
  EXPECT_TRUE(std::isinf(static_cast<double>(value)));
}

// A token split into the model's inputs: all digits, p, sign.
struct RealParts {
  std::string digits;
  std::int64_t p;
  bool negative;
};

// The parts of a well-formed token whose exponent has at most nine digits.
RealParts PartsOf(std::string_view token) {
  RealParts parts{"", 0, false};
  std::size_t at = 0;
  if (at < token.size() && (token[at] == '+' || token[at] == '-')) parts.negative = token[at++] == '-';
  std::int64_t fraction_digits = 0;
  bool after_point = false;
  for (; at < token.size() && token[at] != 'e' && token[at] != 'E'; ++at) {
    if (token[at] == '.') {
      after_point = true;
      continue;
    }
    parts.digits.push_back(token[at]);
    if (after_point) ++fraction_digits;
  }
  const std::int64_t exponent = at < token.size() ? std::stoll(std::string(token.substr(at + 1))) : 0;
  parts.p = exponent - fraction_digits;
  return parts;
}

// The value of a token in every implementation of the extended type, and in
// the tool's own reading, against the exact model.
void ExpectModelValue(const std::string& token, const RealParts& parts) {
  const exact::Binary expected = exact::ModelRealValue(parts.digits, parts.p, parts.negative);
  const exact::Binary expected_double =
      expected.infinite ? expected : exact::Round(expected.ToRational(), exact::kDouble);
  const auto check = [&](auto value, const char* implementation) {
    EXPECT_EQ(exact::FromExtended(value), expected)
        << implementation << ", token " << token << ": got " << printing::ExtendedText(value) << ", expected "
        << printing::ExtendedText(exact::ToExtended<decltype(value)>(expected));
    const double stored = static_cast<double>(value);
    if (expected_double.infinite) {
      EXPECT_TRUE(std::isinf(stored)) << implementation << ", token " << token;
    } else {
      EXPECT_EQ(exact::FromDouble(stored), expected_double)
          << implementation << ", token " << token << ": stored " << std::hexfloat << stored << ", expected "
          << exact::ToDouble(expected_double);
    }
  };
  Extended value = Extended::Zero();
  ASSERT_TRUE(ParseRealNumber(token, value)) << token;
  check(value, "the tool's reading");
  implementations::ForEachExtended([&](auto zero, const char* implementation) {
    decltype(zero) parsed;
    ASSERT_TRUE(centro::ParseRealNumberAs(token, parsed)) << implementation << ", token " << token;
    check(parsed, implementation);
  });
}

struct TrickyCase {
  const char* token;
  RealParts parts;
};

TEST_F(RealNumbers, TrickyTokensFollowTheModel) {
  const TrickyCase cases[] = {
      {"0.1", {"01", -1, false}},
      {"1e23", {"1", 23, false}},
      {"9007199254740993", {"9007199254740993", 0, false}},  // 2^53 + 1: a tie when stored
      {"18446744073709551617", {"18446744073709551617", 0, false}},  // 2^64 + 1: rounded while gathered
      {"123456789012345678901234567890", {"123456789012345678901234567890", 0, false}},
      {"0.000000000000000000000000000000000000000000000000000000000001",
       {"0000000000000000000000000000000000000000000000000000000000001", -60, false}},
      {"2.2250738585072011e-308", {"22250738585072011", -324, false}},
      {"4.9406564584124654e-324", {"49406564584124654", -340, false}},
      {"2.4703282292062327e-324", {"24703282292062327", -340, false}},  // half the smallest denormal
      {"-1.7976931348623157e308", {"17976931348623157", 292, true}},
      {"1.7976931348623158e308", {"17976931348623158", 292, false}},
      {"1.18973149535723176502e4932", {"118973149535723176502", 4912, false}},  // near the extended maximum
      {"1.18973149535723176509e4932", {"118973149535723176509", 4912, false}},
      {"3.6e-4951", {"36", -4952, false}},  // an extended denormal
      {"1e-4951", {"1", -4951, false}},
      {"99999999999999999999999999999999e-5119", {"99999999999999999999999999999999", -5119, false}},
      {"7e4931", {"7", 4931, false}},
      {"1e-33", {"1", -33, false}},
      {"123.456e511", {"123456", 508, false}},
  };
  for (const TrickyCase& c : cases) ExpectModelValue(c.token, c.parts);
}

TEST_F(RealNumbers, StoredValueFollowsTheAlgorithmNotTheCorrectlyRoundedDecimal) {
  // Each of these decimals lies so that gathering and scaling with 64-bit
  // roundings and then storing as a double ends one unit away from the
  // decimal rounded once. The tool must give the algorithm's double.
  const TrickyCase cases[] = {
      {"83e25", {"83", 25, false}},
      {"0.00000982", {"00000982", -8, false}},
      {"415e24", {"415", 24, false}},
      // Costs as people type them, with up to ten decimals.
      {"304.957414", {"304957414", -6, false}},
      {"575.391413", {"575391413", -6, false}},
      {"0.0049506614", {"00049506614", -10, false}},
      {"0.5146588520", {"05146588520", -10, false}},
      {"4384.59667958", {"438459667958", -8, false}},
      // 19 and 20 digits, gathered exactly, then scaled up or down.
      {"16805545559230291110e-14", {"16805545559230291110", -14, false}},
      {"7528209285617684399e-29", {"7528209285617684399", -29, false}},
      {"6787780208481338567e11", {"6787780208481338567", 11, false}},
      {"16287873940465627642e18", {"16287873940465627642", 18, false}},
  };
  for (const TrickyCase& c : cases) {
    const exact::Binary model = exact::ModelRealValue(c.parts.digits, c.parts.p, false);
    const exact::Binary algorithm = exact::Round(model.ToRational(), exact::kDouble);
    const exact::Binary correctly_rounded = exact::CorrectlyRoundedDouble(c.parts.digits, c.parts.p);
    ASSERT_FALSE(algorithm == correctly_rounded) << c.token << " no longer shows the difference";
    Extended value = Extended::Zero();
    ASSERT_TRUE(ParseRealNumber(c.token, value));
    const double stored = static_cast<double>(value);
    EXPECT_EQ(exact::FromDouble(stored), algorithm) << c.token << ": " << std::hexfloat << stored;
    EXPECT_NE(stored, exact::ToDouble(correctly_rounded)) << c.token;
    // Each implementation of the extended type shows the same difference.
    implementations::ForEachExtended([&](auto zero, const char* implementation) {
      decltype(zero) parsed;
      ASSERT_TRUE(centro::ParseRealNumberAs(c.token, parsed));
      EXPECT_EQ(exact::FromDouble(static_cast<double>(parsed)), algorithm) << implementation << ", " << c.token;
    });
  }
}

TEST_F(RealNumbers, GatheringEdgesFollowTheModel) {
  // While the gathered value stays below 2^64 its digits are gathered as an
  // integer; these tokens end just below, at and above that bound (and the
  // bound of a signed 64-bit integer), after leading zeros, with and
  // without a point and an exponent.
  const char* const tokens[] = {
      "9223372036854775807", "9223372036854775808", "9999999999999999999", "10000000000000000000",
      "1844674407370955160", "1844674407370955161", "18446744073709551609", "18446744073709551610",
      "18446744073709551615", "18446744073709551616", "18446744073709551617", "18446744073709551619",
      "18446744073709551625", "18446744073709551627", "99999999999999999999", "123456789012345678901",
      "1844674407370955161.5", "184467440737095516.17e2", "-18446744073709551617e-3", "18446744073709551615e-20",
      "0000000000000000000000000000000000018446744073709551617",
      "00000000000000000000000000000000000000000000000000000000000001.5",
      "0000000000000000000000000.000000000000000000000000000000000000001",
      ".0000000000000000000000000000000000000000000000000000000000000001e64",
      // Digits that are all zero, whatever the exponent.
      "0000000000000000000000", "-0.000000000000000000000e-4", "+.0e9", "00000000000000000000000000e5200",
      "-0e-6000",
      // Overflow and underflow of the extended range and of a double.
      "18446744073709551615e4913", "2e4932", "-2e4932", "1e4932", "18446744073709551615e-4970", "5e-4952",
      "1e-4952", "1.7976931348623159e308", "2.4703282292062328e-324", "-2.4703282292062327e-324",
  };
  for (const char* token : tokens) {
    ExpectModelValue(token, PartsOf(token));
    if (HasFailure()) return;
  }
}

TEST_F(RealNumbers, ScalingAtTheEdgesOfEachPowerTable) {
  // p at the ends of the small table (31, 32, 33), the medium one (511,
  // 512, 513) and inside the large one, both ways, for short and long
  // digit runs.
  const std::int64_t powers[] = {1, 2, 31, 32, 33, 63, 64, 511, 512, 513, 543, 544, 4095, 4096, 4927, 5119};
  for (const char* digits : {"1", "7", "999.99", "18446744073709551615", "123456789012345678901"}) {
    for (std::int64_t power : powers) {
      for (std::int64_t p : {power, -power}) {
        const std::string token = std::string(digits) + "e" + std::to_string(p);
        ExpectModelValue(token, PartsOf(token));
        if (HasFailure()) return;
      }
    }
  }
}

TEST_F(RealNumbers, RandomTokensAroundThe64BitBoundFollowTheModel) {
  // Runs of 17 to 22 significant digits, many starting as 2^64 does, after
  // up to 25 leading zeros, with the point anywhere or nowhere, and p
  // mostly within the small-power table.
  std::mt19937_64 random(18446744073709551615u);
  auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  const std::string bound = "18446744073709551616";
  for (int round = 0; round < 2000; ++round) {
    std::string digits(static_cast<std::size_t>(pick(0, 3) == 0 ? pick(1, 25) : 0), '0');
    const int significant = pick(17, 22);
    const int shared = pick(0, 3) == 0 ? 0 : pick(1, 19);  // digits taken from 2^64
    for (int i = 0; i < significant; ++i) {
      digits.push_back(i < shared ? bound[static_cast<std::size_t>(i)] : static_cast<char>('0' + pick(0, 9)));
    }
    std::string token = digits;
    if (pick(0, 2) != 0) token.insert(static_cast<std::size_t>(pick(0, static_cast<int>(digits.size()))), 1, '.');
    if (pick(0, 4) == 0) token.insert(0, 1, '-');
    const int kind = pick(0, 5);
    if (kind <= 1) {
      token += 'e';
      token += std::to_string(kind == 0 ? pick(-600, 600) : pick(-35, 35));
    }
    ExpectModelValue(token, PartsOf(token));
    if (HasFailure()) return;
  }
}

TEST_F(RealNumbers, RandomTokensFollowTheModel) {
  std::mt19937_64 random(20091130);
  auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  for (int round = 0; round < 1500; ++round) {
    std::string whole, fraction;
    const int whole_length = pick(0, 25);
    const int fraction_length = pick(0, 25);
    for (int i = 0; i < whole_length; ++i) whole.push_back(static_cast<char>('0' + pick(0, 9)));
    for (int i = 0; i < fraction_length; ++i) fraction.push_back(static_cast<char>('0' + pick(0, 9)));
    // Mostly exponents within the double range, some far into the extended
    // range, and a few at the saturation limits.
    int exponent = 0;
    const int kind = pick(0, 9);
    if (kind < 6) {
      exponent = pick(-340, 340);
    } else if (kind < 9) {
      exponent = pick(-5150, 5150);
    } else {
      exponent = 0;
    }
    const bool negative = pick(0, 1) == 1;
    std::string token = negative ? "-" : (pick(0, 3) == 0 ? "+" : "");
    token += whole;
    const bool point = fraction_length > 0 || whole_length == 0 || pick(0, 1) == 1;
    if (point) token += "." + fraction;
    if (exponent != 0 || kind == 9) {
      token += pick(0, 1) ? "e" : "E";
      token += std::to_string(exponent);
    }
    const RealParts parts{whole + fraction, static_cast<std::int64_t>(exponent) - fraction_length, negative};
    ExpectModelValue(token, parts);
    if (HasFailure()) break;
  }
}

}  // namespace
