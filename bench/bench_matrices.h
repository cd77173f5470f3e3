// Cost matrices for the benchmarks, diagonal 0: whole costs 1..999 or
// two-decimal costs 0.01..999.99, as make_input.py writes them; or
// two-decimal costs spread over 0.01..999999.99 evenly by number of digits,
// so that many detour sums need more than 64 bits and round twice; or
// two-decimal costs 1.00..999.99, whose detour sums all fit 64 bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace bench {

enum class CostKind { Whole, TwoDecimals, WideRange, TwoDecimalsFromOne };

inline const char* CostLabel(CostKind kind) {
  switch (kind) {
    case CostKind::Whole: return "whole costs";
    case CostKind::TwoDecimals: return "two-decimal costs";
    case CostKind::WideRange: return "two-decimal costs, 1 to 8 digits";
    case CostKind::TwoDecimalsFromOne: return "two-decimal costs, 1 to 999.99";
  }
  return "";
}

// Room for a matrix on a 64-byte boundary, as the tool's own matrix is
// (AllocateCostData): where it lands changes the speed of the vector passes.
class AlignedMatrix {
 public:
  explicit AlignedMatrix(std::size_t cells) : storage_(cells + 8) {
    const auto start = reinterpret_cast<std::uintptr_t>(storage_.data());
    data_ = storage_.data() + (64 - start % 64) % 64 / sizeof(double);
  }
  double* data() { return data_; }

 private:
  std::vector<double> storage_;
  double* data_;
};

inline std::vector<double> MakeCosts(std::size_t n, CostKind kind, std::uint64_t seed = 1) {
  std::mt19937_64 rng(seed);
  std::vector<double> m(n * n);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      if (i == j) continue;
      switch (kind) {
        case CostKind::Whole: m[i * n + j] = static_cast<double>(1 + rng() % 999); break;
        case CostKind::TwoDecimals:
          m[i * n + j] = static_cast<double>(1 + rng() % 99999) / 100.0;
          break;
        case CostKind::WideRange: {
          std::uint64_t low = 1;  // 1, 10, ..., 10^7 hundredths: 1 to 8 digits
          for (std::uint64_t digits = rng() % 8; digits > 0; --digits) low *= 10;
          m[i * n + j] = static_cast<double>(low + rng() % (9 * low)) / 100.0;
          break;
        }
        case CostKind::TwoDecimalsFromOne:
          m[i * n + j] = static_cast<double>(100 + rng() % 99900) / 100.0;
          break;
      }
    }
  }
  return m;
}

}  // namespace bench
