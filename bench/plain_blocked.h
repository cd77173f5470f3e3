// The plain-double blocked passes the exact ones are measured against: the
// same blocking, the same tiles held in registers, the same driver and
// threads (RunBlockedPasses), but one double addition and one minimum per
// cell, with no look at the values and no overflow check. The addition is
// written as the exact kernel writes the one it knows to be exact, so that
// the two differ only by what exactness costs.
#pragma once

#include <cstddef>

#include <immintrin.h>

#include "compute/blocked/blocked_order.h"
#include "compute/kernels/instruction_set.h"

namespace bench {

CENTRO_INSTRUCTION_SET_BEGIN("avx512f,avx512bw")

namespace plain_avx512 {
namespace {

struct Avx512 {
  using D = __m512d;
  static constexpr std::size_t kLanes = 8;
  static constexpr std::size_t kTileRows = 6;
  static constexpr std::size_t kTileVectors = 4;
  static constexpr bool kTilePassesInPairs = true;
  // The blocked order's sizes of the exact variant of the same set: the
  // defaults.
  static constexpr centro::BlockingSizes kSizes{};
  static D Load(const double* p) { return _mm512_loadu_pd(p); }
  static void Store(double* p, D v) { _mm512_storeu_pd(p, v); }
  static D LoadFirst(const double* p, std::size_t lanes) {
    return _mm512_maskz_loadu_pd(static_cast<__mmask8>((1u << lanes) - 1u), p);
  }
  static void StoreFirst(double* p, D v, std::size_t lanes) {
    _mm512_mask_storeu_pd(p, static_cast<__mmask8>((1u << lanes) - 1u), v);
  }
  static D Broadcast(double x) { return _mm512_set1_pd(x); }
  static D Detour(D a, D b) {
    D one = _mm512_set1_pd(1.0);
    __asm__("" : "+v"(one));  // kept from being folded back into an addition
    return _mm512_fmadd_pd(a, one, b);
  }
  static D Min(D p, D r) { return _mm512_mask_min_pd(r, 0xFF, p, r); }
};

#include "plain_blocked_kernel.h"

constexpr centro::BlockedKernels kAvx512{Avx512::kTileRows, Avx512::kTileVectors * Avx512::kLanes,
                                         Avx512::kSizes,
                                         &Diagonal<Avx512>, &ColumnStrip<Avx512>,
                                         &RowStrip<Avx512>, &Interior<Avx512>};

}  // namespace
}  // namespace plain_avx512

CENTRO_INSTRUCTION_SET_END

CENTRO_INSTRUCTION_SET_BEGIN("avx2,fma")

namespace plain_avx2 {
namespace {

struct Avx2 {
  using D = __m256d;
  static constexpr std::size_t kLanes = 4;
  static constexpr std::size_t kTileRows = 3;
  static constexpr std::size_t kTileVectors = 4;
  static constexpr bool kTilePassesInPairs = false;
  // The blocked order's sizes of the exact variant of the same set: the
  // defaults.
  static constexpr centro::BlockingSizes kSizes{};
  static __m256i FirstMask(std::size_t lanes) {
    alignas(32) static constexpr long long kSelect[8] = {-1, -1, -1, -1, 0, 0, 0, 0};
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kSelect + 4 - lanes));
  }
  static D Load(const double* p) { return _mm256_loadu_pd(p); }
  static void Store(double* p, D v) { _mm256_storeu_pd(p, v); }
  static D LoadFirst(const double* p, std::size_t lanes) {
    return _mm256_maskload_pd(p, FirstMask(lanes));
  }
  static void StoreFirst(double* p, D v, std::size_t lanes) {
    _mm256_maskstore_pd(p, FirstMask(lanes), v);
  }
  static D Broadcast(double x) { return _mm256_set1_pd(x); }
  static D Detour(D a, D b) {
    D one = _mm256_set1_pd(1.0);
    __asm__("" : "+x"(one));  // kept from being folded back into an addition
    return _mm256_fmadd_pd(a, one, b);
  }
  static D Min(D p, D r) { return _mm256_min_pd(p, r); }
};

#include "plain_blocked_kernel.h"

constexpr centro::BlockedKernels kAvx2{Avx2::kTileRows, Avx2::kTileVectors * Avx2::kLanes,
                                       Avx2::kSizes,
                                       &Diagonal<Avx2>, &ColumnStrip<Avx2>, &RowStrip<Avx2>,
                                       &Interior<Avx2>};

}  // namespace
}  // namespace plain_avx2

CENTRO_INSTRUCTION_SET_END

enum class PlainWidth { kWidest, kAvx2 };

// The plain blocked kernels of the widest instruction set the processor has
// among AVX-512 and AVX2 (the tiles of the exact variant of the same set),
// or the AVX2 ones. Needs AVX2 and FMA.
inline const centro::BlockedKernels& PlainBlockedKernels(PlainWidth width = PlainWidth::kWidest) {
  __builtin_cpu_init();
  if (width == PlainWidth::kWidest && __builtin_cpu_supports("avx512f") &&
      __builtin_cpu_supports("avx512bw")) {
    return plain_avx512::kAvx512;
  }
  return plain_avx2::kAvx2;
}

}  // namespace bench
