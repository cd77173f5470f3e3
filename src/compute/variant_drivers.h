// The passes with a variant of the caller's choice (relax_variant.h), a
// thread count and a block size of its own: what RelaxThroughPivot and
// RelaxAllPivots of relax.h run with the chosen variant, and what tests and
// benchmarks run with each.
#pragma once

#include <cstddef>

#include "compute/blocked/blocked_order.h"
#include "compute/relax_variant.h"
#include "platform/compute_services.h"

namespace centro {

// One pass in the per-pass order with this variant, its rows shared among
// `threads` threads started through `services` (fewer only when threads
// cannot be started). Returns 0 or 205, as RelaxThroughPivot.
[[nodiscard]] int RelaxThroughPivot(const RelaxVariant& variant, double* matrix, std::size_t n, std::size_t k,
                      unsigned threads, platform::ComputeServices& services);

// The rows of such a pass cut into the tasks that the members of a team of
// `members` take in turn: a few per member, as many as the variant's
// blocked order cuts (sizes.tasks_per_member), so that a slow member delays
// the others little; one task of all the rows for a team of one. Task t
// holds rows [t * rows_per_task, (t + 1) * rows_per_task), the last one
// fewer.
struct PassRowTasks {
  std::size_t rows_per_task = 1;
  std::size_t tasks = 0;
};
PassRowTasks CutPassRows(std::size_t n, unsigned members, const BlockingSizes& sizes);

struct BlockedPassOptions {
  explicit BlockedPassOptions(platform::ComputeServices& where) : services(where) {}
  // Where the panels' memory and the threads come from.
  platform::ComputeServices& services;
  // Threads to share the work (fewer only when threads cannot be started).
  unsigned threads = 1;
  // Pivots per block; 0 takes DefaultBlockSize.
  std::size_t block_size = 0;
};

// The pivots per block that RelaxAllPivots takes for n nodes with these
// kernels (their sizes.block, or n when fewer).
std::size_t DefaultBlockSize(const BlockedKernels& kernels, std::size_t n);

// All n passes in the blocked order with this variant. Returns 0 or 205, as
// RelaxAllPivots. When the panels cannot be allocated, the passes run in the
// per-pass order instead (the same bits).
[[nodiscard]] int RelaxAllPivots(const RelaxVariant& variant, double* matrix, std::size_t n,
                   const BlockedPassOptions& options);

}  // namespace centro
