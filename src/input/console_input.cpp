#include "input/console_input.h"

#include <cstring>

#include "error_numbers.h"
#include "input/number_syntax.h"
#include "input/plain_decimal.h"

namespace centro {

namespace {
// The longest tokens of the two number reads.
constexpr std::size_t kLongestRealToken = 64;
constexpr std::size_t kLongestWholeToken = 32;
constexpr unsigned char kLineFeed = 10;
constexpr unsigned char kCarriageReturn = 13;

// A byte of a token: anything above 32. The blanks, bytes 0 to 32, end it,
// and so does the end mark, byte 26, one of them.
bool IsTokenByte(char byte) { return static_cast<unsigned char>(byte) > 32; }

// How many of the first `most` bytes at `bytes` are token bytes in a row.
std::size_t TokenLength(const char* bytes, std::size_t most) {
  std::size_t length = 0;
  while (length < most && IsTokenByte(bytes[length])) ++length;
  return length;
}
}  // namespace

bool ConsoleInput::Refill() {
  std::size_t delivered = 0;
  const int error = services_.ReadSome(handle_, buffer_, kCapacity, delivered);
  position_ = 0;
  if (error != 0) {
    // The buffer stays empty, so the next request reads again.
    end_ = 0;
    error_ = error;
    return false;
  }
  if (delivered == 0) {
    buffer_[0] = static_cast<char>(kEndMark);
    delivered = 1;
  }
  end_ = delivered;
  return true;
}

int ConsoleInput::TakeInputByte() {
  if (position_ >= end_ && !Refill()) return kEndOfInput;
  const unsigned char byte = static_cast<unsigned char>(buffer_[position_]);
  if (byte == kEndMark) return kEndOfInput;
  ++position_;
  return byte;
}

bool ConsoleInput::SkipBlanks() {
  // Blanks are taken where they lie in the buffer; the end mark is met, not
  // taken, and a failed refill ends the search too.
  for (;;) {
    if (position_ >= end_ && !Refill()) return false;
    while (position_ < end_ && !IsTokenByte(buffer_[position_])) {
      if (static_cast<unsigned char>(buffer_[position_]) == kEndMark) return false;
      ++position_;
    }
    if (position_ < end_) return true;
  }
}

std::string_view ConsoleInput::TakeToken(std::size_t limit, char* room) {
  // The token ends before the first blank or end mark, which stays in the
  // input, or once it holds `limit` bytes; only a token that reaches the end
  // of the buffer before either needs the next refill.
  const char* start = buffer_ + position_;
  std::size_t available = end_ - position_;
  std::size_t size = TokenLength(start, available < limit ? available : limit);
  position_ += size;
  if (size == limit || size < available) return std::string_view(start, size);
  std::memcpy(room, start, size);
  while (Refill()) {
    available = end_;
    const std::size_t wanted = limit - size;
    const std::size_t more = TokenLength(buffer_, available < wanted ? available : wanted);
    std::memcpy(room + size, buffer_, more);
    size += more;
    position_ = more;
    if (size == limit || more < available) break;
  }
  return std::string_view(room, size);
}

std::int32_t ConsoleInput::ReadWholeNumber() {
  if (!SkipBlanks()) return 0;
  char room[kLongestWholeToken];
  const std::string_view token = TakeToken(sizeof room, room);
  std::int32_t value = 0;
  if (!ParseWholeNumber(token, value)) {
    error_ = error::kMalformedNumber;
    return 0;
  }
  return value;
}

Extended ConsoleInput::ReadRealNumber() {
  if (!SkipBlanks()) return Extended::Zero();
  // A token of the common shape whose end is in the buffer is read there.
  std::size_t plain_length = 0;
  const Extended plain = ParsePlainDecimal(buffer_ + position_, end_ - position_, plain_length);
  if (plain_length != 0) {
    position_ += plain_length;
    return plain;
  }
  char room[kLongestRealToken];
  const std::string_view token = TakeToken(sizeof room, room);
  Extended value = Extended::Zero();
  if (!ParseRealNumber(token, value)) {
    error_ = error::kMalformedNumber;
    return Extended::Zero();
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
  // Bytes are discarded where they lie in the buffer, up to and including
  // the line feed; the end mark is met, not taken.
  for (;;) {
    if (position_ >= end_ && !Refill()) return;
    while (position_ < end_) {
      const unsigned char byte = static_cast<unsigned char>(buffer_[position_]);
      if (byte == kEndMark) return;
      ++position_;
      if (byte == kLineFeed) return;
    }
  }
}

}  // namespace centro
