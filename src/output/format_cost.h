// The text of a cost: fixed point, at most four decimals, trailing zeros
// dropped, the regional decimal separator, no grouping, no exponent.
#pragma once

#include <cstddef>
#include <string_view>

namespace centro {

// A cost text is at most a sign, 15 whole digits, the separator and four
// fraction digits; the separator may take up to four bytes.
constexpr std::size_t kMaxCostTextBytes = 1 + 15 + 4 + 4;

// Writes the text of `value` at `out` and returns the number of bytes, or 0
// when the value cannot be written: not finite, or a magnitude above
// 922337203685477.5, whose count of ten-thousandths leaves the signed 64-bit
// range. `separator` is written between the whole and the fractional digits.
std::size_t FormatCost(double value, std::string_view separator, char* out);

}  // namespace centro
