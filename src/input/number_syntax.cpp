#include "input/number_syntax.h"

#include <limits>

namespace centro {

namespace {

int HexDigitValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Length of a hexadecimal prefix at the start of `text`, 0 when there is none.
std::size_t HexPrefixLength(std::string_view text) {
  if (text.empty()) return 0;
  if (text[0] == '$' || text[0] == 'x' || text[0] == 'X') return 1;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) return 2;
  return 0;
}

}  // namespace

bool ParseWholeNumber(std::string_view token, std::int32_t& value) {
  std::size_t at = 0;
  bool negative = false;
  if (at < token.size() && (token[at] == '+' || token[at] == '-')) {
    negative = token[at] == '-';
    ++at;
  }
  std::string_view rest = token.substr(at);
  if (std::size_t prefix = HexPrefixLength(rest); prefix > 0) {
    rest.remove_prefix(prefix);
    if (rest.empty()) return false;
    std::uint32_t bits = 0;
    int significant = 0;
    for (unsigned char c : rest) {
      int digit = HexDigitValue(c);
      if (digit < 0) return false;
      if (significant > 0 || digit != 0) {
        if (++significant > 8) return false;
      }
      bits = (bits << 4) | static_cast<std::uint32_t>(digit);
    }
    // The digits are the 32 bits of the result; "-" negates in two's complement.
    if (negative) bits = 0u - bits;
    value = static_cast<std::int32_t>(bits);
    return true;
  }
  if (rest.empty()) return false;
  const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
  std::uint64_t magnitude = 0;
  for (unsigned char c : rest) {
    if (!IsDigit(c)) return false;
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
    if (magnitude > limit) return false;
  }
  std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
  if (negative) bits = 0u - bits;
  value = static_cast<std::int32_t>(bits);
  return true;
}

namespace {

// The digits of a real, gathered as the reading rule gathers them: starting
// from 0, times ten plus the digit, each step rounded to the 64-bit
// significand. While the value stays below 2^64 every step is exact, so it
// is carried out on a 64-bit integer; from a step that could reach 2^64 on,
// it goes on in extended precision from the exact value reached, which is
// the same computation.
class DigitGathering {
 public:
  void Add(unsigned digit) {
    if (!extended_) {
      // Below this bound, ten times the value plus any digit is below 2^64.
      constexpr std::uint64_t kExactBelow = 1844674407370955161u;
      if (whole_ < kExactBelow) {
        whole_ = whole_ * 10 + digit;
        return;
      }
      value_ = static_cast<long double>(whole_);
      extended_ = true;
    }
    value_ = value_ * 10.0L + static_cast<long double>(digit);
  }

  // Every digit was zero (a value in extended precision is never zero: it
  // is only reached from above 10^18).
  bool IsZero() const { return !extended_ && whole_ == 0; }

  long double Value() const { return extended_ ? value_ : static_cast<long double>(whole_); }

 private:
  std::uint64_t whole_ = 0;
  long double value_ = 0.0L;
  bool extended_ = false;
};

}  // namespace

bool ParseRealNumber(std::string_view token, long double& value) {
  std::size_t at = 0;
  const std::size_t size = token.size();
  bool negative = false;
  if (at < size && (token[at] == '+' || token[at] == '-')) {
    negative = token[at] == '-';
    ++at;
  }
  if (at == size) return false;  // a sign needs at least one more character

  // Every digit of both runs is gathered.
  DigitGathering gathering;
  std::int64_t fraction_digits = 0;
  while (at < size && IsDigit(static_cast<unsigned char>(token[at]))) {
    gathering.Add(static_cast<unsigned>(token[at] - '0'));
    ++at;
  }
  if (at < size && token[at] == '.') {
    ++at;
    while (at < size && IsDigit(static_cast<unsigned char>(token[at]))) {
      gathering.Add(static_cast<unsigned>(token[at] - '0'));
      ++fraction_digits;
      ++at;
    }
  }
  // The exponent is gathered with saturation: beyond nine digits its value no
  // longer matters, since any such exponent puts p outside (-5120, 5120).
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
      if (exponent > kExponentCap) exponent = kExponentCap;
      ++at;
    }
    if (exponent_negative) exponent = -exponent;
  }
  if (at != size) return false;

  // Scaled by at most three powers of ten, each multiplication or division
  // rounded. A power that is 1 is left out: multiplying or dividing by it
  // gives the value unchanged.
  const std::int64_t p = exponent - fraction_digits;
  long double scaled;
  if (gathering.IsZero()) {
    // Digits that are all zero give zero whatever the exponent.
    scaled = 0.0L;
  } else if (p >= 5120) {
    scaled = std::numeric_limits<long double>::infinity();
  } else if (p <= -5120) {
    scaled = 0.0L;
  } else {
    scaled = gathering.Value();
    const std::int64_t q = p < 0 ? -p : p;
    const std::int64_t small = q % 32, medium = (q / 32) % 16, large = q / 512;
    if (p > 0) {
      if (small != 0) scaled *= kPowersOfTenSmall[small];
      if (medium != 0) scaled *= kPowersOfTenMedium[medium];
      if (large != 0) scaled *= kPowersOfTenLarge[large];
    } else if (p < 0) {
      if (small != 0) scaled /= kPowersOfTenSmall[small];
      if (medium != 0) scaled /= kPowersOfTenMedium[medium];
      if (large != 0) scaled /= kPowersOfTenLarge[large];
    }
  }
  value = negative ? -scaled : scaled;
  return true;
}

}  // namespace centro
