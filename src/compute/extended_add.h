// The one addition of the cost arithmetic.
#pragma once

#include <limits>

// The cost arithmetic needs the x87 extended format: a 64-bit significand.
static_assert(std::numeric_limits<long double>::digits == 64,
              "long double must have a 64-bit significand (x86-64 with GCC or Clang)");

namespace centro {

// The sum is formed with a 64-bit significand and then stored as a double,
// so it is rounded twice: first to 64 bits, then to 53. In rare cases this
// differs in the last bit from one double addition; the tool's results are
// defined by the twice-rounded value.
inline double AddTwiceRounded(double a, double b) {
  return static_cast<double>(static_cast<long double>(a) + static_cast<long double>(b));
}

}  // namespace centro
