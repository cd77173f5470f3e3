// The software implementation of the extended type against the x87 one, bit
// for bit, operation by operation, on random operands and on constructed
// ones: significands with runs of ones or zeros at either end, every
// exponent boundary of the extended format and of the double, results next
// to a halfway point of the rounding, denormals of both formats, overflow
// to infinity, and the reader's powers of ten.
//
// Included by one test file per form of the software implementation (the
// compiler's 128-bit integers, or 64-bit halves): everything here has
// internal linkage, so that each file checks the form it was built with.
// Only for x86, where the x87 unit exists.
#pragma once

#if defined(__x86_64__)

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

#include "arithmetic/double_bits.h"
#include "arithmetic/extended_software.h"
#include "arithmetic/extended_x87.h"
#include "arithmetic/twice_rounded_sum.h"
#include "arithmetic/x87_control.h"
#include "input/powers_of_ten.h"
#include "input/real_number.h"
#include "support/printing.h"

namespace {

using centro::DoubleBits;
using centro::ExtendedBits;
using centro::ExtendedFormat;
using Soft = centro::software::Extended;
using Hard = centro::x87::Extended;

// The cases per operation: 10^6 by default; CENTRO_EXTENDED_CASES sets
// another number (the long run takes 100000000).
std::uint64_t CasesPerOperation() {
  const char* text = std::getenv("CENTRO_EXTENDED_CASES");
  if (text == nullptr || *text == '\0') return 1000000;
  return std::strtoull(text, nullptr, 10);
}

// The x87 operations out of line, so that none is folded at build time.
[[gnu::noinline]] Hard HardMultiply(Hard a, Hard b) { return Multiply(a, b); }
[[gnu::noinline]] Hard HardDivide(Hard a, Hard b) { return Divide(a, b); }
[[gnu::noinline]] Hard HardAdd(Hard a, Hard b) { return Add(a, b); }
[[gnu::noinline]] Hard HardTimesTenPlusDigit(Hard a, unsigned digit) { return TimesTenPlusDigit(a, digit); }
[[gnu::noinline]] Hard HardFromWhole(std::uint64_t whole) { return Hard::FromWhole(whole); }
[[gnu::noinline]] Hard HardFromDouble(double value) { return centro::x87::FromDouble(value); }
[[gnu::noinline]] double HardToDouble(Hard a) { return ToDouble(a); }
[[gnu::noinline]] double HardAddTwiceRounded(double a, double b) { return centro::x87::AddTwiceRounded(a, b); }
[[gnu::noinline]] bool HardLess(Hard a, Hard b) { return Less(a, b); }
[[gnu::noinline]] bool HardEqual(Hard a, Hard b) { return Equal(a, b); }

std::string Text(ExtendedBits bits) { return printing::ExtendedText(Hard::FromBits(bits)); }
std::string Text(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%a (0x%016llX)", value,
                static_cast<unsigned long long>(DoubleBits(value).AsUint64()));
  return text;
}

constexpr int kBias = ExtendedFormat::kExponentBias;
constexpr int kTop = ExtendedFormat::kMaxBiasedExponent;
constexpr std::uint64_t kIntegerBit = ExtendedFormat::kIntegerBit;
constexpr std::uint64_t kOnes = ~std::uint64_t{0};

// Operands as bit patterns, of the encodings that arithmetic gives or that
// reads as a value: normals, denormals, the pseudo-denormals of exponent 0
// with the integer bit set, zeros and infinities (no not-a-number operand).
class Operands {
 public:
  explicit Operands(std::uint64_t seed) : random_(seed) {}

  std::uint64_t Word() { return random_(); }
  int Below(int n) { return static_cast<int>(random_() % static_cast<std::uint64_t>(n)); }
  int Between(int low, int high) { return low + Below(high - low + 1); }

