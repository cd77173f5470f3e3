// The one addition of the cost arithmetic.
#pragma once

#include "arithmetic/extended.h"

namespace centro {

// The sum is formed with a 64-bit significand and then stored as a double,
// so it is rounded twice: first to 64 bits, then to 53. In rare cases this
// differs in the last bit from one double addition; the tool's results are
// defined by the twice-rounded value.
inline double AddTwiceRounded(double a, double b) { return extended::AddTwiceRounded(a, b); }

}  // namespace centro
