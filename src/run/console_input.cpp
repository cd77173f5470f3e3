#include "run/console_input.h"

#include "run/number_syntax.h"

namespace centro {

namespace {
constexpr int kMalformedNumber = 106;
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

bool ConsoleInput::ReadToken(std::size_t limit, std::string& token) {
  token.clear();
  int byte;
  do {
    byte = TakeInputByte();
    if (byte == kEndOfInput) return false;
  } while (IsBlank(byte));
  token.push_back(static_cast<char>(byte));
  while (token.size() < limit) {
    byte = TakeInputByte();
    if (byte == kEndOfInput) break;
    if (IsBlank(byte)) {
      PutBack();
      break;
    }
    token.push_back(static_cast<char>(byte));
  }
  return true;
}

std::int32_t ConsoleInput::ReadWholeNumber() {
  std::string token;
  if (!ReadToken(32, token)) return 0;
  std::int32_t value = 0;
  if (!ParseWholeNumber(token, value)) {
    error_ = kMalformedNumber;
    return 0;
  }
  return value;
}

long double ConsoleInput::ReadRealNumber() {
  std::string token;
  if (!ReadToken(64, token)) return 0.0L;
  long double value = 0.0L;
  if (!ParseRealNumber(token, value)) {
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