  // A significand of one of the families that find rounding faults.
  std::uint64_t Significand() {
    const int k = Below(64);
    switch (Below(12)) {
      case 0: return kOnes;
      case 1: return kOnes << k;                       // ones, then zeros at the bottom
      case 2: return kOnes >> k;                       // zeros at the top, then ones
      case 3: return kIntegerBit | (kOnes >> (k + 1 > 63 ? 63 : k + 1));
      case 4: return kIntegerBit | (Word() >> k);      // a run of zeros below the top
      case 5: return (Word() | kIntegerBit) & (kOnes << k);  // zeros at the bottom
      case 6: return kIntegerBit | static_cast<std::uint64_t>(Below(8));  // a power of two and a little
      case 7: return kOnes - static_cast<std::uint64_t>(Below(8));        // just below the next power
      case 8: return kIntegerBit | (std::uint64_t{1} << k) | (std::uint64_t{1} << Below(64));
      case 9: return kIntegerBit | (kIntegerBit >> 1) | (Word() & (kOnes >> (k + 2 > 63 ? 63 : k + 2)));
      default: return Word();
    }
  }

  // A biased exponent near one of the boundaries of either format.
  int BoundaryExponent() {
    static constexpr int kEdges[] = {
        0, 1, 2, 64, 65, kTop - 1, kTop - 2, kBias, kBias - 1, kBias + 63, kBias + 64,
        kBias + DoubleBits::kMaxExponent, kBias + DoubleBits::kMaxExponent + 1,
        kBias + DoubleBits::kMinExponent, kBias + DoubleBits::kMinExponent - 1,
        kBias + DoubleBits::kDenormalExponent, kBias + DoubleBits::kDenormalExponent - 1,
        kBias + DoubleBits::kDenormalExponent - 2, kBias + centro::kTwoSumSafeExponent};
    const int edge = kEdges[Below(static_cast<int>(sizeof kEdges / sizeof kEdges[0]))];
    return Clamp(edge + Between(-3, 3));
  }

  int Exponent() {
    switch (Below(4)) {
      case 0: return Below(kTop + 1);
      case 1: return BoundaryExponent();
      case 2: return Clamp(kBias + Between(-80, 80));
      default: return Clamp(kBias + Between(-1100, 1100));
    }
  }

  // Any operand.
  ExtendedBits Value() {
    if (Below(64) == 0) return Zero();
    return Canonical(ExtendedBits{Below(2) == 0, static_cast<std::uint16_t>(Exponent()), Significand()});
  }

  // An operand with the given biased exponent, which may lie outside the
  // format: below it the value is a denormal of that size, above it infinity.
  ExtendedBits WithExponent(int exponent) {
    std::uint64_t significand = Significand() | kIntegerBit;
    if (exponent < 1) {
      const int shift = 1 - exponent;
      significand = shift >= 64 ? 0 : significand >> shift;
      exponent = 0;
    }
    if (exponent >= kTop) exponent = kTop;
    return Canonical(ExtendedBits{Below(2) == 0, static_cast<std::uint16_t>(exponent), significand});
  }

  // A few significant bits, at the top: products of two of them end in a
  // tie or next to one.
  ExtendedBits FewBits(int exponent) {
    const int length = Between(20, 45);
    std::uint64_t bits = (Word() >> (64 - length)) | (std::uint64_t{1} << (length - 1)) | 1u;
    bits <<= 64 - length;
    return Canonical(ExtendedBits{Below(2) == 0, static_cast<std::uint16_t>(Clamp(exponent)), bits});
  }

  ExtendedBits Zero() { return ExtendedBits{Below(2) == 0, 0, 0}; }

  static int Clamp(int exponent) { return exponent < 0 ? 0 : exponent > kTop ? kTop : exponent; }

