// Exact arithmetic for the unit tests: an unsigned big integer, signed
// rationals over it, and rounding of a rational to a binary floating-point
// format (round to nearest, ties to even, with gradual underflow and
// overflow to infinity). The tests use these as the oracle for the cost
// arithmetic; nothing here relies on the floating-point unit except for
// moving bit patterns in and out of doubles and extended values.
#pragma once

#include <algorithm>
#include <compare>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "arithmetic/double_bits.h"
#include "arithmetic/extended_format.h"

namespace exact {

class BigUint {
 public:
  BigUint() = default;
  BigUint(std::uint64_t value) {  // NOLINT: implicit on purpose
    while (value != 0) {
      limbs_.push_back(static_cast<std::uint32_t>(value));
      value >>= 32;
    }
  }

  static BigUint Power(std::uint32_t base, unsigned exponent) {
    BigUint result(1), factor(base);
    while (exponent != 0) {
      if (exponent & 1u) result = result * factor;
      exponent >>= 1;
      if (exponent != 0) factor = factor * factor;
    }
    return result;
  }

  static BigUint FromDecimal(std::string_view digits) {
    BigUint result;
    for (char c : digits) result = result.MulSmall(10) + BigUint(static_cast<std::uint64_t>(c - '0'));
    return result;
  }

  bool IsZero() const { return limbs_.empty(); }
  bool IsOdd() const { return !limbs_.empty() && (limbs_[0] & 1u) != 0; }

  int BitLength() const {
    if (limbs_.empty()) return 0;
    int bits = static_cast<int>(limbs_.size() - 1) * 32;
    for (std::uint32_t top = limbs_.back(); top != 0; top >>= 1) ++bits;
    return bits;
  }

  // The low 64 bits.
  std::uint64_t Low64() const {
    std::uint64_t value = 0;
    if (limbs_.size() > 0) value |= limbs_[0];
    if (limbs_.size() > 1) value |= static_cast<std::uint64_t>(limbs_[1]) << 32;
    return value;
  }

  friend bool operator==(const BigUint&, const BigUint&) = default;
  friend std::strong_ordering operator<=>(const BigUint& a, const BigUint& b) {
    if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() <=> b.limbs_.size();
    for (std::size_t i = a.limbs_.size(); i-- > 0;) {
      if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] <=> b.limbs_[i];
    }
    return std::strong_ordering::equal;
  }

