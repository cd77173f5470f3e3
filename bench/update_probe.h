// How many cell updates one core can issue when nothing but the arithmetic
// limits it: the addition (a fused multiply-add by one, as the tiles of the
// blocked order write it) and the minimum, on values held in registers, with
// no load, no store and no dependence between the cells beyond each cell's
// own chain of minima. The yardstick of the one-thread speed of the blocked
// passes: their cell updates per second over this rate is the fraction of
// the core's limit they reach.
//
// The probe's grid of cells is 4 rows by 4 vectors, against 4 broadcast
// values and 4 pivot vectors: 16 independent chains of minima, enough to
// hide the latency of the minimum at two issued per cycle, and few enough
// registers that the compiler keeps every value in one. One input of the
// sums is hidden from the compiler at every step (an empty asm that
// "changes" it), so that it cannot move the additions out of the loop; the
// asm is volatile, so that the compiler cannot take the whole run for a
// function without effects and move it out of the timed stretch.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include <immintrin.h>

#include "compute/kernels/instruction_set.h"

namespace bench {

// The operations the probe measures, one per variant.
enum class ProbeMix {
  kMultiplyAddAndMinimum,  // what the tiles do: a fused multiply-add by one, then the minimum
  kAddAndMinimum,          // the same with a plain addition
  kMinimumOnly,            // the minimum alone (two per update, so that each chain still moves)
  kMultiplyAddOnly,        // the fused multiply-add alone
};

CENTRO_INSTRUCTION_SET_BEGIN("avx512f")

namespace probe_avx512 {
namespace {

// The masked form names every source lane, as the tool's lane operations do
// (the plain one starts from an undefined vector, which GCC warns about).
__m512d Min(__m512d p, __m512d r) { return _mm512_mask_min_pd(r, 0xFF, p, r); }

template <ProbeMix kMix>
[[gnu::noinline]] std::uint64_t Run(std::uint64_t rounds) {
  constexpr int kRows = 4;
  constexpr int kVectors = 4;
  __m512d cell[kRows][kVectors];
  __m512d via[kRows];
  __m512d pivot[kVectors];
  __m512d one = _mm512_set1_pd(1.0);
  for (int r = 0; r < kRows; ++r) {
    via[r] = _mm512_set1_pd(1.0 + r);
    for (int v = 0; v < kVectors; ++v) cell[r][v] = _mm512_set1_pd(1e9);
  }
  for (int v = 0; v < kVectors; ++v) pivot[v] = _mm512_set1_pd(2.0 + v);
  for (std::uint64_t round = 0; round < rounds; ++round) {
    // The sums must be formed anew every round: hide what they are made of.
    if constexpr (kMix == ProbeMix::kAddAndMinimum) {
      for (int r = 0; r < kRows; ++r) __asm__ volatile("" : "+v"(via[r]));
    } else {
      __asm__ volatile("" : "+v"(one));
    }
    for (int r = 0; r < kRows; ++r) {
      for (int v = 0; v < kVectors; ++v) {
        if constexpr (kMix == ProbeMix::kMultiplyAddAndMinimum) {
          cell[r][v] = Min(_mm512_fmadd_pd(via[r], one, pivot[v]), cell[r][v]);
        } else if constexpr (kMix == ProbeMix::kAddAndMinimum) {
          cell[r][v] = Min(_mm512_add_pd(via[r], pivot[v]), cell[r][v]);
        } else if constexpr (kMix == ProbeMix::kMinimumOnly) {
          cell[r][v] = Min(Min(via[r], cell[r][v]), pivot[v]);
        } else {
          cell[r][v] = _mm512_fmadd_pd(cell[r][v], one, pivot[v]);
        }
      }
    }
  }
  // Every cell is used, so that no chain is dropped.
  __m512d all = cell[0][0];
  for (int r = 0; r < kRows; ++r) {
    for (int v = 0; v < kVectors; ++v) all = Min(all, cell[r][v]);
  }
  double lanes[8];
  _mm512_storeu_pd(lanes, all);
  return static_cast<std::uint64_t>(lanes[0] != 0.0) + rounds * kRows * kVectors * 8;
}

}  // namespace
}  // namespace probe_avx512

CENTRO_INSTRUCTION_SET_END

CENTRO_INSTRUCTION_SET_BEGIN("avx2,fma")

namespace probe_avx2 {
namespace {

template <ProbeMix kMix>
[[gnu::noinline]] std::uint64_t Run(std::uint64_t rounds) {
  constexpr int kRows = 3;
  constexpr int kVectors = 3;  // 9 chains, 3 + 3 inputs and the one: 16 registers
  __m256d cell[kRows][kVectors];
  __m256d via[kRows];
  __m256d pivot[kVectors];
  __m256d one = _mm256_set1_pd(1.0);
  for (int r = 0; r < kRows; ++r) {
    via[r] = _mm256_set1_pd(1.0 + r);
    for (int v = 0; v < kVectors; ++v) cell[r][v] = _mm256_set1_pd(1e9);
  }
  for (int v = 0; v < kVectors; ++v) pivot[v] = _mm256_set1_pd(2.0 + v);
  for (std::uint64_t round = 0; round < rounds; ++round) {
    // The sums must be formed anew every round: hide what they are made of.
    if constexpr (kMix == ProbeMix::kAddAndMinimum) {
      for (int r = 0; r < kRows; ++r) __asm__ volatile("" : "+x"(via[r]));
    } else {
      __asm__ volatile("" : "+x"(one));
    }
    for (int r = 0; r < kRows; ++r) {
      for (int v = 0; v < kVectors; ++v) {
        if constexpr (kMix == ProbeMix::kMultiplyAddAndMinimum) {
          cell[r][v] = _mm256_min_pd(_mm256_fmadd_pd(via[r], one, pivot[v]), cell[r][v]);
        } else if constexpr (kMix == ProbeMix::kAddAndMinimum) {
          cell[r][v] = _mm256_min_pd(_mm256_add_pd(via[r], pivot[v]), cell[r][v]);
        } else if constexpr (kMix == ProbeMix::kMinimumOnly) {
          cell[r][v] = _mm256_min_pd(_mm256_min_pd(via[r], cell[r][v]), pivot[v]);
        } else {
          cell[r][v] = _mm256_fmadd_pd(cell[r][v], one, pivot[v]);
        }
      }
    }
  }
  __m256d all = cell[0][0];
  for (int r = 0; r < kRows; ++r) {
    for (int v = 0; v < kVectors; ++v) all = _mm256_min_pd(all, cell[r][v]);
  }
  double lanes[4];
  _mm256_storeu_pd(lanes, all);
  return static_cast<std::uint64_t>(lanes[0] != 0.0) + rounds * kRows * kVectors * 4;
}

}  // namespace
}  // namespace probe_avx2

CENTRO_INSTRUCTION_SET_END

// True when this processor has the vectors of the probe.
inline bool ProbeAvailable() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }

