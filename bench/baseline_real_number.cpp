// Today's value of a real token: see baseline_reader.h.
#include <cstdint>
#include <limits>

#include "baseline_reader.h"
#include "input/number_syntax.h"

namespace bench {

namespace {
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
}  // namespace

bool BaselineParseRealNumber(std::string_view token, long double& value) {
  using centro::kPowersOfTenLarge;
  using centro::kPowersOfTenMedium;
  using centro::kPowersOfTenSmall;
  std::size_t at = 0;
  const std::size_t size = token.size();
  bool negative = false;
  if (at < size && (token[at] == '+' || token[at] == '-')) {
    negative = token[at] == '-';
    ++at;
  }
  if (at == size) return false;

  long double gathered = 0.0L;
  bool any_nonzero = false;
  std::int64_t fraction_digits = 0;
  while (at < size && IsDigit(static_cast<unsigned char>(token[at]))) {
    int digit = token[at] - '0';
    any_nonzero |= digit != 0;
    gathered = gathered * 10.0L + static_cast<long double>(digit);
    ++at;
  }
  if (at < size && token[at] == '.') {
    ++at;
    while (at < size && IsDigit(static_cast<unsigned char>(token[at]))) {
      int digit = token[at] - '0';
      any_nonzero |= digit != 0;
      gathered = gathered * 10.0L + static_cast<long double>(digit);
      ++fraction_digits;
      ++at;
    }
  }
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

  const std::int64_t p = exponent - fraction_digits;
  if (!any_nonzero) {
    gathered = 0.0L;
  } else if (p >= 5120) {
    gathered = std::numeric_limits<long double>::infinity();
  } else if (p <= -5120) {
    gathered = 0.0L;
  } else if (p > 0) {
    gathered *= kPowersOfTenSmall[p % 32];
    gathered *= kPowersOfTenMedium[(p / 32) % 16];
    gathered *= kPowersOfTenLarge[p / 512];
  } else if (p < 0) {
    const std::int64_t q = -p;
    gathered /= kPowersOfTenSmall[q % 32];
    gathered /= kPowersOfTenMedium[(q / 32) % 16];
    gathered /= kPowersOfTenLarge[q / 512];
  }
  value = negative ? -gathered : gathered;
  return true;
}

}  // namespace bench