  friend BigUint operator+(const BigUint& a, const BigUint& b) {
    BigUint sum;
    const std::size_t size = std::max(a.limbs_.size(), b.limbs_.size());
    sum.limbs_.resize(size + 1);
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < size; ++i) {
      carry += static_cast<std::uint64_t>(a.Limb(i)) + b.Limb(i);
      sum.limbs_[i] = static_cast<std::uint32_t>(carry);
      carry >>= 32;
    }
    sum.limbs_[size] = static_cast<std::uint32_t>(carry);
    sum.Trim();
    return sum;
  }

  // a - b for a >= b.
  friend BigUint operator-(const BigUint& a, const BigUint& b) {
    BigUint difference;
    difference.limbs_.resize(a.limbs_.size());
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < a.limbs_.size(); ++i) {
      std::int64_t value = static_cast<std::int64_t>(a.limbs_[i]) - b.Limb(i) - borrow;
      borrow = value < 0 ? 1 : 0;
      if (value < 0) value += std::int64_t{1} << 32;
      difference.limbs_[i] = static_cast<std::uint32_t>(value);
    }
    difference.Trim();
    return difference;
  }

  friend BigUint operator*(const BigUint& a, const BigUint& b) {
    if (a.IsZero() || b.IsZero()) return BigUint();
    BigUint product;
    product.limbs_.assign(a.limbs_.size() + b.limbs_.size(), 0);
    for (std::size_t i = 0; i < a.limbs_.size(); ++i) {
      std::uint64_t carry = 0;
      for (std::size_t j = 0; j < b.limbs_.size(); ++j) {
        carry += static_cast<std::uint64_t>(a.limbs_[i]) * b.limbs_[j] + product.limbs_[i + j];
        product.limbs_[i + j] = static_cast<std::uint32_t>(carry);
        carry >>= 32;
      }
      product.limbs_[i + b.limbs_.size()] = static_cast<std::uint32_t>(carry);
    }
    product.Trim();
    return product;
  }

  BigUint MulSmall(std::uint32_t factor) const { return *this * BigUint(factor); }

  friend BigUint operator<<(const BigUint& a, int shift) {
    if (a.IsZero() || shift == 0) return a;
    BigUint result;
    const std::size_t whole = static_cast<std::size_t>(shift) / 32;
    const int part = shift % 32;
    result.limbs_.assign(whole + a.limbs_.size() + 1, 0);
    for (std::size_t i = 0; i < a.limbs_.size(); ++i) {
      const std::uint64_t moved = static_cast<std::uint64_t>(a.limbs_[i]) << part;
      result.limbs_[whole + i] |= static_cast<std::uint32_t>(moved);
      result.limbs_[whole + i + 1] |= static_cast<std::uint32_t>(moved >> 32);
    }
    result.Trim();
    return result;
  }

  friend BigUint operator>>(const BigUint& a, int shift) {
    const std::size_t whole = static_cast<std::size_t>(shift) / 32;
    const int part = shift % 32;
    if (whole >= a.limbs_.size()) return BigUint();
    BigUint result;
    result.limbs_.assign(a.limbs_.size() - whole, 0);
    for (std::size_t i = 0; i < result.limbs_.size(); ++i) {
      std::uint64_t window = a.limbs_[whole + i];
      if (whole + i + 1 < a.limbs_.size()) window |= static_cast<std::uint64_t>(a.limbs_[whole + i + 1]) << 32;
      result.limbs_[i] = static_cast<std::uint32_t>(window >> part);
    }
    result.Trim();
    return result;
  }

  // Long division by shifting and subtracting; cheap when the quotient is
  // short, which is how the rounding below uses it. The shifted divisor and
  // the remainder are worked on in place, one bit of quotient a step.
  static void DivMod(const BigUint& dividend, const BigUint& divisor, BigUint& quotient,
                     BigUint& remainder) {
    quotient = BigUint();
    remainder = dividend;
    const int spread = dividend.BitLength() - divisor.BitLength();
    if (spread < 0) return;
    quotient.limbs_.assign(static_cast<std::size_t>(spread) / 32 + 1, 0);
    BigUint shifted = divisor << spread;
    for (int shift = spread; shift >= 0; --shift) {
      if (shifted <= remainder) {
        remainder.SubtractInPlace(shifted);
        quotient.limbs_[static_cast<std::size_t>(shift) / 32] |= std::uint32_t{1} << (shift % 32);
      }
      shifted.HalveInPlace();
    }
    quotient.Trim();
  }

  std::string ToDecimal() const {
    if (IsZero()) return "0";
    std::string digits;
    std::vector<std::uint32_t> work = limbs_;
    while (!work.empty()) {
      std::uint64_t rest = 0;
      for (std::size_t i = work.size(); i-- > 0;) {
        const std::uint64_t value = (rest << 32) | work[i];
        work[i] = static_cast<std::uint32_t>(value / 10);
        rest = value % 10;
      }
      digits.push_back(static_cast<char>('0' + rest));
      while (!work.empty() && work.back() == 0) work.pop_back();
    }
    std::reverse(digits.begin(), digits.end());
    return digits;
  }

 private:
  std::uint32_t Limb(std::size_t i) const { return i < limbs_.size() ? limbs_[i] : 0; }
  // *this -= b, for *this >= b.
  void SubtractInPlace(const BigUint& b) {
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      std::int64_t value = static_cast<std::int64_t>(limbs_[i]) - b.Limb(i) - borrow;
      borrow = value < 0 ? 1 : 0;
      if (value < 0) value += std::int64_t{1} << 32;
      limbs_[i] = static_cast<std::uint32_t>(value);
    }
    Trim();
  }
  // *this >>= 1.
  void HalveInPlace() {
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      limbs_[i] = (limbs_[i] >> 1) | (i + 1 < limbs_.size() ? limbs_[i + 1] << 31 : 0);
    }
    Trim();
  }
  void Trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }

  std::vector<std::uint32_t> limbs_;  // least significant first
};

// A signed rational; the denominator is positive. Not kept in lowest terms.
struct Rational {
  bool negative = false;
  BigUint num;
  BigUint den = BigUint(1);

