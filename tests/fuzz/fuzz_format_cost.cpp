// Cost texts against exact arithmetic: the value x 10000 as a rational,
// rounded to a whole count of ten-thousandths with ties to even, written
// with its fraction trimmed, under a one-byte and a multibyte separator;
// nothing for values that are not finite or whose count leaves the signed
// 64-bit range.
//
// Input: records of nine bytes. A record whose first byte is even gives the
// double of the next eight bytes' bit pattern, whatever it is. One whose
// first byte is odd gives a double at a ten-thousandth or half-way between
// two, where the rounding is decided: the eight bytes are a signed count c,
// shifted right by bits 1 to 6 of the first byte; bit 7 adds one half; the
// double nearest to that count of ten-thousandths is then moved by -1 to 2
// units in the last place (the low two bits of the eight bytes).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "output/format_cost.h"
#include "platform/platform.h"
#include "support/amount_text.h"
#include "support/exact.h"

namespace {

constexpr std::size_t kRecordBytes = 9;
constexpr std::string_view kSeparators[] = {".", ",", "\xD9\xAB"};

std::uint64_t Bits(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

double FromBits(std::uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// x * 10000 rounded to an integer, ties to even: its magnitude. With x =
// significand x 2^exponent the product is significand x 10000 x 2^exponent,
// an integer shifted by the exponent.
exact::BigUint TenThousandths(const exact::Binary& x) {
  const exact::BigUint product = exact::BigUint(x.significand) * exact::BigUint(10000);
  if (x.exponent >= 0) return product << x.exponent;
  const int shift = -x.exponent;
  exact::BigUint count = product >> shift;
  const exact::BigUint rest = product - (count << shift);
  const exact::BigUint half = exact::BigUint(1) << (shift - 1);
  if (rest > half || (rest == half && count.IsOdd())) count = count + exact::BigUint(1);
  return count;
}

// The text of `value` by the rules, or nullopt when it cannot be written.
std::optional<std::string> ModelText(double value, std::string_view separator) {
  if (!std::isfinite(value)) return std::nullopt;
  const exact::Binary x = exact::FromDouble(value);
  const exact::BigUint count = TenThousandths(x);
  // The signed 64-bit range: a magnitude up to 2^63 - 1, or 2^63 below zero.
  const exact::BigUint top = exact::BigUint(1) << 63;
  const bool in_range = x.negative ? count <= top : count < top;
  // The same limit said as an amount: |value| = significand x 2^exponent
  // <= 922337203685477.5, that is significand x 2^(exponent + 1) <=
  // 1844674407370955.
  const int twice = x.exponent + 1;
  const bool within_amount = (exact::BigUint(x.significand) << (twice > 0 ? twice : 0)) <=
                             (exact::BigUint(1844674407370955) << (twice < 0 ? -twice : 0));
  if (in_range != within_amount) {
    fuzz_check::Fail("the range of counts and the largest amount disagree for " + std::to_string(value));
  }
  if (!in_range) return std::nullopt;
  return exact::AmountText(count, x.negative, separator);
}

double NearTenThousandth(std::uint8_t mode, std::uint64_t raw) {
  const std::int64_t count = static_cast<std::int64_t>(raw) >> ((mode >> 1) & 63);
  const bool negative = count < 0;
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(count) : static_cast<std::uint64_t>(count);
  // (2c + half) / 20000
  exact::Rational twice = exact::Rational::Integer(magnitude, negative) * exact::Rational::Integer(2);
  twice = twice + exact::Rational::Integer((mode & 0x80) != 0 ? 1 : 0);
  double value = exact::ToDouble(exact::Round(twice / exact::Rational::Integer(20000), exact::kDouble));
  const int steps = static_cast<int>(raw & 3) - 1;
  for (int s = 0; s < steps; ++s) value = std::nextafter(value, HUGE_VAL);
  if (steps < 0) value = std::nextafter(value, -HUGE_VAL);
  return value;
}

void Check(double value) {
  for (std::string_view separator : kSeparators) {
    // Exactly the documented room, on the heap, so that a write past it is
    // caught.
    std::unique_ptr<char[]> out(new char[centro::kMaxCostTextBytes]);
    const std::size_t size = centro::FormatCost(value, separator, out.get());
    const std::optional<std::string> expected = ModelText(value, separator);
    const std::string got = size == 0 ? std::string() : std::string(out.get(), size);
    if (expected ? (size == 0 || got != *expected) : size != 0) {
      char bits[24];
      std::snprintf(bits, sizeof bits, "%016llx", static_cast<unsigned long long>(Bits(value)));
      fuzz_check::Fail(std::string("FormatCost of the double ") + bits + " with separator \"" +
                       fuzz_check::Visible(separator) + "\": expected " +
                       (expected ? "\"" + fuzz_check::Visible(*expected) + "\"" : std::string("nothing")) +
                       ", got " +
                       (size == 0 ? std::string("nothing") : "\"" + fuzz_check::Visible(got) + "\""));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::SetExtendedPrecision();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (std::size_t at = 0; at + kRecordBytes <= size; at += kRecordBytes) {
    std::uint64_t raw;
    std::memcpy(&raw, data + at + 1, sizeof raw);
    const std::uint8_t mode = data[at];
    Check((mode & 1) == 0 ? FromBits(raw) : NearTenThousandth(mode, raw));
  }
  return 0;
}
