// The variants built for this processor family, the test of whether this
// processor runs each, and the choice among them.
#include <cstddef>

#include "compute/relax_variant.h"

namespace centro {

namespace {

// A processor test of the table below: whether this processor can run the
// variant.
bool Always() { return true; }

#if defined(__x86_64__)
// The AVX2 variant forms its exact additions as fused multiply-adds, so it
// needs FMA besides; every processor known to have AVX2 has it, but the
// test costs nothing, and one without it runs the SSE2 variant.
bool HasAvx2AndFma() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

bool HasAvx512() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
}
#endif

struct VariantEntry {
  RelaxVariant (*variant)();
  bool (*runs_here)();
};

// Every variant built for this processor family, from the narrowest to the
// widest, each with the test that says whether this processor runs it. The
// portable variant runs everywhere; on x86-64 it comes before the
// instruction-set variants, so that one of those is chosen, and stays in the
// list, so that the tests hold it against the reference there too.
constexpr VariantEntry kVariantTable[] = {
    {&ReferenceRelaxVariant, &Always},
    {&PortableRelaxVariant, &Always},
#if defined(__x86_64__)
    {&Sse2RelaxVariant, &Always},  // SSE2 is part of every x86-64 processor
    {&Avx2RelaxVariant, &HasAvx2AndFma},
    {&Avx512RelaxVariant, &HasAvx512},
#endif
};

constexpr std::size_t kTableSize = sizeof kVariantTable / sizeof kVariantTable[0];

struct AvailableVariants {
  RelaxVariant variants[kTableSize];
  std::size_t count = 0;
};

AvailableVariants FindAvailable() {
  AvailableVariants found{};
  for (const VariantEntry& entry : kVariantTable) {
    if (entry.runs_here()) found.variants[found.count++] = entry.variant();
  }
  return found;
}

std::span<const RelaxVariant> Available() {
  static const AvailableVariants available = FindAvailable();
  return std::span<const RelaxVariant>(available.variants, available.count);
}

}  // namespace

std::span<const RelaxVariant> AvailableRelaxVariants() { return Available(); }

const RelaxVariant& ChosenRelaxVariant() {
  static const RelaxVariant& chosen = Available().back();
  return chosen;
}

}  // namespace centro
