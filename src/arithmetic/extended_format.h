// The facts of the extended-precision format that both of its
// implementations share: a sign, a 15-bit biased exponent and a 64-bit
// significand whose integer bit is explicit.
#pragma once

#include <cstdint>

namespace centro {

struct ExtendedFormat {
  static constexpr int kSignificandBits = 64;
  static constexpr int kExponentBias = 16383;
  // Infinities and not-a-numbers.
  static constexpr int kMaxBiasedExponent = 0x7FFF;
  static constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;
  // The significand of the not-a-number that an invalid operation gives.
  static constexpr std::uint64_t kDefaultNaNSignificand = std::uint64_t{3} << 62;
};

// An extended value as its bit fields. A finite value is
// significand * 2^(max(exponent, 1) - kExponentBias - 63): exponent 0 holds
// zero and the denormals (integer bit clear).
struct ExtendedBits {
  bool negative = false;
  std::uint16_t exponent = 0;
  std::uint64_t significand = 0;

  friend bool operator==(const ExtendedBits&, const ExtendedBits&) = default;
};

}  // namespace centro
