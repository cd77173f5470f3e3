// Whole numbers inside texts: plain decimal digits, "-" when negative, no
// leading blanks or zeros, no grouping.
#pragma once

#include <cstdint>
#include <string>

namespace centro {

inline void AppendWholeNumber(std::string& text, std::int64_t value) {
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value)
                                      : static_cast<std::uint64_t>(value);
  if (value < 0) text.push_back('-');
  char digits[20];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  while (count > 0) text.push_back(digits[--count]);
}

inline std::string WithWholeNumber(std::string text, std::int64_t value) {
  AppendWholeNumber(text, value);
  return text;
}

}  // namespace centro
