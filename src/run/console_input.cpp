#include "run/console_input.h"

#include "error_numbers.h"
#include "run/number_syntax.h"

namespace centro {

namespace {
// The longest tokens of the two number reads.
constexpr std::size_t kLongestRealToken = 64;
constexpr std::size_t kLongestWholeToken = 32;
constexpr unsigned char kLineFeed = 10;
constexpr unsigned char kCarriageReturn = 13;

bool IsBlank(int byte) { return byte >= 0 && byte <= 32; }
}  // namespace

int ConsoleInput::TakeInputByte() {
  if (position_ >= end_) {
    std::size_t delivered = 0;
    int error = services_.ReadSome(handle_, buffer_, kCapacity, delivered);
    position_ = 0;
    if (error != 0) {
      // The buffer stays empty, so the next request reads again.
      end_ = 0;
      error_ = error;
      return kEndOfInput;
    }
    if (delivered == 0) {
      buffer_[0] = static_cast<char>(kEndMark);
      end_ = 1;
      return kEndOfInput;
    }
    end_ = delivered;
  }
  const unsigned char byte = static_cast<unsigned char>(buffer_[position_]);
  if (byte == kEndMark) return kEndOfInput;
  ++position_;
  return byte;
}

std::size_t ConsoleInput::ReadToken(std::size_t limit, char* token) {
  int byte;
  do {
    byte = TakeInputByte();
    if (byte == kEndOfInput) return 0;
  } while (IsBlank(byte));
  std::size_t size = 0;
  token[size++] = static_cast<char>(byte);
  while (size < limit) {
    byte = TakeInputByte();
    if (byte == kEndOfInput) break;
    if (IsBlank(byte)) {
      PutBack();
      break;
    }
    token[size++] = static_cast<char>(byte);
  }
  return size;
}

std::int32_t ConsoleInput::ReadWholeNumber() {
  char token[kLongestWholeToken];
  const std::size_t size = ReadToken(sizeof token, token);
  if (size == 0) return 0;
  std::int32_t value = 0;
  if (!ParseWholeNumber(std::string_view(token, size), value)) {
    error_ = error::kMalformedNumber;
    return 0;
  }
  return value;
}

long double ConsoleInput::ReadRealNumber() {
  char token[kLongestRealToken];
  const std::size_t size = ReadToken(sizeof token, token);
  if (size == 0) return 0.0L;
  long double value = 0.0L;
  if (!ParseRealNumber(std::string_view(token, size), value)) {
    error_ = error::kMalformedNumber;
    return 0.0L;
  }
  return value;
}

TypedText ConsoleInput::ReadLineText() {
  TypedText text;
  for (;;) {
    int byte;
    if (position_ < end_) {
      // Bytes already in the buffer are examined there; a byte 26 among them
      // ends the text and is removed.
      byte = static_cast<unsigned char>(buffer_[position_++]);
      if (byte == kEndMark) break;
    } else {
      byte = TakeInputByte();
      if (byte == kEndOfInput) break;  // nothing is removed
    }
    if (byte == kLineFeed) {
      PutBack();  // the line end stays in the input
      break;
    }
    // A carriage return is never part of the text; before a line feed it
    // ends the text, since the line feed does.
    if (byte == kCarriageReturn) continue;
    text.Append(static_cast<char>(byte));
  }
  return text;
}

void ConsoleInput::SkipRestOfLine() {
  for (;;) {
    int byte = TakeInputByte();
    if (byte == kEndOfInput || byte == kLineFeed) return;
  }
}

}  // namespace centro
