// Whole numbers inside texts: plain decimal digits, "-" when negative, no
// leading blanks or zeros, no grouping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace centro {

// The longest whole-number text: a sign and 19 digits.
constexpr std::size_t kMaxWholeNumberBytes = 20;

// Writes the text of `value` at `out` (room for kMaxWholeNumberBytes) and
// returns its length.
inline std::size_t WriteWholeNumber(std::int64_t value, char* out) {
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value)
                                      : static_cast<std::uint64_t>(value);
  char digits[kMaxWholeNumberBytes];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  std::size_t size = 0;
  if (value < 0) out[size++] = '-';
  while (count > 0) out[size++] = digits[--count];
  return size;
}

// A fixed text immediately followed by a whole number, such as
// "Nodo in esame :3", held in the object itself: no memory is taken.
class TextWithNumber {
 public:
  static constexpr std::size_t kMaxTextBytes = 64;

  // `text` is one of the tool's own texts, at most kMaxTextBytes long.
  TextWithNumber(std::string_view text, std::int64_t value) {
    size_ = text.size() < kMaxTextBytes ? text.size() : kMaxTextBytes;
    std::memcpy(bytes_, text.data(), size_);
    size_ += WriteWholeNumber(value, bytes_ + size_);
  }

  std::string_view View() const { return std::string_view(bytes_, size_); }

 private:
  char bytes_[kMaxTextBytes + kMaxWholeNumberBytes];
  std::size_t size_;
};

}  // namespace centro