  // Exponent 0x7FFF is an infinity; any other nonzero exponent has its
  // integer bit set; exponent 0 keeps it clear but now and then.
  ExtendedBits Canonical(ExtendedBits bits) {
    if (bits.exponent == kTop) {
      bits.significand = kIntegerBit;
    } else if (bits.exponent != 0) {
      bits.significand |= kIntegerBit;
    } else if (Below(8) != 0) {
      bits.significand &= ~kIntegerBit;
    }
    return bits;
  }

  double Double() {
    switch (Below(6)) {
      case 0: return DoubleBits(Word()).Value();
      case 1: {  // near the boundaries of the double's range
        static constexpr int kEdges[] = {0, 1, 2, 1023, 2046, 2045, 2047 - 1 - 4};
        const int biased = kEdges[Below(7)] + Between(0, 2);
        return DoubleBits((Word() & (DoubleBits::kSignMask | DoubleBits::kFractionMask)) |
                          (static_cast<std::uint64_t>(biased > 2047 ? 2047 : biased) << DoubleBits::kFractionBits))
            .Value();
      }
      default: {
        const int biased = Between(1, 2046);
        const std::uint64_t fraction = Significand() >> 11;
        return DoubleBits((static_cast<std::uint64_t>(Below(2)) << 63) |
                          (static_cast<std::uint64_t>(biased) << DoubleBits::kFractionBits) |
                          (fraction & DoubleBits::kFractionMask))
            .Value();
      }
    }
  }

 private:
  std::mt19937_64 random_;
};

// Counts the mismatches of one operation, printing the first few.
class Mismatches {
 public:
  explicit Mismatches(const char* operation) : operation_(operation) {}
  ~Mismatches() { EXPECT_EQ(count_, 0u) << operation_ << ": " << count_ << " of " << cases_ << " cases differ"; }

  void Case() { ++cases_; }
  template <class Describe>
  void Check(bool same, Describe describe) {
    if (same) return;
    if (++count_ <= 8) ADD_FAILURE() << operation_ << ": " << describe();
  }
  std::uint64_t Cases() const { return cases_; }

 private:
  const char* operation_;
  std::uint64_t count_ = 0;
  std::uint64_t cases_ = 0;
};

template <class SoftOperation, class HardOperation>
void CompareBinary(Mismatches& mismatches, ExtendedBits a, ExtendedBits b, SoftOperation soft,
                   HardOperation hard) {
  mismatches.Case();
  const ExtendedBits got = BitsOf(soft(Soft::FromBits(a), Soft::FromBits(b)));
  const ExtendedBits want = BitsOf(hard(Hard::FromBits(a), Hard::FromBits(b)));
  mismatches.Check(got == want, [&] {
    return Text(a) + " and " + Text(b) + ": software " + Text(got) + ", x87 " + Text(want);
  });
}

void CheckMultiply(std::uint64_t cases) {
  centro::x87::SetExtendedPrecisionMode();
  Operands operands(11);
  Mismatches mismatches("Multiply");
  const auto soft = [](Soft a, Soft b) { return Multiply(a, b); };
  for (std::uint64_t n = 0; n < cases; ++n) {
    const ExtendedBits a = operands.Value();
    ExtendedBits b;
    switch (n % 5) {
      case 0: b = operands.Value(); break;
      case 1: {  // products at and below the smallest normal
        const int product = operands.Between(-70, 4);
        b = operands.WithExponent(product - (a.exponent == 0 ? 1 : a.exponent) + kBias);
        break;
      }
      case 2: {  // products at the top of the range
        const int product = operands.Between(kTop - 3, kTop + 1);
        b = operands.WithExponent(product - (a.exponent == 0 ? 1 : a.exponent) + kBias);
        break;
      }
      case 3: {  // a few bits each: ties and near ties
        const ExtendedBits x = operands.FewBits(operands.Exponent());
        const ExtendedBits y = operands.FewBits(kBias + operands.Between(-40, 40));
        CompareBinary(mismatches, x, y, soft, HardMultiply);
        continue;
      }
      default:  // the reader's scalings: by the powers of ten
        b = BitsOf(centro::PowersOfTen<Soft>::kMedium[static_cast<std::size_t>(operands.Below(16))]);
        if (n % 10 == 4) b = BitsOf(centro::PowersOfTen<Soft>::kLarge[static_cast<std::size_t>(operands.Below(10))]);
        break;
    }
    CompareBinary(mismatches, a, b, soft, HardMultiply);
  }
}

