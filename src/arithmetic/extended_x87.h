// The extended-precision format as the x87 unit carries it out: C++'s
// `long double` on x86 with GCC or Clang, with the unit set to a 64-bit
// significand, round to nearest and every exception masked (x87_control.h;
// the platform layer does it at start-up and for every worker thread).
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>

#include "arithmetic/extended_format.h"

#if !defined(__x86_64__) && !defined(__i386__)
#error "the x87 extended format exists only on x86 processors"
#endif

static_assert(std::numeric_limits<long double>::digits == centro::ExtendedFormat::kSignificandBits,
              "long double must be the x87 extended format (64-bit significand)");

namespace centro::x87 {

struct Extended {
  long double value = 0.0L;

  static constexpr Extended Zero(bool negative = false) { return Extended{negative ? -0.0L : 0.0L}; }
  static constexpr Extended Infinity(bool negative = false) {
    constexpr long double kInfinity = std::numeric_limits<long double>::infinity();
    return Extended{negative ? -kInfinity : kInfinity};
  }
  // significand * 2^exponent, for a nonzero value of the normal range: exact,
  // since every step scales by a power of two.
  static constexpr Extended FromParts(std::uint64_t significand, int exponent) {
    long double value = static_cast<long double>(significand);
    long double factor = exponent < 0 ? 0.5L : 2.0L;
    for (unsigned n = static_cast<unsigned>(exponent < 0 ? -exponent : exponent); n != 0; n >>= 1) {
      if ((n & 1) != 0) value *= factor;
      if (n > 1) factor *= factor;
    }
    return Extended{value};
  }
  // A whole number below 2^64, exactly.
  static constexpr Extended FromWhole(std::uint64_t whole) {
    return Extended{static_cast<long double>(whole)};
  }
  static Extended FromBits(ExtendedBits bits) {
    unsigned char bytes[sizeof(long double)] = {};
    std::memcpy(bytes, &bits.significand, 8);
    const unsigned top = (bits.negative ? 0x8000u : 0u) | bits.exponent;
    bytes[8] = static_cast<unsigned char>(top & 0xFF);
    bytes[9] = static_cast<unsigned char>(top >> 8);
    Extended result;
    std::memcpy(&result.value, bytes, sizeof result.value);
    return result;
  }

  explicit operator double() const { return static_cast<double>(value); }
};

inline ExtendedBits BitsOf(Extended x) {
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &x.value, 10);
  ExtendedBits bits;
  std::memcpy(&bits.significand, bytes, 8);
  const unsigned top = static_cast<unsigned>(bytes[8]) | (static_cast<unsigned>(bytes[9]) << 8);
  bits.negative = (top & 0x8000u) != 0;
  bits.exponent = static_cast<std::uint16_t>(top & unsigned{ExtendedFormat::kMaxBiasedExponent});
  return bits;
}

constexpr Extended Negate(Extended x) { return Extended{-x.value}; }
constexpr Extended Multiply(Extended a, Extended b) { return Extended{a.value * b.value}; }
constexpr Extended Divide(Extended a, Extended b) { return Extended{a.value / b.value}; }
// A divisor prepared for many divisions: the x87 needs nothing more.
struct Divisor {
  Extended value;
};
constexpr Divisor PrepareDivisor(Extended b) { return Divisor{b}; }
constexpr Extended Divide(Extended a, Divisor b) { return Divide(a, b.value); }
constexpr Extended Add(Extended a, Extended b) { return Extended{a.value + b.value}; }
// value * 10 + digit, each step rounded.
constexpr Extended TimesTenPlusDigit(Extended value, unsigned digit) {
  return Extended{value.value * 10.0L + static_cast<long double>(digit)};
}
constexpr bool Less(Extended a, Extended b) { return a.value < b.value; }
constexpr bool Equal(Extended a, Extended b) { return a.value == b.value; }
constexpr Extended FromDouble(double value) { return Extended{static_cast<long double>(value)}; }
constexpr double ToDouble(Extended x) { return static_cast<double>(x.value); }

// a + b formed with the 64-bit significand, then rounded to a double.
inline double AddTwiceRounded(double a, double b) {
  return static_cast<double>(static_cast<long double>(a) + static_cast<long double>(b));
}

}  // namespace centro::x87
