// The whole-token path for plain decimals: which tokens it takes, and that
// the value of each one it takes is bit for bit the one the full reading of
// a real gives and the exact model of the gather-and-scale rule gives.
#include "input/plain_decimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "platform/platform.h"
#include "input/console_input.h"
#include "input/number_syntax.h"
#include "support/exact.h"
#include "support/printing.h"
#include "support/real_model.h"
#include "support/streams.h"

namespace {

using centro::ParsePlainDecimal;

class PlainDecimal : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetExtendedPrecision(); }
};

bool SameBits(centro::Extended a, centro::Extended b) { return BitsOf(a) == BitsOf(b); }

// The model's value of a plain token: its digits, p = minus the digits after
// the point, and its sign.
exact::Binary ModelOfPlain(std::string_view token) {
  std::string digits;
  std::int64_t fraction_digits = 0;
  bool after_point = false, negative = false;
  for (char c : token) {
    if (c == '-') negative = true;
    if (c == '.') after_point = true;
    if (c < '0' || c > '9') continue;
    digits.push_back(c);
    if (after_point) ++fraction_digits;
  }
  return exact::ModelRealValue(digits, -fraction_digits, negative);
}

// Checks a token the path must take, followed by `after`: its length, and
// its value against the full reading and against the model.
void ExpectTaken(const std::string& token, const std::string& after = "\n") {
  const std::string bytes = token + after;
  std::size_t length = 99;
  const centro::Extended value = ParsePlainDecimal(bytes.data(), bytes.size(), length);
  ASSERT_EQ(length, token.size()) << printing::Visible(bytes);
  centro::Extended full;
  ASSERT_TRUE(centro::ParseRealNumber(token, full)) << token;
  EXPECT_TRUE(SameBits(value, full)) << token << ": " << printing::ExtendedText(value) << " against "
                                     << printing::ExtendedText(full);
  EXPECT_EQ(exact::FromExtended(value), ModelOfPlain(token)) << token << ": " << printing::ExtendedText(value);
}

TEST_F(PlainDecimal, TakesTheCommonShapesEndedByAnyBlank) {
  for (const char* token : {"523.47", "0.07", "7", "999.99", "0", "-0", "-0.0", "+12.5", "-2.5", ".5", "5.",
                            "000000000000000001", "123456789012345678", "12345678901234567.8", ".123456789012345678",
                            "922337203685477.580", "0000000000.00000001"}) {
    ExpectTaken(token);
  }
  // Every byte from 0 to 32 ends the token, the end mark (26) among them.
  for (int byte = 0; byte <= 32; ++byte) {
    ExpectTaken("41.5", std::string(1, static_cast<char>(byte)) + "9");
  }
}

TEST_F(PlainDecimal, LeavesEveryOtherTokenToTheFullReading) {
  const std::string refused[] = {
      "523.47",                // the end is not in view
      ".\n", "-.\n", "+\n",   // no digit
      "1e5\n", "1E5\n", "2.5e-1\n",  // an exponent
      "1.2.3\n", "1..2\n", "1,5\n", "--1\n", "+-1\n", "1-\n", "$10\n", "0x10\n",
      "5\x7f\n", "5\xa0\n", "5!\n",  // bytes above 32 are not blanks
      "1234567890123456789\n",       // 19 digits
      "0000000000000000001\n",       // 19 digits, leading zeros counted
      "18446744073709551615\n",
  };
  for (const std::string& bytes : refused) {
    std::size_t length = 99;
    ParsePlainDecimal(bytes.data(), bytes.size(), length);
    EXPECT_EQ(length, 0u) << printing::Visible(bytes);
  }
  std::size_t length = 99;
  ParsePlainDecimal("", 0, length);
  EXPECT_EQ(length, 0u);
}

