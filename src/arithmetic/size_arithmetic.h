// The arithmetic of counts and sizes: the lesser of two, a quotient rounded
// up, a size rounded up to a whole number of units.
#pragma once

#include <cstddef>

namespace centro {

constexpr std::size_t Least(std::size_t a, std::size_t b) { return a < b ? a : b; }

// a / b rounded up; b > 0, and a + b - 1 within std::size_t.
constexpr std::size_t CeilingDivide(std::size_t a, std::size_t b) { return (a + b - 1) / b; }

// The least multiple of `unit` (> 0) that is at least a.
constexpr std::size_t RoundUpToMultiple(std::size_t a, std::size_t unit) {
  return CeilingDivide(a, unit) * unit;
}

}  // namespace centro
