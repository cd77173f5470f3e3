// The value of a real token as the reading rule defines it, over any
// implementation E of the extended type (the tool's is Extended; the tests
// also read with the other one, to compare the two).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "input/powers_of_ten.h"

namespace centro {

namespace real_number_detail {

// The digits of a real, gathered as the reading rule gathers them: starting
// from 0, times ten plus the digit, each step rounded to the 64-bit
// significand. While the value stays below 2^64 every step is exact, so it
// is carried out on a 64-bit integer; from a step that could reach 2^64 on,
// it goes on in extended precision from the exact value reached, which is
// the same computation.
template <class E>
class DigitGathering {
 public:
  void Add(unsigned digit) {
    if (!extended_) {
      // Below this bound, ten times the value plus any digit is below 2^64.
      constexpr std::uint64_t kExactBelow = 1844674407370955161u;
      if (whole_ < kExactBelow) {
        whole_ = whole_ * 10 + digit;
        return;
      }
      value_ = E::FromWhole(whole_);
      extended_ = true;
    }
    value_ = TimesTenPlusDigit(value_, digit);
  }

  // Every digit was zero (a value in extended precision is never zero: it
  // is only reached from above 10^18).
  bool IsZero() const { return !extended_ && whole_ == 0; }

  E Value() const { return extended_ ? value_ : E::FromWhole(whole_); }

 private:
  std::uint64_t whole_ = 0;
  E value_ = E::Zero();
  bool extended_ = false;
};

inline bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace real_number_detail

template <class E>
bool ParseRealNumberAs(std::string_view token, E& value) {
  using real_number_detail::IsDigit;
  std::size_t at = 0;
  const std::size_t size = token.size();
  bool negative = false;
  if (at < size && (token[at] == '+' || token[at] == '-')) {
    negative = token[at] == '-';
    ++at;
  }
  if (at == size) return false;  // a sign needs at least one more character

  // Every digit of both runs is gathered.
  real_number_detail::DigitGathering<E> gathering;
  std::int64_t fraction_digits = 0;
  while (at < size && IsDigit(static_cast<unsigned char>(token[at]))) {
    gathering.Add(static_cast<unsigned>(token[at] - '0'));
    ++at;
  }
  if (at < size && token[at] == '.') {
    ++at;
    while (at < size && IsDigit(static_cast<unsigned char>(token[at]))) {
      gathering.Add(static_cast<unsigned>(token[at] - '0'));
      ++fraction_digits;
      ++at;
    }
  }
  // The exponent is gathered with saturation: beyond nine digits its value no
  // longer matters, since any such exponent puts p outside (-5120, 5120).
  constexpr std::int64_t kExponentCap = 100000000000LL;
  std::int64_t exponent = 0;
  if (at < size && (token[at] == 'e' || token[at] == 'E')) {
    ++at;
    bool exponent_negative = false;
    if (at < size && (token[at] == '+' || token[at] == '-')) {
      exponent_negative = token[at] == '-';
      ++at;
    }
    if (at == size) return false;
    while (at < size && IsDigit(static_cast<unsigned char>(token[at]))) {
      exponent = exponent * 10 + (token[at] - '0');
      if (exponent > kExponentCap) exponent = kExponentCap;
      ++at;
    }
    if (exponent_negative) exponent = -exponent;
  }
  if (at != size) return false;

  // Scaled by at most three powers of ten, each multiplication or division
  // rounded. A power that is 1 is left out: multiplying or dividing by it
  // gives the value unchanged.
  const std::int64_t p = exponent - fraction_digits;
  using Powers = PowersOfTen<E>;
  E scaled = E::Zero();
  if (gathering.IsZero()) {
    // Digits that are all zero give zero whatever the exponent.
  } else if (p >= 5120) {
    scaled = E::Infinity();
  } else if (p <= -5120) {
    // Zero.
  } else {
    scaled = gathering.Value();
    const std::int64_t q = p < 0 ? -p : p;
    const std::int64_t small = q % 32, medium = (q / 32) % 16, large = q / 512;
    if (p > 0) {
      if (small != 0) scaled = Multiply(scaled, Powers::kSmall[small]);
      if (medium != 0) scaled = Multiply(scaled, Powers::kMedium[medium]);
      if (large != 0) scaled = Multiply(scaled, Powers::kLarge[large]);
    } else if (p < 0) {
      if (small != 0) scaled = Divide(scaled, Powers::kSmallDivisors[small]);
      if (medium != 0) scaled = Divide(scaled, Powers::kMediumDivisors[medium]);
      if (large != 0) scaled = Divide(scaled, Powers::kLargeDivisors[large]);
    }
  }
  value = negative ? Negate(scaled) : scaled;
  return true;
}

}  // namespace centro
