// The console's reading rules carried out one byte at a time, as they are
// stated: the oracle the console reader is compared with, and the reader of
// the plain account of a run. One 128-byte buffer with a read position and
// an end; TakeInputByte refills it by one read once it has run empty, places
// the end mark (byte 26) after a read of no bytes, leaves it empty after a
// failed read (whose error number it records, so that the next request reads
// again), and never takes a byte 26; the number reads skip blanks (bytes 0 to
// 32), take a token of at most 32 or 64 bytes and put back the blank that
// ends it.
//
// Two things are parameters:
//   Source, where the bytes come from, with
//     int Read(char* buffer, std::size_t capacity, std::size_t& delivered)
//   making one read: 0 and the bytes delivered (0 at end of input), or an
//   error number with none delivered;
//   Parser, what a token is worth, with
//     std::optional<W> Whole(std::string_view token)
//     std::optional<R> Real(std::string_view token)
//   giving the token's value, or nothing when it breaks the rules. W and R
//   are the parser's own types, and the model gives its numbers in them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "input/number_syntax.h"

namespace reading {

template <class Source, class Parser>
class ByteModel {
 public:
  static constexpr std::size_t kCapacity = 128;
  static constexpr std::size_t kLongestWholeToken = 32;
  static constexpr std::size_t kLongestRealToken = 64;
  static constexpr int kMalformedNumber = 106;

  using WholeValue = typename decltype(std::declval<Parser&>().Whole(std::string_view()))::value_type;
  using RealValue = typename decltype(std::declval<Parser&>().Real(std::string_view()))::value_type;

  explicit ByteModel(Source source, Parser parser = Parser())
      : source_(std::move(source)), parser_(std::move(parser)) {}

  // A number read: the parser's value of the token, or nothing when end of
  // input came before a token (LastToken() is then empty) or the token
  // breaks the rules (which records 106).
  std::optional<WholeValue> ReadWholeNumber() {
    return Number<WholeValue>(kLongestWholeToken, [this](std::string_view token) { return parser_.Whole(token); });
  }
  std::optional<RealValue> ReadRealNumber() {
    return Number<RealValue>(kLongestRealToken, [this](std::string_view token) { return parser_.Real(token); });
  }
  // The token of the last number read.
  const std::string& LastToken() const { return token_; }

  // The rest of the line. Bytes still in the buffer are examined there, so a
  // byte 26 among them ends the text and is removed; once the buffer is
  // empty the next byte comes from TakeInputByte, whose end of input ends
  // the text and removes nothing. A line feed ends the text and stays. A
  // carriage return is never part of the text: before a line feed it ends
  // the text because the line feed does, and otherwise it is dropped.
  std::string ReadLineText() {
    std::string text;
    for (;;) {
      int byte;
      if (position_ < end_) {
        byte = buffer_[position_++];
        if (byte == kEndMark) break;
      } else {
        byte = TakeInputByte();
        if (byte == kEndOfInput) break;
      }
      if (byte == kLineFeed) {
        --position_;
        break;
      }
      if (byte != kCarriageReturn) text.push_back(static_cast<char>(byte));
    }
    return text;
  }

  // Bytes up to and including the next line feed; nothing at end of input.
  void SkipRestOfLine() {
    for (;;) {
      const int byte = TakeInputByte();
      if (byte == kEndOfInput || byte == kLineFeed) return;
    }
  }

  // An error number for the current step; the later one wins.
  void Record(int error) { error_ = error; }
  int TakeError() { return std::exchange(error_, 0); }

  // Bytes delivered by the reads so far (a file's offset), and the reads
  // made.
  std::size_t Delivered() const { return delivered_; }
  int Reads() const { return reads_; }
  // Every byte delivered has been examined: what is left in the buffer is
  // at most the end mark.
  bool BufferSpent() const { return position_ == end_ || (end_ - position_ == 1 && buffer_[position_] == kEndMark); }

  Source& source() { return source_; }

 private:
  static constexpr int kEndOfInput = -1;
  static constexpr unsigned char kEndMark = 26;
  static constexpr unsigned char kLineFeed = 10;
  static constexpr unsigned char kCarriageReturn = 13;

  static bool IsBlank(int byte) { return byte >= 0 && byte <= 32; }

