#include "run/number_syntax.h"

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

bool ParseRealNumber(std::string_view token, long double& value) {
  std::size_t at = 0;
  const std::size_t size = token.size();
  bool negative = false;
  if (at < size && (token[at] == '+' || token[at] == '-')) {
    negative = token[at] == '-';
    ++at;
  }
  if (at == size) return false;  // a sign needs at least one more character

  // Every digit of both runs is gathered in extended precision, each
  // multiplication and addition rounded to the 64-bit significand.
  long double gathered = 0.0L;
  bool any_nonzero = false;
  std::int64_t fraction_digits = 0;
  while (at < size && IsDigit(static_cast<unsigned char>(token[at]))) {
    int digit = token[at] - '0';
    any_nonzero |= digit != 0;
    gathered = gathered * 10.0L + static_cast<long double>(digit);
    ++at;
  }
  if (at < size && token[at] == '.') {
    ++at;
    while (at < size && IsDigit(static_cast<unsigned char>(token[at]))) {
      int digit = token[at] - '0';
      any_nonzero |= digit != 0;
      gathered = gathered * 10.0L + static_cast<long double>(digit);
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

  const std::int64_t p = exponent - fraction_digits;
  if (!any_nonzero) {
    // Digits that are all zero give zero whatever the exponent.
    gathered = 0.0L;
  } else if (p >= 5120) {
    gathered = std::numeric_limits<long double>::infinity();
  } else if (p <= -5120) {
    gathered = 0.0L;
  } else if (p > 0) {
    gathered *= kPowersOfTenSmall[p % 32];
    gathered *= kPowersOfTenMedium[(p / 32) % 16];
    gathered *= kPowersOfTenLarge[p / 512];
  } else if (p < 0) {
    const std::int64_t q = -p;
    gathered /= kPowersOfTenSmall[q % 32];
    gathered /= kPowersOfTenMedium[(q / 32) % 16];
    gathered /= kPowersOfTenLarge[q / 512];
  }
  value = negative ? -gathered : gathered;
  return true;
}

}  // namespace centro
