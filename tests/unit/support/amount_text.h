// The text of an amount as the tool shows it, from its exact count of
// ten-thousandths: the whole part without leading zeros (at least one
// digit), then the separator and the fraction without its trailing zeros
// when the fraction is not zero, and "-" before a negative amount that is
// not zero. The oracle of the cost texts, shared by the tests that build
// the count in their own ways.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "support/exact.h"

namespace exact {

inline std::string AmountText(const BigUint& count, bool negative, std::string_view separator) {
  std::string digits = count.ToDecimal();
  if (digits.size() < 5) digits.insert(0, 5 - digits.size(), '0');
  std::string whole = digits.substr(0, digits.size() - 4);
  std::string fraction = digits.substr(digits.size() - 4);
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size() - 1));
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  std::string text = negative && !count.IsZero() ? "-" : "";
  text += whole;
  if (!fraction.empty()) text += std::string(separator) + fraction;
  return text;
}

}  // namespace exact
