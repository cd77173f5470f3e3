// The floating-point mode that the extended arithmetic of this build needs,
// set for the calling thread. The platform layer sets it at start-up and in
// every thread it starts (platform::SetExtendedPrecision).
#pragma once

#include "arithmetic/x87_control.h"

namespace centro {

inline void SetExtendedArithmeticMode() {
#if defined(CENTRO_EXTENDED_X87)
  // The extended arithmetic is carried out by the x87 unit: a 64-bit
  // significand, round to nearest, every exception masked, whatever mode
  // the system or its runtime left (Windows' own is a 53-bit one).
  x87::SetExtendedPrecisionMode();
#endif
  // The software implementation needs no mode: it is done on integers.
}

}  // namespace centro