TEST_F(PlainDecimal, NegativeZeroKeepsItsSign) {
  for (const std::string bytes : {"-0\n", "-0.000\n", "-.0\n"}) {
    std::size_t length = 0;
    const centro::Extended value = ParsePlainDecimal(bytes.data(), bytes.size(), length);
    ASSERT_NE(length, 0u) << bytes;
    EXPECT_TRUE(Equal(value, centro::Extended::Zero())) << bytes;
    EXPECT_TRUE(BitsOf(value).negative) << bytes;
  }
}

TEST_F(PlainDecimal, EveryCostOfUpToFiveDigitsAndTwoDecimals) {
  // All of 0 to 99999 and 0.00 to 999.99 against the full reading, and
  // every 97th against the model.
  for (int cents = 0; cents <= 99999; ++cents) {
    const std::string whole = std::to_string(cents);
    std::string decimal = std::to_string(cents / 100) + ".00";
    decimal[decimal.size() - 2] = static_cast<char>('0' + cents % 100 / 10);
    decimal[decimal.size() - 1] = static_cast<char>('0' + cents % 10);
    for (const std::string& token : {whole, decimal}) {
      const std::string bytes = token + "\n";
      std::size_t length = 0;
      const centro::Extended value = ParsePlainDecimal(bytes.data(), bytes.size(), length);
      ASSERT_EQ(length, token.size()) << token;
      centro::Extended full;
      ASSERT_TRUE(centro::ParseRealNumber(token, full));
      ASSERT_TRUE(SameBits(value, full)) << token;
      if (cents % 97 == 0) {
        ASSERT_EQ(exact::FromExtended(value), ModelOfPlain(token)) << token;
      }
    }
  }
}

TEST_F(PlainDecimal, RandomTokensOfUpTo18DigitsFollowTheModel) {
  std::mt19937_64 random(922337203685477);
  auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  for (int round = 0; round < 3000; ++round) {
    const int count = pick(1, 18);
    std::string token;
    for (int i = 0; i < count; ++i) token.push_back(static_cast<char>('0' + pick(0, 9)));
    if (pick(0, 3) != 0) token.insert(static_cast<std::size_t>(pick(0, count)), 1, '.');
    if (pick(0, 5) == 0) token.insert(0, 1, pick(0, 1) ? '-' : '+');
    ExpectTaken(token, pick(0, 1) ? "\r\n" : " ");
    if (HasFailure()) return;
  }
}

TEST_F(PlainDecimal, WhereTheRuleDiffersFromCorrectRoundingItGivesTheRule) {
  // Each token's algorithm value, stored as a double, is one unit away from
  // the decimal rounded once; the path and the console reader both give the
  // algorithm's double.
  const char* const tokens[] = {"304.957414", "575.391413", "0.0049506614", "0.5146588520", "4384.59667958",
                                "0.0001622469", "394.7609828983", "5.224853468394"};
  std::string lines;
  for (const char* token : tokens) {
    const exact::Binary model = ModelOfPlain(token);
    const exact::Binary algorithm = exact::Round(model.ToRational(), exact::kDouble);
    std::string digits = token;
    const std::size_t point = digits.find('.');
    digits.erase(point, 1);
    const auto p = -static_cast<std::int64_t>(digits.size() - point);
    ASSERT_FALSE(algorithm == exact::CorrectlyRoundedDouble(digits, p)) << token << " no longer shows the difference";
    ExpectTaken(token);
    lines += std::string(token) + "\r\n";
  }
  const platform::Handle file = streams::TemporaryFileWith(lines);
  centro::ConsoleInput input(platform::SystemServices(), file);
  for (const char* token : tokens) {
    const double stored = static_cast<double>(input.ReadRealNumber());
    input.SkipRestOfLine();
    EXPECT_EQ(exact::FromDouble(stored), exact::Round(ModelOfPlain(token).ToRational(), exact::kDouble))
        << token << ": " << std::hexfloat << stored;
  }
  EXPECT_EQ(input.TakeError(), 0);
  streams::Close(file);
}

}  // namespace
