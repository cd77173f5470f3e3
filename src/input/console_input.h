// Reading the console: one 128-byte input buffer shared by the four reading
// operations, with byte 26 as the end-of-input mark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "arithmetic/extended.h"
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
  [[nodiscard]] int TakeError() {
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
  Extended ReadRealNumber();

  // The rest of the current line as typed, without its line end (of a long
  // line only the first bytes are kept, see TypedText).
  TypedText ReadLineText();

  // Discards bytes up to and including the next line feed; stops at once at
  // end of input.
  void SkipRestOfLine();

 private:
  // The one read that refills the buffer once it has run empty: up to
  // kCapacity bytes, the position back to 0. A read of no bytes places the
  // end mark (end 1). A failed read records its error number and leaves the
  // buffer empty, so the next request reads again; it returns false then.
  bool Refill();
  // The next byte, or kEndOfInput. A byte 26 is reported as end of input and
  // left where it is.
  int TakeInputByte();
  void PutBack() { --position_; }
  // Takes blanks, across refills, up to the first byte of a token, which it
  // leaves at the read position; false at end of input before a token.
  bool SkipBlanks();
  // From the read position: a token of up to `limit` bytes, which ends
  // before the next blank (left in the input) or at end of input. The token
  // is seen where it lies in the buffer; one that runs on past a refill is
  // gathered in `room` (`limit` bytes).
  std::string_view TakeToken(std::size_t limit, char* room);

  platform::Services& services_;
  platform::Handle handle_;
  char buffer_[kCapacity] = {};
  std::size_t position_ = 0;
  std::size_t end_ = 0;
  int error_ = 0;
};

}  // namespace centro