void CheckDivide(std::uint64_t cases) {
  centro::x87::SetExtendedPrecisionMode();
  Operands operands(12);
  Mismatches mismatches("Divide");
  // Every division also by the divisor prepared for many divisions, which
  // must give the same quotient.
  const auto soft = [](Soft a, Soft b) {
    const Soft quotient = Divide(a, b);
    const Soft prepared = Divide(a, PrepareDivisor(b));
    return BitsOf(quotient) == BitsOf(prepared) ? quotient : Soft::FromBits(ExtendedBits{true, 0x1234, 0});
  };
  for (std::uint64_t n = 0; n < cases; ++n) {
    const ExtendedBits b = operands.Value();
    ExtendedBits a;
    const int eb = b.exponent == 0 ? 1 : b.exponent;
    switch (n % 5) {
      case 0: a = operands.Value(); break;
      case 1: a = operands.WithExponent(operands.Between(-70, 4) + eb - kBias); break;
      case 2: a = operands.WithExponent(operands.Between(kTop - 3, kTop + 1) + eb - kBias); break;
      case 3: {
        // a = q * b cut to 64 bits for a 65-bit odd q: the quotient lies
        // within a unit of the last place of a halfway point.
        const std::uint64_t q = operands.Word() | 1u;  // q = 2^64 + this
        const centro::software::detail::Wide product =
            centro::software::detail::Multiply64(q, b.significand | kIntegerBit);
        // (2^64 + q) * s = s * 2^64 + q * s: its top 64 bits, after the
        // carry of the low part.
        const std::uint64_t s = b.significand | kIntegerBit;
        std::uint64_t top = s + product.high;
        int exponent = (b.exponent == 0 ? 1 : b.exponent) + operands.Between(-3, 3);
        if (top < s) {  // carried: one more bit
          top = (top >> 1) | kIntegerBit;
          ++exponent;
        }
        top += static_cast<std::uint64_t>(operands.Between(-1, 1));
        a = operands.Canonical(ExtendedBits{operands.Below(2) == 0,
                                            static_cast<std::uint16_t>(Operands::Clamp(exponent)), top | kIntegerBit});
        ExtendedBits divisor = b;
        if (divisor.exponent == 0 || divisor.exponent == kTop) divisor.exponent = static_cast<std::uint16_t>(kBias);
        divisor.significand |= kIntegerBit;
        CompareBinary(mismatches, a, divisor, soft, HardDivide);
        continue;
      }
      default: {  // the reader's scalings: by the powers of ten
        const ExtendedBits power =
            BitsOf(centro::PowersOfTen<Soft>::kSmall[static_cast<std::size_t>(operands.Below(32))]);
        CompareBinary(mismatches, b, power, soft, HardDivide);
        continue;
      }
    }
    CompareBinary(mismatches, a, b, soft, HardDivide);
  }
}

