// How many members share the passes: the one place where the size of a
// team is chosen, from the matrix's size and the processors the process may
// run on.
#pragma once

#include <cstddef>

namespace centro {

// The two orders of the passes (relax.h).
enum class PassOrder {
  kOnePass,    // one pass, its rows shared (RelaxThroughPivot)
  kAllPasses,  // all n passes in the blocked order (RelaxAllPivots)
};

// The members of the team for n nodes on `processors` usable processors:
// as many as the work gains from, at most one per processor and at most
// kMaxTeamSize, and at least 1. The bits of the passes do not depend on it.
unsigned TeamSizeFor(PassOrder order, std::size_t n, unsigned processors);

}  // namespace centro
