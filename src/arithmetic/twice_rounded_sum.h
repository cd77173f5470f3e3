// The twice-rounded sum of two doubles from one double addition: the rule,
// why it holds, its constants, and the three kinds of sums (SumKind) by
// which the passes choose their loops. The tool's sums are a + b formed with
// a 64-bit significand and then rounded to a double ("twice rounded"), each
// time to nearest with ties to even. The extended arithmetic on integers
// takes the rule for its AddTwiceRounded (extended_software.h, by
// TwiceRoundedFromOnce below); the vector kernels write it over lanes (the
// ExactSum of each variant in compute/kernels/), and sort their rows and
// tiles by SumKind.
//
// The rule. Let s = a + b rounded once to a double, and e its exact error
// by the two-sum (a + b = s + e exactly; the two-sum is exact unless a step
// overflows, which no step does while |a| and |b| stay below kTwoSumSafe,
// 2^1019: the bound, below). The twice-rounded sum p is s, or s moved one
// unit toward e exactly when s is odd, e != 0 and
// |e| >= 2^E * kMidpointReach, where 2^E is the power of two of s:
// 2^E <= |s| < 2^(E+1).
//
// Why. Let u = 2^(E-52) be the unit of s; |e| <= u/2. If the 64-bit
// rounding t of a + b is not the midpoint m between s and its neighbour
// toward e, the second rounding returns s: t lies on the same side of m as
// a + b, or on s itself. If t = m and a + b is m exactly, s is the even
// neighbour, and so is the second rounding's tie. So p != s exactly when
// t = m, a + b != m, and the tie goes to the other neighbour, that is when
// s is odd; p is then s moved one unit toward e. And t = m exactly when
// |a + b - m| <= 2^(E-64) (half a 64-bit unit; at the bound the tie goes to
// m, whose 64-bit significand is even), that is when
// |e| >= u/2 - 2^(E-64) = 2^E * (2^-53 - 2^-64), with e != 0.
//
// Edges. When s is odd, a + b lies within u/2 of s, in the binade of s, so
// both roundings use the units of that binade; moving the bits of an odd s
// by one never leaves it (or gives infinity from the largest double, the
// right result). s = 2^E is even, and zero and denormal s need no correction:
// a sum of two doubles below 2^-1021 is exact (e = 0). Between there and the
// normal numbers the threshold 2^E * (2^-53 - 2^-64) underflows and rounds,
// but only for E <= -1011, where e is a multiple of 2^-1074 and the rounded
// threshold is 2^(E-53) (or below 2^-1074 with e = 0): the test then asks
// for |e| = u/2, an exact midpoint, whose s is even. So no test passes that
// should fail there either.
//
// The bound. With |a|, |b| < 2^1019 the two-sum's steps stay finite:
// |s| <= 2^1020; b' = s - a and a' = s - b', as the two-sum forms them,
// |b'| <= 2^1021 and |a'| <= 2^1022; |a - a'| <= 2^1023,
// |b - b'| <= 2^1022, and |e| <= 1.5 * 2^1023, below the largest double.
// And |p| <= 2^1020: no sum of two such values reaches the top of the
// range.
//
// Each double operation of the rule rounds once to a double, to nearest,
// denormals neither flushed nor read as zero: the processor's default mode
// for its doubles, scalar and vector (SSE on x86-64, and that of the other
// processors' vector units), which the program never changes.
//
// One addition suffices. A sum that fits the 64-bit significand exactly is
// not changed by the first rounding, so p is s. When every value is a
// multiple of 2^low and below 2^(top+1) in magnitude, every sum of two of
// them is a multiple of 2^low below 2^(top+2): 64 bits while
// top - low <= 62.
#pragma once

#include <cstdint>

#include "arithmetic/double_bits.h"
#include "arithmetic/extended_format.h"

namespace centro {

// Below 2^kTwoSumSafeExponent in magnitude, no step of a two-sum of two
// doubles (and of the one-unit correction after it) overflows.
constexpr int kTwoSumSafeExponent = DoubleBits::kMaxExponent - 4;
constexpr double kTwoSumSafe = DoubleBits::PowerOfTwo(kTwoSumSafeExponent);  // 2^1019

// 2^-53 - 2^-64, exact as a double (an 11-bit significand): times the power
// of two of s, the least |e| at which the 64-bit rounding lands on the
// midpoint between s and a neighbour.
constexpr double kMidpointReach = DoubleBits::PowerOfTwo(-DoubleBits::kSignificandBits) -
                                  DoubleBits::PowerOfTwo(-ExtendedFormat::kSignificandBits);
// The unit of the last place of a double's binade over its power of two,
// 2^-52: times the power of two of s, the one unit the correction moves s.
constexpr double kUnitOfBinade = DoubleBits::PowerOfTwo(-DoubleBits::kFractionBits);

// How the sums of a set of values are formed.
enum class SumKind {
  // Every sum fits the 64-bit significand: the first rounding changes
  // nothing, and one double addition gives the twice-rounded sum.
  kExact,
  // Sums may round; every value is below kTwoSumSafe in magnitude: one
  // double addition and the rule.
  kRounded,
  // Values at or above kTwoSumSafe, or not finite: the sum in the extended
  // format, one at a time, with the overflow check.
  kExtended,
};

// The twice-rounded a + b by the rule, from s = a + b rounded once, for
// |a| and |b| below kTwoSumSafe: the scalar form of the kernels' ExactSum.
// Always inlined, so that the compiler weighs its caller as one body (as
// it inlines that caller or not).
[[gnu::always_inline]] inline double TwiceRoundedFromOnce(double a, double b, double s) {
  const double b_part = s - a;
  const double a_part = s - b_part;
  const double e = (a - a_part) + (b - b_part);
  const std::uint64_t s_bits = DoubleBits(s).AsUint64();
  if (e == 0.0 || (s_bits & 1) == 0) return s;
  const double power = DoubleBits(s_bits & DoubleBits::kExponentMask).Value();
  const double e_magnitude = e < 0 ? -e : e;
  if (e_magnitude < power * kMidpointReach) return s;
  // One unit toward e: up in magnitude when e has the sign of s.
  const bool away = (e < 0) == DoubleBits(s_bits).IsNegative();
  return DoubleBits(away ? s_bits + 1 : s_bits - 1).Value();
}

}  // namespace centro
