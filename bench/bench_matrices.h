// Cost matrices for the benchmarks, as make_input.py writes them: whole
// costs 1..999 or two-decimal costs 0.01..999.99, diagonal 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace bench {

enum class CostKind { Whole, TwoDecimals };

inline std::vector<double> MakeCosts(std::size_t n, CostKind kind, std::uint64_t seed = 1) {
  std::mt19937_64 rng(seed);
  std::vector<double> m(n * n);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      if (i == j) continue;
      m[i * n + j] = kind == CostKind::Whole ? static_cast<double>(1 + rng() % 999)
                                             : static_cast<double>(1 + rng() % 99999) / 100.0;
    }
  }
  return m;
}

}  // namespace bench
