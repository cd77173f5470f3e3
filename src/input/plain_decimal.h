// The common shape of a typed cost, read where it lies in the input buffer:
// an optional sign, then at most 18 decimal digits with at most one point
// among them, then a blank. Its value is the one the full reading of a real
// gives, reached in fewer steps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "input/number_syntax.h"

namespace centro {

// The longest run of digits taken here: any 18 digits are below 2^63, so
// their integer converts to extended precision exactly.
inline constexpr int kPlainDecimalDigits = 18;

// When the first `available` bytes at `bytes` begin with a token of the
// plain shape that holds at least one digit and is followed, within them,
// by a byte from 0 to 32, returns the token's value and sets `length` to
// the token's length. Sets `length` to 0 otherwise (the value returned is
// then of no use): the token is left to the full reading, as is every token
// of another shape, a malformed one included.
//
// Gathering the digits times ten plus the digit in the 64-bit significand
// is exact for a value below 2^64, so the integer of the digits is the
// gathered value. p is minus the number of digits after the point, 0 to
// -18, so the scaling is the one division by 10^-p from the small table
// (the other two powers are 1 and change nothing). The division stays in
// extended precision, rounded as the rule rounds it.
inline Extended ParsePlainDecimal(const char* bytes, std::size_t available, std::size_t& length) {
  length = 0;
  std::size_t at = 0;
  bool negative = false;
  if (available != 0 && (bytes[0] == '-' || bytes[0] == '+')) {
    negative = bytes[0] == '-';
    at = 1;
  }
  std::uint64_t digits = 0;
  int count = 0;
  int before_point = -1;  // the number of digits before the point, -1 without one
  for (; at < available; ++at) {
    const unsigned byte = static_cast<unsigned char>(bytes[at]);
    const unsigned digit = byte - '0';
    if (digit <= 9) {
      digits = digits * 10 + digit;  // may wrap only beyond 19 digits, refused below
      ++count;
    } else if (byte == '.' && before_point < 0) {
      before_point = count;
    } else {
      break;
    }
  }
  if (at == available || static_cast<unsigned char>(bytes[at]) > 32) return Extended::Zero();
  if (count == 0 || count > kPlainDecimalDigits) return Extended::Zero();
  Extended scaled = Extended::FromWhole(digits);
  const int fraction_digits = before_point < 0 ? 0 : count - before_point;
  if (fraction_digits != 0) scaled = Divide(scaled, ToolPowersOfTen::kSmallDivisors[fraction_digits]);
  length = at;
  return negative ? Negate(scaled) : scaled;
}

}  // namespace centro
