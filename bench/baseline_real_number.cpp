// Today's value of a real token: see baseline_reader.h.
#include <cstdint>

#include "baseline_reader.h"
#include "input/number_syntax.h"

namespace bench {

namespace {
// Turns a token of sign, digits, fraction and exponent into an extended value, and returns false
// if characters are left over. The digits are gathered as one number with the point ignored, and
// the scale is applied once at the end: 12.50e3 gathers 1250 and gets p = 3 - 2 = 1. The caller's
// value is written only on success.
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
}  // namespace

bool BaselineParseRealNumber(std::string_view token, centro::Extended& value) {
  using centro::Extended;
  using Powers = centro::ToolPowersOfTen;
  std::size_t at = 0;
  const std::size_t size = token.size();
  bool negative = false;
  if (at < size && (token[at] == '+' || token[at] == '-')) {
    negative = token[at] == '-';
    ++at;
  }
  if (at == size) return false;

  Extended gathered = Extended::Zero();
  bool any_nonzero = false;
  std::int64_t fraction_digits = 0;
  while (at < size && IsDigit(static_cast<unsigned char>(token[at]))) {
    const unsigned digit = static_cast<unsigned>(token[at] - '0');
    any_nonzero |= digit != 0;
    gathered = TimesTenPlusDigit(gathered, digit);
    ++at;
  }
  if (at < size && token[at] == '.') {
    ++at;
    while (at < size && IsDigit(static_cast<unsigned char>(token[at]))) {
      const unsigned digit = static_cast<unsigned>(token[at] - '0');
      any_nonzero |= digit != 0;
      gathered = TimesTenPlusDigit(gathered, digit);
      ++fraction_digits;
      ++at;
    }
  }
  constexpr std::int64_t kExponentCap = 100000000000LL;
  std::int64_t exponent = 0;
  if (at < size && (token[at] == 'e' || token[at] == 'E')) {
    ++at;
    bool exponent_negative = false;
    if (at < size && (token[at] == '+' || token[at] == '-')) {
      exponent_negative = token[at] == '-';
      ++at;
    }
    if (at == size) return false;
    while (at < size && IsDigit(static_cast<unsigned char>(token[at]))) {
      exponent = exponent * 10 + (token[at] - '0');
      // Clamping after each digit keeps the next product far inside 64 bits however long the
      // exponent is, and a clamped exponent is still far beyond the 5120 limit.
      if (exponent > kExponentCap) exponent = kExponentCap;
      ++at;
    }
    if (exponent_negative) exponent = -exponent;
  }
  if (at != size) return false;

  const std::int64_t p = exponent - fraction_digits;
  // Tested before the range, so 0e9999 gives zero and not infinity.
  if (!any_nonzero) {
    gathered = Extended::Zero();
  } else if (p >= 5120) {
    gathered = Extended::Infinity();
  } else if (p <= -5120) {
    gathered = Extended::Zero();
  } else if (p > 0) {
    // p is split into table indexes: 1000 gives 8, 15 and 1, for 8 + 15 * 32 + 512. The 5120 limit
    // keeps the last index at 9 or below. Each step may round, so another order could change the
    // last bits.
    gathered = Multiply(gathered, Powers::kSmall[p % 32]);
    gathered = Multiply(gathered, Powers::kMedium[(p / 32) % 16]);
    gathered = Multiply(gathered, Powers::kLarge[p / 512]);
  } else if (p < 0) {
    const std::int64_t q = -p;
    gathered = Divide(gathered, Powers::kSmall[q % 32]);
    gathered = Divide(gathered, Powers::kMedium[(q / 32) % 16]);
    gathered = Divide(gathered, Powers::kLarge[q / 512]);
  }
  value = negative ? Negate(gathered) : gathered;
  return true;
}

}  // namespace bench
