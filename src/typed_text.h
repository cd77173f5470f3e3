// A line of typed text (an answer or a file name). A line may be of any
// length, but nothing the run does with one looks past its first few
// hundred bytes: an answer is compared with "si", and a results file name
// longer than 259 characters is refused. So the first kKeptBytes bytes are
// kept and the rest only counted; no memory is ever taken for a line.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace centro {

class TypedText {
 public:
  // One more than the longest results file name, so that a longer one is
  // known to be too long.
  static constexpr std::size_t kKeptBytes = 260;

  void Clear() { length_ = 0; }

  void Append(char byte) {
    if (length_ < kKeptBytes) bytes_[length_] = byte;
    if (length_ != static_cast<std::size_t>(-1)) ++length_;
  }
  void Append(std::string_view text) {
    for (char byte : text) Append(byte);
  }

  // The length of the whole text (it stops counting at the largest size).
  std::size_t Length() const { return length_; }
  // True when every byte of the text is kept.
  bool WhollyKept() const { return length_ <= kKeptBytes; }
  // The kept bytes: the whole text when WhollyKept.
  std::string_view Kept() const {
    return std::string_view(bytes_, length_ < kKeptBytes ? length_ : kKeptBytes);
  }
  // The whole text equals `text`.
  bool Equals(std::string_view text) const { return WhollyKept() && Kept() == text; }

 private:
  char bytes_[kKeptBytes];
  std::size_t length_ = 0;
};

}  // namespace centro
