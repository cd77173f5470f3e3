// Cost matrices and pairs of values for the tests of the pivot passes: pairs
// built to fall on and around the midpoints where rounding twice differs
// from rounding once, over the whole exponent range, and matrices of the
// kinds of costs a run can hold.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "arithmetic/double_bits.h"
#include "arithmetic/extended_add.h"

namespace costs {

using centro::DoubleBits;

inline std::uint64_t Bits(double value) { return DoubleBits(value).AsUint64(); }
inline double FromBits(std::uint64_t bits) { return DoubleBits(bits).Value(); }

// The spacing of doubles at |value| (finite), 2^-1074 below the normal range.
// The spacing of doubles at |value|: the unit of the last place of its
// binade (2^-1074 below the normals).
inline double Ulp(double value) {
  const DoubleBits bits(value);
  const int biased = bits.IsDenormal() ? 1 : bits.BiasedExponent();
  return std::ldexp(1.0, biased - DoubleBits::kExponentBias - DoubleBits::kFractionBits);
}

inline double OnceRounded(double a, double b) {
  volatile double sum = a + b;
  return sum;
}

class PairSource {
 public:
  explicit PairSource(std::uint64_t seed) : rng_(seed) {}

  void Next(double& a, double& b) {
    switch (Uniform(8)) {
      case 0: a = AnyDouble(); b = AnyDouble(); break;
      case 1: CloseExponents(a, b); break;
      case 2: case 3: NearMidpoint(a, b); break;
      case 4: AcrossBinade(a, b); break;
      case 5: NearOverflow(a, b); break;
      case 6: NearUnderflow(a, b); break;
      default: NearMidpointAnySize(a, b); break;
    }
    if (Uniform(2) == 0) std::swap(a, b);
  }

 private:
  std::uint64_t Uniform(std::uint64_t bound) { return rng_() % bound; }
  double Sign() { return Uniform(2) == 0 ? 1.0 : -1.0; }

  // A finite double: any sign, any exponent (denormals included), any bits.
  double AnyDouble() {
    std::uint64_t bits = rng_();
    if (DoubleBits(bits).IsSpecial()) bits ^= std::uint64_t{1} << 62;
    return FromBits(bits);
  }

  double WithExponent(int exponent) {
    const std::uint64_t significand = rng_() & ((std::uint64_t{1} << 52) - 1);
    return Sign() * std::ldexp(1.0 + std::ldexp(static_cast<double>(significand), -52), exponent);
  }

  void CloseExponents(double& a, double& b) {
    const int exponent = static_cast<int>(Uniform(2046)) - 1022;
    a = WithExponent(exponent);
    const int other = exponent - static_cast<int>(Uniform(66));
    b = other < -1022 ? AnyDouble() * 0x1p-1000 : WithExponent(other);
  }

  // A relative offset 1 + d whose d lies near 2^-11 (where the 64-bit
  // rounding reaches the midpoint), exactly at it, or anywhere small.
  double Offset() {
    switch (Uniform(6)) {
      case 0: return 1.0;
      case 1: return 1.0 + Sign() * 0x1p-11;
      case 2: return 1.0 + Sign() * (0x1p-11 + Sign() * std::ldexp(1.0, -12 - static_cast<int>(Uniform(41))));
      case 3: return 1.0 + Sign() * std::ldexp(1.0 + Uniform(1u << 20) * 0x1p-20, -9 - static_cast<int>(Uniform(5)));
      default: {
        const double fraction = std::ldexp(static_cast<double>(rng_() >> 12), -52);
        return 1.0 + Sign() * std::ldexp(fraction, -static_cast<int>(Uniform(53)));
      }
    }
  }

  // b on the grid, a about an odd number of half units of b: the exact sum
  // falls near a midpoint between two doubles.
  void NearMidpoint(double& a, double& b) {
    b = WithExponent(static_cast<int>(Uniform(1900)) - 900);
    const double half = Ulp(b) / 2;
    const double halves = static_cast<double>(2 * Uniform(3) + 1);
    a = Sign() * halves * half * Offset();
  }

  void NearMidpointAnySize(double& a, double& b) {
    b = AnyDouble();
    if (std::fabs(b) > 0x1p1000) b *= 0x1p-100;
    const double half = Ulp(b) / 2;
    a = Sign() * half * Offset();
  }

