// The variant chosen for this processor, and one pass in the per-pass order
// with its rows shared among threads.
#include <cstddef>

#include "compute/relax.h"
#include "compute/relax_plan.h"
#include "compute/relax_variants.h"
#include "compute/team_size.h"
#include "compute/worker_team.h"
#include "error_numbers.h"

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

// The rows of one pass, taken in turn by the members of a team.
class PassRows final : public TeamWork {
 public:
  PassRows(const RelaxVariant& variant, double* matrix, std::size_t n, std::size_t k,
           unsigned members)
      : variant_(variant), matrix_(matrix), n_(n), k_(k),
        summary_(SummarisePivotRow(matrix + k * n, n, k)) {
    // A few tasks per member, so that a slow member delays the others
    // little.
    const std::size_t wanted = std::size_t{4} * members;
    rows_per_task_ = members <= 1 ? n : (n + wanted - 1) / wanted;
    tasks_ = (n + rows_per_task_ - 1) / rows_per_task_;
  }

  void Run(Team&, unsigned) override {
    bool overflow = false;
    for (std::size_t t = counter_.Take(); t < tasks_; t = counter_.Take()) {
      const std::size_t begin = t * rows_per_task_;
      const std::size_t end = begin + rows_per_task_ < n_ ? begin + rows_per_task_ : n_;
      overflow |= variant_.relax_rows(matrix_, n_, k_, summary_, begin, end);
    }
    if (overflow) overflow_.store(true, std::memory_order_relaxed);
  }

  bool Overflowed() const { return overflow_.load(std::memory_order_relaxed); }

 private:
  const RelaxVariant& variant_;
  double* matrix_;
  std::size_t n_;
  std::size_t k_;
  PivotRowSummary summary_;
  std::size_t rows_per_task_ = 1;
  std::size_t tasks_ = 0;
  TaskCounter counter_;
  std::atomic<bool> overflow_{false};
};

}  // namespace

std::span<const RelaxVariant> AvailableRelaxVariants() { return Available(); }

const RelaxVariant& ChosenRelaxVariant() {
  static const RelaxVariant& chosen = Available().back();
  return chosen;
}

int RelaxThroughPivot(const RelaxVariant& variant, double* matrix, std::size_t n, std::size_t k,
                      unsigned threads, platform::Services& services) {
  const unsigned members = threads == 0 ? 1 : threads;
  PassRows rows(variant, matrix, n, k, members);
  RunTeam(services, rows, members);
  return rows.Overflowed() ? error::kBeyondDoubleRange : 0;
}

int RelaxThroughPivot(double* matrix, std::size_t n, std::size_t k, unsigned processors,
                      platform::Services& services) {
  return RelaxThroughPivot(ChosenRelaxVariant(), matrix, n, k,
                           TeamSizeFor(PassOrder::kOnePass, n, processors), services);
}

}  // namespace centro
