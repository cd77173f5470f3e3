#include "run/console_input.h"

#include "run/number_syntax.h"

namespace centro {

namespace {
constexpr int kMalformedNumber = 106;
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
    int error = platform::ReadSome(handle_, buffer_, kCapacity, delivered);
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
    error_ = kMalformedNumber;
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
    error_ = kMalformedNumber;
    return 0.0L;
  }
  return value;
}

std::string ConsoleInput::ReadLineText() {
  std::string text;
  bool after_carriage_return = false;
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
    if (after_carriage_return && byte == kLineFeed) {
      PutBack();  // the line end stays in the input
      break;
    }
    after_carriage_return = false;
    if (byte == kLineFeed) {
      PutBack();
      break;
    }
    if (byte == kCarriageReturn) {
      // Never part of the text; it ends the text only before a line feed.
      after_carriage_return = true;
      continue;
    }
    text.push_back(static_cast<char>(byte));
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