  // b just below a power of two, a lifting the sum into the next binade and
  // near one of its midpoints; or the same downward.
  void AcrossBinade(double& a, double& b) {
    const int exponent = static_cast<int>(Uniform(1800)) - 800;
    const double top = std::ldexp(1.0, exponent);
    const double unit = Ulp(top) / 2;  // spacing just below `top`
    b = top - unit * static_cast<double>(1 + Uniform(4));
    // Target: top + (j + 1/2) * 2 unit, times an offset.
    const double j = static_cast<double>(Uniform(3));
    a = (top - b) + (j + 0.5) * 2 * unit * Offset();
    if (Uniform(2) == 0) {
      a = -a;
      b = -b;
    }
    if (Uniform(4) == 0) {  // downward: from just above top into the binade below
      b = top + 2 * unit * static_cast<double>(Uniform(3));
      a = -((b - top) + (j + 0.5) * unit * Offset());
    }
  }

  // Sums around the largest double and the overflow threshold.
  void NearOverflow(double& a, double& b) {
    const double largest = std::numeric_limits<double>::max();
    const double unit = Ulp(largest);  // 2^971
    b = largest - unit * static_cast<double>(Uniform(4));
    a = (static_cast<double>(Uniform(3)) + 0.5) * unit * Offset();
    if (Uniform(3) == 0) a = AnyDouble();
    if (Uniform(4) == 0) a = largest - unit * static_cast<double>(Uniform(1u << 20));
    if (Uniform(2) == 0) {
      a = -a;
      b = -b;
    }
  }

  // Denormals and the bottom of the normal range.
  void NearUnderflow(double& a, double& b) {
    const std::uint64_t low = rng_() & ((std::uint64_t{1} << 54) - 1);
    a = Sign() * FromBits(low);
    b = Uniform(2) == 0 ? Sign() * FromBits(rng_() & ((std::uint64_t{1} << 56) - 1))
                        : Sign() * Ulp(a) / 2 * Offset();
  }

  std::mt19937_64 rng_;
};

// A matrix of finite costs of the given kind. Whole, two-decimal and
// two-decimal costs of 1 to 8 digits (whose sums round) with a zero
// diagonal; the same two-decimal costs with a diagonal of any sign; values
// of 2^-30 to 2^30, of any positive exponent a double has (denormals
// included, below the top of the range), denormals and the bottom of the
// normal range, negative costs (cycles that drive the diagonal down),
// values from the pair source (any size, sums near midpoints, near
// overflow), and sums spanning around 64 bits.
enum class Costs {
  Whole,
  TwoDecimals,
  WideDigits,
  NonZeroDiagonal,
  WideRange,
  WholeExponentRange,
  Denormals,
  Negative,
  Extreme,
  NearSixtyFourBits,
};

inline std::vector<double> MakeMatrix(std::size_t n, Costs kind, std::mt19937_64& rng) {
  std::vector<double> m(n * n);
  PairSource source(rng());
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      double& cell = m[i * n + j];
      switch (kind) {
        case Costs::Whole: cell = i == j ? 0.0 : static_cast<double>(1 + rng() % 999); break;
        case Costs::TwoDecimals:
          cell = i == j ? 0.0 : static_cast<double>(1 + rng() % 99999) / 100.0;
          break;
        case Costs::WideDigits: {
          std::uint64_t low = 1;  // 1, 10, ..., 10^7 hundredths: 1 to 8 digits
          for (std::uint64_t digits = rng() % 8; digits > 0; --digits) low *= 10;
          cell = i == j ? 0.0 : static_cast<double>(low + rng() % (9 * low)) / 100.0;
          break;
        }
        case Costs::NonZeroDiagonal:
          cell = i == j ? static_cast<double>(static_cast<std::int64_t>(rng() % 100100) - 100) / 100.0
                        : static_cast<double>(1 + rng() % 99999) / 100.0;
          break;
        case Costs::WholeExponentRange: {
          // Any exponent from the denormals to 2^1017, so that no detour
          // sum overflows; one in sixteen a zero.
          const std::uint64_t biased = rng() % 2041;
          const std::uint64_t fraction = rng() & DoubleBits::kFractionMask;
          cell = rng() % 16 == 0 ? 0.0 : FromBits((biased << 52) | fraction);
          break;
        }
        case Costs::Denormals:
          // Denormals, and normals up to 2^-1000 now and then.
          cell = rng() % 8 == 0 ? std::ldexp(1.0 + static_cast<double>(rng() >> 12) * 0x1p-52,
                                             -1022 + static_cast<int>(rng() % 23))
                                : FromBits(rng() >> (12 + rng() % 30));
          break;
        case Costs::WideRange:
          cell = std::ldexp(1.0 + static_cast<double>(rng() >> 11) * 0x1p-53,
                            static_cast<int>(rng() % 60) - 30);
          break;
        case Costs::Negative:
          cell = static_cast<double>(static_cast<std::int64_t>(rng() % 2001) - 1000) / 8.0 +
                 static_cast<double>(rng() % 1000) * 0x1p-40;
          break;
        case Costs::NearSixtyFourBits: {
          // Whole numbers of 1 to 53 bits times 2^-12 .. 2^12: the sums of
          // two span up to 77 bits, many of them 63 to 66.
          const int length = 1 + static_cast<int>(rng() % 53);
          const std::uint64_t whole = (rng() >> (64 - length)) | (std::uint64_t{1} << (length - 1));
          cell = std::ldexp(static_cast<double>(whole), static_cast<int>(rng() % 25) - 12);
          break;
        }
        case Costs::Extreme: {
          double a, b;
          source.Next(a, b);
          cell = (rng() % 2 == 0) ? a : b;
          break;
        }
      }
    }
  }
  return m;
}

