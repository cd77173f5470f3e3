// The extended-precision format carried out on integers: the same values and
// the same roundings as the x87 unit gives with a 64-bit significand, round
// to nearest and every exception masked, for the operations the tool uses.
//
// A value is a plain struct of sign, biased exponent and significand (the
// layout of ExtendedBits); each operation is one small function that forms
// the exact result as a 64-bit significand and a 64-bit rest, and hands it
// to RoundPack, the one rounding step. Exponent 0 holds zero and the
// denormals, whose unit is that of exponent 1; an operand with exponent 0 and
// the integer bit set reads as that value too, as on the x87. An invalid
// operation (infinity minus infinity, zero times infinity, 0/0, infinity
// over infinity) gives the x87's default not-a-number instead of trapping.
//
// Products and quotients of significands use the compiler's 128-bit integers
// where it has them, and 64-bit halves otherwise. Defining
// CENTRO_EXTENDED_PORTABLE_PRODUCTS before the first inclusion forces the
// halves; the functions then live in another inline namespace, so that one
// program can hold both forms.
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

#include "arithmetic/double_bits.h"
#include "arithmetic/extended_format.h"
#include "arithmetic/twice_rounded_sum.h"

#if defined(__SIZEOF_INT128__) && !defined(CENTRO_EXTENDED_PORTABLE_PRODUCTS)
#define CENTRO_EXTENDED_WIDE_PRODUCTS 1
#else
#define CENTRO_EXTENDED_WIDE_PRODUCTS 0
#endif

