// The implementations of the pivot passes, one per instruction set, and the
// registry that chooses among them once at run time. Exposed so that tests
// and benchmarks can run each one (variant_drivers.h).
#pragma once

#include <cstddef>
#include <span>

#include "compute/blocked/blocked_order.h"
#include "compute/relax_plan.h"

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
