// The software implementation of the extended type against the x87 unit,
// bit for bit, on operands the fuzzer chooses and on whole tokens through
// the reader's value rule.
//
// Input: the first byte chooses the form.
//   even: a sequence of operations, each one byte (its number modulo 9)
//         followed by its operands: an extended operand is 10 bytes (the
//         significand, little-endian, then sign and exponent as a 16-bit
//         word), a double 8 bytes, a digit 1 byte. Bit patterns are made
//         encodings that arithmetic gives or that read as a value: exponent
//         0x7FFF is an infinity, any other nonzero exponent has its integer
//         bit set. Operations: 0 multiply, 1 divide, 2 add, 3 times ten plus
//         digit, 4 to double, 5 from double, 6 twice-rounded sum of two
//         doubles, 7 comparisons, 8 a whole number to extended.
//   odd:  the rest is one token of at most 64 bytes, read as a real by both
//         types; both must take or refuse it alike, with the same value.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "arithmetic/double_bits.h"
#include "arithmetic/extended_software.h"
#include "arithmetic/extended_x87.h"
#include "arithmetic/x87_control.h"
#include "fuzz_check.h"
#include "input/real_number.h"

namespace {

using centro::DoubleBits;
using centro::ExtendedBits;
using centro::ExtendedFormat;
using Soft = centro::software::Extended;
using Hard = centro::x87::Extended;

class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Has(std::size_t count) const { return size_ - at_ >= count; }
  std::uint8_t Byte() { return data_[at_++]; }
  std::uint64_t Word() {
    std::uint64_t word = 0;
    for (int b = 0; b < 8; ++b) word |= std::uint64_t{Byte()} << (8 * b);
    return word;
  }
  ExtendedBits Extended() {
    ExtendedBits bits;
    bits.significand = Word();
    const unsigned top = Byte() | (unsigned{Byte()} << 8);
    bits.negative = (top & 0x8000u) != 0;
    bits.exponent = static_cast<std::uint16_t>(top & 0x7FFFu);
    if (bits.exponent == ExtendedFormat::kMaxBiasedExponent) {
      bits.significand = ExtendedFormat::kIntegerBit;
    } else if (bits.exponent != 0) {
      bits.significand |= ExtendedFormat::kIntegerBit;
    }
    return bits;
  }
  double Double() { return DoubleBits(Word()).Value(); }
  std::string_view Rest() const {
    return std::string_view(reinterpret_cast<const char*>(data_ + at_), size_ - at_);
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

std::string Text(ExtendedBits bits) {
  char text[48];
  std::snprintf(text, sizeof text, "%c%04X:%016llX", bits.negative ? '-' : '+', static_cast<unsigned>(bits.exponent),
                static_cast<unsigned long long>(bits.significand));
  return text;
}

std::string Text(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(DoubleBits(value).AsUint64()));
  return text;
}

// The x87 operations out of line, so that none is folded at build time.
[[gnu::noinline]] ExtendedBits HardBinary(int operation, ExtendedBits a, ExtendedBits b) {
  const Hard x = Hard::FromBits(a), y = Hard::FromBits(b);
  switch (operation) {
    case 0: return BitsOf(Multiply(x, y));
    case 1: return BitsOf(Divide(x, y));
    default: return BitsOf(Add(x, y));
  }
}

ExtendedBits SoftBinary(int operation, ExtendedBits a, ExtendedBits b) {
  const Soft x = Soft::FromBits(a), y = Soft::FromBits(b);
  switch (operation) {
    case 0: return BitsOf(Multiply(x, y));
    case 1: {
      // Also by the divisor prepared for many divisions: the same quotient.
      const ExtendedBits quotient = BitsOf(Divide(x, y));
      fuzz_check::Require(quotient == BitsOf(Divide(x, PrepareDivisor(y))), [&] {
        return "Divide " + Text(a) + ", " + Text(b) + ": the prepared divisor gives another quotient";
      });
      return quotient;
    }
    default: return BitsOf(Add(x, y));
  }
}

[[gnu::noinline]] ExtendedBits HardTimesTenPlusDigit(ExtendedBits a, unsigned digit) {
  return BitsOf(TimesTenPlusDigit(Hard::FromBits(a), digit));
}
[[gnu::noinline]] double HardToDouble(ExtendedBits a) { return ToDouble(Hard::FromBits(a)); }
[[gnu::noinline]] ExtendedBits HardFromDouble(double value) { return BitsOf(centro::x87::FromDouble(value)); }
[[gnu::noinline]] double HardAddTwiceRounded(double a, double b) { return centro::x87::AddTwiceRounded(a, b); }
[[gnu::noinline]] int HardCompare(ExtendedBits a, ExtendedBits b) {
  const Hard x = Hard::FromBits(a), y = Hard::FromBits(b);
  return (Less(x, y) ? 1 : 0) | (Equal(x, y) ? 2 : 0);
}
[[gnu::noinline]] ExtendedBits HardFromWhole(std::uint64_t whole) { return BitsOf(Hard::FromWhole(whole)); }

void Operations(Bytes& bytes) {
  static const char* const kNames[] = {"Multiply", "Divide", "Add"};
  while (bytes.Has(1)) {
    const int operation = bytes.Byte() % 9;
    switch (operation) {
      case 0: case 1: case 2: {
        if (!bytes.Has(20)) return;
        const ExtendedBits a = bytes.Extended(), b = bytes.Extended();
        const ExtendedBits got = SoftBinary(operation, a, b), want = HardBinary(operation, a, b);
        fuzz_check::Require(got == want, [&] {
          return std::string(kNames[operation]) + " " + Text(a) + ", " + Text(b) + ": software " + Text(got) +
                 ", x87 " + Text(want);
        });
        break;
      }
      case 3: {
        if (!bytes.Has(11)) return;
        const ExtendedBits a = bytes.Extended();
        const unsigned digit = bytes.Byte() % 10u;
        const ExtendedBits got = BitsOf(TimesTenPlusDigit(Soft::FromBits(a), digit));
        const ExtendedBits want = HardTimesTenPlusDigit(a, digit);
        fuzz_check::Require(got == want, [&] {
          return "TimesTenPlusDigit " + Text(a) + ", " + std::to_string(digit) + ": software " + Text(got) +
                 ", x87 " + Text(want);
        });
        break;
      }
      case 4: {
        if (!bytes.Has(10)) return;
        const ExtendedBits a = bytes.Extended();
        const double got = ToDouble(Soft::FromBits(a)), want = HardToDouble(a);
        fuzz_check::Require(DoubleBits(got).AsUint64() == DoubleBits(want).AsUint64(), [&] {
          return "ToDouble " + Text(a) + ": software " + Text(got) + ", x87 " + Text(want);
        });
        break;
      }
      case 5: {
        if (!bytes.Has(8)) return;
        const double value = bytes.Double();
        if (value != value) break;  // no operand is ever not a number
        const ExtendedBits got = BitsOf(centro::software::FromDouble(value)), want = HardFromDouble(value);
        fuzz_check::Require(got == want, [&] {
          return "FromDouble " + Text(value) + ": software " + Text(got) + ", x87 " + Text(want);
        });
        break;
      }
      case 6: {
        if (!bytes.Has(16)) return;
        const double a = bytes.Double(), b = bytes.Double();
        if (a != a || b != b) break;  // which one the x87 passes on depends on the code's order
        const double got = centro::software::AddTwiceRounded(a, b), want = HardAddTwiceRounded(a, b);
        fuzz_check::Require(DoubleBits(got).AsUint64() == DoubleBits(want).AsUint64(), [&] {
          return "AddTwiceRounded " + Text(a) + ", " + Text(b) + ": software " + Text(got) + ", x87 " + Text(want);
        });
        break;
      }
      case 7: {
        if (!bytes.Has(20)) return;
        const ExtendedBits a = bytes.Extended(), b = bytes.Extended();
        const Soft x = Soft::FromBits(a), y = Soft::FromBits(b);
        const int got = (Less(x, y) ? 1 : 0) | (Equal(x, y) ? 2 : 0);
        const int want = HardCompare(a, b);
        fuzz_check::Require(got == want, [&] {
          return "Less and Equal " + Text(a) + ", " + Text(b) + ": software " + std::to_string(got) + ", x87 " +
                 std::to_string(want);
        });
        break;
      }
      default: {
        if (!bytes.Has(8)) return;
        const std::uint64_t whole = bytes.Word();
        const ExtendedBits got = BitsOf(Soft::FromWhole(whole)), want = HardFromWhole(whole);
        fuzz_check::Require(got == want, [&] {
          return "FromWhole " + std::to_string(whole) + ": software " + Text(got) + ", x87 " + Text(want);
        });
        break;
      }
    }
  }
}

void Token(std::string_view token) {
  if (token.size() > 64) token = token.substr(0, 64);  // the reader's longest token
  Soft soft;
  Hard hard;
  const bool soft_taken = centro::ParseRealNumberAs(token, soft);
  const bool hard_taken = centro::ParseRealNumberAs(token, hard);
  fuzz_check::Require(soft_taken == hard_taken && BitsOf(soft) == BitsOf(hard), [&] {
    return "token \"" + fuzz_check::Visible(token) + "\": software " + (soft_taken ? Text(BitsOf(soft)) : "refused") +
           ", x87 " + (hard_taken ? Text(BitsOf(hard)) : "refused");
  });
  if (!soft_taken) return;
  const double got = ToDouble(soft), want = HardToDouble(BitsOf(hard));
  fuzz_check::Require(DoubleBits(got).AsUint64() == DoubleBits(want).AsUint64(), [&] {
    return "token \"" + fuzz_check::Visible(token) + "\" stored: software " + Text(got) + ", x87 " + Text(want);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  centro::x87::SetExtendedPrecisionMode();
  Bytes bytes(data, size);
  if ((bytes.Byte() & 1) == 0) {
    Operations(bytes);
  } else {
    Token(bytes.Rest());
  }
  return 0;
}
