#include "output/format_cost.h"

#include <cstdint>
#include <cstring>

#include "arithmetic/double_bits.h"

namespace centro {

namespace {

// "00" to "99": the two digits of every number below 100.
struct DigitPairs {
  char text[200];
};

constexpr DigitPairs MakeDigitPairs() {
  DigitPairs pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs.text[2 * i] = static_cast<char>('0' + i / 10);
    pairs.text[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}

constexpr DigitPairs kDigitPairs = MakeDigitPairs();

constexpr std::uint64_t kPowersOfTen[] = {1ull,
                                          10ull,
                                          100ull,
                                          1000ull,
                                          10000ull,
                                          100000ull,
                                          1000000ull,
                                          10000000ull,
                                          100000000ull,
                                          1000000000ull,
                                          10000000000ull,
                                          100000000000ull,
                                          1000000000000ull,
                                          10000000000000ull,
                                          100000000000000ull,
                                          1000000000000000ull,
                                          10000000000000000ull,
                                          100000000000000000ull,
                                          1000000000000000000ull};

// The number of decimal digits of `value` (1 for zero).
inline int DigitCount(std::uint64_t value) {
  // Setting the lowest bit changes no count but that of zero, to one's.
  value |= 1;
  // With b the bit length, floor(b * log10(2)) + 1 is the count or one more.
  const int bits = 64 - __builtin_clzll(value);
  const int guess = (bits * 1233) >> 12;
  return guess + 1 - (value < kPowersOfTen[guess] ? 1 : 0);
}

// The count of ten-thousandths of `value`: value x 10000 formed exactly and
// rounded to the nearest integer, ties to even. |value| = significand x
// 2^unit with a significand below 2^53, and 10000 = 625 x 16, so
// significand x 625 (below 2^63) carries every bit of the product and the 16
// moves the binary point; no rounding happens before the one to an integer.
// Returns false when the count leaves the signed 64-bit range.
inline bool ScaleToTenThousandths(double value, bool& negative, std::uint64_t& magnitude) {
  const DoubleBits bits(value);
  negative = bits.IsNegative();
  if (bits.IsSpecial()) return false;  // infinity or not a number
  const std::uint64_t significand = bits.Significand();
  const int unit = bits.Exponent();
  const std::uint64_t limit = (std::uint64_t{1} << 63) - (negative ? 0 : 1);
  const std::uint64_t product = significand * 625;  // x 2^(unit + 4) is the exact count
  const int shift = -(unit + 4);
  std::uint64_t count;
  if (shift <= 0) {
    // Only normal values reach here, with a product of at least 2^61; two
    // or more doublings leave the range.
    if (shift < -1 || product > (limit >> -shift)) return false;
    count = product << -shift;
  } else if (shift >= 64) {
    count = 0;  // below 2^63 / 2^64: less than half a ten-thousandth
  } else {
    count = product >> shift;
    const std::uint64_t remainder = product & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    count += (remainder > half || (remainder == half && (count & 1) != 0)) ? 1 : 0;
    if (count > limit) return false;
  }
  magnitude = count;
  return true;
}

}  // namespace

std::size_t FormatCost(double value, std::string_view separator, char* out) {
  bool negative;
  std::uint64_t magnitude;
  if (!ScaleToTenThousandths(value, negative, magnitude)) return 0;
  char* at = out;
  // A count of zero never gets a sign: negative zero and tiny negatives are "0".
  if (negative && magnitude != 0) *at++ = '-';
  // Most amounts are below 429496.7296 and take the 32-bit arithmetic.
  std::uint64_t whole;
  unsigned fraction;
  if (magnitude < (std::uint64_t{1} << 32)) {
    const std::uint32_t small = static_cast<std::uint32_t>(magnitude);
    whole = small / 10000;
    fraction = small % 10000;
  } else {
    whole = magnitude / 10000;
    fraction = static_cast<unsigned>(magnitude % 10000);
  }
  // The whole digits, from the last pair back.
  const int digits = DigitCount(whole);
  char* end = at + digits;
  char* back = end;
  if (whole < (std::uint64_t{1} << 32)) {
    std::uint32_t rest = static_cast<std::uint32_t>(whole);
    while (rest >= 100) {
      back -= 2;
      std::memcpy(back, kDigitPairs.text + 2 * (rest % 100), 2);
      rest /= 100;
    }
    whole = rest;
  } else {
    while (whole >= 100) {
      back -= 2;
      std::memcpy(back, kDigitPairs.text + 2 * (whole % 100), 2);
      whole /= 100;
    }
  }
  if (whole >= 10) {
    std::memcpy(back - 2, kDigitPairs.text + 2 * whole, 2);
  } else {
    back[-1] = static_cast<char>('0' + whole);
  }
  at = end;
  if (fraction != 0) {
    if (separator.size() == 1) {
      *at++ = separator[0];
    } else {
      std::memcpy(at, separator.data(), separator.size());
      at += separator.size();
    }
    // Four digits, leading zeros kept, then the trailing zeros dropped.
    const unsigned high = fraction / 100;
    const unsigned low = fraction % 100;
    std::memcpy(at, kDigitPairs.text + 2 * high, 2);
    std::memcpy(at + 2, kDigitPairs.text + 2 * low, 2);
    if (low != 0) {
      at += low % 10 != 0 ? 4 : 3;
    } else {
      at += high % 10 != 0 ? 2 : 1;
    }
  }
  return static_cast<std::size_t>(at - out);
}

}  // namespace centro
