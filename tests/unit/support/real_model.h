// The value of a typed real, worked out in exact arithmetic by the rules the
// console reader follows: every digit gathered into a 64-bit significand
// (multiply by ten, add the digit, each step rounded to nearest even), then
// scaled by at most three powers of ten, each the 64-bit value nearest the
// exact power, each multiplication or division rounded again.
#pragma once

#include <cstdint>
#include <map>
#include <string_view>

#include "exact.h"

namespace exact {

// 10^n rounded to a 64-bit significand, computed from the exact power.
inline const Binary& ExtendedPowerOfTen(unsigned n) {
  static std::map<unsigned, Binary> cache;
  auto found = cache.find(n);
  if (found == cache.end()) {
    found = cache.emplace(n, Round(Rational{false, BigUint::Power(10, n), BigUint(1)}, kExtended)).first;
  }
  return found->second;
}

// `digits` are all the digits of both runs in order; p is the exponent minus
// the number of digits after the point.
inline Binary ModelRealValue(std::string_view digits, std::int64_t p, bool negative) {
  Binary value;  // zero
  bool any_nonzero = false;
  for (char c : digits) {
    const unsigned digit = static_cast<unsigned>(c - '0');
    any_nonzero |= digit != 0;
    value = Round(value.ToRational() * Rational::Integer(10), kExtended);
    value = Round(value.ToRational() + Rational::Integer(digit), kExtended);
  }
  if (!any_nonzero) {
    value = Binary{};
  } else if (p >= 5120) {
    value = Binary{false, true, 0, 0};
  } else if (p <= -5120) {
    value = Binary{};
  } else if (p != 0) {
    const std::int64_t q = p > 0 ? p : -p;
    const unsigned steps[3] = {static_cast<unsigned>(q % 32), static_cast<unsigned>(32 * ((q / 32) % 16)),
                               static_cast<unsigned>(512 * (q / 512))};
    for (unsigned power : steps) {
      if (value.infinite || value.IsZero()) break;
      const Rational factor = ExtendedPowerOfTen(power).ToRational();
      value = Round(p > 0 ? value.ToRational() * factor : value.ToRational() / factor, kExtended);
    }
  }
  value.negative = negative;
  return value;
}

// The decimal digits * 10^p rounded once, straight to a double: what a
// correctly rounding conversion gives.
inline Binary CorrectlyRoundedDouble(std::string_view digits, std::int64_t p) {
  Rational exact_value{false, BigUint::FromDecimal(digits), BigUint(1)};
  const BigUint scale = BigUint::Power(10, static_cast<unsigned>(p < 0 ? -p : p));
  if (p >= 0) {
    exact_value.num = exact_value.num * scale;
  } else {
    exact_value.den = scale;
  }
  return Round(exact_value, kDouble);
}

}  // namespace exact
