// The bit layout of a double (IEEE 754 binary64): a sign bit, 11 bits of
// biased exponent and 52 bits of fraction. The one place that takes a double
// apart, and the one that names its constants; the pass planning, the cost
// texts, the extended arithmetic and the tests all go through it.
#pragma once

#include <bit>
#include <cstdint>

namespace centro {

class DoubleBits {
 public:
  static constexpr int kFractionBits = 52;
  // With the hidden bit.
  static constexpr int kSignificandBits = kFractionBits + 1;
  static constexpr int kExponentBias = 1023;
  static constexpr int kMaxBiasedExponent = 0x7FF;  // infinities and not-a-numbers
  // The exponents of the largest and of the smallest normal binade.
  static constexpr int kMaxExponent = kMaxBiasedExponent - 1 - kExponentBias;
  static constexpr int kMinExponent = 1 - kExponentBias;
  static constexpr std::uint64_t kSignMask = std::uint64_t{1} << 63;
  static constexpr std::uint64_t kExponentMask = std::uint64_t{kMaxBiasedExponent}
                                                 << kFractionBits;
  static constexpr std::uint64_t kFractionMask = (std::uint64_t{1} << kFractionBits) - 1;
  static constexpr std::uint64_t kHiddenBit = std::uint64_t{1} << kFractionBits;
  // The unit of the significand of denormals (and of the smallest normals).
  static constexpr int kDenormalExponent = kMinExponent - kFractionBits;

  constexpr explicit DoubleBits(double value) : bits_(std::bit_cast<std::uint64_t>(value)) {}
  constexpr explicit DoubleBits(std::uint64_t bits) : bits_(bits) {}

  // 2^exponent, for an exponent of the normal range.
  static constexpr double PowerOfTwo(int exponent) {
    return DoubleBits(static_cast<std::uint64_t>(exponent + kExponentBias) << kFractionBits)
        .Value();
  }

  constexpr std::uint64_t AsUint64() const { return bits_; }
  constexpr double Value() const { return std::bit_cast<double>(bits_); }

  constexpr bool IsNegative() const { return (bits_ & kSignMask) != 0; }
  constexpr int BiasedExponent() const {
    return static_cast<int>((bits_ & kExponentMask) >> kFractionBits);
  }
  constexpr std::uint64_t Fraction() const { return bits_ & kFractionMask; }
  // Infinity or not a number.
  constexpr bool IsSpecial() const { return BiasedExponent() == kMaxBiasedExponent; }
  // Zero or a denormal: no hidden bit.
  constexpr bool IsDenormal() const { return BiasedExponent() == 0; }

  // For a finite value, |value| = Significand() * 2^Exponent() with the
  // hidden bit included, so that Significand() < 2^53.
  constexpr std::uint64_t Significand() const {
    return IsDenormal() ? Fraction() : Fraction() | kHiddenBit;
  }
  constexpr int Exponent() const {
    return IsDenormal() ? kDenormalExponent : BiasedExponent() - kExponentBias - kFractionBits;
  }

  // For a finite nonzero value: the exponents of its lowest and of its
  // highest set bit, so that |value| is a multiple of 2^LowestBitExponent()
  // below 2^(HighestBitExponent() + 1).
  constexpr int LowestBitExponent() const { return Exponent() + std::countr_zero(Significand()); }
  constexpr int HighestBitExponent() const {
    return Exponent() + 63 - std::countl_zero(Significand());
  }

 private:
  std::uint64_t bits_;
};

}  // namespace centro