void CheckAdd(std::uint64_t cases) {
  centro::x87::SetExtendedPrecisionMode();
  Operands operands(13);
  Mismatches mismatches("Add");
  const auto soft = [](Soft a, Soft b) { return Add(a, b); };
  for (std::uint64_t n = 0; n < cases; ++n) {
    const ExtendedBits a = operands.Value();
    ExtendedBits b;
    const int ea = a.exponent == 0 ? 1 : a.exponent;
    switch (n % 4) {
      case 0: b = operands.Value(); break;
      case 1: {  // overlapping significands, either sign: carries and cancellations
        b = operands.WithExponent(ea - operands.Between(0, 3));
        if (operands.Below(4) == 0) {
          b = a;
          b.negative = !a.negative;
          b.significand += static_cast<std::uint64_t>(operands.Between(-2, 2));
          b = operands.Canonical(b);
        }
        break;
      }
      case 2: {  // the smaller one straddles the rounding place: ties and near ties
        const int gap = operands.Between(60, 68);
        std::uint64_t significand = kIntegerBit;
        switch (operands.Below(4)) {
          case 0: break;
          case 1: significand += static_cast<std::uint64_t>(operands.Between(0, 3)); break;
          case 2: significand = kOnes - static_cast<std::uint64_t>(operands.Below(3)); break;
          default: significand = operands.Significand() | kIntegerBit; break;
        }
        const int eb = ea - gap;
        b = ExtendedBits{operands.Below(2) == 0, static_cast<std::uint16_t>(eb < 1 ? 0 : eb), significand};
        if (eb < 1) b.significand = 1 - eb >= 64 ? 0 : significand >> (1 - eb);
        break;
      }
      default: b = operands.WithExponent(ea - operands.Between(0, 140)); break;
    }
    CompareBinary(mismatches, a, b, soft, HardAdd);
  }
}

void CheckTimesTenPlusDigit(std::uint64_t cases) {
  centro::x87::SetExtendedPrecisionMode();
  Operands operands(14);
  Mismatches mismatches("TimesTenPlusDigit");
  for (std::uint64_t n = 0; n < cases; ++n) {
    // Mostly values as the gathering holds them: past 2^60, positive.
    ExtendedBits a = n % 3 == 0 ? operands.Value() : operands.WithExponent(kBias + operands.Between(60, 120));
    if (n % 3 != 0) a.negative = false;
    const unsigned digit = static_cast<unsigned>(operands.Below(10));
    mismatches.Case();
    const ExtendedBits got = BitsOf(TimesTenPlusDigit(Soft::FromBits(a), digit));
    const ExtendedBits want = BitsOf(HardTimesTenPlusDigit(Hard::FromBits(a), digit));
    mismatches.Check(got == want, [&] {
      return Text(a) + " * 10 + " + std::to_string(digit) + ": software " + Text(got) + ", x87 " + Text(want);
    });
  }
}

void CheckConversions(std::uint64_t cases) {
  centro::x87::SetExtendedPrecisionMode();
  Operands operands(15);
  Mismatches from_whole("FromWhole"), from_double("FromDouble"), to_double("ToDouble"), negate("Negate");
  for (std::uint64_t n = 0; n < cases; ++n) {
    std::uint64_t whole = operands.Word();
    if (n % 2 == 1) whole = operands.Significand() >> operands.Below(64);
    from_whole.Case();
    const ExtendedBits whole_got = BitsOf(Soft::FromWhole(whole));
    const ExtendedBits whole_want = BitsOf(HardFromWhole(whole));
    from_whole.Check(whole_got == whole_want, [&] { return std::to_string(whole) + ": " + Text(whole_got); });

    const double value = operands.Double();
    from_double.Case();
    const ExtendedBits double_got = BitsOf(centro::software::FromDouble(value));
    const ExtendedBits double_want = BitsOf(HardFromDouble(value));
    from_double.Check(double_got == double_want, [&] { return Text(value) + ": " + Text(double_got); });

    // Extended values around the double's rounding places and range ends.
    ExtendedBits x = operands.Value();
    if (n % 2 == 1) {
      x = operands.WithExponent(kBias + (n % 4 == 1 ? operands.Between(-1080, -1018) : operands.Between(1018, 1026)));
      if (operands.Below(2) == 0) {
        // The eleven bits below the double's last place: at, above or below half.
        const std::uint64_t tail = std::uint64_t{0x400} + static_cast<std::uint64_t>(operands.Between(-1, 1));
        x.significand = (x.significand & ~std::uint64_t{0x7FF}) | tail;
      }
    }
    to_double.Case();
    const double got = ToDouble(Soft::FromBits(x));
    const double want = HardToDouble(Hard::FromBits(x));
    to_double.Check(DoubleBits(got).AsUint64() == DoubleBits(want).AsUint64(),
                    [&] { return Text(x) + ": software " + Text(got) + ", x87 " + Text(want); });

    negate.Case();
    const ExtendedBits negated = BitsOf(Negate(Soft::FromBits(x)));
    const ExtendedBits negated_x87 = BitsOf(Negate(Hard::FromBits(x)));
    negate.Check(negated == negated_x87, [&] { return Text(x); });
  }
}

