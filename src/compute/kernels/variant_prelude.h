// What every vector variant's file needs before it pastes the kernels, and
// the entry points it builds from its struct of lane operations. A variant's
// file includes this first, then its instruction set's own header; opens,
// where it is built for a wider set than the rest of the program,
// CENTRO_INSTRUCTION_SET_BEGIN; pastes relax_kernel-inl.h and
// blocked_kernel-inl.h inside an anonymous namespace of centro; writes its
// struct V of lane operations and CENTRO_VARIANT_ENTRY_POINTS(V) after it,
// in that same namespace; and returns, outside the instruction-set region,
//
//   RelaxVariant{"name", &RelaxRowsV, kBlockedV, &AddPairsV}
//
// from its function of relax_variant.h.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "arithmetic/double_bits.h"
#include "arithmetic/extended_add.h"
#include "arithmetic/size_arithmetic.h"
#include "arithmetic/twice_rounded_sum.h"
#include "compute/blocked/blocked_order.h"
#include "compute/kernels/instruction_set.h"
#include "compute/relax_plan.h"
#include "compute/relax_reference.h"
#include "compute/relax_variant.h"

// The entry points of the variant whose lane operations are the struct V:
// RelaxRowsV and AddPairsV, built with V's instruction set, and kBlockedV,
// its kernels of the blocked order.
#define CENTRO_VARIANT_ENTRY_POINTS(V)                                                         \
  bool RelaxRows##V(double* matrix, std::size_t n, std::size_t k, const PivotRowSummary& pivot, \
                    std::size_t begin, std::size_t end) {                                     \
    return RelaxRows<V>(matrix, n, k, pivot, begin, end);                                     \
  }                                                                                           \
                                                                                              \
  void AddPairs##V(const double* a, const double* b, double* out, std::size_t count) {        \
    AddPairs<V>(a, b, out, count);                                                            \
  }                                                                                           \
                                                                                              \
  constexpr BlockedKernels kBlocked##V = MakeBlockedKernels<V>()