  static Rational Integer(std::uint64_t value, bool negative = false) {
    return Rational{negative, BigUint(value), BigUint(1)};
  }
  // significand * 2^exponent
  static Rational Dyadic(const BigUint& significand, int exponent, bool negative = false) {
    if (exponent >= 0) return Rational{negative, significand << exponent, BigUint(1)};
    return Rational{negative, significand, BigUint(1) << -exponent};
  }

  bool IsZero() const { return num.IsZero(); }
};

inline Rational operator-(Rational x) {
  x.negative = !x.negative;
  return x;
}

inline Rational operator+(const Rational& a, const Rational& b) {
  const BigUint left = a.num * b.den;
  const BigUint right = b.num * a.den;
  Rational sum;
  sum.den = a.den * b.den;
  if (a.negative == b.negative) {
    sum.num = left + right;
    sum.negative = a.negative;
  } else if (left >= right) {
    sum.num = left - right;
    sum.negative = a.negative;
  } else {
    sum.num = right - left;
    sum.negative = b.negative;
  }
  if (sum.num.IsZero()) sum.negative = false;
  return sum;
}

inline Rational operator-(const Rational& a, const Rational& b) { return a + (-b); }

inline Rational operator*(const Rational& a, const Rational& b) {
  return Rational{a.negative != b.negative, a.num * b.num, a.den * b.den};
}

inline Rational operator/(const Rational& a, const Rational& b) {
  return Rational{a.negative != b.negative, a.num * b.den, a.den * b.num};
}

inline bool operator==(const Rational& a, const Rational& b) {
  if (a.IsZero() || b.IsZero()) return a.IsZero() && b.IsZero();
  return a.negative == b.negative && a.num * b.den == b.num * a.den;
}

// A binary floating-point format: `precision` significand bits, the weight
// of the lowest bit of the smallest denormal, and the largest exponent e for
// which 2^e is finite.
struct Format {
  int precision;
  int lowest_bit;
  int max_exponent;
};
inline constexpr Format kDouble{53, -1074, 1023};
inline constexpr Format kExtended{64, -16445, 16383};

// A value of such a format: (-1)^negative * significand * 2^exponent, or an
// infinity. A significand of zero is a (signed) zero.
struct Binary {
  bool negative = false;
  bool infinite = false;
  std::uint64_t significand = 0;
  int exponent = 0;

  Rational ToRational() const { return Rational::Dyadic(BigUint(significand), exponent, negative); }
  bool IsZero() const { return !infinite && significand == 0; }
  friend bool operator==(const Binary& a, const Binary& b) {
    if (a.infinite || b.infinite) return a.infinite == b.infinite && a.negative == b.negative;
    if (a.IsZero() || b.IsZero()) return a.IsZero() && b.IsZero() && a.negative == b.negative;
    return a.ToRational() == b.ToRational();
  }
};

// Rounds x to the format, to nearest with ties to even. The sign of a zero
// result is the sign of x.
inline Binary Round(const Rational& x, const Format& format) {
  Binary result;
  result.negative = x.negative;
  if (x.IsZero()) return result;
  int exponent = x.num.BitLength() - x.den.BitLength() - format.precision;
  BigUint quotient, remainder, divisor;
  auto divide = [&](int e) {
    const BigUint dividend = e >= 0 ? x.num : x.num << -e;
    divisor = e >= 0 ? x.den << e : x.den;
    BigUint::DivMod(dividend, divisor, quotient, remainder);
  };
  for (;;) {
    divide(exponent);
    if (quotient.BitLength() > format.precision) {
      ++exponent;
    } else if (quotient.BitLength() < format.precision) {
      --exponent;
    } else {
      break;
    }
  }
  if (exponent < format.lowest_bit) {
    exponent = format.lowest_bit;
    divide(exponent);
  }
  const BigUint twice = remainder << 1;
  if (twice > divisor || (twice == divisor && quotient.IsOdd())) quotient = quotient + BigUint(1);
  if (quotient.BitLength() > format.precision) {
    quotient = quotient >> 1;
    ++exponent;
  }
  if (!quotient.IsZero() && quotient.BitLength() + exponent > format.max_exponent + 1) {
    result.infinite = true;
    return result;
  }
  result.significand = quotient.Low64();
  result.exponent = exponent;
  return result;
}

