// Every call of the pivot passes that the pass target makes, in one place:
// the variants to compare, a variant's pass through one pivot, and the
// passes through every pivot in turn, each giving 0 or 205 (a detour cost
// beyond the range of a double). When the passes change their form (a
// thread count, error numbers instead of a flag, one call for all pivots),
// this file is the one to change.
#pragma once

#include <cstddef>
#include <span>

#include "compute/variant_drivers.h"
#include "error_numbers.h"
#include "platform/platform.h"

namespace pass_calls {

using Variant = centro::RelaxVariant;

// The scalar reference first, then every vector variant this processor runs.
inline std::span<const Variant> Variants() { return centro::AvailableRelaxVariants(); }

inline const char* NameOf(const Variant& variant) { return variant.name; }

inline int PassThroughPivot(const Variant& variant, double* matrix, std::size_t n, std::size_t k) {
  return centro::RelaxThroughPivot(variant, matrix, n, k, 1, platform::SystemServices());
}

// Pivots 0 to n - 1 in ascending order, as a run makes them when it shows or
// saves the matrix after each, up to the first pass that overflows.
inline int PassAllPivots(const Variant& variant, double* matrix, std::size_t n) {
  for (std::size_t k = 0; k < n; ++k) {
    if (int error = PassThroughPivot(variant, matrix, n, k); error != 0) return error;
  }
  return 0;
}

// All pivots in the blocked order, `block_size` pivots a block, on one
// thread, as a run makes them when nothing is shown or saved between.
inline int BlockedAllPivots(const Variant& variant, double* matrix, std::size_t n,
                            std::size_t block_size) {
  centro::BlockedPassOptions options(platform::SystemServices());
  options.block_size = block_size;
  return centro::RelaxAllPivots(variant, matrix, n, options);
}

}  // namespace pass_calls
