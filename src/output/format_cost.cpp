#include "output/format_cost.h"

#include <cstdint>
#include <cstring>

namespace centro {

namespace {

// The count of ten-thousandths of `value`: value x 10000 formed exactly and
// rounded to the nearest integer, ties to even. The product of a 53-bit
// significand and 10000 needs at most 67 bits, so it is formed in 128-bit
// integer arithmetic; no intermediate rounding happens anywhere. Returns
// false when the count leaves the signed 64-bit range.
bool ScaleToTenThousandths(double value, bool& negative, std::uint64_t& magnitude) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  negative = (bits >> 63) != 0;
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t significand = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased == 0x7FF) return false;  // infinity or not a number
  int exponent;
  if (biased == 0) {
    exponent = -1074;  // zero or denormal
  } else {
    significand |= std::uint64_t{1} << 52;
    exponent = biased - 1075;
  }
  // |value| = significand * 2^exponent.
  const unsigned __int128 product = static_cast<unsigned __int128>(significand) * 10000u;
  unsigned __int128 scaled;
  if (exponent >= 0) {
    // A normal double with a non-negative exponent is at least 2^52, far
    // beyond the largest amount that can be written.
    return false;
  } else if (-exponent >= 128) {
    scaled = 0;  // far below half a ten-thousandth
  } else {
    const int shift = -exponent;
    scaled = product >> shift;
    const unsigned __int128 remainder = product - (scaled << shift);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
    if (remainder > half || (remainder == half && (scaled & 1) != 0)) ++scaled;
  }
  const unsigned __int128 limit = negative ? (static_cast<unsigned __int128>(1) << 63)
                                           : (static_cast<unsigned __int128>(1) << 63) - 1;
  if (scaled > limit) return false;
  magnitude = static_cast<std::uint64_t>(scaled);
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
  std::uint64_t whole = magnitude / 10000;
  unsigned fraction = static_cast<unsigned>(magnitude % 10000);
  char digits[20];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  while (count > 0) *at++ = digits[--count];
  if (fraction != 0) {
    std::memcpy(at, separator.data(), separator.size());
    at += separator.size();
    char four[4] = {static_cast<char>('0' + fraction / 1000), static_cast<char>('0' + fraction / 100 % 10),
                    static_cast<char>('0' + fraction / 10 % 10), static_cast<char>('0' + fraction % 10)};
    int kept = 4;
    while (four[kept - 1] == '0') --kept;
    std::memcpy(at, four, static_cast<std::size_t>(kept));
    at += kept;
  }
  return static_cast<std::size_t>(at - out);
}

}  // namespace centro
