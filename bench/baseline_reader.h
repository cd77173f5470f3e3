// The console reader as it was before the faster one, kept frozen as the
// yardstick of the reader benchmark: one byte at a time through
// TakeInputByte, the token copied out of the buffer, every digit gathered in
// extended precision and every scaling step taken, the unit powers too. The
// reading rules and the values are those of centro::ConsoleInput; only the
// speed differs. The reader and the number
// syntax sit in their own files, as they were built.
#pragma once

#include <cstddef>
#include <string_view>

#include "arithmetic/extended.h"
#include "platform/platform.h"

namespace bench {

bool BaselineParseRealNumber(std::string_view token, centro::Extended& value);

class BaselineReader {
 public:
  static constexpr std::size_t kCapacity = 128;
  static constexpr int kEndOfInput = -1;
  static constexpr unsigned char kEndMark = 26;

  BaselineReader(platform::Services& services, platform::Handle handle)
      : services_(services), handle_(handle) {}

  int TakeError() {
    int error = error_;
    error_ = 0;
    return error;
  }
  centro::Extended ReadRealNumber();
  void SkipRestOfLine();

 private:
  int TakeInputByte();
  void PutBack() { --position_; }
  std::size_t ReadToken(std::size_t limit, char* token);

  platform::Services& services_;
  platform::Handle handle_;
  char buffer_[kCapacity] = {};
  std::size_t position_ = 0;
  std::size_t end_ = 0;
  int error_ = 0;
};

}  // namespace bench