// x rounded to the nearest integer, ties to even: magnitude and sign.
inline BigUint RoundToInteger(const Rational& x) {
  BigUint quotient, remainder;
  BigUint::DivMod(x.num, x.den, quotient, remainder);
  const BigUint twice = remainder << 1;
  if (twice > x.den || (twice == x.den && quotient.IsOdd())) quotient = quotient + BigUint(1);
  return quotient;
}

// Bit patterns of doubles and of extended values.
static_assert(std::numeric_limits<double>::digits == 53);

inline Binary FromDouble(double value) {
  const centro::DoubleBits bits(value);
  Binary result;
  result.negative = bits.IsNegative();
  if (bits.IsSpecial()) {
    result.infinite = true;  // not a number is not expected here
  } else {
    result.significand = bits.Significand();
    result.exponent = bits.Exponent();
  }
  return result;
}

inline double ToDouble(const Binary& value) {
  std::uint64_t bits = value.negative ? std::uint64_t{1} << 63 : 0;
  if (value.infinite) {
    bits |= centro::DoubleBits::kExponentMask;
  } else if (value.significand != 0) {
    // Normalise to a 53-bit significand, or to the denormal exponent.
    std::uint64_t significand = value.significand;
    int exponent = value.exponent;
    while (significand < (std::uint64_t{1} << 52) && exponent > -1074) {
      significand <<= 1;
      --exponent;
    }
    while (significand >= (std::uint64_t{1} << 53)) {
      significand >>= 1;  // only for values that are exactly representable
      ++exponent;
    }
    const std::uint64_t biased =
        significand >= (std::uint64_t{1} << 52) ? static_cast<std::uint64_t>(exponent + 1075) : 0;
    bits |= (biased << 52) | (significand & centro::DoubleBits::kFractionMask);
  }
  return centro::DoubleBits(bits).Value();
}

// An extended value of either implementation (anything with BitsOf and
// FromBits), as its exact binary value, and back.
template <class E>
Binary FromExtended(E value) {
  const centro::ExtendedBits bits = BitsOf(value);
  Binary result;
  result.negative = bits.negative;
  if (bits.exponent == centro::ExtendedFormat::kMaxBiasedExponent) {
    result.infinite = true;
  } else {
    result.significand = bits.significand;
    result.exponent = (bits.exponent == 0 ? 1 : bits.exponent) - centro::ExtendedFormat::kExponentBias - 63;
  }
  return result;
}

template <class E>
E ToExtended(const Binary& value) {
  centro::ExtendedBits bits;
  bits.negative = value.negative;
  if (value.infinite) {
    bits.significand = centro::ExtendedFormat::kIntegerBit;
    bits.exponent = centro::ExtendedFormat::kMaxBiasedExponent;
  } else if (value.significand != 0) {
    constexpr int kDenormalExponent = 1 - centro::ExtendedFormat::kExponentBias - 63;
    std::uint64_t significand = value.significand;
    int exponent = value.exponent;
    while (significand < centro::ExtendedFormat::kIntegerBit && exponent > kDenormalExponent) {
      significand <<= 1;
      --exponent;
    }
    bits.significand = significand;
    if (significand >= centro::ExtendedFormat::kIntegerBit) {
      bits.exponent = static_cast<std::uint16_t>(exponent - kDenormalExponent + 1);
    }
  }
  return E::FromBits(bits);
}

inline Rational RationalOf(double value) { return FromDouble(value).ToRational(); }

// 2^exponent as a double, built from its bits.
inline double PowerOfTwo(int exponent) { return ToDouble(Binary{false, false, 1, exponent}); }

// The sum of two doubles as the cost arithmetic defines it: the exact sum
// rounded to a 64-bit significand, then to a double.
inline double TwiceRoundedSum(double a, double b) {
  const Binary extended = Round(RationalOf(a) + RationalOf(b), kExtended);
  if (extended.infinite) return ToDouble(extended);
  return ToDouble(Round(extended.ToRational(), kDouble));
}

// The same sum rounded once, as one double addition would give it.
inline double OnceRoundedSum(double a, double b) {
  return ToDouble(Round(RationalOf(a) + RationalOf(b), kDouble));
}

}  // namespace exact