void CheckAddTwiceRounded(std::uint64_t cases) {
  centro::x87::SetExtendedPrecisionMode();
  Operands operands(16);
  Mismatches mismatches("AddTwiceRounded");
  for (std::uint64_t n = 0; n < cases; ++n) {
    const double a = operands.Double();
    double b = operands.Double();
    if (n % 2 == 1) {
      // b 52 to 66 places below a, its top bits a one and then zeros or
      // ones: the exact sum lies next to a halfway point of the doubles,
      // where rounding twice can differ from rounding once.
      const DoubleBits top(a);
      const int gap = operands.Between(52, 66);
      const int biased = top.BiasedExponent() - gap;
      if (biased > 0 && !top.IsSpecial()) {
        std::uint64_t fraction = 0;
        switch (operands.Below(3)) {
          case 0: fraction = operands.Word() >> (12 + operands.Between(8, 14)); break;
          case 1: fraction = DoubleBits::kFractionMask - (operands.Word() >> (12 + operands.Between(8, 14))); break;
          default: fraction = operands.Word() & DoubleBits::kFractionMask; break;
        }
        b = DoubleBits((static_cast<std::uint64_t>(operands.Below(2)) << 63) |
                       (static_cast<std::uint64_t>(biased) << DoubleBits::kFractionBits) | fraction)
                .Value();
      }
    }
    mismatches.Case();
    const double got = centro::software::AddTwiceRounded(a, b);
    const double want = HardAddTwiceRounded(a, b);
    // No cost is ever not a number. Which of two such operands the x87
    // passes on depends on the order in which the compiled code loads them,
    // so for them only the kind of the result is compared.
    const bool not_numbers = a != a || b != b;
    mismatches.Check(not_numbers ? (got != got) == (want != want)
                                 : DoubleBits(got).AsUint64() == DoubleBits(want).AsUint64(), [&] {
      return Text(a) + " + " + Text(b) + ": software " + Text(got) + ", x87 " + Text(want);
    });
  }
}

void CheckComparisons(std::uint64_t cases) {
  centro::x87::SetExtendedPrecisionMode();
  Operands operands(17);
  Mismatches less("Less"), equal("Equal");
  for (std::uint64_t n = 0; n < cases; ++n) {
    const ExtendedBits a = operands.Value();
    ExtendedBits b;
    switch (n % 4) {
      case 0: b = operands.Value(); break;
      case 1: b = a; break;
      case 2:  // a neighbour, or the other sign
        b = a;
        if (operands.Below(2) == 0) {
          b.negative = !b.negative;
        } else {
          b.significand += static_cast<std::uint64_t>(operands.Between(-1, 1));
          b = operands.Canonical(b);
        }
        break;
      default:  // a zero, or a pseudo-denormal and the normal of the same value
        if (operands.Below(2) == 0) {
          b = operands.Zero();
        } else {
          b = ExtendedBits{a.negative, 0, a.significand | kIntegerBit};
          const ExtendedBits normal{a.negative, 1, b.significand};
          less.Case();
          equal.Case();
          less.Check(Less(Soft::FromBits(b), Soft::FromBits(normal)) == HardLess(Hard::FromBits(b), Hard::FromBits(normal)),
                     [&] { return Text(b) + " < " + Text(normal); });
          equal.Check(Equal(Soft::FromBits(b), Soft::FromBits(normal)) == HardEqual(Hard::FromBits(b), Hard::FromBits(normal)),
                      [&] { return Text(b) + " == " + Text(normal); });
        }
        break;
    }
    less.Case();
    equal.Case();
    const Soft sa = Soft::FromBits(a), sb = Soft::FromBits(b);
    const Hard ha = Hard::FromBits(a), hb = Hard::FromBits(b);
    less.Check(Less(sa, sb) == HardLess(ha, hb), [&] { return Text(a) + " < " + Text(b); });
    equal.Check(Equal(sa, sb) == HardEqual(ha, hb), [&] { return Text(a) + " == " + Text(b); });
  }
}

