// The implementations of the pivot passes, one per instruction set, chosen
// once at run time. Exposed so that tests and benchmarks can run each one
// with the thread count and block size they choose.
#pragma once

#include <cstddef>
#include <span>

#include "compute/blocked/blocked_order.h"
#include "compute/relax_plan.h"
#include "platform/platform.h"

namespace centro {

struct RelaxVariant {
  const char* name;
  // Rows [begin, end) of pass k, row k skipped; `pivot` summarises row k
  // (SummarisePivotRow). Returns true when a detour cost overflows.
  bool (*relax_rows)(double* matrix, std::size_t n, std::size_t k, const PivotRowSummary& pivot,
                     std::size_t begin, std::size_t end);
  // The blocked order.
  BlockedKernels blocked;
  // out[t] := a[t] + b[t] twice rounded, computed the way this variant's
  // passes compute a detour cost (used to check it pair by pair).
  void (*add_pairs)(const double* a, const double* b, double* out, std::size_t count);
};

// The scalar reference first, then the portable variant, then every
// instruction-set variant this processor can run, from the narrowest to the
// widest.
std::span<const RelaxVariant> AvailableRelaxVariants();

// The variant RelaxThroughPivot and RelaxAllPivots run: the last one (the
// widest instruction-set variant, or the portable one where there is none).
const RelaxVariant& ChosenRelaxVariant();

// One pass in the per-pass order with this variant, its rows shared among
// `threads` threads started through `services` (fewer only when threads
// cannot be started). Returns 0 or 205, as RelaxThroughPivot.
[[nodiscard]] int RelaxThroughPivot(const RelaxVariant& variant, double* matrix, std::size_t n, std::size_t k,
                      unsigned threads, platform::ComputeServices& services);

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

// The variants, each built in its own file; the reference and the portable
// one run on every processor, the others (x86-64 only) only on a processor
// that has their instruction set.
RelaxVariant ReferenceRelaxVariant();
RelaxVariant PortableRelaxVariant();
#if defined(__x86_64__)
RelaxVariant Sse2RelaxVariant();
RelaxVariant Avx2RelaxVariant();
RelaxVariant Avx512RelaxVariant();
#endif

}  // namespace centro
