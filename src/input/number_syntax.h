// The syntax and value of the numbers typed at the console: whole numbers
// (the node count) and reals (the costs). Pure functions over a token's bytes.
#pragma once

#include <cstdint>
#include <string_view>

namespace centro {

// A whole-number token: optional sign, then decimal digits or a hexadecimal
// form ("$", "x", "X", "0x", "0X" and up to eight significant hex digits
// giving the 32 bits). Returns false when the token breaks the syntax or the
// range.
bool ParseWholeNumber(std::string_view token, std::int32_t& value);

// A real token: optional sign, digits, optional "." and digits, optional
// exponent. Either digit run may be empty. On success sets `value` to the
// extended-precision value, which may be infinite when it overflows while it
// is scaled. Returns false when the token breaks the syntax.
bool ParseRealNumber(std::string_view token, long double& value);

// Powers of ten as the nearest extended-precision values: 10^n for n < 32,
// 10^(32n) for n < 16 and 10^(512n) for n < 10.
extern const long double kPowersOfTenSmall[32];
extern const long double kPowersOfTenMedium[16];
extern const long double kPowersOfTenLarge[10];

}  // namespace centro