  template <class Value, class Parse>
  std::optional<Value> Number(std::size_t limit, Parse parse) {
    token_ = ReadToken(limit);
    if (token_.empty()) return std::nullopt;
    std::optional<Value> value = parse(std::string_view(token_));
    if (!value) Record(kMalformedNumber);
    return value;
  }

  // The next byte, refilling the buffer by one read when it has been used
  // up; -1 for end of input.
  int TakeInputByte() {
    if (position_ >= end_) {
      ++reads_;
      position_ = 0;
      end_ = 0;
      std::size_t got = 0;
      char bytes[kCapacity];
      if (const int error = source_.Read(bytes, kCapacity, got); error != 0) {
        Record(error);  // the buffer stays empty: the next request reads again
        return kEndOfInput;
      }
      delivered_ += got;
      if (got == 0) {
        buffer_[0] = kEndMark;
        end_ = 1;
        return kEndOfInput;
      }
      for (std::size_t i = 0; i < got; ++i) buffer_[i] = static_cast<unsigned char>(bytes[i]);
      end_ = got;
    }
    if (buffer_[position_] == kEndMark) return kEndOfInput;  // not taken: every later request meets it
    return buffer_[position_++];
  }

  // The token of a number read: blanks skipped across lines, then the bytes
  // up to the next blank (which stays in the input), end of input or the
  // `limit`-th byte. Empty when end of input comes before any token.
  std::string ReadToken(std::size_t limit) {
    int byte;
    do {
      byte = TakeInputByte();
      if (byte == kEndOfInput) return std::string();
    } while (IsBlank(byte));
    std::string token(1, static_cast<char>(byte));
    while (token.size() < limit) {
      byte = TakeInputByte();
      if (byte == kEndOfInput) break;
      if (IsBlank(byte)) {
        --position_;  // put back
        break;
      }
      token.push_back(static_cast<char>(byte));
    }
    return token;
  }

  Source source_;
  Parser parser_;
  unsigned char buffer_[kCapacity] = {};
  std::size_t position_ = 0;
  std::size_t end_ = 0;
  std::size_t delivered_ = 0;
  int reads_ = 0;
  int error_ = 0;
  std::string token_;
};

// A source of reads of known sizes: `pieces` are the bytes each read
// delivers, in order (none empty, none longer than 128 bytes); every read
// after them delivers no bytes.
class Pieces {
 public:
  explicit Pieces(std::vector<std::string> pieces) : pieces_(std::move(pieces)) {}

  // A file holding `bytes`: every read delivers 128 bytes while there are.
  static Pieces OfFile(std::string_view bytes) {
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < bytes.size(); at += 128) pieces.emplace_back(bytes.substr(at, 128));
    return Pieces(std::move(pieces));
  }

  int Read(char* buffer, std::size_t capacity, std::size_t& delivered) {
    delivered = 0;
    if (next_ == pieces_.size()) return 0;
    const std::string& piece = pieces_[next_++];
    delivered = piece.size() < capacity ? piece.size() : capacity;
    piece.copy(buffer, delivered);
    return 0;
  }

 private:
  std::vector<std::string> pieces_;
  std::size_t next_ = 0;
};

// The value type of a parse function that sets its out-parameter.
template <class Function>
struct ParsedType;
template <class Value>
struct ParsedType<bool (*)(std::string_view, Value&)> {
  using type = Value;
};

// What the tool's own number functions make of a token (they have their
// own tests against the exact model): the reader's values, in its types.
struct ToolNumbers {
  using WholeValue = ParsedType<decltype(&centro::ParseWholeNumber)>::type;
  using RealValue = ParsedType<decltype(&centro::ParseRealNumber)>::type;

  std::optional<WholeValue> Whole(std::string_view token) const {
    WholeValue value{};
    if (!centro::ParseWholeNumber(token, value)) return std::nullopt;
    return value;
  }
  std::optional<RealValue> Real(std::string_view token) const {
    RealValue value{};
    if (!centro::ParseRealNumber(token, value)) return std::nullopt;
    return value;
  }
};

// The model over reads of known sizes, with the tool's number functions.
using Model = ByteModel<Pieces, ToolNumbers>;

}  // namespace reading
