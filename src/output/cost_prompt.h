// The prompt of the matrix entry, " Costo[i,j] : " for row i and column j
// (1-based), held as text in a fixed buffer and moved on from one cell to
// the next by counting in its digits, as one counts on paper, instead of
// writing both numbers afresh for every cell. Row and column numbers have at
// most ten digits, room enough for any 32-bit number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "output/whole_number_text.h"

namespace centro {

class CostPrompt {
 public:
  // The prompt of `row` and `column`.
  explicit CostPrompt(std::uint32_t row = 1, std::uint32_t column = 1) {
    std::memcpy(text_, kHead, kHeadSize);
    comma_ = kHeadSize + WriteWholeNumber(row, text_ + kHeadSize);
    text_[comma_] = ',';
    size_ = EndColumn(comma_ + 1 + WriteWholeNumber(column, text_ + comma_ + 1));
  }

  std::string_view Text() const { return std::string_view(text_, size_); }

  // The next column of the same row.
  void NextColumn() {
    const std::size_t first = comma_ + 1;
    const std::size_t end = size_ - kTailSize;
    if (CountUp(text_ + first, text_ + end)) size_ = EndColumn(Lengthen(first, end));
  }

  // Column 1 of the next row.
  void NextRow() {
    if (CountUp(text_ + kHeadSize, text_ + comma_)) comma_ = Lengthen(kHeadSize, comma_);
    text_[comma_] = ',';
    text_[comma_ + 1] = '1';
    size_ = EndColumn(comma_ + 2);
  }

 private:
  static constexpr char kHead[] = " Costo[";
  static constexpr char kTail[] = "] : ";
  static constexpr std::size_t kHeadSize = sizeof kHead - 1;
  static constexpr std::size_t kTailSize = sizeof kTail - 1;
  static constexpr std::size_t kMostDigits = 10;

  // Adds one to the number whose digits are [first, end). True when every
  // digit was 9: they are all 0 then, and the number needs one digit more.
  static bool CountUp(char* first, char* end) {
    for (char* digit = end; digit != first;) {
      --digit;
      if (*digit != '9') {
        ++*digit;
        return false;
      }
      *digit = '0';
    }
    return true;
  }

  // A number of all zeros at [first, end) becomes 1 followed by them: one
  // digit longer. Returns its new end.
  std::size_t Lengthen(std::size_t first, std::size_t end) {
    text_[first] = '1';
    text_[end] = '0';
    return end + 1;
  }

  // Writes "] : " after the column number that ends at `end`; returns the
  // size of the text.
  std::size_t EndColumn(std::size_t end) {
    std::memcpy(text_ + end, kTail, kTailSize);
    return end + kTailSize;
  }

  char text_[kHeadSize + kMostDigits + 1 + kMostDigits + kTailSize];
  std::size_t comma_;  // where the "," is
  std::size_t size_;
};

}  // namespace centro