// The powers of ten of both types, and values built from parts.
void CheckFromParts(std::uint64_t cases) {
  centro::x87::SetExtendedPrecisionMode();
  Mismatches mismatches("FromParts");
  const auto same = [&mismatches](const auto& soft_table, const auto& hard_table) {
    for (std::size_t n = 0; n < soft_table.size(); ++n) {
      mismatches.Case();
      mismatches.Check(BitsOf(soft_table[n]) == BitsOf(hard_table[n]), [&] { return Text(BitsOf(soft_table[n])); });
    }
  };
  same(centro::PowersOfTen<Soft>::kSmall, centro::PowersOfTen<Hard>::kSmall);
  same(centro::PowersOfTen<Soft>::kMedium, centro::PowersOfTen<Hard>::kMedium);
  same(centro::PowersOfTen<Soft>::kLarge, centro::PowersOfTen<Hard>::kLarge);
  Operands operands(18);
  for (std::uint64_t n = 0; n < cases; ++n) {
    const std::uint64_t significand = operands.Significand() | 1u;
    const int exponent = operands.Between(-16382, 16383 - 64);
    mismatches.Case();
    mismatches.Check(BitsOf(Soft::FromParts(significand, exponent)) == BitsOf(Hard::FromParts(significand, exponent)),
                     [&] { return std::to_string(significand) + " * 2^" + std::to_string(exponent); });
  }
}

// Whole tokens through the reader's value rule, in both types.
void CheckTokens(std::uint64_t cases) {
  centro::x87::SetExtendedPrecisionMode();
  Operands operands(19);
  Mismatches mismatches("ParseRealNumberAs");
  std::string token;
  for (std::uint64_t n = 0; n < cases; ++n) {
    token.clear();
    if (operands.Below(4) == 0) token.push_back(operands.Below(2) == 0 ? '-' : '+');
    const int digits = operands.Between(0, 28);
    const int point = operands.Between(-1, digits);
    for (int d = 0; d < digits; ++d) {
      if (d == point) token.push_back('.');
      token.push_back(static_cast<char>('0' + (d == 0 ? operands.Between(1, 9) : operands.Below(10))));
    }
    if (digits == 0 || operands.Below(2) == 0) {
      token.push_back('e');
      int exponent = operands.Below(3) == 0 ? operands.Between(-5200, 5200) : operands.Between(-340, 330);
      if (operands.Below(4) == 0) exponent = operands.Between(-4970, -4920) * (operands.Below(2) == 0 ? 1 : -1);
      token += std::to_string(exponent);
    }
    Soft soft;
    Hard hard;
    const bool soft_taken = centro::ParseRealNumberAs(token, soft);
    const bool hard_taken = centro::ParseRealNumberAs(token, hard);
    mismatches.Case();
    mismatches.Check(soft_taken == hard_taken && BitsOf(soft) == BitsOf(hard), [&] {
      return token + ": software " + Text(BitsOf(soft)) + ", x87 " + Text(BitsOf(hard));
    });
  }
}

}  // namespace

#endif
