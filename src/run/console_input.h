// Reading the console: one 128-byte input buffer shared by the four reading
// operations, with byte 26 as the end-of-input mark.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "typed_text.h"

namespace centro {

class ConsoleInput {
 public:
  static constexpr std::size_t kCapacity = 128;
  static constexpr int kEndOfInput = -1;
  static constexpr unsigned char kEndMark = 26;

  // Reads `handle` through `services`.
  ConsoleInput(platform::Services& services, platform::Handle handle)
      : services_(services), handle_(handle) {}

  // The error number recorded by the reads since the last TakeError (the
  // later one wins), then cleared. 0 when nothing failed.
  int TakeError() {
    int error = error_;
    error_ = 0;
    return error;
  }

  // A whole number: blanks skipped across lines, a token of at most 32 bytes.
  // End of input before the token gives 0 without error; a malformed token
  // records 106.
  std::int32_t ReadWholeNumber();

  // A real: as ReadWholeNumber, a token of at most 64 bytes. The result is
  // extended precision; it may be infinite (the caller stores it as a double).
  long double ReadRealNumber();

  // The rest of the current line as typed, without its line end (of a long
  // line only the first bytes are kept, see TypedText).
  TypedText ReadLineText();

  // Discards bytes up to and including the next line feed; stops at once at
  // end of input.
  void SkipRestOfLine();

 private:
  // The next byte, or kEndOfInput. A byte 26 is reported as end of input and
  // left where it is.
  int TakeInputByte();
  void PutBack() { --position_; }
  // Blanks skipped, then up to `limit` bytes of token into `token` (room for
  // `limit` bytes); the token's length, 0 at end of input before the token.
  std::size_t ReadToken(std::size_t limit, char* token);

  platform::Services& services_;
  platform::Handle handle_;
  char buffer_[kCapacity] = {};
  std::size_t position_ = 0;
  std::size_t end_ = 0;
  int error_ = 0;
};

}  // namespace centro
