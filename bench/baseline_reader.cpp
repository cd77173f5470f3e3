// Today's reader: see baseline_reader.h.
#include "baseline_reader.h"

namespace bench {

namespace {
// Pulls bytes through a 128-byte buffer, gathers them into tokens separated by blanks and turns a
// token into an extended value. ReadRealNumber calls ReadToken, which calls TakeInputByte, and
// that refills the buffer once position_ reaches end_. A failed read comes back as end of input
// and a malformed token as zero, with the code left in error_, so only TakeError tells them from a
// real end or a real zero.
constexpr int kMalformedNumber = 106;
constexpr std::size_t kLongestRealToken = 64;
constexpr unsigned char kLineFeed = 10;

bool IsBlank(int byte) { return byte >= 0 && byte <= 32; }
}  // namespace

int BaselineReader::TakeInputByte() {
  if (position_ >= end_) {
    std::size_t delivered = 0;
    int error = services_.ReadSome(handle_, buffer_, kCapacity, delivered);
    position_ = 0;
    if (error != 0) {
      end_ = 0;
      error_ = error;
      return kEndOfInput;
    }
    if (delivered == 0) {
      // The mark is never stepped over, so once input has ended, later calls return the end again
      // without another read.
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

std::size_t BaselineReader::ReadToken(std::size_t limit, char* token) {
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
      // The blank goes back so that SkipRestOfLine still finds a line feed that ended the token.
      PutBack();
      break;
    }
    token[size++] = static_cast<char>(byte);
  }
  return size;
}

centro::Extended BaselineReader::ReadRealNumber() {
  char token[kLongestRealToken];
  const std::size_t size = ReadToken(sizeof token, token);
  if (size == 0) return centro::Extended::Zero();
  centro::Extended value;
  if (!BaselineParseRealNumber(std::string_view(token, size), value)) {
    error_ = kMalformedNumber;
    return centro::Extended::Zero();
  }
  return value;
}

void BaselineReader::SkipRestOfLine() {
  for (;;) {
    int byte = TakeInputByte();
    if (byte == kEndOfInput || byte == kLineFeed) return;
  }
}

}  // namespace bench
