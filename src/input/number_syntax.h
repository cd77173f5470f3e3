// The syntax and value of the numbers typed at the console: whole numbers
// (the node count) and reals (the costs). Pure functions over a token's bytes.
#pragma once

#include <cstdint>
#include <string_view>

#include "arithmetic/extended.h"
#include "input/real_number.h"

namespace centro {

// A whole-number token: optional sign, then decimal digits or a hexadecimal
// form ("$", "x", "X", "0x", "0X" and up to eight significant hex digits
// giving the 32 bits). Returns false when the token breaks the syntax or the
// range.
bool ParseWholeNumber(std::string_view token, std::int32_t& value);

// A real token: optional sign, digits, optional "." and digits, optional
// exponent. Either digit run may be empty. On success sets `value` to the
// extended-precision value, which may be infinite when it overflows while it
// is scaled. Returns false when the token breaks the syntax. The same as
// ParseRealNumberAs (real_number.h) in the tool's extended type.
bool ParseRealNumber(std::string_view token, Extended& value);

// The tool's tables of powers of ten (powers_of_ten.h).
using ToolPowersOfTen = PowersOfTen<Extended>;

}  // namespace centro
