// The plain-double pivot pass the exact one is measured against: one double
// addition and one minimum per cell, four cells at a time with AVX2, no
// overflow check. Shared by the pass benchmark and the plain program. On
// other processors, the same with the compiler's generic vectors of two
// lanes, as the portable exact variant has them (PlainPass).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace bench {

#if !defined(__x86_64__)
inline void PlainSpanPortable(double* row, const double* pivot_row, double via_pivot,
                              std::size_t j, std::size_t end) {
  using D = double __attribute__((vector_size(16)));
  using I = std::int64_t __attribute__((vector_size(16)));
  const D via = {via_pivot, via_pivot};
  for (; j + 2 <= end; j += 2) {
    D b;
    D r;
    std::memcpy(&b, pivot_row + j, sizeof b);
    std::memcpy(&r, row + j, sizeof r);
    const D path = via + b;
    const I shorter = path < r;
    const D least = reinterpret_cast<D>((reinterpret_cast<I>(path) & shorter) |
                                        (reinterpret_cast<I>(r) & ~shorter));
    std::memcpy(row + j, &least, sizeof least);
  }
  for (; j < end; ++j) {
    const double path = via_pivot + pivot_row[j];
    if (row[j] > path) row[j] = path;
  }
}

inline void PlainPass(double* matrix, std::size_t n, std::size_t k) {
  const double* pivot_row = matrix + k * n;
  for (std::size_t i = 0; i < n; ++i) {
    if (i == k) continue;
    double* row = matrix + i * n;
    const double via_pivot = row[k];
    PlainSpanPortable(row, pivot_row, via_pivot, 0, k);
    PlainSpanPortable(row, pivot_row, via_pivot, k + 1, n);
  }
}

#else

__attribute__((target("avx2"))) inline void PlainSpanAvx2(double* row, const double* pivot_row,
                                                          double via_pivot, std::size_t j,
                                                          std::size_t end) {
  const __m256d via = _mm256_set1_pd(via_pivot);
  for (; j + 4 <= end; j += 4) {
    const __m256d path = _mm256_add_pd(via, _mm256_loadu_pd(pivot_row + j));
    _mm256_storeu_pd(row + j, _mm256_min_pd(path, _mm256_loadu_pd(row + j)));
  }
  for (; j < end; ++j) {
    const double path = via_pivot + pivot_row[j];
    if (row[j] > path) row[j] = path;
  }
}

__attribute__((target("avx2"))) inline void PlainPassAvx2(double* matrix, std::size_t n,
                                                          std::size_t k) {
  const double* pivot_row = matrix + k * n;
  for (std::size_t i = 0; i < n; ++i) {
    if (i == k) continue;
    double* row = matrix + i * n;
    const double via_pivot = row[k];
    PlainSpanAvx2(row, pivot_row, via_pivot, 0, k);
    PlainSpanAvx2(row, pivot_row, via_pivot, k + 1, n);
  }
}

// The same with SSE2, two cells at a time.
inline void PlainPassSse2(double* matrix, std::size_t n, std::size_t k) {
  const double* pivot_row = matrix + k * n;
  for (std::size_t i = 0; i < n; ++i) {
    if (i == k) continue;
    double* row = matrix + i * n;
    const double via_pivot = row[k];
    const __m128d via = _mm_set1_pd(via_pivot);
    for (std::size_t part = 0; part < 2; ++part) {
      std::size_t j = part == 0 ? 0 : k + 1;
      const std::size_t end = part == 0 ? k : n;
      for (; j + 2 <= end; j += 2) {
        const __m128d path = _mm_add_pd(via, _mm_loadu_pd(pivot_row + j));
        _mm_storeu_pd(row + j, _mm_min_pd(path, _mm_loadu_pd(row + j)));
      }
      for (; j < end; ++j) {
        const double path = via_pivot + pivot_row[j];
        if (row[j] > path) row[j] = path;
      }
    }
  }
}

// The pass of the plain program: AVX2.
inline void PlainPass(double* matrix, std::size_t n, std::size_t k) { PlainPassAvx2(matrix, n, k); }

#endif

}  // namespace bench