// The vectors of the probe: the widest the processor has (AVX-512 where it
// has them, as the tool's variant there), or AVX2 where the AVX2 variant is
// measured on a processor that has wider ones.
enum class ProbeWidth { kWidest, kAvx2 };

// Cell updates per second of the mix on this core, over about `seconds`.
// Needs ProbeAvailable().
inline double ProbeUpdatesPerSecond(ProbeMix mix, double seconds = 0.1,
                                    ProbeWidth width = ProbeWidth::kWidest) {
  using Clock = std::chrono::steady_clock;
  const bool wide = width == ProbeWidth::kWidest && __builtin_cpu_supports("avx512f");
  auto run = [mix, wide](std::uint64_t rounds) -> std::uint64_t {
    switch (mix) {
      case ProbeMix::kMultiplyAddAndMinimum:
        return wide ? probe_avx512::Run<ProbeMix::kMultiplyAddAndMinimum>(rounds)
                    : probe_avx2::Run<ProbeMix::kMultiplyAddAndMinimum>(rounds);
      case ProbeMix::kAddAndMinimum:
        return wide ? probe_avx512::Run<ProbeMix::kAddAndMinimum>(rounds)
                    : probe_avx2::Run<ProbeMix::kAddAndMinimum>(rounds);
      case ProbeMix::kMinimumOnly:
        return wide ? probe_avx512::Run<ProbeMix::kMinimumOnly>(rounds)
                    : probe_avx2::Run<ProbeMix::kMinimumOnly>(rounds);
      case ProbeMix::kMultiplyAddOnly:
        return wide ? probe_avx512::Run<ProbeMix::kMultiplyAddOnly>(rounds)
                    : probe_avx2::Run<ProbeMix::kMultiplyAddOnly>(rounds);
    }
    return 0;
  };
  // Rounds enough for the time asked, from a short first run.
  std::uint64_t rounds = 1 << 16;
  for (;;) {
    const Clock::time_point start = Clock::now();
    const std::uint64_t updates = run(rounds);
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    if (took >= seconds) return static_cast<double>(updates) / took;
    const double factor = took > 0 ? 1.2 * seconds / took : 16.0;
    rounds = static_cast<std::uint64_t>(static_cast<double>(rounds) * (factor < 16.0 ? factor : 16.0)) + 1;
  }
}

}  // namespace bench
