/*
 * Turns a typed token into a signed 32-bit value in one pass over its bytes: the sign comes off
 * first, then the prefix decides between hexadecimal and decimal. The result is stored only after
 * the last byte is accepted, so a refused token leaves the caller's value untouched. Reals go to
 * the shared template with the tool's extended type.
 */
#include "input/number_syntax.h"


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
        // Leading zeros are not counted: 0x00000000FF has two significant digits and passes, while
        // 0x100000000 has nine and is refused before a set bit is shifted out.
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
  // The negative side reaches one further: -2147483648 passes, 2147483648 does not.
  const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
  std::uint64_t magnitude = 0;
  for (unsigned char c : rest) {
    if (!IsDigit(c)) return false;
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
    // Testing after each digit stops a long token before the 64-bit magnitude could wrap.
    if (magnitude > limit) return false;
  }
  std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
  if (negative) bits = 0u - bits;
  value = static_cast<std::int32_t>(bits);
  return true;
}

bool ParseRealNumber(std::string_view token, Extended& value) {
  return ParseRealNumberAs(token, value);
}

}  // namespace centro
