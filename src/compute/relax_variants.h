// The implementations of the pivot pass, one per instruction set, chosen
// once at run time. Exposed so that tests and benchmarks can run each one.
#pragma once

#include <cstddef>
#include <span>

namespace centro {

struct RelaxVariant {
  const char* name;
  // The pivot pass, with the contract of RelaxThroughPivot.
  bool (*relax)(double* matrix, std::size_t n, std::size_t k);
  // out[t] := a[t] + b[t] twice rounded, computed the way this variant's
  // pass computes a detour cost (used to check it pair by pair).
  void (*add_pairs)(const double* a, const double* b, double* out, std::size_t count);
};

// The scalar reference first, then every vector variant this processor can
// run, from the narrowest to the widest.
std::span<const RelaxVariant> AvailableRelaxVariants();

// The variant RelaxThroughPivot runs: the widest available one.
const RelaxVariant& ChosenRelaxVariant();

// Per instruction set; each is only called when the processor has it.
bool RelaxThroughPivotSse2(double* matrix, std::size_t n, std::size_t k);
bool RelaxThroughPivotAvx2(double* matrix, std::size_t n, std::size_t k);
bool RelaxThroughPivotAvx512(double* matrix, std::size_t n, std::size_t k);
void AddPairsReference(const double* a, const double* b, double* out, std::size_t count);
void AddPairsSse2(const double* a, const double* b, double* out, std::size_t count);
void AddPairsAvx2(const double* a, const double* b, double* out, std::size_t count);
void AddPairsAvx512(const double* a, const double* b, double* out, std::size_t count);

}  // namespace centro
