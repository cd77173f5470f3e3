// The extended-precision type of the cost arithmetic: a 64-bit significand,
// the x87's exponent range with its denormals, round to nearest with ties to
// even. The build chooses its implementation (CENTRO_EXTENDED): the x87 unit
// (extended_x87.h) or integers (extended_software.h), which give the same
// bits for every operation. Each operation is a free function of the
// implementation's namespace, found from the type's arguments:
//
//   Extended::FromWhole(n), FromParts(significand, exponent), FromBits(bits),
//   Zero(negative), Infinity(negative)
//   Multiply(a, b), Divide(a, b), Add(a, b), TimesTenPlusDigit(a, digit),
//   PrepareDivisor(b) and Divide(a, divisor) for many divisions by one b,
//   Negate(a), Less(a, b), Equal(a, b), FromDouble(d), ToDouble(a), BitsOf(a)
//   extended::AddTwiceRounded(a, b) for two doubles
#pragma once

#if defined(CENTRO_EXTENDED_SOFTWARE) == defined(CENTRO_EXTENDED_X87)
#error "define one of CENTRO_EXTENDED_SOFTWARE and CENTRO_EXTENDED_X87 (the build does)"
#endif

#if defined(CENTRO_EXTENDED_SOFTWARE)
#include "arithmetic/extended_software.h"
#else
#include "arithmetic/extended_x87.h"
#endif

namespace centro {

#if defined(CENTRO_EXTENDED_SOFTWARE)
namespace extended = software;
#else
namespace extended = x87;
#endif

using Extended = extended::Extended;

}  // namespace centro