// A matrix built around pass 0: row 0 and column 0 come from the pair
// source (values below 2^1000, so that no detour overflows), and every other
// cell sits exactly at, or one unit on either side of, the twice- or the
// once-rounded detour cost through node 0, so that every comparison of that
// pass is decided by the last bit.
inline std::vector<double> MakeTies(std::size_t n, std::mt19937_64& rng) {
  std::vector<double> m(n * n);
  PairSource source(rng());
  for (std::size_t t = 0; t < n; ++t) {
    double a, b;
    do {
      source.Next(a, b);
    } while (!(std::fabs(a) < 0x1p1000 && std::fabs(b) < 0x1p1000));
    m[t * n] = a;  // column 0
    m[t] = b;      // row 0 (the pivot cell gets b)
  }
  const double inf = std::numeric_limits<double>::infinity();
  for (std::size_t i = 1; i < n; ++i) {
    for (std::size_t j = 1; j < n; ++j) {
      const double a = m[i * n];
      const double b = m[j];
      const double twice = centro::AddTwiceRounded(a, b);
      const double base = rng() % 2 == 0 ? twice : OnceRounded(a, b);
      double cell = base;
      switch (rng() % 4) {
        case 1: cell = std::nextafter(base, inf); break;
        case 2: cell = std::nextafter(base, -inf); break;
        case 3: cell = std::numeric_limits<double>::max(); break;
        default: break;
      }
      m[i * n + j] = cell;
    }
  }
  return m;
}

// Two-decimal costs whose first overflow comes in pass p < n - 1: column p
// and the rows before p beyond column p hold the largest double, and row p
// beyond column p the largest double too (or, with `only_twice`,
// 2^970 - 2^959, whose sum with it overflows only when rounded twice). No
// earlier pass can lower those cells (every detour through them is at least
// the largest double) or overflow (each adds a two-decimal cost to one of
// them); pass p overflows on every cell beyond column p.
inline std::vector<double> MakeOverflowAt(std::size_t n, std::size_t p, bool only_twice,
                                          std::mt19937_64& rng) {
  std::vector<double> m = MakeMatrix(n, Costs::TwoDecimals, rng);
  const double largest = std::numeric_limits<double>::max();
  for (std::size_t t = 0; t < n; ++t) {
    if (t != p) m[t * n + p] = largest;
    if (t > p) m[p * n + t] = only_twice ? 0x1p970 - 0x1p959 : largest;
    for (std::size_t j = p + 1; t < p && j < n; ++j) m[t * n + j] = largest;
  }
  return m;
}

// Negative costs near -2^scale: every pass about doubles the magnitudes
// (the first ones of a small matrix less), until a pass overflows. The same
// seed gives the same matrix up to the power of two.
inline std::vector<double> MakeNegativeGrowth(std::size_t n, int scale, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<double> m(n * n);
  const double power = std::ldexp(1.0, scale);
  for (double& cell : m) cell = -power * (1.0 + static_cast<double>(rng() >> 40) * 0x1p-44);
  return m;
}

}  // namespace costs
