// Every implementation of the extended type that this target has: the
// software one everywhere, the x87 one on x86-64, whichever the build uses
// for the tool. Tests against exact arithmetic run each of them.
#pragma once

#include "arithmetic/extended_software.h"
#if defined(__x86_64__)
#include "arithmetic/extended_x87.h"
#include "arithmetic/x87_control.h"
#endif

namespace implementations {

// Calls f(an Extended of the implementation, its name) for each.
template <class F>
void ForEachExtended(F f) {
  f(centro::software::Extended{}, "software");
#if defined(__x86_64__)
  centro::x87::SetExtendedPrecisionMode();
  f(centro::x87::Extended{}, "x87");
#endif
}

// Calls f(the implementation's twice-rounded sum of two doubles, its name)
// for each.
template <class F>
void ForEachTwiceRoundedSum(F f) {
  f(&centro::software::AddTwiceRounded, "software");
#if defined(__x86_64__)
  centro::x87::SetExtendedPrecisionMode();
  f(&centro::x87::AddTwiceRounded, "x87");
#endif
}

}  // namespace implementations