namespace centro::software {

#if CENTRO_EXTENDED_WIDE_PRODUCTS
inline namespace wide_products {
#else
inline namespace portable_products {
#endif

struct Extended {
  std::uint64_t significand = 0;
  std::uint16_t exponent = 0;  // biased
  bool negative = false;

  static constexpr Extended Zero(bool negative = false) { return Extended{0, 0, negative}; }
  static constexpr Extended Infinity(bool negative = false) {
    return Extended{ExtendedFormat::kIntegerBit, ExtendedFormat::kMaxBiasedExponent, negative};
  }
  // significand * 2^exponent, for a nonzero value of the normal range.
  static constexpr Extended FromParts(std::uint64_t significand, int exponent) {
    const int shift = std::countl_zero(significand);
    return Extended{significand << shift,
                    static_cast<std::uint16_t>(exponent + ExtendedFormat::kExponentBias + 63 - shift),
                    false};
  }
  // A whole number below 2^64, exactly.
  static constexpr Extended FromWhole(std::uint64_t whole) {
    if (whole == 0) return Zero();
    const int shift = std::countl_zero(whole);
    return Extended{whole << shift,
                    static_cast<std::uint16_t>(ExtendedFormat::kExponentBias + 63 - shift), false};
  }
  static constexpr Extended FromBits(ExtendedBits bits) {
    return Extended{bits.significand, bits.exponent, bits.negative};
  }

  // Rounded to the nearest double (ToDouble).
  explicit operator double() const;
};

constexpr ExtendedBits BitsOf(Extended x) { return ExtendedBits{x.negative, x.exponent, x.significand}; }

namespace detail {

constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
constexpr int kBias = ExtendedFormat::kExponentBias;
constexpr int kMaxBiased = ExtendedFormat::kMaxBiasedExponent;

// A 128-bit unsigned integer as two words.
struct Wide {
  std::uint64_t high;
  std::uint64_t low;
};

constexpr Wide Multiply64(std::uint64_t a, std::uint64_t b) {
#if CENTRO_EXTENDED_WIDE_PRODUCTS
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return Wide{static_cast<std::uint64_t>(product >> 64), static_cast<std::uint64_t>(product)};
#else
  const std::uint64_t a_low = a & 0xFFFFFFFFu, a_high = a >> 32;
  const std::uint64_t b_low = b & 0xFFFFFFFFu, b_high = b >> 32;
  const std::uint64_t low_low = a_low * b_low;
  const std::uint64_t high_low = a_high * b_low;
  const std::uint64_t low_high = a_low * b_high;
  const std::uint64_t high_high = a_high * b_high;
  const std::uint64_t middle = (low_low >> 32) + (high_low & 0xFFFFFFFFu) + (low_high & 0xFFFFFFFFu);
  return Wide{high_high + (high_low >> 32) + (low_high >> 32) + (middle >> 32),
              (middle << 32) | (low_low & 0xFFFFFFFFu)};
#endif
}

// (high * 2^64 + low) / divisor and its remainder, for a divisor with its top
// bit set and high < divisor (so that the quotient fits 64 bits).
constexpr std::uint64_t Divide128(std::uint64_t high, std::uint64_t low, std::uint64_t divisor,
                                  std::uint64_t& remainder) {
#if CENTRO_EXTENDED_WIDE_PRODUCTS
#if defined(__x86_64__)
  // The processor's own 128-by-64-bit division: the compiler would call a
  // library routine for the general 128-bit quotient.
  if (!std::is_constant_evaluated()) {
    std::uint64_t quotient = 0;
    __asm__("divq %[divisor]"
            : "=a"(quotient), "=d"(remainder)
            : [divisor] "rm"(divisor), "a"(low), "d"(high)
            : "cc");
    return quotient;
  }
#endif
  const unsigned __int128 dividend = (static_cast<unsigned __int128>(high) << 64) | low;
  const std::uint64_t quotient = static_cast<std::uint64_t>(dividend / divisor);
  remainder = low - quotient * divisor;  // below 2^64, so exact modulo 2^64
  return quotient;
#else
  // Two steps of long division by 32-bit digits, each estimated from the
  // divisor's top digit and corrected at most twice.
  constexpr std::uint64_t kDigit = std::uint64_t{1} << 32;
  const std::uint64_t divisor_high = divisor >> 32, divisor_low = divisor & 0xFFFFFFFFu;
  const std::uint64_t low_high = low >> 32, low_low = low & 0xFFFFFFFFu;
  std::uint64_t q1 = high / divisor_high;
  std::uint64_t rest = high - q1 * divisor_high;
  while (q1 >= kDigit || q1 * divisor_low > ((rest << 32) | low_high)) {
    --q1;
    rest += divisor_high;
    if (rest >= kDigit) break;
  }
  const std::uint64_t middle = ((high << 32) | low_high) - q1 * divisor;
  std::uint64_t q0 = middle / divisor_high;
  rest = middle - q0 * divisor_high;
  while (q0 >= kDigit || q0 * divisor_low > ((rest << 32) | low_low)) {
    --q0;
    rest += divisor_high;
    if (rest >= kDigit) break;
  }
  remainder = ((middle << 32) | low_low) - q0 * divisor;
  return (q1 << 32) | q0;
#endif
}

// Shifts significand:rest right by `shift` (at least 1) bits; a bit that
// leaves is kept as bit 0 of the rest, which only ever tells that the value
// is not exact (the rounding reads bit 63 and whether the others are zero).
constexpr void ShiftRightJamming(std::uint64_t& significand, std::uint64_t& rest, int shift) {
  if (shift < 64) {
    const bool lost = (rest << (64 - shift)) != 0;
    rest = (significand << (64 - shift)) | (rest >> shift) | static_cast<std::uint64_t>(lost);
    significand >>= shift;
  } else if (shift == 64) {
    rest = significand | static_cast<std::uint64_t>(rest != 0);
    significand = 0;
  } else if (shift < 128) {
    const bool lost = ((significand << (128 - shift)) | rest) != 0;
    rest = (significand >> (shift - 64)) | static_cast<std::uint64_t>(lost);
    significand = 0;
  } else {
    rest = static_cast<std::uint64_t>((significand | rest) != 0);
    significand = 0;
  }
}

// The one rounding step. The exact value is
// (significand + rest / 2^64) * 2^(exponent - bias - 63), with the top bit
// of the significand set; the exponent may lie outside the format. Rounds
// to nearest, ties to even: to infinity above the largest value, to a
// denormal (or zero, or the smallest normal) below the normals.
constexpr Extended RoundPack(bool negative, std::int32_t exponent, std::uint64_t significand,
                             std::uint64_t rest) {
  if (exponent >= kMaxBiased) return Extended::Infinity(negative);
  if (exponent < 1) {
    ShiftRightJamming(significand, rest, 1 - exponent);
    exponent = 0;
  }
  // Written without a branch: whether the rest rounds up depends on the
  // data, and a mispredicted branch costs more than the arithmetic.
  const std::uint64_t up = static_cast<std::uint64_t>(rest > kHalf) |
                           (static_cast<std::uint64_t>(rest == kHalf) & significand & 1);
  const std::uint64_t before = significand;
  significand += up;
  if (significand < before) {  // carried out of the top: the next binade
    significand = kHalf;
    if (++exponent >= kMaxBiased) return Extended::Infinity(negative);
  } else if (exponent == 0 && significand == kHalf) {
    exponent = 1;  // a denormal rounded up to the smallest normal
  }
  return Extended{significand, static_cast<std::uint16_t>(exponent), negative};
}

constexpr bool IsSpecial(Extended x) { return x.exponent == kMaxBiased; }
constexpr bool IsNaN(Extended x) { return IsSpecial(x) && (x.significand << 1) != 0; }
constexpr bool IsZero(Extended x) { return !IsSpecial(x) && x.significand == 0; }

constexpr Extended DefaultNaN() {
  return Extended{ExtendedFormat::kDefaultNaNSignificand, kMaxBiased, true};
}

// An operand that is not a number, made quiet; of two, the one with the
// larger significand, and of two with the same one, the positive one.
constexpr Extended PropagateNaN(Extended a, Extended b) {
  constexpr std::uint64_t kQuiet = std::uint64_t{1} << 62;
  Extended result = a;
  if (!IsNaN(a) ||
      (IsNaN(b) && (b.significand > a.significand || (b.significand == a.significand && !b.negative)))) {
    result = b;
  }
  result.significand |= kQuiet;
  return result;
}

// A finite nonzero operand as a significand with its top bit set and the
// exponent that goes with it, which may lie below 1.
constexpr void Unpack(Extended x, std::uint64_t& significand, std::int32_t& exponent) {
  if (x.exponent != 0) {  // a normal value: its integer bit is set
    significand = x.significand;
    exponent = x.exponent;
    return;
  }
  const int shift = std::countl_zero(x.significand);
  significand = x.significand << shift;
  exponent = 1 - shift;
}

// The magnitude of a value that is not a number, as one integer that orders
// like it: denormals and the odd encodings of exponent 0 compare by value.
constexpr Wide MagnitudeKey(Extended x) {
  return Wide{static_cast<std::uint64_t>(x.exponent == 0 ? 1 : x.exponent), x.significand};
}
constexpr bool KeyLess(Wide a, Wide b) { return a.high < b.high || (a.high == b.high && a.low < b.low); }

}  // namespace detail

constexpr Extended Negate(Extended x) {
  x.negative = !x.negative;
  return x;
}

constexpr Extended Multiply(Extended a, Extended b) {
  using namespace detail;
  if (IsNaN(a) || IsNaN(b)) return PropagateNaN(a, b);
  const bool negative = a.negative != b.negative;
  if (IsSpecial(a) || IsSpecial(b)) {
    if (IsZero(a) || IsZero(b)) return DefaultNaN();
    return Extended::Infinity(negative);
  }
  if (a.significand == 0 || b.significand == 0) return Extended::Zero(negative);
  std::uint64_t sa = 0, sb = 0;
  std::int32_t ea = 0, eb = 0;
  Unpack(a, sa, ea);
  Unpack(b, sb, eb);
  Wide product = Multiply64(sa, sb);
  std::int32_t exponent = ea + eb - kBias + 1;
  if ((product.high >> 63) == 0) {  // a product below 2^127: one bit less
    product.high = (product.high << 1) | (product.low >> 63);
    product.low <<= 1;
    --exponent;
  }
  return RoundPack(negative, exponent, product.high, product.low);
}

// A divisor prepared for many divisions: with the reciprocal of its
// significand the quotient of significands is a multiplication and a small
// correction instead of a hardware division. 0 for a divisor that is zero,
// infinite or not a number.
struct Divisor {
  Extended value;
  std::uint64_t reciprocal = 0;
};

namespace detail {

// floor((2^128 - 1) / divisor) - 2^64, for a divisor with its top bit set:
// below 2^64, and at least 1.
constexpr std::uint64_t Reciprocal(std::uint64_t divisor) {
  std::uint64_t remainder = 0;
  return Divide128(~divisor, ~std::uint64_t{0}, divisor, remainder);
}

// Divide128 with the divisor's reciprocal: the division of two words by one
// through an invariant divisor (one product, then at most two corrections).
constexpr std::uint64_t Divide128By(std::uint64_t high, std::uint64_t low, std::uint64_t divisor,
                                    std::uint64_t reciprocal, std::uint64_t& remainder) {
  const Wide product = Multiply64(reciprocal, high);
  std::uint64_t q0 = product.low + low;
  std::uint64_t q1 = product.high + high + static_cast<std::uint64_t>(q0 < low) + 1;
  std::uint64_t r = low - q1 * divisor;
  // The first correction is taken about half the time: without a branch.
  const std::uint64_t back = -static_cast<std::uint64_t>(r > q0);
  q1 += back;
  r += divisor & back;
  if (r >= divisor) {  // rare
    ++q1;
    r -= divisor;
  }
  remainder = r;
  return q1;
}

// a / b; `reciprocal` is that of b's normalised significand, or 0.
constexpr Extended DivideWith(Extended a, Extended b, std::uint64_t reciprocal) {
  if (IsNaN(a) || IsNaN(b)) return PropagateNaN(a, b);
  const bool negative = a.negative != b.negative;
  if (IsSpecial(a)) return IsSpecial(b) ? DefaultNaN() : Extended::Infinity(negative);
  if (IsSpecial(b)) return Extended::Zero(negative);
  if (b.significand == 0) return a.significand == 0 ? DefaultNaN() : Extended::Infinity(negative);
  if (a.significand == 0) return Extended::Zero(negative);
  std::uint64_t sa = 0, sb = 0;
  std::int32_t ea = 0, eb = 0;
  Unpack(a, sa, ea);
  Unpack(b, sb, eb);
  // The quotient of the significands, scaled to 64 bits with its top bit set.
  std::int32_t exponent = ea - eb + kBias;
  std::uint64_t high = sa >> 1, low = sa << 63;
  if (sa < sb) {
    high = sa;
    low = 0;
    --exponent;
  }
  std::uint64_t remainder = 0;
  const std::uint64_t quotient = reciprocal != 0 ? Divide128By(high, low, sb, reciprocal, remainder)
                                                 : Divide128(high, low, sb, remainder);
  // The rest needs only its first bit and whether any other is set: the
  // remainder against half the divisor tells both (the first bit is set
  // when 2 * remainder >= divisor, another when the remainder is not zero
  // and not exactly half).
  const std::uint64_t other = sb - remainder;
  const std::uint64_t rest =
      (static_cast<std::uint64_t>(remainder >= other && remainder != 0) << 63) |
      (static_cast<std::uint64_t>(remainder != 0 && remainder != other) << 62);
  return RoundPack(negative, exponent, quotient, rest);
}

}  // namespace detail

constexpr Divisor PrepareDivisor(Extended b) {
  if (detail::IsSpecial(b) || b.significand == 0) return Divisor{b, 0};
  return Divisor{b, detail::Reciprocal(b.significand << std::countl_zero(b.significand))};
}

constexpr Extended Divide(Extended a, Extended b) { return detail::DivideWith(a, b, 0); }
// The same quotient, reached faster.
constexpr Extended Divide(Extended a, Divisor b) { return detail::DivideWith(a, b.value, b.reciprocal); }

constexpr Extended Add(Extended a, Extended b) {
  using namespace detail;
  if (IsNaN(a) || IsNaN(b)) return PropagateNaN(a, b);
  if (IsSpecial(a)) return IsSpecial(b) && a.negative != b.negative ? DefaultNaN() : a;
  if (IsSpecial(b)) return b;
  if (a.significand == 0 && b.significand == 0) return Extended::Zero(a.negative && b.negative);
  // The larger magnitude first.
  if (KeyLess(MagnitudeKey(a), MagnitudeKey(b))) {
    const Extended t = a;
    a = b;
    b = t;
  }
  if (b.significand == 0) {
    // A value plus zero: the value, put in its usual encoding.
    std::uint64_t significand = 0;
    std::int32_t exponent = 0;
    Unpack(a, significand, exponent);
    return RoundPack(a.negative, exponent, significand, 0);
  }
  const std::int32_t ea = a.exponent == 0 ? 1 : a.exponent;
  const std::int32_t eb = b.exponent == 0 ? 1 : b.exponent;
  // Both significands times 2^62, as 128-bit integers: the sum stays below
  // 2^127, and the bits that the shift of the smaller one loses are kept as
  // its bit 0, far below the place of the rounding.
  Wide x{a.significand >> 2, a.significand << 62};
  Wide y{b.significand >> 2, b.significand << 62};
  if (ea != eb) ShiftRightJamming(y.high, y.low, ea - eb);
  Wide sum;
  if (a.negative == b.negative) {
    sum.low = x.low + y.low;
    sum.high = x.high + y.high + static_cast<std::uint64_t>(sum.low < x.low);
  } else {
    sum.low = x.low - y.low;
    sum.high = x.high - y.high - static_cast<std::uint64_t>(x.low < y.low);
    if ((sum.high | sum.low) == 0) return Extended::Zero(false);  // exact cancellation: +0
  }
  const int shift = sum.high != 0 ? std::countl_zero(sum.high) : 64 + std::countl_zero(sum.low);
  if (shift >= 64) {
    sum.high = sum.low << (shift - 64);
    sum.low = 0;
  } else if (shift > 0) {
    sum.high = (sum.high << shift) | (sum.low >> (64 - shift));
    sum.low <<= shift;
  }
  return RoundPack(a.negative, ea + 2 - shift, sum.high, sum.low);
}

// value * 10 + digit, each step rounded: one step of gathering the digits of
// a number.
constexpr Extended TimesTenPlusDigit(Extended value, unsigned digit) {
  return Add(Multiply(value, Extended::FromWhole(10)), Extended::FromWhole(digit));
}

constexpr bool Less(Extended a, Extended b) {
  using namespace detail;
  if (IsNaN(a) || IsNaN(b)) return false;
  if (a.significand == 0 && b.significand == 0) return false;  // zeros of either sign are equal
  if (a.negative != b.negative) return a.negative;
  return a.negative ? KeyLess(MagnitudeKey(b), MagnitudeKey(a)) : KeyLess(MagnitudeKey(a), MagnitudeKey(b));
}

constexpr bool Equal(Extended a, Extended b) {
  using namespace detail;
  if (IsNaN(a) || IsNaN(b)) return false;
  if (a.significand == 0 && b.significand == 0) return true;
  const Wide ka = MagnitudeKey(a), kb = MagnitudeKey(b);
  return a.negative == b.negative && ka.high == kb.high && ka.low == kb.low;
}

// A double, exactly.
constexpr Extended FromDouble(double value) {
  const DoubleBits bits(value);
  const bool negative = bits.IsNegative();
  if (bits.IsSpecial()) {
    if (bits.Fraction() == 0) return Extended::Infinity(negative);
    // Not a number: made quiet, its fraction kept at the top.
    return Extended{ExtendedFormat::kDefaultNaNSignificand |
                        (bits.Fraction() << (ExtendedFormat::kSignificandBits - DoubleBits::kSignificandBits)),
                    detail::kMaxBiased, negative};
  }
  const std::uint64_t significand = bits.Significand();
  if (significand == 0) return Extended::Zero(negative);
  const int shift = std::countl_zero(significand);
  return Extended{significand << shift,
                  static_cast<std::uint16_t>(bits.Exponent() - shift + detail::kBias + 63), negative};
}

// Rounded to the nearest double, ties to even: a denormal double or zero
// below the normals, infinity above the largest double.
constexpr double ToDouble(Extended x) {
  using namespace detail;
  constexpr int kDropped = ExtendedFormat::kSignificandBits - DoubleBits::kSignificandBits;  // 11
  const std::uint64_t sign = x.negative ? DoubleBits::kSignMask : 0;
  if (IsSpecial(x)) {
    std::uint64_t bits = sign | DoubleBits::kExponentMask;
    if (IsNaN(x)) bits |= ((x.significand << 1) >> (kDropped + 1)) | (DoubleBits::kHiddenBit >> 1);
    return DoubleBits(bits).Value();
  }
  if (x.significand == 0) return DoubleBits(sign).Value();
  std::uint64_t significand = 0;
  std::int32_t exponent = 0;
  Unpack(x, significand, exponent);
  // The exponent of the top bit, and what it is for the double.
  const std::int32_t top = exponent - kBias;
  if (top > DoubleBits::kMaxExponent) return DoubleBits(sign | DoubleBits::kExponentMask).Value();
  std::uint64_t kept = 0, rest = 0;
  std::int32_t biased = 0;
  if (top >= DoubleBits::kMinExponent) {
    kept = significand >> kDropped;
    rest = significand << (64 - kDropped);
    biased = top + DoubleBits::kExponentBias;
  } else {
    // Below the normals: units of 2^-1074, so more bits leave.
    kept = significand;
    rest = 0;
    ShiftRightJamming(kept, rest, kDropped + DoubleBits::kMinExponent - top);
    biased = 0;
  }
  kept += static_cast<std::uint64_t>(rest > kHalf) | (static_cast<std::uint64_t>(rest == kHalf) & kept & 1);
  // kept holds the hidden bit of a normal double, or is a denormal's
  // fraction; an increment that carries moves into the exponent field by
  // itself (to infinity from the largest double).
  const std::uint64_t magnitude =
      biased == 0 ? kept : (static_cast<std::uint64_t>(biased - 1) << DoubleBits::kFractionBits) + kept;
  return DoubleBits(sign | magnitude).Value();
}

inline Extended::operator double() const { return ToDouble(*this); }

// a + b formed with the 64-bit significand, then rounded to a double: each
// rounding to nearest, ties to even. For |a|, |b| below 2^1019 by one double
// addition and the rule of twice_rounded_sum.h; beyond that, and for
// infinities, the sum is formed in the extended format.
inline double AddTwiceRounded(double a, double b) {
  const double s = a + b;
  if (a < kTwoSumSafe && a > -kTwoSumSafe && b < kTwoSumSafe && b > -kTwoSumSafe) {
    return TwiceRoundedFromOnce(a, b, s);
  }
  return ToDouble(Add(FromDouble(a), FromDouble(b)));
}

}  // inline namespace

}  // namespace centro::software
